// The keyboard's order over a screen's controls: Tab and Shift+Tab, F6, pressing the focused
// control, a box taking and giving back the focus and answering Enter and Escape, a control
// that goes away passing the focus on, the ring round the focused control, the focus hook.
#include <gtest/gtest.h>

#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/focus_order.h"
#include "engine/warn_msg_layer.h"
#include "engine_fixture.h"
#include "platform/msgbox.h"

namespace {

class FocusTest : public EngineTest {
protected:
  void SetUp() override
  {
    EngineTest::SetUp();
    m_screen = new ProbeLayer("screen", &events);
    ASSERT_TRUE(m_screen->Make(m_frame.get(), 0, 0, kClientW, kClientH, 0xFF000000));
  }
  ButtonLayer* AddButton(const char* name, int x, int y, int command)
  {
    auto* b = new ButtonLayer();
    EXPECT_TRUE(b->CreateFromAnimation(name, ANI_BUTTON, command, POINT{x, y}, m_screen));
    m_screen->AddChild(b, x, y);
    return b;
  }
  EditInputLayer* AddField(const char* name, int x, int y)
  {
    auto* f = new EditInputLayer();
    f->SetName(name);
    EXPECT_TRUE(f->Init(60, 16, 16, nullptr, 0xFF000000, 0xFFFFFFFF, 0xFF000000, m_screen, 0));
    m_screen->AddChild(f, x, y);
    return f;
  }
  int Key(int vk, bool shift = false)
  {
    m_keys[VK_SHIFT] = shift;
    int r = m_root->OnKey(WM_KEYDOWN, WPARAM(vk), 0);
    m_keys[VK_SHIFT] = false;
    return r;
  }
  std::string Focused() const { return g_Engine.focus ? g_Engine.focus->GetName() : "none"; }

  ProbeLayer* m_screen = nullptr;  // a child of the frame: the controls' parent
  std::vector<std::string> events;
};

TEST_F(FocusTest, TabAndShiftTabWalkTheShownControlsRoundInTheirOrder)
{
  EditInputLayer* field = AddField("field", 10, 10);
  AddButton("a", 10, 40, 11);
  ButtonLayer* hidden = AddButton("hidden", 10, 60, 12);
  AddButton("b", 10, 80, 13);
  hidden->SetVisible(false);
  field->SetText("abc");

  struct Step {
    bool shift;
    const char* focus;
  };
  // From nothing: Tab starts at the first, Shift+Tab at the last.
  const std::vector<Step> walk = {{false, "field"}, {false, "a"},    {false, "b"},     {false, "field"},
                                  {true, "b"},      {true, "a"},     {true, "field"}, {true, "b"}};
  for (size_t i = 0; i < walk.size(); ++i) {
    EXPECT_EQ(Key(VK_TAB, walk[i].shift), 1) << i;
    EXPECT_EQ(Focused(), walk[i].focus) << i;
  }
  SetFocusLayer(nullptr);
  EXPECT_EQ(Key(VK_TAB, true), 1);
  EXPECT_EQ(Focused(), "b");
  // Reached by Tab, a field has its whole text selected.
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "field");
  EXPECT_EQ(field->Anchor(), 0);
  EXPECT_EQ(field->Caret(), 3);

  // A screen's own order wins over the order of its children.
  SetFocusChain(m_frame.get(), [&] {
    return std::vector<FocusStop>{{hidden}, {m_screen->Children()[3]}, {field}};
  });
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "b");  // round from the field: the hidden one is left out
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "field");
  hidden->SetVisible(true);
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "hidden");
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "b");
}

TEST_F(FocusTest, AScreenWithOneControlKeepsItAndOneWithoutLeavesTabToTheFocus)
{
  // Nothing to walk: the key goes on to the focus as before.
  ProbeLayer probe("probe", &events);
  ASSERT_TRUE(probe.Make(m_screen, 0, 0, 4, 4, 0xFF000000));
  SetFocusLayer(&probe);
  events.clear();
  EXPECT_EQ(Key(VK_TAB), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"probe.key256:9"}));
  m_screen->RemoveChild(&probe, false);

  AddButton("only", 10, 10, 11);
  for (bool shift : {false, true, false}) {
    EXPECT_EQ(Key(VK_TAB, shift), 1);
    EXPECT_EQ(Focused(), "only");
  }
}

