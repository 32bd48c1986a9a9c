// Mouse and key dispatch, buttons, hover tip and cursors.
#include <gtest/gtest.h>

#include "engine/button_layer.h"
#include "engine/menu_layer.h"
#include "engine/window_routing.h"
#include "engine_fixture.h"

namespace {

// One mouse message in a scripted sequence; w is the wParam with the MK_ flags of the buttons
// still held, so a button-up carries 0.
struct Ev {
  UINT msg;
  int x, y;
  WPARAM w;
};

// Tests start from Scene, feed window messages to the root layer and compare the shared event log
// with an exact list. An exact list also proves what did not happen, since an extra enter, click
// or notify from another layer makes the comparison fail.
class InputTest : public EngineTest {
protected:
  // A at (10,10) and B (drag messages) at (50,10), both 20 x 20; D at (10,10) cannot be clicked.
  void Scene()
  {
    // Scene may run many times in one test, so the layers of the previous call go first. The log
    // is cleared after that, which drops whatever the old layers noted while being removed.
    m_frame->RemoveAllChildren(true);
    events.clear();
    a = new ProbeLayer("A", &events);
    ASSERT_TRUE(a->Make(m_frame.get(), 10, 10, 20, 20, 0xFFFF0000));
    b = new ProbeLayer("B", &events);
    ASSERT_TRUE(b->Make(m_frame.get(), 50, 10, 20, 20, 0xFF00FF00));
    // With this flag B gets drag and drop events when the mouse moves away from the press point;
    // A, without it, gets neither.
    b->SetFlagA(BaseLayer::IS_DRAGMSG, true);
    auto* d = new ProbeLayer("D", &events);
    ASSERT_TRUE(d->Make(m_frame.get(), 10, 10, 20, 20, 0xFF0000FF));
    // D covers the same square as A and was added later. Each event that A gets at (15,15)
    // therefore shows that the hit test passes over a layer that cannot be clicked.
    d->SetFlagB(BaseLayer::IS_CANCLICK, false);
  }
  void Run(const std::vector<Ev>& seq)
  {
    for (const Ev& e : seq)
      Mouse(e.msg, e.x, e.y, e.w);
  }

