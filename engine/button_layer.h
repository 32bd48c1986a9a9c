// Buttons: three state frames (0 normal, 1 hover, 2 pressed) and a command id told to the parent
// on a click; and the two-state check button whose frame shows its state (1 off, 2 on).
#pragma once
#include <string>

#include "engine/base_layer.h"
#include "platform/text.h"

class ButtonLayer : public BaseLayer {
public:
  ButtonLayer();

  bool CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print) override;
  BaseLayer* SpecialTestMouseLayer(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TestMouseIn(POINT pt) override;
  int SpecialMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMouseEnter(int x, int y) override;
  void OnMouseLeave() override;
  int OnLeftClick(POINT pt) override;

  // The pictures of an animation; the caller adds the button to its parent.
  bool CreateFromAnimation(const char* name, WORD aniId, int commandId, POINT pos, BaseLayer* parent);
  bool CreateFromAnimation(const char* name, WORD aniId, int commandId, BaseLayer* parent);
  // Three pictures, one per state; temporary pictures (ids above 30000) are drawn keyed.
  bool CreateFromPictures(const char* name, int width, int height, WORD soundId, const WORD ids[3], int commandId,
                          BaseLayer* parent);
  // The name drawn centred on a plain background: normal c1 on b, hover c2 on b, pressed b on c2
  // (colours 0xAARRGGBB). The width is rounded down to a multiple of 4.
  bool CreateTextButton(const char* name, int width, int height, HFONT font, DWORD c1, DWORD c2, DWORD b, int commandId,
                        BaseLayer* parent);

  int GetCommandId() const { return m_nCommandId; }
  const std::string& GetCommandText() const { return m_strCommand; }
  // Shows a state frame, redrawing the old and the new area.
  void ShowState(unsigned n);

protected:
  int m_nCommandId = 0;
  std::string m_strCommand;  // COMMAND_STR of the creation command
  bool m_bMultiFrame = false;
};

class CheckButtonLayer : public ButtonLayer {
public:
  CheckButtonLayer();

  bool TestMouseIn(POINT pt) override;
  int SpecialMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnMouseEnter(int x, int y) override;
  void OnMouseLeave() override;
  int OnLeftClick(POINT pt) override;

  void SetChecked(bool on);
  bool IsChecked() const { return CurFrameIndex() == 2; }
};
