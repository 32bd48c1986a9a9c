// The engine tests' world: a temporary program folder with a few pictures and animations, one
// picture manager for the process, a root layer of a fake window whose presented frames, posted
// messages, key state and shell calls are recorded.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/back_layer.h"
#include "engine/base_layer.h"
#include "engine/engine.h"
#include "engine/static_layer.h"
#include "media/pic_manager.h"
#include "media/surface.h"

// Pictures of the test folder (permanent ids).
enum TestPic : WORD {
  PIC_BTN0 = 0,   // 8 x 8, left half opaque, right half alpha 0
  PIC_BTN1 = 1,
  PIC_BTN2 = 2,
  PIC_TILE0 = 3,  // thirteen 8 x 8 tiles: nine frame-box pieces, four pointer corners
  PIC_TILE_LAST = 15,
  PIC_BIG = 16,     // 130 x 130
  PIC_ODD = 17,     // 30 x 30
  PIC_NARROW = 18,  // 8 x 4
  PIC_COUNT_ = 19,
};
// Animations: the three button frames (still), and the same frames played once.
enum TestAni : WORD { ANI_BUTTON = 0, ANI_PLAY = 1 };

constexpr int kClientW = 320;
constexpr int kClientH = 240;

// The folder, the manager and the log, made once per test binary.
PicManager& TestPics();
const std::string& TestFolder();  // native path
// The frame-box ids of the tiles (nine) and the pointers (four).
void FrameIds(WORD ids[9]);
void CornerIds(WORD ids[4]);

// A memory picture of w x h in one colour, registered as a temporary picture; its id.
WORD MakeTempPic(int w, int h, DWORD colour);

// Log lines written since the last call (GBK text).
std::string TakeLog();
// Notices queued since the last call.
std::vector<std::string> TakeNotices();

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The window's pixels as presented so far (kClientW x kClientH).
  DWORD WindowPixel(int x, int y) const { return m_window[size_t(y) * kClientW + size_t(x)]; }

  void Mouse(UINT msg, int x, int y, WPARAM wParam = 0) { m_root->OnWindowMouse(msg, wParam, MAKELPARAM(x, y)); }
  void Ticks(int n)
  {
    for (int i = 0; i < n; ++i)
      m_root->OnTick();
  }

  std::unique_ptr<BackLayer> m_root;
  std::unique_ptr<StaticLayer> m_frame;  // the screen in slot 0: opaque black, client-sized
  std::vector<DWORD> m_window;
  std::vector<RECT> m_presented;
  std::vector<std::pair<UINT, WPARAM>> m_posted;
  std::vector<std::string> m_opened;
  std::map<int, bool> m_keys;
};

// A plain layer of a temporary picture that records what the engine tells it.
class ProbeLayer : public BaseLayer {
public:
  ProbeLayer(const char* name, std::vector<std::string>* events) : m_events(events) { SetName(name); }
  // A w x h picture of the colour at (x, y) under parent, added as its child.
  bool Make(BaseLayer* parent, int x, int y, int w, int h, DWORD colour, int drawMode = 2);

  int OnLeftClick(POINT) override { return Note("click"), 1; }
  int OnRightClick(POINT) override { return Note("rclick"), 1; }
  int OnDrop(POINT, int b) override { return Note(b ? "rdrop" : "drop"), 1; }
  int OnDrag(POINT, int) override { return Note("drag"), 1; }
  void OnMouseEnter(int x, int y) override
  {
    Note("enter");
    BaseLayer::OnMouseEnter(x, y);
  }
  void OnMouseLeave() override { Note("leave"); }
  void OnMouseHover() override
  {
    Note("hover");
    BaseLayer::OnMouseHover();
  }
  bool OnSetFocus() override { return Note("focus"), true; }
  bool OnKillFocus() override { return Note("blur"), true; }
  int OnKey(UINT m, WPARAM w, LPARAM) override { return Note("key" + std::to_string(m) + ":" + std::to_string(w)), 1; }
  int OnMessage(UINT id, WPARAM, LPARAM l) override
  {
    Note("msg" + std::to_string(id) + (id == 2026 ? std::string(":") + reinterpret_cast<const char*>(l) : ""));
    return 1;
  }
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override
  {
    Note(std::string("notify:") + child->GetName() + ":" + std::to_string(code) + ":" + std::to_string(param));
  }
  void OnChildMoved(POINT o, POINT n, BaseLayer* child) override
  {
    Note(std::string("moved:") + child->GetName() + ":" + std::to_string(o.x) + "," + std::to_string(o.y) + "->" +
         std::to_string(n.x) + "," + std::to_string(n.y));
  }
  void OnModalMessage(BaseLayer*, int code, intptr_t) override { Note("modal:" + std::to_string(code)); }
  void OnMenuMessage(BaseLayer*, int code, intptr_t) override { Note("menu:" + std::to_string(code)); }

  void Note(const std::string& what)
  {
    if (m_events)
      m_events->push_back(std::string(GetName()) + "." + what);
  }

private:
  std::vector<std::string>* m_events;
};
