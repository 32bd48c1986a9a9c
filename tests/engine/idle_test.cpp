// A tick owner that sleeps: the ticks it leaves out (as many as the root says change nothing)
// must leave the window exactly as ticking every time would, and it must wake on each tick that
// changes anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/edit_input_layer.h"
#include "engine_fixture.h"

namespace {

class IdleTest : public EngineTest {
protected:
  // An animation with uneven frame times played twice, a still frame that never changes, a
  // layer that starts moving later, a hover target and a focused field with its caret.
  void Build()
  {
    m_frame->RemoveAllChildren(true);
    events.clear();
    anim = new BaseLayer();
    ASSERT_TRUE(anim->InitFromAnimation("anim", ANI_PLAY, POINT{10, 10}, m_frame.get()));
    ASSERT_TRUE(m_frame->AddChild(anim, 10, 10));
    const WORD waits[] = {3, 1, 6};
    for (size_t i = 0; i < anim->PlayData().Frames.size() && i < 3; ++i)
      anim->PlayData().Frames[i].wWait = waits[i];
    anim->PlayData().wRepeat = 2;

    still = new BaseLayer();
    ASSERT_TRUE(still->InitFromAnimation("still", ANI_PLAY, POINT{60, 10}, m_frame.get()));
    ASSERT_TRUE(m_frame->AddChild(still, 60, 10));
    still->PlayData().nStep = 3;  // three frames: each step lands on the same one
    still->PlayData().Frames[0].wWait = 4;

    mover = new ProbeLayer("mover", &events);
    ASSERT_TRUE(mover->Make(m_frame.get(), 100, 100, 8, 8, 0xFF00FF00));
    mover->SetEcho("tip", false);

    field = new EditInputLayer();
    field->SetName("field");
    ASSERT_TRUE(field->Init(60, 16, 16, nullptr, 0xFFFFFFFF, 0xFF000000, 0xFF3366FF, m_frame.get(), 0));
    ASSERT_TRUE(m_frame->AddChild(field, 150, 150));
    SetFocusLayer(field);
  }
  // What a tick may show or do, as one line; with the counters that show nothing too.
  std::string State(bool counters = false)
  {
    std::string s = std::to_string(anim->CurFrameIndex());
    if (counters)
      s += "/" + std::to_string(anim->PlayData().wFrameTick) + "/" + std::to_string(still->PlayData().wFrameTick);
    s += " " + std::to_string(mover->X()) + "," + std::to_string(mover->Y());
    s += field->CaretLayer()->IsVisible() ? " caret" : " -";
    for (const std::string& e : events)
      s += " " + e;
    return s;
  }
  // What the UI thread does at ticks 20 and 30: the mouse comes to rest on the mover; the
  // mover starts moving.
  void AtTick(DWORD t)
  {
    if (t == 20)
      Mouse(WM_MOUSEMOVE, 102, 102);
    if (t == 30)
      mover->MoveTo(140, 100, 4);
  }

  std::vector<std::string> events;
  BaseLayer* anim = nullptr;
  BaseLayer* still = nullptr;
  ProbeLayer* mover = nullptr;
  EditInputLayer* field = nullptr;
};

}  // namespace

TEST_F(IdleTest, LeftOutTicksChangeNothingAndTheRestKeepThePace)
{
  // 64 ticks: the caret's blink state ends where it began, so both runs start alike.
  constexpr DWORD kTicks = 64;
  const DWORD start = g_Engine.tick;

  Build();
  std::vector<std::string> every, counters;  // the state after each tick, ticking every time
  for (DWORD t = 1; t <= kTicks; ++t) {
    AtTick(t - 1);
    m_root->OnTick();
    every.push_back(State());
    counters.push_back(State(true));
  }

  g_Engine.tick = start;
  Build();
  int real = 0;
  std::string shown;
  for (DWORD t = 1; t <= kTicks;) {
    AtTick(t - 1);
    shown = State();  // what the UI thread did shows at once in both runs
    DWORD idle = m_root->TicksUntilChange();
    // The owner wakes at the UI thread's messages whatever it planned.
    DWORD skip = std::min<DWORD>(idle, kTicks - t);
    for (DWORD at : {20u, 30u})
      if (t <= at && t + skip > at)
        skip = at - t;
    // Every left-out tick shows what the last real one showed.
    for (DWORD k = 0; k < skip; ++k)
      EXPECT_EQ(every[t - 1 + k], shown) << "left out tick " << t + k;
    m_root->SkipIdleTicks(skip);
    t += skip;
    m_root->OnTick();
    ++real;
    shown = State();
    ASSERT_EQ(g_Engine.tick, start + t);
    EXPECT_EQ(State(true), counters[t - 1]) << "tick " << t;
    ++t;
  }
  // The caret alone flips every 8 ticks; the animation, the move and the hover add a few more.
  EXPECT_LT(real, 32);
  EXPECT_NE(every.back().find("hover"), std::string::npos);
}

TEST_F(IdleTest, StillWindowNeedsNoTickButDirtOrAPathDoes)
{
  m_frame->RemoveAllChildren(true);
  Ticks(6);  // past the hover test of the fixture's first mouse record
  EXPECT_EQ(m_root->TicksUntilChange(), BaseLayer::kTicksNever);
  auto* probe = new ProbeLayer("p", &events);
  ASSERT_TRUE(probe->Make(m_frame.get(), 0, 0, 4, 4, 0xFF00FF00));
  EXPECT_EQ(m_root->TicksUntilChange(), 0u);  // added: dirty
  m_root->OnTick();
  EXPECT_EQ(m_root->TicksUntilChange(), BaseLayer::kTicksNever);
  probe->MoveTo(10, 0, 2);
  EXPECT_EQ(m_root->TicksUntilChange(), 0u);
  m_root->OnTick();
  m_root->OnTick();
  m_root->OnTick();
  EXPECT_EQ(m_root->TicksUntilChange(), BaseLayer::kTicksNever);
  probe->SetFlagB(BaseLayer::IS_PAUSE, true);
  probe->MoveTo(20, 0, 2);
  m_root->OnTick();
  EXPECT_EQ(m_root->TicksUntilChange(), BaseLayer::kTicksNever);  // a paused layer stands
}