TEST_F(FocusTest, SpaceAndEnterPressTheFocusedButtonFieldsKeepTheirKeys)
{
  EditInputLayer* field = AddField("field", 10, 10);
  AddButton("ok", 10, 40, 21);
  Key(VK_TAB);
  Key(VK_TAB);
  ASSERT_EQ(Focused(), "ok");
  events.clear();
  EXPECT_EQ(Key(VK_SPACE), 1);
  EXPECT_EQ(Key(VK_RETURN), 1);
  // A held key repeats without pressing again.
  EXPECT_EQ(m_root->OnKey(WM_KEYDOWN, VK_RETURN, LPARAM(1) << 30), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"screen.notify:ok:21:0", "screen.notify:ok:21:0"}));

  // In a field Enter and Space are the field's own (Enter told to its dialog as before).
  SetFocusLayer(field);
  events.clear();
  Key(VK_RETURN);
  Key(VK_SPACE);
  EXPECT_EQ(events, (std::vector<std::string>{"screen.notify:field:1:13", "screen.key256:32"}));
}

TEST_F(FocusTest, F6GoesFromPaneToPaneWithTheDesktopWidgetsAsPanes)
{
  static bool registered = RegisterWindowClass("FocusTestMain", DefWindowProcA, 0);
  ASSERT_TRUE(registered);
  HWND main = CreateMainWindow("FocusTestMain", "", 0, 0, kClientW, kClientH);
  ASSERT_NE(main, nullptr);
  HWND tree = CreateChildWindow(main, 0, 100, 50, 50), page = CreateChildWindow(main, 60, 100, 50, 50);
  g_Engine.hwnd = main;
  SetFocus(main);
  ButtonLayer* a = AddButton("a", 10, 10, 1);
  ButtonLayer* b = AddButton("b", 30, 10, 2);
  ButtonLayer* c = AddButton("c", 50, 10, 3);
  SetFocusChain(m_frame.get(), [&] { return std::vector<FocusStop>{{nullptr, tree}, {nullptr, page}, {a}, {b}, {c}}; });
  auto at = [&]() -> std::string {
    if (GetFocus() == tree)
      return "tree";
    if (GetFocus() == page)
      return "page";
    return Focused();
  };
  const char* panes[] = {"tree", "page", "a", "tree"};
  for (const char* p : panes) {
    EXPECT_EQ(Key(VK_F6), 1);
    EXPECT_EQ(at(), p);
  }
  // The desktop's widgets hold the keyboard while no drawn control does; Tab leaves them.
  EXPECT_EQ(g_Engine.focus, nullptr);
  Key(VK_TAB);
  EXPECT_EQ(at(), "page");
  Key(VK_TAB);
  EXPECT_EQ(at(), "a");
  EXPECT_EQ(GetFocus(), main);
  Key(VK_F6, true);
  EXPECT_EQ(at(), "page");
  // A hidden widget is passed over.
  ShowWindow(page, SW_HIDE);
  Key(VK_TAB, true);
  EXPECT_EQ(at(), "c");
  Key(VK_TAB);
  EXPECT_EQ(at(), "tree");
  Key(VK_TAB);
  EXPECT_EQ(at(), "a");
  g_Engine.hwnd = nullptr;
  DestroyWindow(main);
}

TEST_F(FocusTest, AControlThatIsHiddenOrDestroyedPassesTheFocusToTheNextOne)
{
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    SetFocusLayer(nullptr);
    m_screen->RemoveAllChildren(true);
    AddButton("a", 10, 10, 1);
    ButtonLayer* b = AddButton("b", 30, 10, 2);
    AddButton("c", 50, 10, 3);
    Key(VK_TAB);
    Key(VK_TAB);
    ASSERT_EQ(Focused(), "b");
    if (destroy)
      m_screen->RemoveChild(b, true);
    else
      b->SetVisible(false);
    Ticks(1);
    EXPECT_EQ(Focused(), "c");
  }
  // The last one passes it round to the first; a focus given away on purpose stays away.
  Key(VK_TAB, true);
  ASSERT_EQ(Focused(), "a");
  Key(VK_TAB, true);
  ASSERT_EQ(Focused(), "c");
  m_screen->Children().back()->SetVisible(false);
  Ticks(1);
  EXPECT_EQ(Focused(), "a");
  SetFocusLayer(nullptr);
  Ticks(1);
  EXPECT_EQ(Focused(), "none");
}

