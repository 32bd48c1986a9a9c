// A Windows game as a player meets it: the lobby against the development server and the demo
// site, the Windows sample client installed by the updater, then started by a double click
// through Wine (the first start's notice, ending it when it will not end); a start Wine fails;
// and a double click on it where no Wine is installed.
#include "tests/lobby/lobby_gui_util.h"

#include <signal.h>

#include <fstream>

#include "platform/path.h"
#include "wine_prefix.h"

using namespace lobbytest;

namespace {

::testing::Environment* const g_prefixRun = ::testing::AddGlobalTestEnvironment(new WinePrefixRun);

// The tree as the desktop lays it out at (1, 275), rows of 24 pixels; the sample list's last
// row is the Windows game.
constexpr int kGameTextX = 80;
constexpr int kWinDemoRow = 8;
constexpr int kWinDemoY = 275 + 12 + kWinDemoRow * 24;

// What the Windows client recorded (GBK, as it got them).
struct WinRecord {
  std::string commandLine, cwd, codePage;
};
std::vector<WinRecord> WinRecords(const std::string& file)
{
  std::vector<WinRecord> out;
  WinRecord r;
  bool windows = false;
  for (const std::string& line : ReadLines(file)) {
    if (line == "program=SampleWinClient")
      windows = true, r = WinRecord();
    else if (windows && line.rfind("cmdline=", 0) == 0)
      r.commandLine = line.substr(8);
    else if (windows && line.rfind("cwd=", 0) == 0)
      r.cwd = line.substr(4);
    else if (windows && line.rfind("acp=", 0) == 0)
      r.codePage = line.substr(4);
    else if (windows && line == "end")
      out.push_back(r), windows = false;
  }
  return out;
}

// Processes whose command line names this client (a path of this test's own: the previous
// test's client may still be ending).
int ClientProcesses(const std::string& client)
{
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    n += all.find(client) != std::string::npos;
  }
  return n;
}

class WineGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    if (!WineInstalled() || !WindowsClientBuilt())
      GTEST_SKIP() << "needs wine and the Windows sample client (mingw-w64)";
    setenv("WINEPREFIX", (WinePrefixRun::Folder() + "/prefix").c_str(), 1);
    fs::remove(m_run.Prog() + "/games");
    fs::create_directories(m_run.Prog() + "/games");
    for (const char* name : {"QzUpdateControl", "libQzDownCtrl.so", "hallgate-wine-start.exe", "hallgate-wine-start32.exe"})
      fs::create_symlink(LobbyRun::Dist() + "/" + name, m_run.Prog() + "/" + name);
    m_run.StartWebSite();
    m_run.StartServer({"--data", LobbyRun::Dist() + "/devserver"});
  }
  void TearDown() override
  {
    if (HasFailure()) {
      auto lines = ReadLines(m_run.LogFile());
      for (size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i)
        printf("lobby log: %s\n", GbkToUtf8(lines[i]).c_str());
    }
    for (pid_t pid : m_others)
      kill(pid, SIGKILL);
    // The Windows client the lobby started outlives it; Wine's server ends it.
    (void)system("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
  }
  void LogInToHall(int standInStayMs, const std::vector<std::string>& env = {})
  {
    ASSERT_FALSE(m_run.Start(standInStayMs, env).empty());
    m_run.LogIn("player01", "123456");
    ASSERT_TRUE(m_run.WaitLogged("SetClientSize(1280,1024)")) << "the hall did not take the work area";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  void DoubleClickWinDemo()
  {
    int wx = 0, wy = 0;
    WindowPosition(m_run.Window(), &wx, &wy);
    Shell("xdotool mousemove " + std::to_string(wx + kGameTextX) + " " + std::to_string(wy + kWinDemoY) +
          " sleep 0.15 click 1 sleep 0.4 click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Answers every notice box that comes, until none has come for three seconds; how many.
  // Queued notices show one per message the lobby handles, so the pointer moves meanwhile
  // over the drawn title band (the tree and the web page are widgets of their own).
  int AnswerNotices()
  {
    int wx = 0, wy = 0;
    WindowPosition(m_run.Window(), &wx, &wy);
    const std::string band = std::to_string(wx + 600) + " " + std::to_string(wy + 40);
    int n = 0;
    auto quietSince = std::chrono::steady_clock::now();
    const auto until = quietSince + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until &&
           std::chrono::steady_clock::now() - quietSince < std::chrono::seconds(n ? 3 : 15)) {
      auto boxes = FindWindows(U8("请注意："));
      if (boxes.empty()) {
        Shell("xdotool mousemove " + band + " sleep 0.1 mousemove_relative 5 5 sleep 0.2");
        continue;
      }
      Shell("xdotool windowfocus --sync " + boxes.front() + " 2>/dev/null; xdotool key Return sleep 0.5");
      if (FindWindows(U8("请注意：")).size() < boxes.size() || FindWindows(U8("请注意：")).front() != boxes.front())
        ++n;
      quietSince = std::chrono::steady_clock::now();
    }
    return n;
  }
  // The hall's start notice: its dark red text under the user card, counted in a screenshot.
  int NoticePixels()
  {
    int wx = 0, wy = 0;
    WindowPosition(m_run.Window(), &wx, &wy);
    const std::string crop = "220x36+" + std::to_string(wx + 4) + "+" + std::to_string(wy + 214);
    return atoi(Shell("import -window root -crop " + crop + " -depth 8 txt:- 2>/dev/null | grep -ci '#C00000'").c_str());
  }
  int LoggedCount(const std::string& text)
  {
    int n = 0;
    for (const std::string& line : ReadLines(m_run.LogFile()))
      n += line.find(text) != std::string::npos;
    return n;
  }

  LobbyRun m_run;
  std::vector<pid_t> m_others;
};

}  // namespace

TEST_F(WineGui, InstalledByTheUpdaterThenStartedThroughWineOncePerLogin)
{
  LogInToHall(600000);  // the client stays until it is ended
  DoubleClickWinDemo();
  ASSERT_TRUE(Answer(U8("安装提醒"), "Return"));  // Yes
  const std::string client = m_run.Prog() + "/games/WinDemo/DemoClient.exe";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client) && fs::exists(m_run.Prog() + "/games/WinDemo/.hgpackage"); },
                      60000))
      << "the package was not installed";
  std::string updater = WaitWindow(U8("ZXGame版本控制"), 5000);
  if (!updater.empty()) {
    std::string pid = Shell("xdotool getwindowpid " + updater + " 2>/dev/null");
    if (atoi(pid.c_str()) > 0)
      m_others.push_back(atoi(pid.c_str()));
  }

  // The first start makes the prefix: the hall says so under the card, and a second double
  // click meanwhile is told the game is starting (not the one-game box).
  DoubleClickWinDemo();
  ASSERT_TRUE(m_run.WaitLogged("正在通过 Wine 启动游戏", 10000, true));
  EXPECT_TRUE(WaitFor([&] { return NoticePixels() > 20; }, 10000)) << "no notice while Wine prepares its prefix";
  DoubleClickWinDemo();
  EXPECT_EQ(AnswerNotices(), 1);
  EXPECT_TRUE(m_run.Logged("游戏正在启动，请稍候……", true));
  EXPECT_FALSE(m_run.Logged("同一账号只能激活一个游戏一次！", true));
  ASSERT_TRUE(WaitFor([&] { return WinRecords(m_run.StandInLog()).size() == 1; }, 90000));
  const WinRecord r = WinRecords(m_run.StandInLog())[0];
  // Exactly the text the lobby formed, led by its blank; the client's folder; code page 936.
  EXPECT_EQ(r.commandLine, " 100001 16777343 5006 200001");
  std::string folder = "Z:" + fs::canonical(m_run.Prog() + "/games/WinDemo").string();
  for (char& c : folder)
    if (c == '/')
      c = '\\';
  EXPECT_EQ(r.cwd, folder);
  EXPECT_EQ(r.codePage, "936");
  EXPECT_TRUE(m_run.Logged("通过 Wine 启动 Windows 程序", true));

  // Its window, off the tree; once it is up the notice goes.
  std::string window = WaitWindow(U8("Windows 示例游戏客户端"), 20000);
  ASSERT_FALSE(window.empty()) << "the Windows client showed no window";
  EXPECT_TRUE(WaitFor([&] { return NoticePixels() == 0; }, 10000));
  EXPECT_TRUE(m_run.WaitLogged("激活成功！"));
  Shell("xdotool windowmove " + window + " 700 600 sleep 0.3");

  // A second start while it runs: the one-game box offers to end it. No keeps it running.
  DoubleClickWinDemo();
  ASSERT_TRUE(Answer(U8("提示"), "Tab Return"));  // No
  EXPECT_TRUE(m_run.Logged("同一账号只能激活一个游戏一次！", true));
  EXPECT_FALSE(FindWindows(U8("Windows 示例游戏客户端")).empty());
  // Yes ends it; a new login, then the client again with that login's values.
  DoubleClickWinDemo();
  ASSERT_TRUE(Answer(U8("提示"), "Return"));  // Yes
  EXPECT_TRUE(m_run.WaitLogged("结束正在运行的游戏。", 30000));
  EXPECT_TRUE(m_run.WaitLogged("自动重登录..."));
  EXPECT_TRUE(WaitFor([&] { return FindWindows(U8("Windows 示例游戏客户端")).size() <= 1; }, 30000));
  ASSERT_TRUE(WaitFor([&] { return WinRecords(m_run.StandInLog()).size() == 2; }, 60000));
  EXPECT_EQ(WinRecords(m_run.StandInLog())[1].commandLine, " 100001 16777343 5006 200001");
}