  // All probes write to this one log, so the order of events between different layers can be
  // checked as well.
  std::vector<std::string> events;
  // The frame holds these layers. Both pointers are replaced by each call of Scene, so don't keep
  // a copy across calls.
  ProbeLayer* a = nullptr;
  ProbeLayer* b = nullptr;
};

TEST_F(InputTest, DispatchSequences)
{
  // A case is a message sequence and the complete log it must produce. Presses without an earlier
  // move give no enter event, which is why several lists begin with the click or drag itself.
  struct Case {
    const char* what;
    std::vector<Ev> seq;
    std::vector<std::string> expected;
  };
  // Short names for the held-button flags; a move with 0 in place of L tells the engine that the
  // button is no longer down.
  const WPARAM L = MK_LBUTTON, R = MK_RBUTTON;
  const Case cases[] = {
      {"click", {{WM_MOUSEMOVE, 15, 15, 0}, {WM_LBUTTONDOWN, 15, 15, L}, {WM_LBUTTONUP, 15, 15, 0}}, {"A.enter", "A.click"}},
      {"press on A, release on B",
       {{WM_MOUSEMOVE, 15, 15, 0}, {WM_LBUTTONDOWN, 15, 15, L}, {WM_MOUSEMOVE, 55, 15, L}, {WM_LBUTTONUP, 55, 15, 0},
        {WM_MOUSEMOVE, 56, 15, 0}},
       {"A.enter", "A.leave", "B.enter"}},
      {"drag layer released at the press point", {{WM_LBUTTONDOWN, 55, 15, L}, {WM_LBUTTONUP, 55, 15, 0}}, {"B.click"}},
      {"drag layer released one pixel away",
       {{WM_LBUTTONDOWN, 55, 15, L}, {WM_MOUSEMOVE, 56, 15, L}, {WM_LBUTTONUP, 56, 15, 0}},
       {"B.drag", "B.drop"}},
      {"right press moved away on a drag layer", {{WM_RBUTTONDOWN, 55, 15, R}, {WM_RBUTTONUP, 57, 15, 0}}, {"B.rdrop"}},
      {"double click is one click",
       {{WM_LBUTTONDOWN, 15, 15, L}, {WM_LBUTTONUP, 15, 15, 0}, {WM_LBUTTONDBLCLK, 15, 15, L}, {WM_LBUTTONUP, 15, 15, 0}},
       {"A.click"}},
      {"shift held: no hover change", {{WM_MOUSEMOVE, 15, 15, MK_SHIFT}}, {}},
      {"right click", {{WM_RBUTTONDOWN, 15, 15, R}, {WM_RBUTTONUP, 15, 15, 0}}, {"A.rclick"}},
      {"right press on A, release on B", {{WM_RBUTTONDOWN, 15, 15, R}, {WM_RBUTTONUP, 55, 15, 0}}, {}},
      {"a move without the button forgets the press",
       {{WM_LBUTTONDOWN, 15, 15, L}, {WM_MOUSEMOVE, 16, 15, 0}, {WM_LBUTTONUP, 16, 15, 0}},
       {"A.enter"}},
      {"middle button and wheel do nothing", {{WM_MBUTTONDOWN, 15, 15, MK_MBUTTON}, {WM_MOUSEWHEEL, 15, 15, 0}}, {}},
  };
  for (const Case& c : cases) {
    // A fresh scene for each case keeps a hover or a press left by one sequence from changing the
    // events of the next.
    Scene();
    Run(c.seq);
    EXPECT_EQ(events, c.expected) << c.what;
  }
}

// A layer that sees the raw mouse messages or chooses the target below itself.
class OwnMouseLayer : public ProbeLayer {
public:
  using ProbeLayer::ProbeLayer;
  // The result 7 differs from the 1 that the other probe handlers return, so the test can tell
  // that this value travels back through OnWindowMouse.
  int SpecialMouseMessage(UINT m, WPARAM, LPARAM) override { return Note("raw" + std::to_string(m)), 7; }
  // The engine asks this for a target instead of searching the children. With pick unset the layer
  // names itself.
  BaseLayer* SpecialTestMouseLayer(UINT, WPARAM, LPARAM) override
  {
    Note("pick");
    return pick ? pick : this;
  }
  // Any layer may be named here, even one that is not a child; the test uses the sibling A.
  BaseLayer* pick = nullptr;
};

TEST_F(InputTest, OwnMouseMessagesAndOwnHitTest)
{
  Scene();
  auto* raw = new OwnMouseLayer("S", &events);
  ASSERT_TRUE(raw->Make(m_frame.get(), 100, 100, 20, 20, 0xFF00FFFF));
  raw->SetFlagA(BaseLayer::IS_SPECIALMOUSE, true);
  // The flag also brings the messages the generic handling ignores, and its result comes back.
  EXPECT_EQ(m_root->OnWindowMouse(WM_MOUSEMOVE, 0, MAKELPARAM(105, 105)), 7);
  EXPECT_EQ(m_root->OnWindowMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(105, 105)), 7);
  EXPECT_EQ(m_root->OnWindowMouse(WM_MOUSEWHEEL, 0, MAKELPARAM(105, 105)), 7);
  // 512, 515 and 522 are WM_MOUSEMOVE, WM_LBUTTONDBLCLK and WM_MOUSEWHEEL. The enter event before
  // the first raw message shows that hover tracking still runs for a layer with the flag.
  EXPECT_EQ(events, (std::vector<std::string>{"S.enter", "S.raw512", "S.raw515", "S.raw522"}));
  // Without it a double click on a layer is nothing and the result is 1.
  events.clear();
  EXPECT_EQ(m_root->OnWindowMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(15, 15)), 1);
  EXPECT_TRUE(events.empty());

  // Own hit test: the children below are never tried; the layer names the target.
  auto* picker = new OwnMouseLayer("H", &events);
  ASSERT_TRUE(picker->Make(m_frame.get(), 150, 100, 40, 40, 0xFF404040));
  picker->SetFlagA(BaseLayer::IS_SPECIALHITTEST, true);
  // C covers (150,100) to (159,109), so the pointer at (155,105) lies on it. Its absence from the
  // log proves that the search stopped at H.
  auto* inner = new ProbeLayer("C", &events);
  ASSERT_TRUE(inner->Make(picker, 0, 0, 10, 10, 0xFFFFFFFF));
  events.clear();
  Mouse(WM_MOUSEMOVE, 155, 105);
  // S is left only now: the double click over A above did not move the hover away from S.
  EXPECT_EQ(events, (std::vector<std::string>{"H.pick", "S.leave", "H.enter"}));
  picker->pick = a;
  events.clear();
  Mouse(WM_MOUSEMOVE, 156, 105);
  // A becomes the hovered layer although the pointer is at (156,105), far outside its square. The
  // named target is taken without a check of its position.
  EXPECT_EQ(events, (std::vector<std::string>{"H.pick", "H.leave", "A.enter"}));
}

