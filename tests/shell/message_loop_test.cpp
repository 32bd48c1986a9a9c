// The platform's message loop without display: posting from any thread, the one dispatch
// wrapper (lock, before-dispatch step, procedure), quitting, boxes asked for by other threads,
// and the front buffer.
#include <atomic>
#include <thread>

#include "platform/lock.h"
#include "platform/window.h"
#include "shell_test_util.h"

namespace {

struct Seen {
  UINT msg;
  WPARAM wParam;
  bool lockHeld;  // another thread could not take the loop's lock meanwhile
  int beforeCalls;
};
std::vector<Seen> g_seen;
CriticalSection* g_loopLock = nullptr;
int g_beforeCalls = 0;
std::function<void()> g_onStart;  // run by WM_USER + 2, once the loop runs

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_CREATE || msg == WM_SIZE || msg >= WM_USER) {
    g_seen.push_back({msg, wParam, g_loopLock && HeldElsewhere(g_loopLock), g_beforeCalls});
    if (msg == WM_USER + 2 && g_onStart)
      g_onStart();
    if (msg == WM_USER + 9)
      PostQuitMessage(int(wParam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeWindow()
{
  static bool registered = RegisterWindowClass("LoopTest", RecordingProc, 0);
  EXPECT_TRUE(registered);
  return CreateMainWindow("LoopTest", "", 10, 20, 64, 32);
}

}  // namespace

TEST(MessageLoop, PostedMessagesAreDispatchedInOrderUnderTheLock)
{
  Watchdog dog(20);
  g_seen.clear();
  g_beforeCalls = 0;
  CriticalSection cs;
  g_loopLock = nullptr;
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  // Creation and the first size come before CreateMainWindow returns.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].msg, UINT(WM_CREATE));
  EXPECT_EQ(g_seen[1].msg, UINT(WM_SIZE));
  g_seen.clear();

  g_loopLock = &cs;
  std::thread poster([hwnd] {
    for (WPARAM i = 0; i < 50; ++i)
      PostMessageA(hwnd, WM_USER + 1, i, 0);
    PostMessageA(hwnd, WM_USER + 9, 42, 0);
  });
  int code = RunMessageLoop(&cs, [] { ++g_beforeCalls; });
  poster.join();
  g_loopLock = nullptr;

  EXPECT_EQ(code, 42);
  // The window's first paint may come anywhere in between; count only the posted ones.
  ASSERT_EQ(g_seen.size(), 51u);
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(g_seen[i].wParam, i);
    EXPECT_TRUE(g_seen[i].lockHeld);
  }
  // The before-dispatch step ran before every dispatch (one per message, the paint included).
  EXPECT_GE(g_seen.back().beforeCalls, 51);
  EXPECT_LE(g_seen.back().beforeCalls, 52);
  DestroyWindow(hwnd);
}

TEST(MessageLoop, QuitPostedBeforeTheLoopEndsItAtOnce)
{
  PostQuitMessage(3);
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 3);
}

TEST(MessageLoop, MessagesToADestroyedWindowAreDropped)
{
  Watchdog dog(20);
  g_seen.clear();
  HWND gone = MakeWindow();
  HWND live = MakeWindow();
  g_seen.clear();
  PostMessageA(gone, WM_USER + 1, 1, 0);
  EXPECT_TRUE(DestroyWindow(gone));
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(DestroyWindow(gone));
  PostMessageA(live, WM_USER + 9, 0, 0);
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, UINT(WM_USER + 9));
  DestroyWindow(live);
}

