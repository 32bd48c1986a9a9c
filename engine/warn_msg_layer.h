// The engine's message box: a framed text with up to three of seven standard buttons, shown as
// the root's modal dialog; the owner hears the pressed button's result code.
#pragma once
#include "engine/static_layer.h"
#include "platform/text.h"

class ButtonLayer;
class StaticTextLayer;

class WarnMsgLayer : public StaticLayer {
public:
  static constexpr int kButtonCount = 7;

  WarnMsgLayer();
  ~WarnMsgLayer() override;

  // Frame pictures (nine ids), the buttons' animation (0 or 0xFFFF: text buttons), the text
  // colour and font of the captions.
  bool Create(const WORD ids[9], WORD buttonAni, DWORD textColor, HFONT font);
  // Lays the box out for a message with the button set (0 OK, 1 OK Cancel, 2 Abort Retry
  // Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel); the caller then opens it with ShowModal.
  void Show(const char* text, DWORD textColor, HFONT font, int wrapWidth, int buttonSet);

  void SpecialDraw() override;
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override;

  ButtonLayer* Button(int i) const { return m_pButtons[i]; }
  StaticTextLayer* Label() const { return m_pLabel; }
  int Columns() const { return m_nColumns; }
  int Rows() const { return m_nRows; }

private:
  void DetachAll();

  WORD m_wFrame[9] = {};
  ButtonLayer* m_pButtons[kButtonCount] = {};
  StaticTextLayer* m_pLabel = nullptr;
  int m_nContentW = 0, m_nContentH = 0;
  int m_nColumns = 0, m_nRows = 0;
};
