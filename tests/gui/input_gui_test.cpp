// Real input on a real window: keys, characters (typed Chinese included), clicks, double clicks
// and the wheel arrive at the window procedure as the Windows messages the engine expects.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/common/x11_util.h"

namespace {

struct Rec {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::mutex g_lock;
std::vector<Rec> g_recs;

LRESULT InputProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_USER + 9) {
    PostQuitMessage(0);
    return 0;
  }
  if ((msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL)) {
    std::lock_guard<std::mutex> g(g_lock);
    g_recs.push_back({msg, wParam, lParam});
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

using xtest::Shell;
using xtest::WaitWindowTitled;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Index of the first record at or after from matching msg and wParam (and lParam unless -1).
size_t Find(const std::vector<Rec>& r, size_t from, UINT msg, WPARAM wParam, LPARAM lParam = -1)
{
  for (size_t i = from; i < r.size(); ++i)
    if (r[i].msg == msg && r[i].wParam == wParam && (lParam == -1 || r[i].lParam == lParam))
      return i;
  return std::string::npos;
}

int Scan(LPARAM l) { return int((l >> 16) & 0xFF); }
bool Extended(LPARAM l) { return (l >> 24) & 1; }

}  // namespace

TEST(PlatformGui, KeysAndMouseBecomeWindowsMessages)
{
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
  ASSERT_TRUE(PlatformInit());
  ASSERT_TRUE(RegisterWindowClass("InputTest", InputProc, 0));
  HWND hwnd = CreateMainWindow("InputTest", "InputTest", 100, 100, 300, 200);
  ASSERT_NE(hwnd, nullptr);

  std::string id;
  std::thread driver([&] {
    id = WaitWindowTitled("InputTest", 30);
    if (!id.empty()) {
      Shell("xdotool windowfocus --sync " + id);
      Pause(300);
      for (const char* keys : {"a", "shift+1", "ctrl+c", "Left", "Return"}) {
        Shell(std::string("xdotool key ") + keys);
        Pause(100);
      }
      Shell("xdotool type --delay 100 '" + std::string(reinterpret_cast<const char*>(u8"中")) + "'");
      Pause(200);
      Shell("xdotool mousemove --window " + id + " 10 20");
      Pause(200);
      Shell("xdotool click 1");
      Pause(800);  // longer than the double-click time
      Shell("xdotool click --repeat 2 --delay 60 1");
      Pause(200);
      Shell("xdotool click 4 click 5");
      Pause(500);
    }
    PostMessageA(hwnd, WM_USER + 9, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 0);
  driver.join();
  ASSERT_FALSE(id.empty()) << "the window did not appear";
  DestroyWindow(hwnd);

  std::vector<Rec> r;
  {
    std::lock_guard<std::mutex> g(g_lock);
    r = g_recs;
  }
  // 'a': key down with its scan code, the character, key up with the transition bits.
  size_t i = Find(r, 0, WM_KEYDOWN, 'A');
  ASSERT_NE(i, std::string::npos);
  EXPECT_EQ(Scan(r[i].lParam), 0x1E);
  ASSERT_LT(i + 2, r.size());
  EXPECT_EQ(r[i + 1].msg, UINT(WM_CHAR));
  EXPECT_EQ(r[i + 1].wParam, WPARAM('a'));
  EXPECT_EQ(r[i + 2].msg, UINT(WM_KEYUP));
  EXPECT_EQ(uint32_t(r[i + 2].lParam) >> 30, 3u);

  // Shift+1 is the key '1' giving '!'; Ctrl+C gives the control code 3.
  i = Find(r, i, WM_KEYDOWN, VK_SHIFT);
  ASSERT_NE(i, std::string::npos);
  i = Find(r, i, WM_KEYDOWN, '1');
  ASSERT_NE(i, std::string::npos);
  EXPECT_NE(Find(r, i, WM_CHAR, '!'), std::string::npos);
  i = Find(r, i, WM_KEYDOWN, 'C');
  ASSERT_NE(i, std::string::npos);
  ASSERT_LT(i + 1, r.size());
  EXPECT_EQ(r[i + 1].msg, UINT(WM_CHAR));
  EXPECT_EQ(r[i + 1].wParam, WPARAM(3));
  EXPECT_EQ(Scan(r[i + 1].lParam), 0x2E);

  // An arrow is an extended key.
  i = Find(r, i, WM_KEYDOWN, VK_LEFT);
  ASSERT_NE(i, std::string::npos);
  EXPECT_EQ(Scan(r[i].lParam), 0x4B);
  EXPECT_TRUE(Extended(r[i].lParam));
  i = Find(r, i, WM_KEYDOWN, VK_RETURN);
  ASSERT_NE(i, std::string::npos);
  EXPECT_NE(Find(r, i, WM_CHAR, 0x0D), std::string::npos);

  // A Chinese character arrives as its two GBK bytes.
  i = Find(r, i, WM_CHAR, 0xD6);
  ASSERT_NE(i, std::string::npos) << "no GBK lead byte of 中";
  ASSERT_LT(i + 1, r.size());
  EXPECT_EQ(r[i + 1].msg, UINT(WM_CHAR));
  EXPECT_EQ(r[i + 1].wParam, WPARAM(0xD0));

  // Mouse in client coordinates with MK_* flags; the second quick click is a double click.
  LPARAM at = MAKELPARAM(10, 20);
  i = Find(r, i, WM_MOUSEMOVE, 0, at);
  ASSERT_NE(i, std::string::npos);
  i = Find(r, i, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ASSERT_NE(i, std::string::npos);
  i = Find(r, i, WM_LBUTTONUP, 0, at);
  ASSERT_NE(i, std::string::npos);
  i = Find(r, i, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ASSERT_NE(i, std::string::npos) << "the first click of the pair is a plain press";
  i = Find(r, i, WM_LBUTTONUP, 0, at);
  ASSERT_NE(i, std::string::npos);
  ASSERT_LT(i + 1, r.size());
  EXPECT_EQ(r[i + 1].msg, UINT(WM_LBUTTONDBLCLK));
  EXPECT_EQ(r[i + 1].wParam, WPARAM(MK_LBUTTON));

  // The wheel: 120 per notch, the position on the screen.
  LPARAM screen = MAKELPARAM(110, 120);
  i = Find(r, i, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), screen);
  ASSERT_NE(i, std::string::npos);
  EXPECT_NE(Find(r, i, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), screen), std::string::npos);
}

namespace {
LRESULT QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_USER + 9)
    PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The colour of one screen pixel as "#RRGGBB".
std::string ScreenPixel(int x, int y)
{
  std::string out = Shell("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                          " -depth 8 txt:- 2>/dev/null");
  // "# ImageMagick pixel enumeration: ...", then "0,0: (255,0,0)  #FF0000  srgb(255,0,0)".
  size_t line = out.find('\n');
  size_t p = line == std::string::npos ? line : out.find('#', line);
  return p == std::string::npos ? out : out.substr(p, 7);
}
}  // namespace

// A frame presented from another thread reaches the screen through the front buffer.
TEST(PlatformGui, PresentedPixelsAreOnTheScreen)
{
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
  ASSERT_TRUE(PlatformInit());
  ASSERT_TRUE(RegisterWindowClass("PresentTest", QuietProc, 0));
  HWND hwnd = CreateMainWindow("PresentTest", "PresentTest", 200, 200, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  std::string left, right, id;
  std::thread worker([&] {
    id = WaitWindowTitled("PresentTest", 30);
    // B, G, R, A rows: the left half red, the right half blue; the alpha byte is ignored.
    std::vector<uint32_t> frame(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        frame[size_t(y * 100 + x)] = x < 50 ? 0x00FF0000u : 0x120000FFu;
    Pause(300);
    PresentRect(hwnd, reinterpret_cast<const BYTE*>(frame.data()), 400, 100, 100, RECT{0, 0, 100, 100});
    Pause(500);
    left = ScreenPixel(210, 250);
    right = ScreenPixel(290, 250);
    PostMessageA(hwnd, WM_USER + 9, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 0);
  worker.join();
  DestroyWindow(hwnd);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(left, "#FF0000");
  EXPECT_EQ(right, "#0000FF");
}
