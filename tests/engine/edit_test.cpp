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
  // A lead byte followed by a byte that cannot be its trail is dropped.
  Type("\xB0 z");
  EXPECT_EQ(Text(), "a文 z");
}

TEST_F(EditTest, FourByteAndLowTrailCharactersStayWhole)
{
  const std::string four = "\x81\x30\x89\x38";  // a GB18030 four-byte character
  const std::string low = "\x81\x40";             // a GBK character whose trail byte is below 0x80
  Make(0, 100, 32);
  // Typed byte by byte, as the input method delivers them.
  Type(("a" + four + low + "b").c_str());
  ASSERT_EQ(Text(), "a" + four + low + "b");
  std::vector<int> visited;
  for (int i = 0; i < 5; ++i) {
    Key(VK_LEFT);
    visited.push_back(field->Caret());
  }
  EXPECT_EQ(visited, (std::vector<int>{7, 5, 1, 0, 0}));
  visited.clear();
  for (int i = 0; i < 5; ++i) {
    Key(VK_RIGHT);
    visited.push_back(field->Caret());
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 5, 7, 8, 8}));
  Key(VK_BACK);
  Key(VK_BACK);
  EXPECT_EQ(Text(), "a" + four);
  Key(VK_BACK);
  EXPECT_EQ(Text(), "a");
  field->SetText((four + low + "c").c_str());
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), low + "c");
  Key(VK_DELETE);
  EXPECT_EQ(Text(), "c");
  // A dragged selection's ends fall on character boundaries too.
  for (int at = 0; at <= 4; ++at)
    EXPECT_EQ(DbcsHalf((four + "x").c_str(), at), at == 0 ? 0 : (at == 2 ? 1 : -1)) << at;

  // The filters take or refuse whole characters: no digit of a four-byte character slips in.
  field->SetStyle(EditInputLayer::STYLE_SINGLEBYTE);
  field->SetText("");
  Type(("x" + four + low + "y").c_str());
  EXPECT_EQ(Text(), "xy");
  field->SetStyle(EditInputLayer::STYLE_DIGITS);
  field->SetText("");
  Type(("1" + four + "2").c_str());
  EXPECT_EQ(Text(), "12");
}

TEST_F(EditTest, LongPasteIsCutOnACharacterBoundary)
{
  const std::string four = "\x81\x30\x89\x38";
  struct Case {
    std::string clip;
    size_t kept;
  };
  const Case cases[] = {
      {std::string(1023, 'a') + "b", 1023},
      {std::string(1021, 'a') + "中中", 1023},
      {std::string(1020, 'a') + "中中", 1022},  // the cut would fall inside the second 中
      {std::string(1022, 'a') + "中", 1022},
      {std::string(1020, 'a') + four, 1020},    // inside a four-byte character, at each byte
      {std::string(1021, 'a') + four, 1021},
      {std::string(1022, 'a') + four, 1022},
      {std::string(1019, 'a') + four + "z", 1023},
  };
  for (const Case& c : cases) {
    Make(0, 100, 1024);
    ASSERT_TRUE(CopyToClipboard(nullptr, c.clip.c_str()));
    Ctrl(0x2F);
    EXPECT_TRUE(Text() == c.clip.substr(0, c.kept)) << c.clip.size() << " bytes, " << c.kept << " expected, "
                                                    << field->GetLength() << " kept";
  }
  std::string many;
  for (int i = 0; i < 600; ++i)
    many += "中";
  Make(0, 100, 1024);
  ASSERT_TRUE(CopyToClipboard(nullptr, many.c_str()));
  Ctrl(0x2F);
  EXPECT_EQ(field->GetLength(), 1022);
  EXPECT_TRUE(Text() == many.substr(0, 1022));
}

TEST_F(EditTest, HidingTheFocusedFieldKillsItsFocus)
{
  for (bool hideDialog : {false, true}) {
    SCOPED_TRACE(hideDialog ? "the dialog hidden" : "the field hidden");
    m_frame->RemoveAllChildren(true);
    Make(0);
    auto* other = new EditInputLayer();
    other->SetName("other");
    ASSERT_TRUE(other->Init(60, 16, 16, nullptr, 0xFFFFFFFF, 0xFF000000, 0xFF3366FF, m_frame.get(), 0));
    ASSERT_TRUE(m_frame->AddChild(other, 100, 100));
    Type("abc");
    Key(VK_LEFT);  // shows the caret at once
    ASSERT_TRUE(field->CaretLayer()->IsVisible());
    BaseLayer* hidden = hideDialog ? static_cast<BaseLayer*>(dlg) : field;
    hidden->SetVisible(false);
    EXPECT_EQ(g_Engine.focus, nullptr);
    EXPECT_FALSE(field->CaretLayer()->IsVisible());
    EXPECT_FALSE(field->FlagA(BaseLayer::IS_SPECIALFRAME));
    EXPECT_EQ(field->Caret(), 0);

    // Shown again beside the field that has the focus now, it keeps still, and the other
    // field's caret blinks evenly: on for 8 ticks, off for 8.
    hidden->SetVisible(true);
    SetFocusLayer(other);
    Ticks(1);
    int changes = 0;
    bool last = other->CaretLayer()->IsVisible();
    for (int i = 0; i < 32; ++i) {
      Ticks(1);
      EXPECT_FALSE(field->CaretLayer()->IsVisible());
      if (other->CaretLayer()->IsVisible() != last)
        ++changes, last = !last;
    }
    EXPECT_EQ(changes, 4);
    SetFocusLayer(nullptr);
  }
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
  Key(VK_TAB);  // the focus order's: the only control keeps the focus
  Key(VK_DOWN);
  EXPECT_EQ(events, (std::vector<std::string>{"dlg.notify:field:1:13", "dlg.notify:field:2:27", "dlg.key256:40"}));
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