TEST_F(FocusTest, ABoxTakesTheFocusAnswersEnterAndEscapeAndGivesTheFocusBack)
{
  WORD ids[9];
  FrameIds(ids);
  WarnMsgLayer box;
  ASSERT_TRUE(box.Create(ids, 0, 0xFFFFFF00, nullptr));
  EditInputLayer* field = AddField("field", 10, 10);
  ProbeLayer owner("owner", &events);

  // Escape: Cancel, else No, else the lone button; a box with none of them closes unanswered.
  // Enter: the first button, whatever had the focus.
  struct Case {
    int set;
    int escape, enter;
  };
  const Case cases[] = {{0, IDOK, IDOK},     {1, IDCANCEL, IDOK},   {2, 0, IDABORT},
                        {3, IDCANCEL, IDYES}, {4, IDNO, IDYES},      {5, IDCANCEL, IDRETRY}};
  for (const Case& c : cases) {
    for (int key : {VK_ESCAPE, VK_RETURN}) {
      SCOPED_TRACE(std::to_string(c.set) + (key == VK_ESCAPE ? " Escape" : " Enter"));
      SetFocusLayer(field);
      box.Show("?", 0xFFFFFFFF, nullptr, 40, c.set);
      m_root->ShowModal(&box, &owner);
      Ticks(1);
      ASSERT_NE(g_Engine.focus, nullptr);
      EXPECT_EQ(g_Engine.focus->GetParent(), &box) << "the box has the focus on its first button";
      events.clear();
      EXPECT_EQ(Key(key), 1);
      EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));
      const int answer = key == VK_ESCAPE ? c.escape : c.enter;
      EXPECT_EQ(events, answer ? std::vector<std::string>{"owner.modal:" + std::to_string(answer)}
                               : std::vector<std::string>{});
      Ticks(1);
      EXPECT_EQ(g_Engine.focus, field) << "the focus comes back";
    }
  }

  // Tab stays inside the box; laid out again for another message while open, the box's first
  // button takes the focus; a focus left outside it still closes it with Escape.
  box.Show("?", 0xFFFFFFFF, nullptr, 40, 3);
  m_root->ShowModal(&box, &owner);
  Ticks(1);
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(Focused(), "取消");
  box.Show("?", 0xFFFFFFFF, nullptr, 40, 4);
  Ticks(1);
  EXPECT_EQ(Focused(), "是");
  box.Show("?", 0xFFFFFFFF, nullptr, 40, 3);
  Ticks(1);
  const std::string first = Focused();
  Key(VK_TAB);
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(Focused(), first);
  SetFocusLayer(field);
  events.clear();
  EXPECT_EQ(Key(VK_ESCAPE), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"owner.modal:2"}));
}

TEST_F(FocusTest, TheRingShowsRoundTheControlTheKeysFocusedAndGoesAtAMousePress)
{
  ButtonLayer* a = AddButton("a", 40, 40, 1);
  std::vector<BaseLayer*> heard;
  const int id = AddFocusListener([&](BaseLayer* now) { heard.push_back(now); });
  Ticks(1);
  EXPECT_EQ(FocusRing(), nullptr);
  Key(VK_TAB);
  Ticks(1);
  BaseLayer* ring = FocusRing();
  ASSERT_NE(ring, nullptr);
  const RECT& r = ring->Rect();
  const RECT& c = a->Rect();
  EXPECT_LT(r.left, c.left);
  EXPECT_LT(r.top, c.top);
  EXPECT_GT(r.right, c.right);
  EXPECT_GT(r.bottom, c.bottom);
  // Drawn: the ring's line shows on the black screen.
  EXPECT_NE(WindowPixel(r.left + 1, (r.top + r.bottom) / 2) & 0xFFFFFF, 0u);

  // Not while the window's drawing has lost the keyboard, nor after a mouse press.
  SetKeyboardInWindow(false);
  Ticks(1);
  EXPECT_EQ(FocusRing(), nullptr);
  SetKeyboardInWindow(true);
  Ticks(1);
  EXPECT_NE(FocusRing(), nullptr);
  Mouse(WM_LBUTTONDOWN, 300, 200, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 300, 200);
  Ticks(1);
  EXPECT_EQ(FocusRing(), nullptr);
  EXPECT_EQ(WindowPixel(r.left + 1, (r.top + r.bottom) / 2) & 0xFFFFFF, 0u);

  SetFocusLayer(nullptr);
  EXPECT_EQ(heard, (std::vector<BaseLayer*>{a, nullptr}));
  RemoveFocusListener(id);
  Key(VK_TAB);
  EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
