#include "engine/edit_input_layer.h"

#include <algorithm>
#include <cstring>

#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/command.h"
#include "engine/menu_layer.h"
#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "media/surface.h"
#include "platform/clipboard.h"
#include "platform/gbk.h"
#include "platform/window.h"

namespace {
bool g_blinkOn = false;          // shared by all fields: one caret blinks at a time
MenuLayer* g_editMenu = nullptr;  // lives for the rest of the process

// The input method's candidate window opens at the focused field's caret.
void PlaceImeCaret(const BaseLayer* caret, int height)
{
  if (caret && g_Engine.hwnd)
    SetImeCaretRect(g_Engine.hwnd, RECT{caret->AbsX(), caret->AbsY(), caret->AbsX() + 1, caret->AbsY() + height});
}
}  // namespace

bool CopyToClipboard(HWND window, const char* text) { return CopyTextToClipboard(window, text); }

// Returns false for an empty text as well as for a failed read, so Paste then changes nothing.
bool GetClipboardText(HWND window, std::string& text)
{
  if (!GetClipboardTextGbk(window, text))
    return false;
  if (text.size() > 1023)
    text.resize(GbkCutLength(text.c_str(), 1023));  // never half a character
  return !text.empty();
}

MenuLayer* EditInputLayer::EditMenu() { return g_editMenu; }

EditInputLayer::EditInputLayer()
{
  m_pTypeName = "EditInputLayer";
  SetFlagB(IS_EDITLAYER, true);
  SetFlagA(IS_DRAGMSG | IS_SPECIALMOUSE, true);
  // Just the terminator, so m_Text.data() is a valid empty string before SetByteLimit gives the
  // buffer its size.
  m_Text.assign(1, 0);
}

bool EditInputLayer::Init(int width, int height, int byteLimit, HFONT font, DWORD textColor, DWORD selTextColor,
                          DWORD selBackColor, BaseLayer* parent, int style)
{
  // Font, colours and style are stored first because SetByteLimit, at the end, already renders
  // with them.
  m_hFont = font;
  m_dwTextColor = textColor;
  m_dwSelTextColor = selTextColor;
  m_dwSelBackColor = selBackColor;
  m_nStyle = style;
  if (!CreateBlank(width, height, BLIT_MASK, 255, POINT{m_nX, m_nY}, parent, true))
    return false;
  // Made once: a repeated Init keeps the first caret layer with its height and colour.
  if (!m_pCaret) {
    m_pCaret = new StaticLayer("插入符");
    if (!m_pCaret->CreateBlank(4, height, BLIT_TRANS, 255, POINT{0, 0}, this)) {
      LogPrint(1, "创建插入符失败！");
      delete m_pCaret;
      m_pCaret = nullptr;
      return false;
    }
    Surface* s = m_pCaret->Picture();
    s->FillAll(0);
    // Only the leftmost of the four columns is drawn. The alpha byte is forced to full, so a text
    // colour of 0x00FF0000 still gives the visible 0xFFFF0000.
    s->DrawLine(0, 0, 0, height, (textColor & 0xFFFFFF) | 0xFF000000);
    m_pCaret->SetFlagB(IS_CANCLICK, false);  // a click on the caret is a click on the field
    AddChild(m_pCaret, 0, 0);
    m_pCaret->SetVisible(false);
  }
  // The first field initialised with a root layer makes the menu, in its own font, for all later
  // ones. A failed attempt leaves g_editMenu null, so the next Init tries again. The numbers 0 to
  // 2 are the codes OnMenuMessage receives.
  if (!g_editMenu && g_Engine.root) {
    auto* menu = new MenuLayer();
    if (menu->CreateMenu("编辑菜单", "编辑菜单", 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF3078D0, font,
                         {{"剪切", 0}, {"复制", 1}, {"粘贴", 2}}))
      g_editMenu = menu;
    else
      delete menu;
  }
  SetByteLimit(byteLimit);
  return true;
}

// Resizes the buffer and empties the field, so text has to be set afterwards. One byte is added
// for the terminator: a limit of 20 gives 21 bytes, and a negative limit still gives one.
void EditInputLayer::SetByteLimit(int n)
{
  m_nByteLimit = std::min(n, kMaxByteLimit);
  m_Text.assign(size_t(std::max(m_nByteLimit, 0)) + 1, 0);
  m_Password.clear();
  m_nCaret = m_nAnchor = 0;
  m_wLength = 0;
  Render();
}

