// Composite characters: a sprite shows one part layer per body part, each playing its part's
// pictures for the sprite's current action and direction.
#pragma once
#include <vector>

#include "engine/base_layer.h"

class SpiriteLayer : public BaseLayer {
public:
  enum : int { NOTIFY_PART_LEFT = 513, NOTIFY_PART_RIGHT = 516 };

  SpiriteLayer();

  bool TestMouseIn(POINT pt) override;
  // Appended after the operations every layer has.
  virtual void OnPartLeftClick(int part);
  virtual void OnPartRightClick(int part);

  // The sprite's own rectangle and animation; the caller adds it to the parent.
  bool CreateNullSpirite(const char* name, int width, int height, WORD aniId, POINT pos, BaseLayer* parent);
  // Rebuilds the part layers from n part bytes for the action and direction.
  bool SetSpriteData(intptr_t data, int n, const BYTE* parts, WORD action, WORD direction);

  const std::vector<WORD>& Parts() const { return m_Parts; }
  int ClickedPart() const { return m_nClickedPart; }
  WORD Action() const { return m_wAction; }
  WORD Direction() const { return m_wDirection; }

private:
  std::vector<WORD> m_Parts;
  WORD m_wAction = 0xFFFF;
  WORD m_wDirection = 0xFFFF;
  int m_nClickedPart = -1;
  intptr_t m_nData = 0;
};

class SpiritePartLayer : public BaseLayer {
public:
  SpiritePartLayer();
  // The frames are the manager's sprite pictures; the part never releases them.
  ~SpiritePartLayer() override;

  bool Init(int index, WORD partId, WORD direction, WORD action, POINT pos, SpiriteLayer* owner);

  bool TestMouseIn(POINT pt) override;
  int OnLeftClick(POINT pt) override;
  int OnRightClick(POINT pt) override;

  int Index() const { return m_nIndex; }
  WORD PartId() const { return m_wPartId; }

private:
  int m_nIndex = 0;
  WORD m_wPartId = 0;
  SpiriteLayer* m_pOwner = nullptr;
};
