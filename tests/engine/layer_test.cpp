// The layer tree: geometry, invalidation, movement, fades, hit pixels and engine references.
#include <gtest/gtest.h>

#include <climits>

#include "base/log.h"
#include "engine_fixture.h"

namespace {

// The tests change layers directly, let time pass with Ticks and then read positions, the dirty
// rectangle or the shared log of the probes.
class LayerTest : public EngineTest {
protected:
  std::vector<std::string> events;
};

TEST_F(LayerTest, MoveToStepsAndEnd)
{
  auto* parent = new ProbeLayer("parent", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 0, 0, 4, 4, 0xFF00FF00));
  auto* l = new ProbeLayer("mover", &events);
  ASSERT_TRUE(l->Make(parent, 0, 0, 4, 4, 0xFFFF0000));
  l->MoveTo(10, 0, 3);
  std::vector<int> dx;
  for (const POINT& p : l->Path())
    dx.push_back(p.x);
  // Ten pixels in three steps do not divide evenly; the path holds whole pixels and the remainder
  // falls in the last step, 3 + 3 + 4 = 10.
  EXPECT_EQ(dx, (std::vector<int>{3, 3, 4}));
  std::vector<int> xs;
  for (int i = 0; i < 3; ++i) {
    Ticks(1);
    xs.push_back(l->X());
  }
  EXPECT_EQ(xs, (std::vector<int>{3, 6, 10}));
  // The parent hears once, with code 2024, when the last step is done; the steps on the way are
  // not reported.
  EXPECT_EQ(events, (std::vector<std::string>{"parent.notify:mover:2024:0"}));

  // Uneven and backward movements still add up exactly.
  l->MoveTo(-7, 5, 4);
  int sx = 0, sy = 0;
  for (const POINT& p : l->Path())
    sx += p.x, sy += p.y;
  // The layer stands at x = 10 and the target is -7, so the steps must add up to -17.
  EXPECT_EQ(sx, -17);
  EXPECT_EQ(sy, 5);

  // The old path has to go first, or IsMoving below would still be true because of it and not
  // because of the step counts 0 and -2.
  l->StopMove();
  l->MoveTo(50, 50, 0);
  l->MoveTo(50, 50, -2);
  EXPECT_FALSE(l->IsMoving());
}

TEST_F(LayerTest, MoveToWithAHugeStepCountIsBounded)
{
  auto* l = new ProbeLayer("mover", &events);
  ASSERT_TRUE(l->Make(m_frame.get(), 0, 0, 4, 4, 0xFFFF0000));
  struct Case {
    int steps;
    size_t planned;
  };
  // The cases are the limit itself, one above it, far above it and the largest int; all must give
  // a path of the limit's length.
  const Case cases[] = {{BaseLayer::kMaxMoveSteps, size_t(BaseLayer::kMaxMoveSteps)},
                        {BaseLayer::kMaxMoveSteps + 1, size_t(BaseLayer::kMaxMoveSteps)},
                        {5000000, size_t(BaseLayer::kMaxMoveSteps)},
                        {INT_MAX, size_t(BaseLayer::kMaxMoveSteps)}};
  for (const Case& c : cases) {
    // No tick runs between the cases, so the layer stays at (0,0) and the sums equal the target.
    // They would be too large if a new path were appended to the old one.
    l->MoveTo(70000, -3, c.steps);
    EXPECT_EQ(l->Path().size(), c.planned) << c.steps;
    long sx = 0, sy = 0;
    for (const POINT& p : l->Path())
      sx += p.x, sy += p.y;
    EXPECT_EQ(sx, 70000) << c.steps;  // still exactly to the point asked
    EXPECT_EQ(sy, -3) << c.steps;
  }
}

TEST_F(LayerTest, MoveEndHidesWhenAsked)
{
  auto* l = new ProbeLayer("mover", &events);
  ASSERT_TRUE(l->Make(m_frame.get(), 0, 0, 4, 4, 0xFFFF0000));
  l->SetFlagB(BaseLayer::IS_MOVEENDHIDE, true);
  l->MoveTo(2, 2, 2);
  // Two ticks take both steps: the layer reaches its target before it is hidden, as the x of 2
  // shows.
  Ticks(2);
  EXPECT_FALSE(l->IsVisible());
  EXPECT_EQ(l->X(), 2);
}