TEST_F(WineGui, WithoutWineANoticeAndNoProcess)
{
  fs::create_directories(m_run.Prog() + "/games/WinDemo");
  fs::copy_file(HG_WIN_CLIENT, m_run.Prog() + "/games/WinDemo/DemoClient.exe");
  fs::create_directories(m_run.Root() + "/bin");  // a PATH without wine
  LogInToHall(30000, {"PATH=" + m_run.Root() + "/bin"});
  const std::string client = m_run.Prog() + "/games/WinDemo/DemoClient.exe";
  const std::string notice = "运行此游戏需要 Wine，请先安装 wine 软件包（如：sudo apt install wine）。";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    DoubleClickWinDemo();
    ASSERT_TRUE(WaitFor([&] { return LoggedCount(notice) == attempt; }));
    EXPECT_EQ(AnswerNotices(), 1);  // Wine's notice, not a second one of the lobby's
    EXPECT_EQ(ClientProcesses(client), 0);
  }
  EXPECT_TRUE(WinRecords(m_run.StandInLog()).empty());
  // Nothing was started, so the second click did not take it for a second game.
  EXPECT_FALSE(m_run.Logged("激活成功！"));
  EXPECT_FALSE(m_run.Logged("激活客户端失败！", true));
  EXPECT_FALSE(m_run.Logged("自动重登录..."));
}

TEST_F(WineGui, AStartWineFailsGetsABoxNamingTheGameAndTheNextClickTriesAgain)
{
  // The client with an import no system has: Wine's loader refuses it at once.
  std::ifstream in(HG_WIN_CLIENT, std::ios::binary);
  std::string client((std::istreambuf_iterator<char>(in)), {});
  std::string lower = client;
  for (char& ch : lower)
    ch = char(tolower(static_cast<unsigned char>(ch)));
  const size_t at = lower.find("user32.dll");
  ASSERT_NE(at, std::string::npos);
  client.replace(at, 10, "NOSUCH.dll");
  fs::create_directories(m_run.Prog() + "/games/WinDemo");
  std::ofstream(m_run.Prog() + "/games/WinDemo/DemoClient.exe", std::ios::binary) << client;
  LogInToHall(30000);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    DoubleClickWinDemo();
    std::string box = WaitWindow(U8("启动失败"), 90000);
    ASSERT_FALSE(box.empty()) << "no box for the failed start";
    Shell("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return sleep 0.5");
    ASSERT_TRUE(WaitFor([&] { return FindWindows(U8("启动失败")).empty(); }));
    EXPECT_EQ(LoggedCount("激活客户端失败：游戏“Windows示例(6)”：程序需要的 DLL 文件找不到"), attempt);
  }
  EXPECT_TRUE(m_run.Logged("wine.log）", true));
  EXPECT_FALSE(m_run.Logged("激活成功！"));
  EXPECT_FALSE(m_run.Logged("同一账号只能激活一个游戏一次！", true));  // nothing ran, so it started again
  EXPECT_TRUE(WinRecords(m_run.StandInLog()).empty());
}
