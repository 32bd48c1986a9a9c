// The hall driven as a person would: log in, pick games in the tree with the mouse, start the
// sample client, install a game through the real updater and download component from the demo
// site, the context menu. The demo web site's request log tells which help page each selection
// showed.
#include "tests/lobby/lobby_gui_util.h"

#include <signal.h>

#include "platform/path.h"

using namespace lobbytest;

namespace {

// The tree as the desktop lays it out at (1, 275): rows of 24 pixels, games indented one level.
constexpr int kTreeTop = 275;
constexpr int kRowHeight = 24;
int RowY(int row) { return kTreeTop + kRowHeight / 2 + row * kRowHeight; }
constexpr int kGameTextX = 80;  // on a game's text (the text begins at 58)
// The sample list's rows: the home heading, a group, 斗地主, 中国象棋, 升级(未启动), a group,
// 连连看, 五子棋.
enum Row { ROW_HOME, ROW_CARD_GROUP, ROW_DDZ, ROW_XQ, ROW_UPGRADE, ROW_CASUAL_GROUP, ROW_LLK, ROW_GOMOKU };

class HallGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(fs::exists(LobbyRun::Dist() + "/HallGate"));
    // A games folder of the run's own (with the sample game), so installs stay in the run;
    // the updater and its component beside the lobby.
    fs::remove(m_run.Prog() + "/games");
    fs::create_directories(m_run.Prog() + "/games");
    // A copy, not a link: a client that resolves outside the program folder is refused.
    fs::copy(LobbyRun::Dist() + "/games/Sample", m_run.Prog() + "/games/Sample", fs::copy_options::recursive);
    for (const char* name : {"QzUpdateControl", "libQzDownCtrl.so"})
      fs::create_symlink(LobbyRun::Dist() + "/" + name, m_run.Prog() + "/" + name);
    m_site = m_run.Root() + "/site.log";
    m_siteServer = Spawn(LobbyRun::Dist(), {"/bin/sh", "-c",
                                            "exec /usr/bin/python3 -u -m http.server 58887 --bind 127.0.0.1 "
                                            "--directory site 2>" + m_site},
                         {});
    m_run.StartServer({"--data", ServerData()});
  }
  // The sample list of the program folder (the fixture's own list is shorter).
  virtual std::string ServerData() { return LobbyRun::Dist() + "/devserver"; }
  void TearDown() override
  {
    if (HasFailure()) {
      for (const std::string& line : ReadLines(m_site))
        printf("site: %s\n", line.c_str());
      // What the lobby did, for the failure's report.
      auto lines = ReadLines(m_run.LogFile());
      for (size_t i = lines.size() > 25 ? lines.size() - 25 : 0; i < lines.size(); ++i)
        printf("lobby log: %s\n", GbkToUtf8(lines[i]).c_str());
    }
    for (pid_t pid : m_others)
      kill(pid, SIGKILL);
    if (m_siteServer > 0) {
      kill(m_siteServer, SIGKILL);
      waitpid(m_siteServer, nullptr, 0);
    }
  }

  void LogInToHall(int standInStayMs)
  {
    ASSERT_FALSE(m_run.Start(standInStayMs).empty());
    m_run.LogIn("player01", "123456");
    ASSERT_TRUE(m_run.WaitLogged("SetClientSize(1280,1024)")) << "the hall did not take the work area";
    // The first fill selects the home heading: the official site's page.
    ASSERT_TRUE(WaitFor([&] { return Requested("GET / "); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  bool Requested(const std::string& what)
  {
    for (const std::string& line : ReadLines(m_site))
      if (line.find(what) != std::string::npos)
        return true;
    return false;
  }
  int Requests(const std::string& what)
  {
    int n = 0;
    for (const std::string& line : ReadLines(m_site))
      n += line.find(what) != std::string::npos;
    return n;
  }
  // Clicks without --sync: the pointer often is there already, and a move to where it is waits
  // for a motion that never comes.
  void ClickAt(int x, int y, int button = 1)
  {
    int wx = 0, wy = 0;
    WindowPosition(m_run.Window(), &wx, &wy);
    Shell("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) + " sleep 0.15 click " +
          std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void DoubleClick(int x, int y)
  {
    int wx = 0, wy = 0;
    WindowPosition(m_run.Window(), &wx, &wy);
    Shell("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) +
          " sleep 0.15 click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The sample client's window off the tree (a bare X server puts it at the top left).
  static bool MoveClientAway()
  {
    std::string client = WaitWindow("SampleGame", 5000);
    if (client.empty())
      return false;
    Shell("xdotool windowmove " + client + " 700 600 sleep 0.2");
    return true;
  }
  // The focus ring's light inner line left of the card's 自助服务 button (at 128, 85).
  bool RingOnSelfService()
  {
    std::string px = Shell("import -window " + m_run.Window() + " -depth 8 -crop 1x1+126+100 txt:- 2>/dev/null");
    size_t at = px.rfind('#');  // past the header line
    if (at == std::string::npos)
      return false;
    const unsigned rgb = unsigned(strtoul(px.substr(at + 1, 6).c_str(), nullptr, 16));
    return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xA0 && (rgb & 0xFF) < 0x80;
  }
  std::string CanonicalProg(const std::string& rel) { return fs::canonical(m_run.Prog() + "/" + rel).string(); }

  LobbyRun m_run;
  std::string m_site;
  pid_t m_siteServer = 0;
  std::vector<pid_t> m_others;
};

}  // namespace

TEST_F(HallGui, LoginFillsTheWorkAreaAndTheTreeHoldsTheSampleList)
{
  LogInToHall(0);
  int x = -1, y = -1, w = 0, h = 0;
  ASSERT_TRUE(WindowPosition(m_run.Window(), &x, &y, &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Each game row shows its help page; groups and the stopped server's row as the list says.
  struct Case {
    Row row;
    const char* page;
  };
  const Case cases[] = {{ROW_DDZ, "/help/sample_Help.html"}, {ROW_UPGRADE, "/help/upgrade_Help.html"},
                        {ROW_GOMOKU, "/help/gomoku_Help.html"}};
  for (const Case& c : cases) {
    ClickAt(kGameTextX, RowY(c.row));
    EXPECT_TRUE(WaitFor([&] { return Requested("GET " + std::string(c.page)); }, 5000)) << c.page;
  }
  // Selecting a group shows no page (it names no program and no address).
  int before = int(ReadLines(m_site).size());
  ClickAt(kGameTextX, RowY(ROW_CASUAL_GROUP));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(int(ReadLines(m_site).size()), before);
}

TEST_F(HallGui, InstalledGameStartsOncePerLoginThenLogsInAgain)
{
  LogInToHall(10000);
  ClickAt(kGameTextX, RowY(ROW_DDZ));
  ASSERT_TRUE(WaitFor([&] { return Requested("GET /help/sample_Help.html"); }, 5000));
  DoubleClick(kGameTextX, RowY(ROW_DDZ));
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 1; }));
  auto records = ReadStandIns(m_run.StandInLog());
  EXPECT_EQ(records[0].program, "SampleGame");  // the stand-in's own name for itself
  EXPECT_EQ(fs::canonical(records[0].cwd), fs::canonical(m_run.Prog() + "/games/Sample"));
  EXPECT_EQ(JoinedGbk(records[0]), "100001 16777343 5001 200001");
  EXPECT_TRUE(m_run.Logged("程序激活参数： ****** 16777343 5001 ******"));
  EXPECT_FALSE(m_run.Logged("200001"));
  EXPECT_TRUE(m_run.Logged("激活成功！"));

  // While it runs (its window moved off the tree: a bare X server puts it at the top left):
  // the one-game box, which offers to end it: No, nothing started.
  ASSERT_TRUE(MoveClientAway());
  DoubleClick(kGameTextX, RowY(ROW_DDZ));
  EXPECT_TRUE(Answer(U8("提示"), "Tab Return"));  // No
  EXPECT_TRUE(m_run.Logged("同一账号只能激活一个游戏一次！正在运行的游戏仍未结束。"));
  EXPECT_EQ(ReadStandIns(m_run.StandInLog()).size(), 1u);

  // Once it has ended: a new login, then the client with that login's values.
  ASSERT_TRUE(WaitFor([&] { return FindWindows("SampleGame").empty(); }, 15000));
  DoubleClick(kGameTextX, RowY(ROW_DDZ));
  EXPECT_TRUE(m_run.WaitLogged("自动重登录..."));
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 2; }));
  EXPECT_EQ(JoinedGbk(ReadStandIns(m_run.StandInLog())[1]), "100001 16777343 5001 200001");
  EXPECT_TRUE(MoveClientAway());

  // The stopped server is refused.
  DoubleClick(kGameTextX, RowY(ROW_UPGRADE));
  EXPECT_TRUE(Answer(U8("请注意："), "Return"));
  EXPECT_TRUE(m_run.Logged("该服务器未启动，无法激活和安装客户端！"));
}

TEST_F(HallGui, MissingGameIsInstalledByTheUpdaterThenStarts)
{
  LogInToHall(0);
  ClickAt(kGameTextX, RowY(ROW_GOMOKU));
  ASSERT_TRUE(WaitFor([&] { return Requested("GET /help/gomoku_Help.html"); }, 5000));
  DoubleClick(kGameTextX, RowY(ROW_GOMOKU));
  ASSERT_TRUE(Answer(U8("安装提醒"), "Return"));  // Yes
  std::string prog;
  ASSERT_TRUE(WinPathFromNative(m_run.Prog(), prog));
  EXPECT_TRUE(m_run.WaitLogged("安装程序激活参数：(127.0.0.1) (58887) (Gomoku) (" + prog +
                               "\\games\\Gomoku) () (成功下载，请重新双击游戏图标激活游戏！).")) ;
  // The updater fetches the signed package from the site and installs it.
  const std::string client = m_run.Prog() + "/games/Gomoku/GomokuClient";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client) && fs::exists(m_run.Prog() + "/games/Gomoku/.hgpackage"); },
                      60000))
      << "the package was not installed";
  EXPECT_TRUE(Requested("GET /Gomoku.tar.gz"));
  // The updater stays until the player closes it.
  std::string updater = WaitWindow(U8("ZXGame版本控制"), 5000);
  if (!updater.empty()) {
    std::string pid = Shell("xdotool getwindowpid " + updater + " 2>/dev/null");
    if (atoi(pid.c_str()) > 0)
      m_others.push_back(atoi(pid.c_str()));
  }

  DoubleClick(kGameTextX, RowY(ROW_GOMOKU));
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 1; }));
  auto records = ReadStandIns(m_run.StandInLog());
  EXPECT_EQ(fs::canonical(records[0].cwd), fs::canonical(m_run.Prog() + "/games/Gomoku"));
  EXPECT_EQ(JoinedGbk(records[0]), "100001 16777343 5005 200001");
}