TEST_F(InputTest, DestroyedDialogOrMenuLeavesItsSlot)
{
  Scene();
  auto* owner = new ProbeLayer("owner", &events);
  ASSERT_TRUE(owner->Make(m_frame.get(), 200, 200, 4, 4, 0xFF000000));
  // Dialog and menu are made on the heap because this test deletes them while they are still open.
  auto* dialog = new ProbeLayer("dlg", &events);
  ASSERT_TRUE(dialog->InitFromPicture(TestPics().GetPic(MakeTempPic(40, 30, 0xFF808080)), BLIT_TRANS, POINT{0, 0},
                                      POINT{0, 0}, 255, nullptr));
  auto* menu = new ProbeLayer("menu", &events);
  ASSERT_TRUE(menu->InitFromPicture(TestPics().GetPic(MakeTempPic(30, 30, 0xFF808080)), BLIT_COMMON, POINT{0, 0},
                                    POINT{0, 0}, 255, nullptr));
  m_root->PopupMenu(menu, 150, 150, owner);
  m_root->ShowModal(dialog, owner);
  // One tick with both open draws them, so the pixel check at the end has something that must
  // disappear.
  Ticks(1);
  delete dialog;
  delete menu;
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));
  // The owner must be forgotten together with the slot, or a later result would go to the owner of
  // a dialog that no longer exists.
  EXPECT_EQ(g_Engine.modalOwner, nullptr);
  EXPECT_EQ(g_Engine.menuOwner, nullptr);
  // The mouse reaches the screen again and the next tick draws without them.
  events.clear();
  Run({{WM_LBUTTONDOWN, 15, 15, MK_LBUTTON}, {WM_LBUTTONUP, 15, 15, 0}});
  EXPECT_EQ(events, (std::vector<std::string>{"A.click"}));
  Ticks(1);
  // The dialog covered (140,105) to (179,134) and the menu (150,120) to (179,149). The centre
  // (160,120) lay under both, so the frame's black there shows that the area was repainted.
  EXPECT_EQ(WindowPixel(kClientW / 2, kClientH / 2), 0xFF000000u);
}

TEST_F(InputTest, ModalDialogTakesAllMouseAndOnlyItsKeys)
{
  Scene();
  auto* owner = new ProbeLayer("owner", &events);
  ASSERT_TRUE(owner->Make(m_frame.get(), 200, 200, 4, 4, 0xFF000000));
  ProbeLayer dialog("dlg", &events);
  WORD id = MakeTempPic(40, 30, 0xFF808080);
  ASSERT_TRUE(dialog.InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, nullptr));
  m_root->ShowModal(&dialog, owner);
  // ShowModal centres the dialog in the client area: (320 - 40) / 2 = 140 and (240 - 30) / 2 =
  // 105. The position (0,0) given at creation is not kept.
  EXPECT_EQ(dialog.X(), (kClientW - 40) / 2);
  EXPECT_EQ(dialog.Y(), (kClientH - 30) / 2);

  // A click on A, outside the dialog, reaches the dialog itself.
  Run({{WM_LBUTTONDOWN, 15, 15, MK_LBUTTON}, {WM_LBUTTONUP, 15, 15, 0}});
  EXPECT_EQ(events, (std::vector<std::string>{"dlg.click"}));

  // A second dialog is refused and the first stays.
  ProbeLayer second("second", &events);
  m_root->ShowModal(&second, owner);
  // The refusal shows in two places: the slot still holds the first dialog, and a notice is
  // queued. The last notice is the one examined, so earlier ones don't matter.
  EXPECT_EQ(m_root->GetModalSlot(), &dialog);
  auto notices = TakeNotices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("错误！上一个模态框还没有结束，不允许弹出新模态框！"), std::string::npos);

  // Keys: a focus outside the dialog gets none; one three levels below it does; four is too deep.
  events.clear();
  SetFocusLayer(a);
  EXPECT_EQ(m_root->OnKey(WM_KEYDOWN, VK_TAB, 0), 0);
  // These four form a chain through their parent references alone, dialog - c1 - c2 - c3 - c4,
  // which is enough for the test of how far below the dialog the focus is.
  ProbeLayer c1("c1", &events), c2("c2", &events), c3("c3", &events), c4("c4", &events);
  c1.SetParentRef(&dialog);
  c2.SetParentRef(&c1);
  c3.SetParentRef(&c2);
  c4.SetParentRef(&c3);
  events.clear();
  // Setting the focus directly avoids the focus and blur events that SetFocusLayer would add to
  // the log.
  g_Engine.focus = &c3;
  EXPECT_EQ(m_root->OnKey(WM_KEYDOWN, VK_TAB, 0), 1);
  g_Engine.focus = &c4;
  EXPECT_EQ(m_root->OnKey(WM_KEYDOWN, VK_TAB, 0), 0);
  // 256 is WM_KEYDOWN and 9 is VK_TAB. The single entry also proves that c4 was never given its
  // key.
  EXPECT_EQ(events, (std::vector<std::string>{"c3.key256:9"}));
  g_Engine.focus = nullptr;

  // The dialog's result goes to its owner and closes it.
  events.clear();
  // Code 2 is passed on unchanged to the owner's OnModalMessage, and the same call empties the
  // slot and clears the owner.
  m_root->OnChildNotify(&dialog, 2, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"owner.modal:2"}));
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));
  EXPECT_EQ(g_Engine.modalOwner, nullptr);
}