TEST_F(LayerTest, DoLightAniFades)
{
  auto* l = new ProbeLayer("fade", &events);
  // The layer starts in BLIT_COMMON so that the change to BLIT_TRANS made by a real fade can be
  // seen, and the lack of it after a fade that is too short.
  ASSERT_TRUE(l->Make(m_frame.get(), 0, 0, 4, 4, 0xFFFF0000, BLIT_COMMON));
  l->DoLightAni(0, 255, 2);  // too short: nothing
  EXPECT_EQ(l->PlayData().Frames.size(), 1u);
  EXPECT_EQ(l->PlayData().Frames[0].byDrawMode, BLIT_COMMON);

  l->DoLightAni(255, 0, 10);
  std::vector<int> alphas;
  for (const FrameData& f : l->PlayData().Frames) {
    alphas.push_back(f.byAlpha);
    EXPECT_EQ(f.wWait, 1);
    EXPECT_EQ(f.byDrawMode, BLIT_TRANS);
  }
  // One record per tick, beginning at the start value. The end value 0 gets no record: the last
  // one is 25, and it is the hide flag that makes the layer vanish.
  EXPECT_EQ(alphas, (std::vector<int>{255, 229, 203, 178, 152, 127, 101, 76, 50, 25}));
  l->SetFlagB(BaseLayer::IS_PLAYENDHIDE, true);
  Ticks(8);
  EXPECT_EQ(l->CurFrameIndex(), 8);
  EXPECT_TRUE(l->IsVisible());
  Ticks(1);
  EXPECT_EQ(l->CurFrameIndex(), 9);
  // The layer is hidden on the tick that reaches the last record, not one tick later.
  EXPECT_FALSE(l->IsVisible());  // OnPlayEnd hid it
  Ticks(3);
  EXPECT_EQ(l->CurFrameIndex(), 9);  // stays on the last record

  // A slow fade merges equal alphas into longer records.
  l->SetVisible(true);
  l->DoLightAni(0, 2, 10);
  int total = 0;
  for (const FrameData& f : l->PlayData().Frames)
    total += f.wWait;
  // Between 0 and 2 there are at most three whole alphas for ten ticks, so records must wait
  // longer than one tick while the total length stays 10.
  EXPECT_EQ(total, 10);
  EXPECT_LT(l->PlayData().Frames.size(), 10u);
}

TEST_F(LayerTest, InvalidationCoversOldAndNewArea)
{
  auto* l = new ProbeLayer("box", &events);
  ASSERT_TRUE(l->Make(m_frame.get(), 10, 10, 8, 8, 0xFFFF0000));
  // Drawing once clears the dirty area left by creating the layer, so the values below come from
  // the move alone.
  Ticks(1);
  ASSERT_FALSE(IsDirty());
  l->SetPos(50, 40);
  // The dirty area is one rectangle around both places: the box was at 10 to 18 and is now at 50
  // to 58 across and 40 to 48 down.
  EXPECT_EQ(g_Engine.dirty.left, 10);
  EXPECT_EQ(g_Engine.dirty.top, 10);
  EXPECT_EQ(g_Engine.dirty.right, 58);
  EXPECT_EQ(g_Engine.dirty.bottom, 48);
  Ticks(1);
  EXPECT_FALSE(IsDirty());

  // Hidden layers add nothing; showing and hiding add their area.
  l->SetVisible(false);
  EXPECT_EQ(g_Engine.dirty.left, 50);
  Ticks(1);
  l->SetPos(0, 0);
  // A hidden layer that moves leaves nothing to redraw, at neither its old nor its new place.
  EXPECT_FALSE(IsDirty());
}

TEST_F(LayerTest, ParentMoveCarriesDescendants)
{
  auto* a = new ProbeLayer("a", &events);
  ASSERT_TRUE(a->Make(m_frame.get(), 5, 5, 10, 10, 0xFF0000FF));
  auto* b = new ProbeLayer("b", &events);
  ASSERT_TRUE(b->Make(a, 2, 3, 4, 4, 0xFF00FF00));
  auto* c = new ProbeLayer("c", &events);
  ASSERT_TRUE(c->Make(b, 1, 1, 2, 2, 0xFFFF0000));
  // Absolute positions add up along the parents: 5 + 2 + 1 = 8 across and 5 + 3 + 1 = 9 down.
  EXPECT_EQ(c->AbsX(), 8);
  EXPECT_EQ(c->AbsY(), 9);
  Ticks(1);
  a->SetPos(100, 50);
  EXPECT_EQ(c->AbsX(), 103);
  EXPECT_EQ(c->AbsY(), 54);
  // The stored rectangle must follow too, not just the computed position: 103 plus the width of 2
  // gives 105.
  EXPECT_EQ(c->Rect().left, 103);
  EXPECT_EQ(c->Rect().right, 105);
  EXPECT_EQ(g_Engine.dirty.left, 5);
  // The area runs from the old left edge 5 to the new right edge 100 + 10 of the moved parent.
  EXPECT_EQ(g_Engine.dirty.right, 110);
}