// The display's visible windows (the lobby's main window, a menu while one is open).
int VisibleWindows()
{
  std::istringstream in(Shell("xdotool search --onlyvisible --class . 2>/dev/null"));
  int n = 0;
  for (std::string id; in >> id;)
    ++n;
  return n;
}

TEST_F(HallGui, AKeyboardOnlyPlayerLogsInFindsTheTreeByTabAndStartsAGame)
{
  ASSERT_FALSE(m_run.Start(10000).empty());
  // Not one mouse event: the account field has the focus when the dialog opens.
  m_run.Type("player01");
  m_run.Key("Tab");
  m_run.Type("123456");
  // The save-password box by Tab, ticked with Space; the login button next, pressed by Enter.
  m_run.Key("Tab space Tab Return");
  ASSERT_TRUE(m_run.WaitLogged("SetClientSize(1280,1024)")) << "the login button was not pressed";
  ASSERT_TRUE(WaitFor([&] { return Requested("GET / "); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The tree has the focus as the hall opens; F6 goes to the page, then to the card's button
  // (the ring shows round it), then back to the tree.
  m_run.Key("F6 F6");
  EXPECT_TRUE(WaitFor([&] { return RingOnSelfService(); }, 3000)) << "F6 did not reach the card's button";
  m_run.Key("F6");
  EXPECT_TRUE(WaitFor([&] { return !RingOnSelfService(); }, 3000));
  // Tab from the tree goes into the page, through its links and out to the card's button.
  bool reached = false;
  for (int i = 0; i < 30 && !reached; ++i) {
    m_run.Key("Tab");
    reached = WaitFor([&] { return RingOnSelfService(); }, 300);
  }
  ASSERT_TRUE(reached) << "Tab did not come out of the page";
  // On through the top bar's five buttons, minimise and close, round to the tree, where Down
  // twice selects 斗地主.
  m_run.Key("Tab Tab Tab Tab Tab Tab Tab Tab");
  m_run.Key("Down Down");
  ASSERT_TRUE(WaitFor([&] { return Requested("GET /help/sample_Help.html"); }, 5000)) << "the tree was not reached";

  // Shift+F10 opens the game's menu, Escape closes it, Enter starts the game.
  const int windows = VisibleWindows();
  m_run.Key("shift+F10");
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows() == windows + 1; }, 3000)) << "no menu opened";
  m_run.Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows() == windows; }, 3000)) << "the menu stayed";
  EXPECT_TRUE(m_run.Running());
  EXPECT_TRUE(ReadStandIns(m_run.StandInLog()).empty());
  m_run.Key("Return");
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 1; })) << "Enter started nothing";
  EXPECT_EQ(JoinedGbk(ReadStandIns(m_run.StandInLog())[0]), "100001 16777343 5001 200001");
  ASSERT_TRUE(MoveClientAway());

  // The menu's first item, chosen by keys, is the same start: the one-game box, answered No.
  Shell("xdotool windowfocus --sync " + m_run.Window() + " 2>/dev/null");
  m_run.Key("shift+F10");
  Shell("xdotool key --delay 100 Down Return");
  EXPECT_TRUE(Answer(U8("提示"), "Tab Return"));  // No
  EXPECT_EQ(ReadStandIns(m_run.StandInLog()).size(), 1u);
}

