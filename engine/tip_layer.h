// The floating hover tip: a framed text with a pointer corner toward the mouse.
#pragma once
#include <vector>

#include "engine/static_layer.h"
#include "platform/text.h"

class StaticTextLayer;

struct TipStyle {
  WORD frame[9] = {};   // the frame box pieces
  WORD corner[4] = {};  // the pointer corner of each direction 0 ... 3
  HFONT font = nullptr;
  DWORD textColor = 0xFFFFFFFF;
  int wrapWidth = 60;   // bytes
  int reserved = 0;     // not read by the tip
  int lineSpacing = 2;
  int tile = 0;         // filled in when the style is added
};

class TipLayer : public StaticLayer {
public:
  TipLayer();

  bool Create(const char* name, const TipStyle& style);
  bool AddStyle(const TipStyle& style);

  // 2026 shows the tip for the text in lParam near the mouse; other ids return 1.
  int OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  void SpecialDraw() override;

  int Direction() const { return m_wDirection; }
  StaticTextLayer* Label() const { return m_pLabel; }
  const std::vector<TipStyle>& Styles() const { return m_Styles; }

private:
  std::vector<TipStyle> m_Styles;
  int m_nTextW = 0, m_nTextH = 0;
  int m_nColumns = 0, m_nRows = 0;
  WORD m_wStyle = 0;
  WORD m_wDirection = 1;
  StaticTextLayer* m_pLabel = nullptr;  // a child, destroyed with the tip
};