TEST_F(InputTest, MenuOrDialogWhoseOwnerGoesAwayCloses)
{
  enum How { HIDE_OWNER, HIDE_OWNERS_BOX, DESTROY_OWNERS_BOX };
  // The owner can vanish in three ways: hidden itself, hidden through its parent, or destroyed
  // with its parent. In the last two the engine has to notice a change made to an ancestor.
  for (How how : {HIDE_OWNER, HIDE_OWNERS_BOX, DESTROY_OWNERS_BOX}) {
    SCOPED_TRACE(int(how));
    Scene();
    auto* box = new ProbeLayer("box", &events);
    ASSERT_TRUE(box->Make(m_frame.get(), 200, 200, 40, 20, 0xFF000000));
    auto* owner = new ProbeLayer("owner", &events);
    // The owner sits inside the box, so hiding or removing the box takes the owner along without a
    // call on the owner itself.
    ASSERT_TRUE(owner->Make(box, 0, 0, 4, 4, 0xFF000000));
    MenuLayer menu;
    ASSERT_TRUE(menu.CreateMenu("m", "", 0xFF202020, 0xFFFFFFFF, 0xFF404040, 0xFF00FF00, nullptr, {{"ok", 0}}));
    ProbeLayer dialog("dlg", &events);
    WORD id = MakeTempPic(40, 30, 0xFF808080);
    ASSERT_TRUE(dialog.InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, nullptr));
    m_root->PopupMenu(&menu, 100, 150, owner);
    // Menu and dialog share one owner, so a single change has to close both.
    m_root->ShowModal(&dialog, owner);
    if (how == HIDE_OWNER)
      owner->SetVisible(false);
    else if (how == HIDE_OWNERS_BOX)
      box->SetVisible(false);
    else
      m_frame->RemoveChild(box, true);
    EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));
    EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));
    // The menu object may keep its visible flag after closing, but it must not be visible and in
    // the slot at once.
    EXPECT_FALSE(menu.IsVisible() && m_root->GetMenuSlot() == &menu);
    // The mouse reaches the screen again, and where the menu's item was nothing is posted.
    events.clear();
    Run({{WM_LBUTTONDOWN, 15, 15, MK_LBUTTON}, {WM_LBUTTONUP, 15, 15, 0}});
    // The closed menu still exists and keeps its item, so the item's last position can be clicked
    // to show that it no longer reacts.
    const BaseLayer* item = menu.Children()[0];
    const int x = item->AbsX() + 2, y = item->AbsY() + 2;
    Run({{WM_LBUTTONDOWN, x, y, MK_LBUTTON}, {WM_LBUTTONUP, x, y, 0}});
    // The one entry comes from the click at (15,15); the second click, at the item's old place,
    // adds nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"A.click"}));
    EXPECT_TRUE(m_posted.empty());
  }

  // A menu item never reaches the window as a command, even from a menu without an owner.
  MenuLayer menu;
  ASSERT_TRUE(menu.CreateMenu("m", "", 0xFF202020, 0xFFFFFFFF, 0xFF404040, 0xFF00FF00, nullptr, {{"ok", 0}}));
  m_root->PopupMenu(&menu, 100, 150, nullptr);
  const BaseLayer* item = menu.Children()[0];
  const int x = item->AbsX() + 2, y = item->AbsY() + 2;
  Run({{WM_MOUSEMOVE, x, y, 0}, {WM_LBUTTONDOWN, x, y, MK_LBUTTON}, {WM_LBUTTONUP, x, y, 0}});
  EXPECT_TRUE(m_posted.empty());
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));
  // Calling the handler directly imitates an item that reports after its menu was closed; this
  // must not turn into a posted command either.
  menu.OnChildNotify(menu.Children()[0], 1, 0);  // a menu no longer open
  EXPECT_TRUE(m_posted.empty());
}