TEST_F(HallGui, ContextMenuOnTheSelectedGameAsksBeforeReinstalling)
{
  LogInToHall(0);
  ClickAt(kGameTextX, RowY(ROW_DDZ));
  ClickAt(kGameTextX, RowY(ROW_DDZ), 3);
  Shell("xdotool key --delay 100 Down Down Return");  // "下载安装"
  ASSERT_TRUE(Answer(U8("指定安装"), "alt+n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(ReadStandIns(m_run.StandInLog()).empty());
  EXPECT_FALSE(m_run.Logged("安装程序激活参数：(127.0.0.1) (58887) (Sample)"));

  // "进入游戏" starts it.
  ClickAt(kGameTextX, RowY(ROW_DDZ), 3);
  Shell("xdotool key --delay 100 Down Return");
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 1; }));
}

namespace {

// A list longer than the tree: the home heading, one group, then games G1…G40, each with a
// help page of its own (gN_Help.html); G3 is the installed sample client.
class LongListGui : public HallGui {
protected:
  std::string ServerData() override
  {
    std::string data = m_run.Root() + "/longlist";
    fs::create_directories(data);
    fs::copy_file(HG_SOURCE_DIR "/tools/devserver/sample/accounts.txt", data + "/accounts.txt");
    std::ofstream games(data + "/games.txt");
    games << U8("1|青枫游戏||127.0.0.1|0\n1|棋牌游戏||127.0.0.1|0\n");
    for (int n = 1; n <= 40; ++n) {
      std::string path = n == 3 ? "games\\Sample\\SampleClient.exe" : "games\\G" + std::to_string(n) + "\\G" +
                                                                         std::to_string(n) + "Client.exe";
      games << "0|G" << n << "(1)|" << path << "|127.0.0.1|" << 6000 + n << "\n";
    }
    return data;
  }
  // The help page row r of the list shows (row 0 the heading, row 1 the group).
  static std::string PageOfRow(int row)
  {
    return row == 4 ? "/help/sample_Help.html" : "/help/g" + std::to_string(row - 1) + "_Help.html";
  }
};

}  // namespace