// Goes through InsertText, so the byte limit applies and a text that is too long leaves the field
// empty. The argument must not point into m_Text, which is zeroed first.
void EditInputLayer::SetText(const char* text)
{
  std::fill(m_Text.begin(), m_Text.end(), 0);
  m_wLength = 0;
  m_nCaret = m_nAnchor = 0;
  InsertText(text);
}

std::string EditInputLayer::DisplayText() const
{
  std::string t(m_Text.data(), m_wLength);
  // One star per byte, not per character, so byte offsets into the real text also fit the
  // displayed one. A double-byte character shows as two stars.
  if (m_nStyle & STYLE_PASSWORD)
    std::fill(t.begin(), t.end(), '*');
  return t;
}

// x is measured from the start of the text, so callers subtract both the field's left edge and the
// scroll.
int EditInputLayer::IndexAtX(int x) const { return ByteIndexAtX(DisplayText().c_str(), m_hFont, x); }

void EditInputLayer::RedrawAtScale()
{
  Render();
  StaticLayer::RedrawAtScale();
}

void EditInputLayer::Render()
{
  Surface* s = CurSurface();
  if (!s)
    return;
  s->Clear();
  const std::string text = DisplayText();  // stars in password mode; the real text stays apart
  const int fieldW = GetWidth();
  const int a = TextExtent(text, m_hFont).cx;
  const int b = TextExtent(text.substr(0, size_t(m_nCaret)), m_hFont).cx;
  int caretX;
  if (a > fieldW) {
    // k is where the caret would fall at the present scroll, which is zero or negative. In a field
    // 100 wide with the caret at 130 and no scroll, k = 130, the scroll becomes 100 - 130 - 1 =
    // -31 and the caret lands at 99. Moving to the start then gives k = -31, and the scroll
    // returns to 0.
    int k = b + m_nScroll;
    if (k < 0) {
      m_nScroll = -b;
      caretX = 0;
    } else if (k > fieldW) {
      m_nScroll += fieldW - k - 1;
      caretX = fieldW - 1;
    } else {
      caretX = k;
    }
  } else {
    m_nScroll = 0;
    caretX = b;
  }
  if (m_pCaret)
    m_pCaret->SetPos(caretX, 0);
  // A field can be rendered without the focus, for instance by SetText from a command; it must not
  // pull the candidate window away from the focused field.
  if (g_Engine.focus == this)
    PlaceImeCaret(m_pCaret, GetHeight());
  const TextCanvas canvas = CanvasOf(s);
  DrawTextToPixels(canvas, m_hFont, m_nScroll, 0, text.c_str(), int(text.size()), ArgbToColorRef(m_dwTextColor),
                   TRANSPARENT, 0, false);
  // Drawn after the whole text: the opaque background covers the plain glyphs beneath. The start
  // is found from the right edge: if the text up to the selection's end is 50 wide and the
  // selection 30, it begins at 20.
  if (m_nCaret != m_nAnchor) {
    const int start = std::min(m_nCaret, m_nAnchor), end = std::max(m_nCaret, m_nAnchor);
    const std::string sel = text.substr(size_t(start), size_t(end - start));
    const int x = m_nScroll + TextExtent(text.substr(0, size_t(end)), m_hFont).cx - TextExtent(sel, m_hFont).cx;
    DrawTextToPixels(canvas, m_hFont, x, 0, sel.c_str(), int(sel.size()), ArgbToColorRef(m_dwSelTextColor), OPAQUE,
                     ArgbToColorRef(m_dwSelBackColor), false);
  }
  if (m_nStyle & STYLE_PASSWORD)
    m_Password.assign(m_Text.begin(), m_Text.end());  // kept as the drawing's copy of the text
  Invalidate();
}

void EditInputLayer::InsertText(const char* text)
{
  // The selection goes even when the new text is empty or then refused for its length. No redraw
  // is asked for, because Render runs at the end in every case.
  if (m_nCaret != m_nAnchor)
    DeleteSelection(false);
  const int n = text ? int(strlen(text)) : 0;
  // Strictly less, so a limit of 20 holds at most 19 bytes. Text that does not fit is refused
  // whole rather than cut, which could split a character.
  if (n > 0 && m_wLength + n < m_nByteLimit) {
    char* buf = m_Text.data();
    // The tail moves first to open a gap: "xy" inserted at 2 in "ABCD" gives "ABxyCD". The ranges
    // can overlap, hence memmove.
    std::memmove(buf + m_nCaret + n, buf + m_nCaret, size_t(m_wLength - m_nCaret));
    std::memcpy(buf + m_nCaret, text, size_t(n));
    m_wLength = WORD(m_wLength + n);
    buf[m_wLength] = 0;
    m_nCaret = m_nAnchor = m_nCaret + n;
  }
  Render();
}