TEST_F(LayerTest, PausedOrHiddenSubtreeStands)
{
  auto* a = new ProbeLayer("a", &events);
  ASSERT_TRUE(a->Make(m_frame.get(), 0, 0, 4, 4, 0xFF0000FF));
  auto* b = new ProbeLayer("b", &events);
  ASSERT_TRUE(b->Make(a, 0, 0, 4, 4, 0xFF00FF00));
  // Five pixels in five steps make one pixel per tick, so x counts the ticks in which b was really
  // run.
  b->MoveTo(5, 0, 5);
  a->SetFlagB(BaseLayer::IS_PAUSE, true);
  Ticks(3);
  EXPECT_EQ(b->X(), 0);
  a->SetFlagB(BaseLayer::IS_PAUSE, false);
  a->SetVisible(false);
  Ticks(3);
  EXPECT_EQ(b->X(), 0);
  a->SetVisible(true);
  Ticks(2);
  // Six ticks passed while the parent was paused or hidden. They are not made up for: the movement
  // goes on from its first step.
  EXPECT_EQ(b->X(), 2);
}

TEST_F(LayerTest, AddChildNeedsNameAndType)
{
  ProbeLayer nameless("", &events);
  EXPECT_FALSE(m_frame->AddChild(&nameless, 0, 0));
  auto notices = TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  // The type in the text is filled in and the name is empty, so the missing name alone is enough
  // for a refusal.
  EXPECT_NE(notices[0].find("层名[],类型[BaseLayer]。都不能为空字符串！"), std::string::npos);
  EXPECT_EQ(m_frame->Children().size(), 0u);
}

TEST_F(LayerTest, InsertAndRemoveKeepOrder)
{
  std::vector<ProbeLayer*> l;
  for (const char* n : {"a", "b", "c"}) {
    l.push_back(new ProbeLayer(n, &events));
    ASSERT_TRUE(l.back()->Make(m_frame.get(), 0, 0, 2, 2, 0xFF000000));
  }
  auto* x = new ProbeLayer("x", &events);
  ASSERT_TRUE(x->Make(m_root.get(), 0, 0, 2, 2, 0xFF000000));
  // With false the layer is taken out but not destroyed, so the same x can be inserted again
  // further down.
  m_root->RemoveChild(x, false);
  // The last two arguments are a position and the side: false puts x before the child at index 1,
  // true puts it after.
  ASSERT_TRUE(m_frame->InsertChild(x, 0, 0, 1, false));
  auto names = [&] {
    std::string s;
    for (BaseLayer* c : m_frame->Children())
      s += c->GetName();
    return s;
  };
  EXPECT_EQ(names(), "axbc");
  m_frame->RemoveChild(x, false);
  ASSERT_TRUE(m_frame->InsertChild(x, 0, 0, 1, true));
  EXPECT_EQ(names(), "abxc");
  m_frame->RemoveChild(x, false);
  ASSERT_TRUE(m_frame->InsertChild(x, 0, 0, 2, true));  // after the last: appended
  EXPECT_EQ(names(), "abcx");
  EXPECT_TRUE(m_frame->RemoveChild(x, true));
  // A layer that is no longer among the children is reported with false and the order stays as it
  // was.
  EXPECT_FALSE(m_frame->RemoveChild(x, false));
  EXPECT_EQ(names(), "abc");
}

TEST_F(LayerTest, TestPixelByDrawMode)
{
  // Left half opaque red, right half alpha 0 or the colour key.
  WORD id = MakeTempPic(8, 4, 0x00000000);
  Surface* s = TestPics().GetPicSurface(id);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      s->Fill(x, y, x + 1, y + 1, x < 4 ? 0xFFFF0000 : (x == 7 ? COLOR_KEY : 0x00123456));
  struct Case {
    int mode, x;
    bool hit;
  };
  // BLIT_TRANS goes by alpha, so the key colour hits and alpha 0 does not; BLIT_MASK goes by the
  // key, so alpha 0 hits. The other two modes miss even on an opaque pixel.
  const Case cases[] = {
      {BLIT_TRANS, 1, true},  {BLIT_TRANS, 5, false}, {BLIT_TRANS, 7, true},   // the key is opaque
      {BLIT_MASK, 1, true},   {BLIT_MASK, 7, false},  {BLIT_MASK, 5, true},
      {BLIT_COMMON, 1, false}, {BLIT_ADDITIVE, 1, false},
  };
  for (const Case& c : cases) {
    BaseLayer l;
    l.SetName("p");
    ASSERT_TRUE(l.InitFromPicture(TestPics().GetPic(id), c.mode, POINT{20, 30}, POINT{0, 0}, 255, m_frame.get()));
    EXPECT_EQ(l.TestPixel(POINT{20 + c.x, 31}), c.hit) << c.mode << " " << c.x;
    // The picture is 8 wide at x = 20, so 28 is the first column past its right edge.
    EXPECT_FALSE(l.TestPixel(POINT{28, 31}));  // outside the rect
    l.PlayData().Frames.clear();               // the picture is shared by the cases
  }
  TestPics().ReleasePic(id);
}