TEST_F(LongListGui, EveryRowTakesTheMouseAndTheListOpensAtItsTop)
{
  LogInToHall(10000);
  // Opened at the top: the rows are where the list puts them, the first one the selection.
  ClickAt(kGameTextX, RowY(2));
  EXPECT_TRUE(WaitFor([&] { return Requested("GET " + PageOfRow(2)); }, 5000)) << "the list did not open at its top";
  // Rows down to the bottom of the tree (275 to 1024) take clicks: each selects another game.
  int before = Requests("_Help.html");
  for (int y : {760, 880, 1012}) {
    ClickAt(kGameTextX, y);
    EXPECT_TRUE(WaitFor([&] { return Requests("_Help.html") == before + 1; }, 5000)) << "no row took the click at " << y;
    before = Requests("_Help.html");
  }
  // A right click on the selected bottom row opens the game menu.
  ClickAt(kGameTextX, 1012, 3);
  Shell("xdotool key --delay 100 Down Return");  // "进入游戏"
  EXPECT_TRUE(Answer(U8("安装提醒"), "alt+n")) << "no menu on the bottom row";
}

TEST_F(LongListGui, EnterOnTheSelectedGameStartsIt)
{
  LogInToHall(10000);
  ClickAt(kGameTextX, RowY(4));
  ASSERT_TRUE(WaitFor([&] { return Requested("GET " + PageOfRow(4)); }, 5000));
  Shell("xdotool key Return");
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(m_run.StandInLog()).size() == 1; })) << "Enter started nothing";
  EXPECT_EQ(JoinedGbk(ReadStandIns(m_run.StandInLog())[0]), "100001 16777343 6003 200001");
  ASSERT_TRUE(MoveClientAway());
  // On a group, Enter starts nothing.
  ClickAt(kGameTextX, RowY(1));
  Shell("xdotool key Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(ReadStandIns(m_run.StandInLog()).size(), 1u);
}

