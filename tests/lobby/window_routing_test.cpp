// The window-to-engine routing both programs' window procedures share, on a headless window.
#include <gtest/gtest.h>

#include "engine/back_layer.h"
#include "engine/engine.h"
#include "engine/window_routing.h"
#include "media/pic_manager.h"
#include "media/surface.h"
#include "platform/window.h"

namespace {

// A root that records what reaches it and takes keys when told to.
class RecordingRoot : public BackLayer {
public:
  // Just the latest message is kept, so a check has to follow its routing call directly; a message
  // that never arrives leaves the earlier values standing.
  int OnWindowMouse(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    last = {message, wParam, lParam};
    return 1;
  }
  int OnKey(UINT, WPARAM, LPARAM) override { return takeKeys ? 1 : 0; }
  struct {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  } last;
  bool takeKeys = false;
};

// Default handling is enough here because the tests call the routing functions themselves instead
// of sending messages through the window.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, msg, wParam, lParam); }

// The picture manager and the window class are set up once for the suite; each test gets its own
// window and root.
class Routing : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    SetHeadlessDesktop(1280, 1024, 32);
    PicManager::ResetInitOnceForTests();
    s_pics = new PicManager();
    ASSERT_TRUE(s_pics->InitManager(100, 100));
    RegisterWindowClass("RoutingTest", Proc, 107);
  }
  void SetUp() override
  {
    m_hwnd = CreateMainWindow("RoutingTest", "RoutingTest", 340, 312, 600, 400);
    ASSERT_NE(m_hwnd, nullptr);
    // The root is 800x600 and needs the window handle, so the window comes first, and EngineInit
    // then takes both.
    ASSERT_TRUE(m_root.CreateMain(800, 600, m_hwnd, s_pics));
    EngineInit(m_hwnd, &m_root, s_pics, EngineProfile::Updater);
  }
  void TearDown() override
  {
    EngineReset();
    // The Escape test has already destroyed its window by the time this runs.
    if (IsWindow(m_hwnd))
      DestroyWindow(m_hwnd);
  }
  static PicManager* s_pics;
  HWND m_hwnd = nullptr;
  RecordingRoot m_root;
};
PicManager* Routing::s_pics = nullptr;

}  // namespace

TEST_F(Routing, MouseGoesToTheRootAndTheWheelIsMadeRelativeToTheWindow)
{
  EXPECT_TRUE(IsClientMouseMessage(WM_LBUTTONDBLCLK));
  EXPECT_TRUE(IsClientMouseMessage(WM_MOUSEMOVE));
  EXPECT_TRUE(IsClientMouseMessage(WM_MOUSELEAVE));
  // Win32 gives the wheel's position in screen coordinates, unlike the other mouse messages, so it
  // has a route of its own.
  EXPECT_FALSE(IsClientMouseMessage(WM_MOUSEWHEEL));
  EXPECT_FALSE(IsClientMouseMessage(WM_KEYDOWN));

  RouteMouse(&m_root, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_EQ(m_root.last.msg, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(m_root.last.lParam, MAKELPARAM(10, 20));

  RECT rc;
  ASSERT_TRUE(GetWindowRect(m_hwnd, &rc));
  // With rc.left at 340, a screen x of 355 must arrive as 15.
  RouteWheel(m_hwnd, &m_root, WPARAM(120) << 16, MAKELPARAM(rc.left + 15, rc.top + 25));
  EXPECT_EQ(m_root.last.msg, UINT(WM_MOUSEWHEEL));
  EXPECT_EQ(m_root.last.lParam, MAKELPARAM(15, 25));
  // Left of and above the window the position is negative.
  RouteWheel(m_hwnd, &m_root, 0, MAKELPARAM(rc.left - 5, rc.top - 7));
  // The coordinates are signed 16-bit halves: -5 travels as 0xFFFB, and GET_X_LPARAM restores the
  // sign.
  EXPECT_EQ(GET_X_LPARAM(m_root.last.lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(m_root.last.lParam), -7);

  // Without a root nothing is routed (before the engine has started).
  RouteMouse(nullptr, WM_LBUTTONDOWN, 0, 0);
  RouteWheel(m_hwnd, nullptr, 0, 0);
}

TEST_F(Routing, EscapeClosesOnlyWhenNoLayerTakesIt)
{
  m_root.takeKeys = true;
  EXPECT_EQ(RouteKey(m_hwnd, &m_root, WM_KEYDOWN, VK_ESCAPE, 0), 1);
  EXPECT_TRUE(IsWindow(m_hwnd));
  m_root.takeKeys = false;
  EXPECT_EQ(RouteKey(m_hwnd, &m_root, WM_CHAR, VK_ESCAPE, 0), 0);  // a character is no key-down
  EXPECT_EQ(RouteKey(m_hwnd, &m_root, WM_KEYDOWN, 'A', 0), 0);
  EXPECT_TRUE(IsWindow(m_hwnd));
  RouteKey(m_hwnd, &m_root, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(m_hwnd));
}

TEST_F(Routing, ANewClientSizeIsStoredAndTheCanvasBlackened)
{
  Surface* canvas = m_root.Canvas();
  ASSERT_NE(canvas, nullptr);
  canvas->FillAll(0xFF123456);
  // An empty rectangle counts as clean, so IsDirty below can become true only through the routing
  // call.
  g_Engine.dirty = RECT{0, 0, 0, 0};

  // The same size: only redrawn.
  EXPECT_FALSE(RouteClientSize(&m_root, g_Engine.clientWidth, g_Engine.clientHeight, false));
  EXPECT_EQ(canvas->GetPixel(5, 5) & 0xFFFFFF, 0x123456u);
  EXPECT_TRUE(IsDirty());

  // Forced, or another size: stored, black.
  EXPECT_TRUE(RouteClientSize(&m_root, 600, 400, true));
  EXPECT_EQ(canvas->GetPixel(5, 5), 0xFF000000u);
  // Painted again, since the black left by the forced call would otherwise satisfy the check
  // below.
  canvas->FillAll(0xFF123456);
  EXPECT_TRUE(RouteClientSize(&m_root, 700, 500, false));
  EXPECT_EQ(g_Engine.clientWidth, 700);
  EXPECT_EQ(g_Engine.clientHeight, 500);
  // This is the last pixel of the 800x600 canvas and lies outside the 700x500 client area, so it
  // shows that the blackening is not limited to the client size.
  EXPECT_EQ(canvas->GetPixel(799, 599), 0xFF000000u);

  // A minimised window (zero size) and a missing root change nothing.
  EXPECT_FALSE(RouteClientSize(&m_root, 0, 0, true));
  EXPECT_FALSE(RouteClientSize(nullptr, 640, 480, true));
  // Both calls were forced, yet the width is still the 700 stored before them.
  EXPECT_EQ(g_Engine.clientWidth, 700);

  g_Engine.dirty = RECT{0, 0, 0, 0};
  RoutePaint(&m_root);
  EXPECT_TRUE(IsDirty());
}