TEST_F(InputTest, KeysWithoutDialogGoToFocusAndComeBackUnhandled)
{
  Scene();
  SetFocusLayer(a);
  EXPECT_EQ(events, (std::vector<std::string>{"A.focus"}));
  EXPECT_EQ(m_root->OnKey(WM_KEYDOWN, VK_ESCAPE, 0), 0);
  // The probe's OnKey returns 1, yet the root returns 0 here. With a dialog open the focus's 1
  // came back instead.
  EXPECT_EQ(m_root->OnKey(WM_CHAR, 'x', 0), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"A.focus", "A.key256:27", "A.key258:120"}));
  SetFocusLayer(b);
  EXPECT_EQ(events.back(), "B.focus");
  // The old focus is told before the new one, so the blur of A stands just ahead of the focus of
  // B.
  EXPECT_EQ(events[events.size() - 2], "A.blur");
}

TEST_F(InputTest, OutsidePressClosesMenuAndStillReachesLayer)
{
  Scene();
  auto* owner = new ProbeLayer("owner", &events);
  ASSERT_TRUE(owner->Make(m_frame.get(), 200, 200, 4, 4, 0xFF000000));
  ProbeLayer menu("menu", &events);
  WORD id = MakeTempPic(30, 30, 0xFF808080);
  ASSERT_TRUE(menu.InitFromPicture(TestPics().GetPic(id), BLIT_COMMON, POINT{0, 0}, POINT{0, 0}, 255, nullptr));
  m_root->PopupMenu(&menu, 150, 150, owner);
  EXPECT_FALSE(m_root->SlotEmpty(SLOT_MENU));
  EXPECT_EQ(menu.X(), 150);  // above and to the right
  // The given point is the menu's lower left corner: 150 minus the height of 30 gives 120.
  EXPECT_EQ(menu.Y(), 120);
  for (UINT down : {UINT(WM_LBUTTONDOWN), UINT(WM_RBUTTONDOWN)}) {
    // On the first pass the menu is still open from the check above. Unlike a second dialog, a
    // repeated popup is accepted.
    m_root->PopupMenu(&menu, 150, 150, owner);
    events.clear();
    Mouse(down, 15, 15, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON);
    // Each button-up message is numbered one above its button-down, so down + 1 is the matching
    // release for both buttons.
    Mouse(down + 1, 15, 15, 0);
    EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));
    EXPECT_EQ(g_Engine.menuOwner, nullptr);
    // The press that closes the menu is not swallowed: press and release still make a full click
    // on A.
    EXPECT_EQ(events, (std::vector<std::string>{down == WM_LBUTTONDOWN ? "A.click" : "A.rclick"}));
  }
  // A press inside the menu leaves it open.
  m_root->PopupMenu(&menu, 150, 150, owner);
  // The menu covers (150,120) to (179,149), so this press is inside it.
  Mouse(WM_LBUTTONDOWN, 160, 130, MK_LBUTTON);
  EXPECT_FALSE(m_root->SlotEmpty(SLOT_MENU));
  m_root->CloseMenu();
}

