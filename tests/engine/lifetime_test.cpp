// Handlers that destroy the layer the engine is working on (a click that closes its dialog, a
// move or an animation whose end removes it): the engine never touches the layer afterwards.
// The test binary runs under AddressSanitizer, which stops at any use of the freed layer.
#include <gtest/gtest.h>

#include <functional>

#include "engine/button_layer.h"
#include "engine_fixture.h"

namespace {

// Removes and destroys a layer when a notice with its code arrives: the layer named, or else
// the child that sent it.
class Reaper : public ProbeLayer {
public:
  using ProbeLayer::ProbeLayer;
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override
  {
    ProbeLayer::OnChildNotify(child, code, param);
    if (code != m_nCode)
      return;
    BaseLayer* victim = m_pVictim ? m_pVictim : child;
    m_nCode = -1;
    ASSERT_TRUE(victim->GetParent()->RemoveChild(victim, true));
  }
  int m_nCode = -1;
  BaseLayer* m_pVictim = nullptr;
};

// A plain layer of one temporary picture; its notices go on to its parent.
BaseLayer* Plain(const char* name, BaseLayer* parent, int x, int y, int w, int h)
{
  auto* l = new BaseLayer();
  l->SetName(name);
  WORD id = MakeTempPic(w, h, 0xFF406080);
  EXPECT_TRUE(l->InitFromPicture(TestPics().GetPic(id), BLIT_TRANS, POINT{0, 0}, POINT{0, 0}, 255, parent));
  EXPECT_TRUE(parent->AddChild(l, x, y));
  return l;
}

class LifetimeTest : public EngineTest {
protected:
  std::vector<std::string> events;
};

TEST_F(LifetimeTest, HandlersThatDestroyTheirLayer)
{
  struct Case {
    const char* what;
    // Builds the scene under the reaper; returns the layer that must end up destroyed.
    std::function<BaseLayer*(Reaper*)> build;
    // Drives the engine until the handler has run.
    std::function<void()> drive;
    const char* notice;
  };
  auto click = [this] {
    Mouse(WM_MOUSEMOVE, 101, 102);
    Mouse(WM_LBUTTONDOWN, 101, 102, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 101, 102, 0);
    Ticks(2);
  };
  auto twoTicks = [this] { Ticks(2); };
  auto button = [](BaseLayer* parent) {
    auto* btn = new ButtonLayer();
    EXPECT_TRUE(btn->CreateFromAnimation("btn", ANI_BUTTON, 7, POINT{0, 0}, parent));
    EXPECT_TRUE(parent->AddChild(btn, 100 - parent->AbsX(), 100 - parent->AbsY()));
    return btn;
  };
  const Case cases[] = {
      {"a button whose click destroys it",
       [&](Reaper* r) -> BaseLayer* {
         r->m_nCode = 7;
         return button(r);
       },
       click, "reaper.notify:btn:7:0"},
      {"a button whose click destroys the dialog it sits in",
       [&](Reaper* r) -> BaseLayer* {
         r->m_nCode = 7;
         BaseLayer* dialog = Plain("dialog", r, 10, 10, 120, 120);
         button(dialog);
         return dialog;
       },
       click, "reaper.notify:dialog:7:0"},
      {"a movement whose end destroys the mover",
       [](Reaper* r) -> BaseLayer* {
         r->m_nCode = NOTIFY_MOVE_END;
         BaseLayer* mover = Plain("mover", r, 0, 0, 4, 4);
         mover->MoveTo(6, 6, 2);
         return mover;
       },
       twoTicks, "reaper.notify:mover:2024:0"},
      {"an animation whose end destroys it",
       [](Reaper* r) -> BaseLayer* {
         r->m_nCode = NOTIFY_PLAY_END;
         auto* anim = new BaseLayer();
         EXPECT_TRUE(anim->InitFromAnimation("anim", ANI_PLAY, POINT{0, 0}, r));
         EXPECT_TRUE(r->AddChild(anim, 0, 0));
         return anim;
       },
       twoTicks, "reaper.notify:anim:2025:0"},
      {"a child's movement end that destroys its parent",
       [](Reaper* r) -> BaseLayer* {
         BaseLayer* parent = Plain("parent", r, 0, 0, 20, 20);
         BaseLayer* child = Plain("child", parent, 2, 2, 4, 4);
         child->MoveTo(8, 8, 2);
         r->m_nCode = NOTIFY_MOVE_END;
         r->m_pVictim = parent;
         return parent;
       },
       twoTicks, "reaper.notify:parent:2024:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_frame->RemoveAllChildren(true);
    events.clear();
    auto* reaper = new Reaper("reaper", &events);
    ASSERT_TRUE(reaper->Make(m_frame.get(), 0, 0, 200, 200, 0xFF000000));
    BaseLayer* victim = c.build(reaper);
    // A sibling after the victim is not skipped in the tick that removes the victim: it arrives
    // in its two ticks like the victim's end.
    BaseLayer* after = Plain("after", reaper, 150, 150, 4, 4);
    after->MoveTo(160, 150, 2);
    LayerWatch watch(victim);
    c.drive();
    EXPECT_FALSE(watch.Alive());
    EXPECT_EQ(events, (std::vector<std::string>{c.notice, "reaper.notify:after:2024:0"}));
    EXPECT_EQ(after->X(), 160);
    // The engine holds no reference to it: more input and ticks run as usual.
    Mouse(WM_MOUSEMOVE, 101, 102);
    Mouse(WM_LBUTTONDOWN, 101, 102, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 101, 102, 0);
    Ticks(2);
    EXPECT_EQ(g_Engine.hovered, reaper);
  }
}

// Destroys another layer when the mouse leaves it or its focus is taken: the layer the mouse
// enters, or the one the focus goes to.
class Leaver : public ProbeLayer {
public:
  using ProbeLayer::ProbeLayer;
  void OnMouseLeave() override
  {
    ProbeLayer::OnMouseLeave();
    Reap();
  }
  bool OnKillFocus() override
  {
    ProbeLayer::OnKillFocus();
    Reap();
    return true;
  }
  void Reap()
  {
    if (BaseLayer* v = m_pVictim) {
      m_pVictim = nullptr;
      v->GetParent()->RemoveChild(v, true);
    }
  }
  BaseLayer* m_pVictim = nullptr;
};

TEST_F(LifetimeTest, LeaveAndKillFocusHandlersThatDestroyTheNextLayer)
{
  for (bool byFocus : {false, true}) {
    SCOPED_TRACE(byFocus ? "the focus moves" : "the mouse moves");
    m_frame->RemoveAllChildren(true);
    events.clear();
    auto* leaver = new Leaver("leaver", &events);
    ASSERT_TRUE(leaver->Make(m_frame.get(), 0, 0, 50, 50, 0xFF000000));
    auto* next = new ProbeLayer("next", &events);
    ASSERT_TRUE(next->Make(m_frame.get(), 100, 100, 50, 50, 0xFF000000));
    LayerWatch watch(next);
    if (byFocus) {
      SetFocusLayer(leaver);
      leaver->m_pVictim = next;
      SetFocusLayer(next);
      EXPECT_EQ(g_Engine.focus, nullptr);
    } else {
      Mouse(WM_MOUSEMOVE, 10, 10);
      ASSERT_EQ(g_Engine.hovered, leaver);
      leaver->m_pVictim = next;
      Mouse(WM_MOUSEMOVE, 110, 110);
    }
    EXPECT_FALSE(watch.Alive());
    EXPECT_EQ(events, (std::vector<std::string>{byFocus ? "leaver.focus" : "leaver.enter",
                                                byFocus ? "leaver.blur" : "leaver.leave"}));
    Mouse(WM_MOUSEMOVE, 10, 10);
    Ticks(1);
  }
}

}  // namespace