void EditInputLayer::DeleteSelection(bool render)
{
  if (m_nCaret == m_nAnchor)
    return;
  const int start = std::min(m_nCaret, m_nAnchor), end = std::max(m_nCaret, m_nAnchor);
  char* buf = m_Text.data();
  // Closes the gap and leaves the caret at its start: removing 2 to 4 from "abcdef" moves "ef" to
  // 2 and sets the length to 4.
  std::memmove(buf + start, buf + end, size_t(m_wLength - end));
  m_wLength = WORD(m_wLength - (end - start));
  buf[m_wLength] = 0;
  m_nCaret = m_nAnchor = start;
  if (render)
    Render();
}

// The caret steps over whole characters: a double-byte one, or a GB18030 four-byte one.
void EditInputLayer::DeleteBackward()
{
  // With no selection, the previous character is selected by moving the caret back, so
  // DeleteSelection does the removal in both cases. At offset 0 nothing gets selected and nothing
  // is deleted.
  if (m_nCaret == m_nAnchor && m_nCaret > 0)
    m_nCaret = PrevCharIndex(m_Text.data(), m_wLength, m_nCaret);
  DeleteSelection(true);
}

void EditInputLayer::DeleteForward()
{
  // The anchor moves here, not the caret, so the caret's offset is unchanged after the deletion.
  if (m_nCaret == m_nAnchor && m_nCaret < m_wLength)
    m_nAnchor = NextCharIndex(m_Text.data(), m_wLength, m_nCaret);
  DeleteSelection(true);
}

// Changes only the offsets; OnKey renders afterwards. With extend set the anchor stays behind and
// the selection grows or shrinks.
void EditInputLayer::MoveLeft(bool extend)
{
  if (m_nCaret > 0)
    m_nCaret = PrevCharIndex(m_Text.data(), m_wLength, m_nCaret);
  if (!extend)
    m_nAnchor = m_nCaret;
}

void EditInputLayer::MoveRight(bool extend)
{
  if (m_nCaret < m_wLength)
    m_nCaret = NextCharIndex(m_Text.data(), m_wLength, m_nCaret);
  if (!extend)
    m_nAnchor = m_nCaret;
}

void EditInputLayer::SelectAll()
{
  if (m_wLength == 0)
    return;
  m_nAnchor = 0;
  m_nCaret = m_wLength;
  Render();
}

void EditInputLayer::Copy()
{
  if (m_nCaret == m_nAnchor || (m_nStyle & STYLE_PASSWORD))
    return;
  const int start = std::min(m_nCaret, m_nAnchor), end = std::max(m_nCaret, m_nAnchor);
  CopyToClipboard(g_Engine.hwnd, std::string(m_Text.data() + start, size_t(end - start)).c_str());
}

void EditInputLayer::Cut()
{
  // The password test is needed here too: Copy would refuse, but the deletion below would still
  // take the text.
  if (m_nCaret == m_nAnchor || (m_nStyle & STYLE_PASSWORD))
    return;
  Copy();
  DeleteSelection(true);
}

void EditInputLayer::Paste()
{
  std::string text;
  if (GetClipboardText(g_Engine.hwnd, text))
    InsertText(text.c_str());
}

bool EditInputLayer::OnSetFocus()
{
  SetFlagA(IS_SPECIALFRAME, true);
  // The blink flips on every eighth tick; the caret takes the blink state at once, so a sleeping
  // tick owner has nothing to wake for in between.
  SetSpecialFramePeriod(8);
  if (m_pCaret && m_pCaret->IsVisible() != g_blinkOn)
    m_pCaret->SetVisible(g_blinkOn);
  m_nPending = 0;
  // A composition begun elsewhere is not this field's; candidates open at this caret.
  ResetIme(g_Engine.hwnd);
  PlaceImeCaret(m_pCaret, GetHeight());
  return true;
}

