// The text field: byte limit, double-byte editing, filters, password, scrolling, keys, mouse,
// the edit menu and the clipboard.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/edit_input_layer.h"
#include "engine/menu_layer.h"
#include "engine/text_util.h"
#include "engine_fixture.h"

namespace {

class EditTest : public EngineTest {
protected:
  void Make(int style, int width = 100, int limit = 16)
  {
    dlg = new ProbeLayer("dlg", &events);
    ASSERT_TRUE(dlg->Make(m_frame.get(), 10, 10, 200, 40, 0xFF000000));
    field = new EditInputLayer();
    field->SetName("field");
    ASSERT_TRUE(field->Init(width, 16, limit, nullptr, 0xFFFFFFFF, 0xFF000000, 0xFF3366FF, dlg, style));
    ASSERT_TRUE(dlg->AddChild(field, 5, 5));
    SetFocusLayer(field);
    events.clear();
  }
  void Type(const char* gbk)
  {
    for (const char* p = gbk; *p; ++p)
      m_root->OnKey(WM_CHAR, WPARAM(static_cast<unsigned char>(*p)), 0);
  }
  void Key(int vk) { m_root->OnKey(WM_KEYDOWN, WPARAM(vk), 0); }
  void Ctrl(int scan)
  {
    m_keys[VK_CONTROL] = true;
    m_root->OnKey(WM_CHAR, 1, MakeKeyLParam(scan, false, false));
    m_keys[VK_CONTROL] = false;
  }
  std::string Text() const { return field->GetText(); }

  std::vector<std::string> events;
  ProbeLayer* dlg = nullptr;
  EditInputLayer* field = nullptr;
};

TEST_F(EditTest, ByteLimitSixteen)
{
  Make(0);
  Type("aaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(field->GetLength(), 15);
  field->SetText("");
  Type("中中中中中中中中");
  EXPECT_EQ(field->GetLength(), 14);
  Type("x");
  EXPECT_EQ(Text(), "中中中中中中中x");
  Type("y中");
  EXPECT_EQ(field->GetLength(), 15);
  // A text that does not fit is not taken at all.
  field->SetText("0123456789abcdef");
  EXPECT_EQ(Text(), "");
}

TEST_F(EditTest, DoubleByteEditing)
{
  Make(0);
  Type("a中b");
  Key(VK_BACK);
  Key(VK_BACK);
  EXPECT_EQ(Text(), "a");  // the second backspace took both bytes of 中
  Type("中文");
  Key(VK_HOME);
  Key(VK_RIGHT);
  EXPECT_EQ(field->Caret(), 1);
  Key(VK_RIGHT);
  EXPECT_EQ(field->Caret(), 3);
  Key(VK_LEFT);
  EXPECT_EQ(field->Caret(), 1);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), "a文");
  Key(VK_END);
  EXPECT_EQ(field->Caret(), 3);
  // A lead byte followed by a single-byte character is dropped.
  Type("\xB0z");
  EXPECT_EQ(Text(), "a文z");
}

TEST_F(EditTest, Filters)
{
  Make(EditInputLayer::STYLE_DIGITS);
  Type("-12");
  EXPECT_EQ(Text(), "-12");
  field->SetText("");
  Type("1-2a中");
  EXPECT_EQ(Text(), "12");

  field->SetStyle(EditInputLayer::STYLE_SINGLEBYTE);
  field->SetText("");
  Type("a中b\t");
  EXPECT_EQ(Text(), "ab");
}

TEST_F(EditTest, PasswordShowsStarsAndKeepsTextOffTheClipboard)
{
  Make(EditInputLayer::STYLE_PASSWORD);
  Type("ab中");
  EXPECT_EQ(field->DisplayText(), "****");
  EXPECT_EQ(Text(), "ab中");
  CopyToClipboard(nullptr, "before");
  Ctrl(0x1E);
  Ctrl(0x2E);
  Ctrl(0x2D);
  std::string clip;
  ASSERT_TRUE(GetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, "before");
  EXPECT_EQ(Text(), "ab中");
}

TEST_F(EditTest, ScrollsToKeepCaretVisibleAndHomeReturns)
{
  Make(0, 40, 64);
  Type("wwwwwwwwwwwwwwwwwwww");
  ASSERT_GT(TextExtent(Text(), nullptr).cx, 40);
  EXPECT_LT(field->Scroll(), 0);
  EXPECT_EQ(field->CaretLayer()->X(), 39);
  Key(VK_HOME);
  EXPECT_EQ(field->Scroll(), 0);
  EXPECT_EQ(field->CaretLayer()->X(), 0);
  Key(VK_END);
  EXPECT_EQ(field->CaretLayer()->X(), 39);
}