namespace {

// The pixels of a rectangle of the screen, as raw RGB.
std::string Pixels(int x, int y, int w, int h)
{
  return Shell("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
               "+" + std::to_string(y) + " rgb:- 2>/dev/null");
}

}  // namespace

TEST_F(HallGui, AButtonLeftStraightForTheTreeOrThePageGoesOut)
{
  LogInToHall(0);
  int wx = 0, wy = 0;
  ASSERT_TRUE(WindowPosition(m_run.Window(), &wx, &wy));
  auto moveTo = [&](int x, int y) {
    Shell("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) + " sleep 0.4");
  };
  // The top bar's "后退" button around (343, 45); the tree from y 275.
  const int bx = wx + 318, by = wy + 30, bw = 50, bh = 50;
  moveTo(100, 600);
  std::string idle = Pixels(bx, by, bw, bh);
  ASSERT_FALSE(idle.empty());
  // Straight from the tree onto the "后退" button: it lights.
  moveTo(343, 50);
  ASSERT_TRUE(Pixels(bx, by, bw, bh) != idle) << "the button did not light under the pointer";
  // One jump: the drawing area sees no move off the button, only the pointer leaving it.
  moveTo(100, 600);
  EXPECT_TRUE(Pixels(bx, by, bw, bh) == idle) << "the button stayed lit";
  // The same onto the page.
  moveTo(343, 50);
  ASSERT_TRUE(Pixels(bx, by, bw, bh) != idle);
  moveTo(700, 600);
  EXPECT_TRUE(Pixels(bx, by, bw, bh) == idle) << "the button stayed lit over the page";
}