bool EditInputLayer::OnKillFocus()
{
  SetFlagA(IS_SPECIALFRAME, false);
  ResetIme(g_Engine.hwnd);  // an unfinished composition does not follow the focus
  if (m_pCaret)
    m_pCaret->SetVisible(false);
  // Drops the selection and puts the caret at the start, which makes Render scroll a long text
  // back to its beginning.
  m_nCaret = m_nAnchor = 0;
  Render();
  return true;
}

void EditInputLayer::OnSpecialFrameTime()
{
  // Called once a tick, this switches the state every 8 ticks, a full blink of 16.
  if (g_Engine.tick % 8 == 0)
    g_blinkOn = !g_blinkOn;
  if (m_pCaret && m_pCaret->IsVisible() != g_blinkOn)
    m_pCaret->SetVisible(g_blinkOn);
}

int EditInputLayer::SpecialMouseMessage(UINT message, WPARAM wParam, LPARAM)
{
  if (message != WM_LBUTTONDOWN)
    return 1;
  // Turns the window position into one within the text: mouse at 250, field at 200 and scroll -31
  // give 250 + 31 - 200 = 81.
  m_nCaret = IndexAtX(g_Engine.mouseX - m_nScroll - m_nAbsX);
  // With Shift held the old anchor stays, so the click extends the selection.
  if (!(wParam & MK_SHIFT))
    m_nAnchor = m_nCaret;
  // Comes before Render, which places the input method's window only for the focused field.
  SetFocusLayer(this);
  Render();
  return 1;
}

int EditInputLayer::OnDrag(POINT pt, int button)
{
  if (button == 0) {
    // Only the caret follows the pointer; the anchor stays where the button went down, and the
    // text between becomes the selection.
    m_nCaret = IndexAtX(pt.x - m_nScroll - m_nAbsX);
    Render();
  }
  return 1;
}

int EditInputLayer::OnRightClick(POINT pt)
{
  const int p = IndexAtX(pt.x - m_nScroll - m_nAbsX);
  const int start = std::min(m_nCaret, m_nAnchor), end = std::max(m_nCaret, m_nAnchor);
  // A click inside the selection, or at either end, keeps it so that the menu can cut or copy it.
  // Elsewhere the caret moves to the click, where a paste will go.
  if (start == end || p < start || p > end) {
    m_nCaret = m_nAnchor = p;
    Render();
  }
  if (g_editMenu && g_Engine.root)
    g_Engine.root->PopupMenu(g_editMenu, pt.x, pt.y, this);
  return 1;
}

void EditInputLayer::OnMenuMessage(BaseLayer*, int code, intptr_t)
{
  switch (code) {
    case 0: Cut(); break;
    case 1: Copy(); break;
    case 2: Paste(); break;
    default: break;
  }
}

int EditInputLayer::OnKey(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_CHAR) {
    const unsigned char ch = static_cast<unsigned char>(wParam & 0xFF);
    if (KeyHeld(VK_CONTROL)) {
      // The top byte of lParam includes the bit for a key that was already down, so holding Ctrl+V
      // pastes once. The switch below goes by scan code, the key's physical place, and not by the
      // character.
      if ((DWORD(lParam) >> 24) != 0)
        return 1;
      switch ((DWORD(lParam) >> 16) & 0xFF) {
        case 0x1E: SelectAll(); break;
        case 0x2D: Cut(); break;
        case 0x2E: Copy(); break;
        case 0x2F: Paste(); break;
        default: break;
      }
      return 1;
    }
    std::string typed;
    if (!AssembleChar(ch, typed))
      return 1;
    // The filters look at whole characters.
    if (m_nStyle & STYLE_DIGITS) {
      // The size is tested first because ch is just the last byte: a four-byte character ends in a
      // digit byte and would pass otherwise. A minus is accepted only while the field is empty.
      if (!(typed.size() == 1 && ((ch >= '0' && ch <= '9') || (ch == '-' && m_wLength == 0))))
        return 1;
    } else if ((m_nStyle & STYLE_SINGLEBYTE) && typed.size() > 1) {
      return 1;
    }
    // Backspace, Enter and Escape also arrive as characters; they are dropped here because the
    // WM_KEYDOWN branch has handled them.
    if (typed.size() > 1 || (ch >= ' ' && ch < 127))
      InsertText(typed.c_str());  // other control characters are ignored
    return 1;
  }
  if (message != WM_KEYDOWN)
    return 1;
  const bool extend = KeyHeld(VK_SHIFT);
  switch (int(wParam)) {
    case VK_BACK: DeleteBackward(); break;
    case VK_RETURN:
      if (m_pParent)
        m_pParent->OnChildNotify(this, 1, 13);
      break;
    case VK_ESCAPE:
      if (m_pParent)
        m_pParent->OnChildNotify(this, 2, 27);
      break;
    case VK_END:
      m_nCaret = m_wLength;
      if (!extend)
        m_nAnchor = m_nCaret;
      Render();
      break;
    case VK_HOME:
      m_nCaret = 0;
      if (!extend)
        m_nAnchor = m_nCaret;
      Render();
      break;
    case VK_LEFT:
      MoveLeft(extend);
      // Shows the caret at once while it moves, even in the dark half of a blink;
      // OnSpecialFrameTime takes over again afterwards.
      if (m_pCaret)
        m_pCaret->SetVisible(true);
      Render();
      break;
    case VK_RIGHT:
      MoveRight(extend);
      if (m_pCaret)
        m_pCaret->SetVisible(true);
      Render();
      break;
    case VK_DELETE: DeleteForward(); break;
    default:
      // Keys the field has no use for are passed up to the parent.
      if (m_pParent)
        m_pParent->OnKey(WM_KEYDOWN, wParam, lParam);
      break;
  }
  return 1;
}

