/*
 * Creates all seven buttons and the label once, then attaches just the ones a message needs as
 * children. Show does nothing until Create has made them; it computes the layout and the columns
 * and rows that SpecialDraw paints. A press comes back through OnChildNotify, which hands the
 * button's code to the parent. Detached buttons stay allocated for later messages, so the box
 * frees them itself.
 */
#include "engine/warn_msg_layer.h"

#include <algorithm>

#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/button_layer.h"
#include "engine/frame_box.h"
#include "engine/text_layer.h"
#include "media/pic_manager.h"
#include "platform/msgbox.h"

namespace {
struct ButtonInfo {
  const char* caption;
  // Becomes the command id of the button, which OnChildNotify compares with the code it receives.
  int code;
};
// In this order: the index of each button is used by the sets below.
const ButtonInfo kButtons[WarnMsgLayer::kButtonCount] = {
    {"确定", IDOK}, {"取消", IDCANCEL}, {"是", IDYES}, {"否", IDNO}, {"放弃", IDABORT}, {"重试", IDRETRY}, {"忽略", IDIGNORE},
};
enum { B_OK, B_CANCEL, B_YES, B_NO, B_ABORT, B_RETRY, B_IGNORE };
// Indexed by buttonSet; the positions follow the Windows message box types from MB_OK (0) to
// MB_RETRYCANCEL (5).
const std::vector<int> kSets[6] = {
    {B_OK}, {B_OK, B_CANCEL}, {B_ABORT, B_RETRY, B_IGNORE}, {B_YES, B_NO, B_CANCEL}, {B_YES, B_NO}, {B_RETRY, B_CANCEL},
};
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }
}  // namespace

WarnMsgLayer::WarnMsgLayer()
{
  m_pTypeName = "WarnMsgLayer";
  SetName("WarnMsgLayer");
  SetFlagA(IS_SPECIALDRAW | IS_NULLLAYER, true);
}

// Detaching comes first, so that the base class does not find deleted objects among its children.
WarnMsgLayer::~WarnMsgLayer()
{
  // The buttons and the label are ours whether or not they are shown right now.
  DetachAll();
  for (ButtonLayer*& b : m_pButtons) {
    delete b;
    b = nullptr;
  }
  delete m_pLabel;
  m_pLabel = nullptr;
}

// Takes the children off without destroying them, since Show attaches the same objects again. The
// loop ends because each RemoveChild shortens the list.
void WarnMsgLayer::DetachAll()
{
  while (!m_Children.empty())
    RemoveChild(m_Children.back(), false);
}

// On failure the unfinished button is deleted on the spot, while those already stored in
// m_pButtons are left to the destructor.
bool WarnMsgLayer::Create(const WORD ids[9], WORD buttonAni, DWORD textColor, HFONT font)
{
  if (!CreateBlank(2, 2, BLIT_TRANS, 0, POINT{0, 0}, g_Engine.root))
    return false;
  SetFlagA(IS_NULLLAYER, true);
  for (int i = 0; i < 9; ++i) {
    m_wFrame[i] = ids[i];
    if (!g_Engine.pics || !g_Engine.pics->LoadPic(ids[i])) {
      LogPrint(1, "警告消息层创建时，载入背景图失败！");
      return false;
    }
  }
  for (int i = 0; i < kButtonCount; ++i) {
    auto* b = new ButtonLayer();
    const char* caption = kButtons[i].caption;
    if (buttonAni != 0 && buttonAni != 0xFFFF) {
      if (!b->CreateFromAnimation(caption, buttonAni, kButtons[i].code, POINT{0, 0}, this)) {
        LogPrint(1, "警告消息层创建时，创建按钮[%s]失败！", caption);
        delete b;
        return false;
      }
      auto* label = new StaticTextLayer();
      label->SetName(caption);
      // The caption is a label centred on the animated button and owned by it once added. If the
      // label fails, the button is kept without a caption and creation goes on.
      if (label->CreateLabel(StaticTextLayer::STYLE_PLAIN, textColor, textColor, font, 10, 0, b) &&
          label->SetText(caption))
        b->AddChild(label, (b->GetWidth() - label->GetWidth()) / 2, (b->GetHeight() - label->GetHeight()) / 2);
      else
        delete label;
    } else if (!b->CreateTextButton(caption, 80, 20, font, 0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F, kButtons[i].code, this)) {
      LogPrint(1, "警告消息层创建时，创建文本按钮[%s]失败！", caption);
      delete b;
      return false;
    }
    // The old button is replaced only after the new one is complete.
    delete m_pButtons[i];
    m_pButtons[i] = b;
  }
  delete m_pLabel;
  m_pLabel = new StaticTextLayer();
  m_pLabel->SetName("警告消息字串");
  return m_pLabel->CreateLabel(StaticTextLayer::STYLE_PLAIN, textColor, textColor, font, 80, 0, this);
}