// A thread that holds the lock asks for a box while the UI thread waits for that lock: the UI
// thread shows the box (here: the hook answers on it), the thread goes on and lets go, and the
// waiting message is dispatched. Without serving requests in the wait, both would hang.
TEST(MessageLoop, BoxAskedByThreadHoldingTheLockIsShownByTheWaitingUiThread)
{
  Watchdog dog(20);
  BoxRecorder boxes(IDNO);
  g_seen.clear();
  CriticalSection cs;
  HWND hwnd = MakeWindow();
  g_seen.clear();
  std::atomic<int> answer{0};
  std::thread worker([&] {
    cs.Enter();
    PostMessageA(hwnd, WM_USER + 9, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the UI thread now waits for cs
    answer = MessageBoxA(nullptr, "question", "caption", MB_YESNO);
    cs.Leave();
  });
  EXPECT_EQ(RunMessageLoop(&cs, {}), 0);
  worker.join();

  EXPECT_EQ(answer.load(), IDNO);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
  EXPECT_EQ(shown[0].text, "question");
  ASSERT_EQ(g_seen.size(), 1u);
  DestroyWindow(hwnd);
}

// Several threads asking at once while the loop idles: every one is answered, on the UI thread.
TEST(MessageLoop, BoxesOfManyThreadsAreAllAnswered)
{
  Watchdog dog(20);
  BoxRecorder boxes(IDOK);
  HWND hwnd = MakeWindow();
  std::atomic<int> answered{0};
  std::vector<std::thread> askers;
  std::thread closer;
  g_onStart = [&] {
    for (int i = 0; i < 8; ++i)
      askers.emplace_back([&] {
        if (MessageBoxA(nullptr, "t", "c", MB_OK) == IDOK)
          ++answered;
      });
    closer = std::thread([&] {
      while (answered < 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      PostMessageA(hwnd, WM_USER + 9, 0, 0);
    });
  };
  PostMessageA(hwnd, WM_USER + 2, 0, 0);
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 0);
  g_onStart = nullptr;
  for (auto& t : askers)
    t.join();
  closer.join();
  EXPECT_EQ(answered.load(), 8);
  ASSERT_EQ(boxes.Count(), 8u);
  for (auto& b : boxes.Boxes())
    EXPECT_EQ(b.thread, std::this_thread::get_id());
  DestroyWindow(hwnd);
}

TEST(MessageBox, WithoutUiThreadTheDefaultButtonAnswers)
{
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
    {MB_OK, IDOK},          {MB_OKCANCEL, IDOK},          {MB_YESNO, IDYES},
    {MB_YESNOCANCEL, IDYES}, {MB_RETRYCANCEL, IDRETRY},   {MB_ABORTRETRYIGNORE, IDABORT},
    {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    {MB_OK | MB_DEFBUTTON2, IDOK},
  };
  for (const Case& c : cases) {
    int got = 0;
    std::thread t([&] { got = MessageBoxA(nullptr, "text", "caption", c.type); });
    t.join();
    EXPECT_EQ(got, c.answer) << std::hex << c.type;
  }
}

TEST(Present, CopiesTheClippedRectangleIntoTheFrontBuffer)
{
  HWND hwnd = MakeWindow();  // 64 x 32, black
  std::vector<uint32_t> back(80 * 40);
  for (size_t i = 0; i < back.size(); ++i)
    back[i] = 0xFF000000u | uint32_t(i);
  // A rectangle reaching past the window and the source is cut to both.
  PresentRect(hwnd, reinterpret_cast<const BYTE*>(back.data()), 80 * 4, 80, 40, RECT{60, 30, 100, 50});
  PresentRect(hwnd, reinterpret_cast<const BYTE*>(back.data()), 80 * 4, 80, 40, RECT{-5, -5, 2, 1});
  struct Case {
    int x, y;
    DWORD pixel;
  } cases[] = {
    {60, 30, 0xFF000000u | (30 * 80 + 60)}, {63, 31, 0xFF000000u | (31 * 80 + 63)}, {59, 30, 0},
    {0, 0, 0xFF000000u},                    {1, 0, 0xFF000001u},                    {2, 0, 0},
    {0, 1, 0},
  };
  for (const Case& c : cases) {
    DWORD px = 1;
    ASSERT_TRUE(ReadFrontBuffer(hwnd, c.x, c.y, &px));
    EXPECT_EQ(px, c.pixel) << c.x << "," << c.y;
  }
  DWORD px;
  EXPECT_FALSE(ReadFrontBuffer(hwnd, 64, 0, &px));
  DestroyWindow(hwnd);
}

TEST(Window, MovingAndMinimisingReportTheClientSize)
{
  g_seen.clear();
  HWND hwnd = MakeWindow();
  g_seen.clear();
  auto sizeMessages = [] {
    size_t n = 0;
    for (const Seen& s : g_seen)
      n += s.msg == WM_SIZE;
    return n;
  };
  EXPECT_TRUE(MoveWindow(hwnd, 5, 6, 64, 32, TRUE));  // same size: no size message
  EXPECT_EQ(sizeMessages(), 0u);
  EXPECT_TRUE(MoveWindow(hwnd, 5, 6, 200, 100, TRUE));
  ASSERT_EQ(sizeMessages(), 1u);
  RECT rc;
  ASSERT_TRUE(GetWindowRect(hwnd, &rc));
  EXPECT_EQ(rc.left, 5);
  EXPECT_EQ(rc.top, 6);
  EXPECT_EQ(rc.right, 205);
  EXPECT_EQ(rc.bottom, 106);
  POINT pt{10, 10};
  ASSERT_TRUE(ClientToScreen(hwnd, &pt));
  EXPECT_EQ(pt.x, 15);
  EXPECT_EQ(pt.y, 16);
  ShowWindow(hwnd, SW_MINIMIZE);
  ShowWindow(hwnd, SW_RESTORE);
  ASSERT_EQ(sizeMessages(), 3u);
  std::vector<Seen> sizesSeen;
  for (const Seen& s : g_seen)
    if (s.msg == WM_SIZE)
      sizesSeen.push_back(s);
  EXPECT_EQ(sizesSeen[1].wParam, WPARAM(SIZE_MINIMIZED));
  EXPECT_EQ(sizesSeen[2].wParam, WPARAM(SIZE_RESTORED));
  DWORD px = 1;
  EXPECT_TRUE(ReadFrontBuffer(hwnd, 199, 99, &px));  // the front buffer follows the size
  EXPECT_EQ(px, 0u);
  DestroyWindow(hwnd);
}