TEST_F(InputTest, HoverTipAfterFiveTicksOfRest)
{
  Scene();
  ProbeLayer tip("tip", &events);
  // The tip layer is registered with the root and gets its text as message 2026. It lives on the
  // stack, so it is unregistered at the end of the test.
  m_root->SetTipLayer(&tip, 0, 0);
  a->SetEcho("hello", false);
  Mouse(WM_MOUSEMOVE, 15, 15);
  Ticks(4);
  EXPECT_EQ(events, (std::vector<std::string>{"A.enter"}));
  Ticks(1);
  // The fourth tick gives nothing and the fifth gives the hover event followed by the text for the
  // tip.
  EXPECT_EQ(events, (std::vector<std::string>{"A.enter", "A.hover", "tip.msg2026:hello"}));

  // Moving onto another layer in between: no tip for either.
  events.clear();
  Mouse(WM_MOUSEMOVE, 16, 15);
  Ticks(2);
  Mouse(WM_MOUSEMOVE, 55, 15);
  Ticks(3);
  Mouse(WM_MOUSEMOVE, 15, 15);
  Ticks(2);
  // The rests last 2, 3 and 2 ticks. Together they pass five, so the missing hover event proves
  // that the count does not carry over from one layer to the next.
  EXPECT_EQ(events, (std::vector<std::string>{"A.leave", "B.enter", "B.leave", "A.enter"}));
  m_root->SetTipLayer(nullptr, 0, 0);
}

TEST_F(InputTest, UrlLayerOpensAddressAndHandCursorStaysOverButton)
{
  Scene();
  // The second argument makes the text an address to open; with false, as in the tip test, it is a
  // plain hint.
  a->SetEcho("example.test/page", true);
  Mouse(WM_MOUSEMOVE, 15, 15);
  EXPECT_EQ(CurrentCursor(), CURSOR_HAND);
  auto* btn = new ButtonLayer();
  ASSERT_TRUE(btn->CreateFromAnimation("btn", ANI_BUTTON, 77, POINT{100, 100}, m_frame.get()));
  ASSERT_TRUE(m_frame->AddChild(btn, 100, 100));
  Mouse(WM_MOUSEMOVE, 101, 101);
  // The pointer went straight from the address layer to the button, so the leave of one must not
  // undo the hand cursor of the other.
  EXPECT_EQ(g_Engine.hovered, btn);
  EXPECT_EQ(CurrentCursor(), CURSOR_HAND);
  Mouse(WM_MOUSEMOVE, 55, 15);
  EXPECT_EQ(CurrentCursor(), CURSOR_ARROW);

  // A URL layer's click opens the address and nothing else.
  events.clear();
  // The qualified call reaches the engine's own click handling; the probe's override would just
  // write to the log.
  EXPECT_EQ(a->BaseLayer::OnLeftClick(POINT{15, 15}), 1);
  EXPECT_EQ(m_opened, (std::vector<std::string>{"open http://example.test/page"}));
}

TEST_F(InputTest, AnimationButtonStatesClickAndPixelHit)
{
  Scene();
  auto* btn = new ButtonLayer();
  ASSERT_TRUE(btn->CreateFromAnimation("btn", ANI_BUTTON, 77, POINT{100, 100}, m_frame.get()));
  ASSERT_TRUE(m_frame->AddChild(btn, 100, 100));
  // Only the opaque left half of the picture is the button.
  Mouse(WM_MOUSEMOVE, 106, 102);
  EXPECT_NE(g_Engine.hovered, btn);
  Mouse(WM_MOUSEMOVE, 101, 102);
  EXPECT_EQ(g_Engine.hovered, btn);
  // The animation's frames stand for the button's states: 0 at rest, 1 under the mouse, 2 pressed.
  EXPECT_EQ(btn->CurFrameIndex(), 1);
  Mouse(WM_LBUTTONDOWN, 101, 102, MK_LBUTTON);
  EXPECT_EQ(btn->CurFrameIndex(), 2);
  Mouse(WM_LBUTTONUP, 101, 102, 0);
  // After the release the mouse is still over the button, so it returns to frame 1 and not to 0.
  EXPECT_EQ(btn->CurFrameIndex(), 1);
  // The frame does not handle the command: it reaches the window.
  ASSERT_EQ(m_posted.size(), 1u);
  // The button's id 77 becomes the wParam of the WM_COMMAND message.
  EXPECT_EQ(m_posted[0], (std::pair<UINT, WPARAM>(WM_COMMAND, 77)));
  Mouse(WM_MOUSEMOVE, 15, 15);
  EXPECT_EQ(btn->CurFrameIndex(), 0);

  // Pressed on the button, released elsewhere: no click.
  Mouse(WM_MOUSEMOVE, 101, 102);
  Mouse(WM_LBUTTONDOWN, 101, 102, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 15, 15, 0);
  // The count is still 1 from the first click, so the release at (15,15) posted nothing.
  EXPECT_EQ(m_posted.size(), 1u);
}