void WarnMsgLayer::Show(const char* text, DWORD textColor, HFONT font, int wrapWidth, int buttonSet)
{
  LogPrint(0, "WarnMsg消息：%s", text ? text : "");
  if (!m_pLabel || !m_pButtons[0])
    return;
  if (buttonSet < 0 || buttonSet > 5)
    buttonSet = 0;  // the sets the box knows; an unknown one still gets a button to close it
  // Clears the buttons of the previous message, which may have used another set.
  DetachAll();
  AddChild(m_pLabel, 0, 0);
  const std::vector<int>& set = kSets[buttonSet];
  // SetText lays out with the current settings, so they are stored before it, and the label size
  // is read after it.
  m_pLabel->SetFont(font);
  m_pLabel->SetColors(textColor, textColor);
  m_pLabel->SetWrapWidth(wrapWidth);
  m_pLabel->SetLineSpacing(4);
  m_pLabel->SetText(text);
  const int count = int(set.size());
  // The size of the first button stands for the whole set when the room is reckoned.
  ButtonLayer* first = m_pButtons[set[0]];
  const int lw = m_pLabel->GetWidth(), lh = m_pLabel->GetHeight();
  // Two 80 x 20 buttons and a 150 x 40 label need max(200, 150) = 200 by 70. With tile 16 that is
  // 13 columns and 5 rows, so the box becomes 240 x 112.
  m_nContentW = std::max(count * (first->GetWidth() + 20), lw);
  m_nContentH = first->GetHeight() + lh + 10;
  const int s = FrameBoxTileSize(m_wFrame);
  m_nColumns = CeilDiv(m_nContentW, s);
  m_nRows = CeilDiv(m_nContentH, s);
  m_pLabel->SetPos(s + (s * m_nColumns - lw) / 2, s);
  // Each button is centred in an equal share of the content width. In the example above the slot
  // is 100, so the buttons stand at x = 26 and 126, y = 72. No set is empty, so count is never 0.
  const int slot = m_nContentW / count;
  const int y = s + lh + s;
  for (int i = 0; i < count; ++i) {
    ButtonLayer* b = m_pButtons[set[size_t(i)]];
    // The same button objects serve many messages, so each starts again from state 0.
    b->ShowState(0);
    AddChild(b, s + (slot - b->GetWidth()) / 2 + i * slot, y);
  }
  SetSize(s * (m_nColumns + 2), s * (m_nRows + 2));
}

void WarnMsgLayer::SpecialDraw()
{
  // The frame is painted before DrawNormal, so that it lies underneath.
  DrawFrameBox(g_Engine.canvas, POINT{m_nAbsX, m_nAbsY}, m_wFrame, m_nColumns, m_nRows, g_Engine.dirty);
  DrawNormal();
}

void WarnMsgLayer::OnChildNotify(BaseLayer* child, int code, intptr_t param)
{
  // The type name is compared by content before the cast, which is valid only for a ButtonLayer.
  if (!child || std::string(child->GetTypeName()) != "ButtonLayer")
    return;
  // Only a notification carrying the button's own command id counts as a press; the parent then
  // sees the box as the sender, not the button.
  if (static_cast<ButtonLayer*>(child)->GetCommandId() != code)
    return;
  if (m_pParent)
    m_pParent->OnChildNotify(this, code, param);
}