// Collects bytes in m_Pending and returns true once ch holds a whole character. 0xB0 is held and
// 0xA1 completes the pair; 0x81 0x30 0x81 0x30 is released as four bytes on the last one.
bool EditInputLayer::AssembleChar(unsigned char byte, std::string& ch)
{
  const bool high = (byte & 0x80) != 0;
  const bool digit = byte >= 0x30 && byte <= 0x39;
  switch (m_nPending) {
    case 1:  // a lead byte: a trail completes the pair (GBK trails run from 0x40), a digit starts
             // the second half of a four-byte character
      if (digit) {
        m_Pending[m_nPending++] = char(byte);
        return false;
      }
      if (high || (byte >= 0x40 && byte != 0x7F)) {
        ch.assign(m_Pending, 1);
        ch.push_back(char(byte));
        m_nPending = 0;
        return true;
      }
      break;
    case 2:
      if (high) {
        m_Pending[m_nPending++] = char(byte);
        return false;
      }
      break;
    case 3:
      if (digit) {
        ch.assign(m_Pending, 3);
        ch.push_back(char(byte));
        m_nPending = 0;
        return true;
      }
      break;
    default:
      break;
  }
  // Nothing pending, or the bytes pending do not continue: they are dropped.
  m_nPending = 0;
  // The byte that broke the sequence is judged afresh: after a held 0xB0, a space is returned as a
  // character of its own, while a high byte becomes a new lead.
  if (high) {
    m_Pending[m_nPending++] = char(byte);
    return false;
  }
  ch.assign(1, char(byte));
  return true;
}

bool EditInputLayer::CreateByCommand(const StrStrMap& map, BaseLayer* parent, int, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  SetName(c.name.c_str());
  if (c.methon != "Create_Edit") {
    LogPrint(0, "无法识别的编辑框创建指令：%s", c.methon.c_str());
    return false;
  }
  const st_LayerCommand r = c;  // Init may run further commands
  if (!Init(r.w, r.h, r.intVar1, nullptr, r.color1, r.color2, r.color3, parent, r.intVar2))
    return false;
  if (!parent || !parent->AddChild(this, r.x, r.y))
    return false;
  // Must follow Init, whose SetByteLimit call empties the buffer.
  if (!r.context.empty())
    SetText(r.context.c_str());
  SetVisible(r.boolVar1);
  return true;
}

bool EditInputLayer::DoCommand(const StrStrMap& map, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  if (c.methon == "Edit_SetStr") {
    const std::string text = c.context;
    SetText(text.c_str());
    return true;
  }
  // The base parses the same map again; print is false because the map has already been logged
  // above.
  return BaseLayer::DoCommand(map, false);
}

bool EditInputLayer::GetLayerInfo(StrStrMap& map)
{
  // Comes first because the base version clears the map, and CONTEXT would be lost.
  BaseLayer::GetLayerInfo(map);
  map.Set("CONTEXT", GetText());
  return true;
}