TEST_F(InputTest, LeavingTheClientAreaLeavesTheHoveredLayer)
{
  // The pointer goes from a lit button straight onto a child window (no move onto the frame).
  Scene();
  auto* btn = new ButtonLayer();
  ASSERT_TRUE(btn->CreateFromAnimation("btn", ANI_BUTTON, 77, POINT{100, 100}, m_frame.get()));
  ASSERT_TRUE(m_frame->AddChild(btn, 100, 100));
  Mouse(WM_MOUSEMOVE, 101, 102);
  ASSERT_EQ(btn->CurFrameIndex(), 1);
  RouteMouse(m_root.get(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(btn->CurFrameIndex(), 0);
  EXPECT_EQ(g_Engine.hovered, nullptr);
  Mouse(WM_MOUSEMOVE, 101, 102);  // coming back lights it again
  EXPECT_EQ(btn->CurFrameIndex(), 1);

  // A shown tip goes, and a pending one does not come for the layer the pointer has left.
  ProbeLayer tip("tip", &events);
  m_root->SetTipLayer(&tip, 0, 0);
  a->SetEcho("hello", false);
  Mouse(WM_MOUSEMOVE, 15, 15);
  Ticks(5);
  tip.SetVisible(true);  // as the tip layer shows itself
  events.clear();
  RouteMouse(m_root.get(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(events, std::vector<std::string>{"A.leave"});
  EXPECT_FALSE(tip.IsVisible());
  Mouse(WM_MOUSEMOVE, 16, 15);
  Ticks(2);
  RouteMouse(m_root.get(), WM_MOUSELEAVE, 0, 0);
  events.clear();
  Ticks(5);
  EXPECT_EQ(events, std::vector<std::string>{});
  m_root->SetTipLayer(nullptr, 0, 0);
}

TEST_F(InputTest, ButtonStopsHitTestAndTextButtonHitsItsRect)
{
  Scene();
  auto* parent = new ProbeLayer("P", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 100, 100, 100, 30, 0xFF000000));
  auto* btn = new ButtonLayer();
  ASSERT_TRUE(btn->CreateTextButton("OK", 83, 20, nullptr, 0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F, 5, parent));
  ASSERT_TRUE(parent->AddChild(btn, 0, 0));
  // A width of 83 was asked for and 80 comes out. The picture must have the same width as the
  // layer, which the next check confirms.
  EXPECT_EQ(btn->GetWidth(), 80);
  EXPECT_EQ(btn->CurFrame()->pPic->pSurface->Width(), 80);
  // This child fills the whole button and would take the mouse if the search went on below it.
  auto* inner = new ProbeLayer("inner", &events);
  ASSERT_TRUE(inner->Make(btn, 0, 0, 80, 20, 0xFF00FF00));
  // A corner of the rectangle (the grey background) is the button, and its child never gets the mouse.
  Mouse(WM_MOUSEMOVE, 100 + 79, 100 + 19);
  EXPECT_EQ(g_Engine.hovered, btn);
  Mouse(WM_LBUTTONDOWN, 179, 119, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 179, 119, 0);
  // One notify with the button's id 5 is the whole log. P lies under the button and would have
  // noted an enter had the point missed the button.
  EXPECT_EQ(events, (std::vector<std::string>{"P.notify:OK:5:0"}));
  // The pressed face shows the colours inverted: black background.
  EXPECT_EQ(TestPics().GetPicSurface(btn->PlayData().Frames[2].pPic->id)->GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(TestPics().GetPicSurface(btn->PlayData().Frames[0].pPic->id)->GetPixel(0, 0), 0xFF7F7F7Fu);
}

TEST_F(InputTest, CheckButtonReportsAndKeepsItsState)
{
  Scene();
  auto* parent = new ProbeLayer("P", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 100, 100, 20, 20, 0xFF000000));
  auto* check = new CheckButtonLayer();
  ASSERT_TRUE(check->CreateFromAnimation("chk", ANI_BUTTON, 9, POINT{0, 0}, parent));
  ASSERT_TRUE(parent->AddChild(check, 0, 0));
  // A known starting state makes the click below a change from unchecked to checked.
  check->SetChecked(false);
  EXPECT_FALSE(check->IsChecked());
  // The transparent half counts too: the check button tests its rectangle.
  Mouse(WM_MOUSEMOVE, 106, 102);
  Mouse(WM_LBUTTONDOWN, 106, 102, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 106, 102, 0);
  // The parent gets the id 9 as the code and the new state, 1 for checked, as the parameter.
  EXPECT_EQ(events, (std::vector<std::string>{"P.notify:chk:9:1"}));
  EXPECT_EQ(check->CurFrameIndex(), 1);
  check->SetChecked(true);
  // Setting a state the button already has keeps it; it does not toggle.
  EXPECT_TRUE(check->IsChecked());
}

}  // namespace

namespace {

class DragLayerTest : public EngineTest {
protected:
  std::vector<std::string> events;
};

TEST_F(DragLayerTest, MovesByMouseAndArrowsInsideItsBounds)
{
  auto* parent = new ProbeLayer("P", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 0, 0, 200, 200, 0xFF000000));
  // A plain BaseLayer is needed because the probe overrides the drag and key handlers whose
  // built-in behaviour is tested here.
  auto* l = new BaseLayer();
  l->SetName("drag");
  WORD id = MakeTempPic(10, 10, 0xFFFFFFFF);
  ASSERT_TRUE(l->InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, parent));
  ASSERT_TRUE(parent->AddChild(l, 20, 20));
  l->SetFlagA(BaseLayer::IS_DRAGLAYER | BaseLayer::IS_DRAGMSG, true);
  l->SetDragBounds(RECT{0, 0, 100, 100});

  // A press takes the focus; dragging moves it by the mouse's steps.
  Mouse(WM_LBUTTONDOWN, 25, 25, MK_LBUTTON);
  EXPECT_EQ(g_Engine.focus, l);
  Mouse(WM_MOUSEMOVE, 30, 27, MK_LBUTTON);
  // The mouse went from (25,25) to (30,27), a step of (5,2), which is added to the start position
  // (20,20).
  EXPECT_EQ(l->X(), 25);
  EXPECT_EQ(l->Y(), 22);
  Mouse(WM_MOUSEMOVE, 300, 27, MK_LBUTTON);
  EXPECT_EQ(l->X(), 90);  // clamped to the bounds' right edge minus its width
  Mouse(WM_LBUTTONUP, 300, 27, 0);
  events.clear();
  // Arrow keys move it one pixel.
  m_root->OnKey(WM_KEYDOWN, VK_LEFT, 0);
  m_root->OnKey(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(l->X(), 89);
  EXPECT_EQ(l->Y(), 23);
  // Each arrow key sends the parent one message with the old and the new position. The moves made
  // by dragging were cleared from the log before.
  EXPECT_EQ(events, (std::vector<std::string>{"P.moved:drag:90,22->89,22", "P.moved:drag:89,22->89,23"}));
}

TEST_F(DragLayerTest, UpdaterProfileHasNoUrlsCursorsOrDragLayers)
{
  // The engine is set up again with the same window, root and pictures, so the profile is the one
  // thing that differs.
  EngineInit(g_Engine.hwnd, m_root.get(), &TestPics(), EngineProfile::Updater);
  auto* a = new ProbeLayer("A", &events);
  ASSERT_TRUE(a->Make(m_frame.get(), 10, 10, 20, 20, 0xFFFF0000));
  a->SetEcho("example.test", true);
  g_Engine.cursor = 0;
  Mouse(WM_MOUSEMOVE, 15, 15);
  EXPECT_EQ(CurrentCursor(), CURSOR_ARROW);
  // Emptying the log first ensures that the line found below was written by this click.
  TakeLog();
  EXPECT_EQ(a->BaseLayer::OnLeftClick(POINT{15, 15}), 1);
  EXPECT_TRUE(m_opened.empty());
  EXPECT_NE(TakeLog().find("A左键单击，未响应！"), std::string::npos);

  // A drag layer's keys go to the focus's OnMessage instead of moving it.
  auto* d = new BaseLayer();
  d->SetName("d");
  WORD id = MakeTempPic(4, 4, 0xFFFFFFFF);
  ASSERT_TRUE(d->InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, m_frame.get()));
  ASSERT_TRUE(m_frame->AddChild(d, 50, 50));
  d->SetFlagA(BaseLayer::IS_DRAGLAYER, true);
  d->SetDragBounds(RECT{0, 0, 100, 100});
  SetFocusLayer(a);
  events.clear();
  // The key is handed to d itself, yet the message 256 (WM_KEYDOWN) arrives at A, which has the
  // focus, and d stays at 50.
  EXPECT_EQ(d->OnKey(WM_KEYDOWN, VK_LEFT, 0), 1);
  EXPECT_EQ(d->X(), 50);
  EXPECT_EQ(events, (std::vector<std::string>{"A.msg256"}));
}

}  // namespace