TEST_F(EditTest, KeysTheFieldPassesToItsDialog)
{
  Make(0);
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  Key(VK_TAB);
  Key(VK_DOWN);
  EXPECT_EQ(events, (std::vector<std::string>{"dlg.notify:field:1:13", "dlg.notify:field:2:27", "dlg.key256:9",
                                              "dlg.key256:40"}));
}

TEST_F(EditTest, ShortcutsCutCopyPaste)
{
  Make(0, 100, 32);
  Type("hello");
  Ctrl(0x1E);  // select all
  EXPECT_EQ(field->Anchor(), 0);
  EXPECT_EQ(field->Caret(), 5);
  // The selection is drawn on its background colour.
  EXPECT_EQ(field->Picture()->GetPixel(0, 0) & 0xFFFFFF, 0x3366FFu);
  Ctrl(0x2E);  // copy
  Key(VK_END);
  EXPECT_EQ(field->Picture()->GetPixel(0, 0), COLOR_KEY);
  Ctrl(0x2F);  // paste
  EXPECT_EQ(Text(), "hellohello");
  Key(VK_HOME);
  m_keys[VK_SHIFT] = true;
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  m_keys[VK_SHIFT] = false;
  Ctrl(0x2D);  // cut "he"
  EXPECT_EQ(Text(), "llohello");
  std::string clip;
  ASSERT_TRUE(GetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, "he");
  // A paste that would pass the limit is refused whole.
  CopyToClipboard(nullptr, std::string(40, 'z').c_str());
  Ctrl(0x2F);
  EXPECT_EQ(Text(), "llohello");
}

TEST_F(EditTest, MousePlacesCaretDragsSelectionAndRightClickMenu)
{
  Make(0, 100, 32);
  Type("abcdef");
  SetFocusLayer(nullptr);
  EXPECT_EQ(field->Caret(), 0);  // losing the focus collapses to the start
  EXPECT_FALSE(field->CaretLayer()->IsVisible());
  const int x0 = field->AbsX(), y0 = field->AbsY() + 4;
  const int after3 = TextExtent("abc", nullptr).cx;
  Mouse(WM_LBUTTONDOWN, x0 + after3, y0, MK_LBUTTON);
  EXPECT_EQ(g_Engine.focus, field);
  EXPECT_EQ(field->Caret(), 3);
  EXPECT_EQ(field->Anchor(), 3);
  Mouse(WM_MOUSEMOVE, x0 + 200, y0, MK_LBUTTON);
  EXPECT_EQ(field->Caret(), 6);
  EXPECT_EQ(field->Anchor(), 3);
  Mouse(WM_LBUTTONUP, x0 + 200, y0, 0);

  // A right click inside the selection keeps it and opens the shared edit menu.
  const int inSel = TextExtent("abcd", nullptr).cx;
  Mouse(WM_RBUTTONDOWN, x0 + inSel, y0, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, x0 + inSel, y0, 0);
  EXPECT_EQ(field->Anchor(), 3);
  EXPECT_EQ(field->Caret(), 6);
  ASSERT_NE(EditInputLayer::EditMenu(), nullptr);
  EXPECT_EQ(m_root->GetMenuSlot(), EditInputLayer::EditMenu());
  EXPECT_EQ(g_Engine.menuOwner, field);
  m_root->OnChildNotify(EditInputLayer::EditMenu(), 1, 0);  // "复制"
  std::string clip;
  ASSERT_TRUE(GetClipboardText(nullptr, clip));
  EXPECT_EQ(clip, "def");
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));

  // Outside the selection the selection collapses to the click point first.
  const int at1 = TextExtent("a", nullptr).cx;
  Mouse(WM_RBUTTONDOWN, x0 + at1, y0, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, x0 + at1, y0, 0);
  EXPECT_EQ(field->Caret(), 1);
  EXPECT_EQ(field->Anchor(), 1);
  m_root->CloseMenu();
}

TEST_F(EditTest, CaretBlinksWhileFocused)
{
  Make(0);
  Ticks(1);
  int changes = 0;
  bool last = field->CaretLayer()->IsVisible();
  for (int i = 0; i < 32; ++i) {
    Ticks(1);
    if (field->CaretLayer()->IsVisible() != last)
      ++changes, last = !last;
  }
  EXPECT_EQ(changes, 4);  // flips every 8 ticks
  SetFocusLayer(nullptr);
  Ticks(16);
  EXPECT_FALSE(field->CaretLayer()->IsVisible());
}

}  // namespace
