// The web page beside the dialogs, in a real window: the announcement page served on loopback,
// back and forward through the pages, and what it refuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>

#include "lobby/screens/browser_host.h"
#include "lobby/screens/screens.h"
#include "platform/window.h"

using namespace lobby;

namespace {

constexpr UINT kStep = WM_USER + 1;
std::function<bool()> g_step;  // true when the test is done

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == kStep) {
    if (g_step && g_step())
      PostQuitMessage(0);
    return 0;
  }
  if (msg == WM_DESTROY)
    return 0;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs the loop, calling step every 50 ms until it says done or the time is up.
bool RunUntil(HWND hwnd, std::function<bool()> step, int ms)
{
  g_step = std::move(step);
  std::atomic<bool> stop{false};
  bool timedOut = false;
  std::thread ticker([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop) {
      if (std::chrono::steady_clock::now() > until) {
        timedOut = true;
        PostMessageA(hwnd, WM_QUIT, 0, 0);
        PostQuitMessage(0);
        return;
      }
      PostMessageA(hwnd, kStep, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  RunMessageLoop(nullptr, {});
  stop = true;
  ticker.join();
  g_step = nullptr;
  return !timedOut;
}

// Whether something listens on the loopback port.
bool Listening(int port)
{
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

class Browser : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(PlatformInit());
    ServerLog();
    m_server = fork();
    if (m_server == 0) {
      // Its request log tells the test which pages were fetched.
      FILE* log = fopen(ServerLog().c_str(), "w");
      if (log)
        dup2(fileno(log), 2);
      setenv("PYTHONUNBUFFERED", "1", 1);
      execl("/usr/bin/python3", "python3", "-m", "http.server", "58887", "--bind", "127.0.0.1", "--directory",
            HG_DIST_DIR "/site", nullptr);
      _exit(121);
    }
    for (int i = 0; i < 200 && !Listening(58887); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(Listening(58887));
    RegisterWindowClass("BrowserTest", TestProc, 107);
    m_hwnd = CreateMainWindow("BrowserTest", "BrowserTest", 100, 100, 600, 400);
    ASSERT_NE(m_hwnd, nullptr);
    m_host = CreateChildWindow(m_hwnd, 344, 97, 235, 276);
    ASSERT_NE(m_host, nullptr);
    ShowWindow(m_host, SW_SHOW);
  }
  void TearDown() override
  {
    unlink(ServerLog().c_str());
    if (m_server > 0) {
      kill(m_server, SIGKILL);
      waitpid(m_server, nullptr, 0);
    }
    if (m_hwnd)
      DestroyWindow(m_hwnd);
  }
  // Named by the test process (the server child writes to the same file).
  static std::string ServerLog()
  {
    static const std::string name = "/tmp/hg-browser-test-" + std::to_string(getpid()) + ".log";
    return name;
  }
  // How often the server has served the path.
  static int Served(const std::string& path)
  {
    FILE* f = fopen(ServerLog().c_str(), "r");
    if (!f)
      return 0;
    int n = 0;
    char line[1024];
    while (fgets(line, sizeof line, f))
      n += strstr(line, ("\"GET " + path + " ").c_str()) != nullptr;
    fclose(f);
    return n;
  }
  // Waits until the view shows the address and, when given, the server has served the page.
  bool Shows(const std::string& address, const std::string& path = "", int servedBefore = 0)
  {
    return RunUntil(m_hwnd, [&] {
      return WebViewGetAddress(BrowserView()) == address && (path.empty() || Served(path) > servedBefore);
    }, 15000);
  }
  // A moment for the loaded page to become the current history entry.
  void Settle() { RunUntil(m_hwnd, [] { return false; }, 400); }

  pid_t m_server = 0;
  HWND m_hwnd = nullptr;
  HWND m_host = nullptr;
};

}  // namespace

TEST_F(Browser, ShowsTheAnnouncementPageAndMovesBackAndForward)
{
  // Navigating without a view does nothing.
  NavigateBrowser("http://127.0.0.1:58887/login_gonggao/");
  BrowserGoBack();

  CreateBrowser(m_host);
  ASSERT_NE(BrowserView(), nullptr);
  const std::string first = "http://127.0.0.1:58887/login_gonggao/";
  const std::string second = "http://127.0.0.1:58887/help.htm";
  NavigateBrowser(first.c_str());
  ASSERT_TRUE(Shows(first, "/login_gonggao/")) << WebViewGetAddress(BrowserView()) << " served "
                                                << Served("/login_gonggao/");
  Settle();
  NavigateBrowser(second.c_str());
  ASSERT_TRUE(Shows(second, "/help.htm"));
  Settle();
  BrowserGoBack();
  EXPECT_TRUE(Shows(first));
  Settle();
  BrowserGoForward();
  EXPECT_TRUE(Shows(second));

  // Addresses that are not web addresses are not loaded.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", ""})
    NavigateBrowser(bad);
  RunUntil(m_hwnd, [] { return false; }, 300);
  EXPECT_EQ(WebViewGetAddress(BrowserView()), second);

  // A new view for the moved host starts without the old page or history.
  MoveWindow(m_host, 0, 0, 300, 300, TRUE);
  CreateBrowser(m_host);
  ASSERT_NE(BrowserView(), nullptr);
  EXPECT_EQ(WebViewGetAddress(BrowserView()), "");
}