TEST_F(LayerTest, FrameOffsetsAreUnsigned16Bit)
{
  BaseLayer l;
  l.SetName("o");
  WORD id = MakeTempPic(4, 4, 0xFFFFFFFF);
  ASSERT_TRUE(l.InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{-1, 2}, 255, nullptr));
  RECT r = l.ComputeRect();
  // The offset -1 is kept in 16 bits without a sign and comes back as 65536 - 1 = 65535, far to
  // the right instead of one pixel to the left.
  EXPECT_EQ(r.left, 65535);
  EXPECT_EQ(r.top, 2);
}

TEST_F(LayerTest, HiddenOrDestroyedLayersLeaveNoReferences)
{
  auto* a = new ProbeLayer("a", &events);
  ASSERT_TRUE(a->Make(m_frame.get(), 0, 0, 20, 20, 0xFF0000FF));
  auto* b = new ProbeLayer("b", &events);
  ASSERT_TRUE(b->Make(a, 0, 0, 10, 10, 0xFF00FF00));
  SetFocusLayer(b);
  g_Engine.hovered = b;
  // Focus and hover are on the child, the press is on the parent itself, so hiding the parent has
  // to clear references to both.
  g_Engine.leftPressed = a;
  a->SetVisible(false);  // the subtree goes out of the input with it
  EXPECT_EQ(g_Engine.focus, nullptr);
  EXPECT_EQ(g_Engine.hovered, nullptr);
  EXPECT_EQ(g_Engine.leftPressed, nullptr);

  a->SetVisible(true);
  g_Engine.hovered = b;
  g_Engine.modalOwner = b;
  g_Engine.menuOwner = a;
  // Destroying the parent has to clear references to the child as well, here the hovered layer and
  // the dialog's owner.
  m_frame->RemoveChild(a, true);
  EXPECT_EQ(g_Engine.hovered, nullptr);
  EXPECT_EQ(g_Engine.modalOwner, nullptr);
  EXPECT_EQ(g_Engine.menuOwner, nullptr);
}

TEST_F(LayerTest, AnimationPlaysOnceAndTellsTheParent)
{
  auto* parent = new ProbeLayer("parent", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 0, 0, 4, 4, 0xFF00FF00));
  auto* anim = new BaseLayer();
  ASSERT_TRUE(anim->InitFromAnimation("anim", ANI_PLAY, POINT{10, 10}, parent));
  ASSERT_TRUE(parent->AddChild(anim, 10, 10));
  Ticks(1);
  EXPECT_EQ(anim->CurFrameIndex(), 1);
  Ticks(1);
  EXPECT_EQ(anim->CurFrameIndex(), 2);
  // Code 2025 is sent when the last of the three frames is reached; the two ticks that follow must
  // not send it again.
  EXPECT_EQ(events, (std::vector<std::string>{"parent.notify:anim:2025:0"}));
  Ticks(2);
  EXPECT_EQ(anim->CurFrameIndex(), 2);
  EXPECT_EQ(events.size(), 1u);

  anim->Replay(1);
  EXPECT_EQ(anim->CurFrameIndex(), 0);
  anim->FinishPlay();
  EXPECT_EQ(anim->CurFrameIndex(), 2);
  anim->GoFrame(4);
  // The frame number wraps round the three frames: 4 leaves a remainder of 1.
  EXPECT_EQ(anim->CurFrameIndex(), 1);

  EXPECT_FALSE(anim->InitFromAnimation("none", 500, POINT{0, 0}, parent));
  bool told = false;
  // The notice may stand among others, so the whole queue is searched.
  for (const std::string& n : TakeNotices())
    told |= n.find("获取'none'层数据时失败！") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(LayerTest, ChildNotifyWithoutParentPostsCommand)
{
  BaseLayer lone;
  lone.SetName("lone");
  // With no parent to tell, the code goes to the window as the wParam of a WM_COMMAND message.
  lone.OnChildNotify(nullptr, 1234, 0);
  ASSERT_EQ(m_posted.size(), 1u);
  EXPECT_EQ(m_posted[0].first, UINT(WM_COMMAND));
  EXPECT_EQ(m_posted[0].second, WPARAM(1234));
}

}  // namespace
