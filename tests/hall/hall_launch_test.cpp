// Starting and installing games from a program folder of the test's own: a client script that
// records its folder and arguments, an updater script that records its parameters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "lobby/screens/game_launch.h"
#include "lobby/screens/game_library.h"
#include "lobby/screens/game_tree.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/session/session_fixture.h"

namespace {

std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

GameListItem Record(int kind, const char* name, const char* path, DWORD param = 5001)
{
  GameListItem item{};
  item.byId = PROTOCOL_SERVERLIST_ITEM;
  strncpy(item.szName, name, sizeof item.szName);
  strncpy(item.szPath, path, sizeof item.szPath);
  item.byKind = BYTE(kind);
  const BYTE addr[4] = {127, 0, 0, 1};
  memcpy(&item.dwServerAddr, addr, 4);
  item.dwParam = param;
  return item;
}

// A program that appends "<its folder>|<its arguments>" to the file named by HALL_TEST_OUT and
// then waits while the file named by HALL_TEST_HOLD exists.
const char kRecorder[] =
    "#!/bin/sh\n"
    "printf '%s|%s\\n' \"$(pwd)\" \"$*\" >> \"$HALL_TEST_OUT\"\n"
    "while [ -n \"$HALL_TEST_HOLD\" ] && [ -e \"$HALL_TEST_HOLD\" ]; do sleep 0.05; done\n";

struct Box {
  std::string text, caption;
  UINT type;
};

class LaunchTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    WriteProgram("games/T/TClient");
    WriteProgram("QzUpdateControl");
    m_out = m_folder.Native() + "/out.txt";
    m_hold = m_folder.Native() + "/hold";
    setenv("HALL_TEST_OUT", m_out.c_str(), 1);
    setenv("HALL_TEST_HOLD", m_hold.c_str(), 1);
    m_context.session = &m_session;
    m_context.programFolder = m_folder.Win();
    SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
      m_boxes.push_back({text, caption, type});
      return m_answer;
    });
  }
  void TearDown() override
  {
    SetMessageBoxHook({});
    unsetenv("HALL_TEST_OUT");
    unsetenv("HALL_TEST_HOLD");
  }
  void WriteProgram(const std::string& rel)
  {
    m_folder.Write(rel, kRecorder);
    chmod((m_folder.Native() + "/" + rel).c_str(), 0755);
  }
  // The lines the programs wrote, waiting up to two seconds for count of them.
  std::vector<std::string> Records(size_t count)
  {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      std::string text = m_folder.Read("out.txt");
      size_t start = 0, end;
      while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      if (lines.size() >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }
  std::string Canonical(const std::string& rel) const
  {
    return std::filesystem::canonical(m_folder.Native() + "/" + rel).string();
  }

  LogCapture m_log;
  TestFolder m_folder;
  MainThread m_session;
  LaunchContext m_context;
  std::vector<Box> m_boxes;
  int m_answer = IDNO;
  std::string m_out, m_hold;
};

}  // namespace

TEST_F(LaunchTest, RecordsWithoutProgramStartNothingSilently)
{
  const GameListItem group = Record(1, "A", "");
  const GameListItem home = Record(1, "Home", "http://www.example/");
  EXPECT_EQ(LaunchGameWith(m_context, &group), 1);
  EXPECT_EQ(LaunchGameWith(m_context, &home), 1);
  EXPECT_EQ(LaunchGameWith(m_context, nullptr), 0);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(m_log.TakeNotices().empty());
  EXPECT_TRUE(m_log.Has(G(u8"pbackitem = NULL，激活游戏失败！")));
}

TEST_F(LaunchTest, StoppedServerIsRefused)
{
  const GameListItem stopped = Record(0, G(u8"升级(未启动)").c_str(), "games\\T\\TClient.exe");
  EXPECT_EQ(LaunchGameWith(m_context, &stopped), 0);
  EXPECT_EQ(m_log.TakeNotices(), Notices{G(u8"该服务器未启动，无法激活和安装客户端！")});
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(m_out));
}

TEST_F(LaunchTest, ClientThatCannotStartIsReportedWithItsFolder)
{
  // There, executable, but it cannot run: the start fails and changes nothing.
  m_folder.Write("games/T/BadClient", "#!/nonexistent/interpreter\n");
  chmod((m_folder.Native() + "/games/T/BadClient").c_str(), 0755);
  const GameListItem game = Record(0, "Bad", "games\\T\\BadClient.exe");
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  EXPECT_EQ(m_log.TakeNotices(),
            Notices{G(u8"激活客户端失败！请检查安装是否正确，如果再次失败请考虑重新安装该游戏！")});
  const std::string program = m_folder.Win() + "\\games\\T\\BadClient.exe";
  // The working folder is the client's folder with its closing backslash.
  EXPECT_TRUE(m_log.Has("run=" + program + ",buf= ****** 16777343 5001 ******,dir=" + m_folder.Win() + "\\games\\T\\\n"))
      << m_log.Text();
  EXPECT_FALSE(m_session.m_bGameLaunched);
  EXPECT_FALSE(m_log.Has(G(u8"激活成功！")));
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LaunchTest, OneClientPerLoginThenReloginFirst)
{
  m_session.RequestLogin();
  m_session.GetCurrentAccount()->dwLaunchValue1 = 11;
  m_session.GetCurrentAccount()->dwLaunchValue2 = 0x80000001;
  const GameListItem game = Record(0, "T(3)", "Games\\t\\TClient.exe");
  m_folder.Write("hold", "");

  ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
  auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], Canonical("games/T") + "|11 16777343 5001 -2147483647");
  EXPECT_TRUE(m_session.m_bGameLaunched);
  // The log names the game's server and record, not the session's launch values.
  EXPECT_TRUE(m_log.Has(G(u8"程序激活参数： ****** 16777343 5001 ******")));
  EXPECT_FALSE(m_log.Has("2147483647"));
  EXPECT_TRUE(m_log.Has(G(u8"激活成功！")));

  // Still running: the one-game box offers to end it; No refuses, nothing new started.
  m_answer = IDNO;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, G(u8"同一账号只能激活一个游戏一次！\n\n您需要关闭正在进行的游戏才能再次登录!\n\n要结束正在运行的游戏吗？"));
  EXPECT_EQ(m_boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(ProcessIsRunning(*m_session.GetGameProcess()));
  EXPECT_FALSE(m_log.Has(G(u8"自动重登录...")));

  // Ended: the session logs in again with the game pending.
  std::filesystem::remove(m_hold);
  ASSERT_GE(WaitProcess(*m_session.GetGameProcess(), 5000), 0);
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  EXPECT_TRUE(m_log.Has(G(u8"自动重登录...")));
  EXPECT_EQ(m_session.GetPendingGame(), &game);
  EXPECT_EQ(m_session.GetState(), MainThread::CONNECT);
  EXPECT_EQ(Records(1).size(), 1u);  // nothing started: the client comes after the login
}

TEST_F(LaunchTest, AClientThatWillNotEndIsEndedOnYesThenTheReloginFollows)
{
  m_session.RequestLogin();
  const GameListItem game = Record(0, "T(3)", "Games\\t\\TClient.exe");
  m_folder.Write("hold", "");
  ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
  ASSERT_EQ(Records(1).size(), 1u);
  ASSERT_TRUE(ProcessIsRunning(*m_session.GetGameProcess()));

  m_answer = IDYES;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_FALSE(ProcessIsRunning(*m_session.GetGameProcess()));  // though its hold is still there
  EXPECT_TRUE(m_log.Has(G(u8"结束正在运行的游戏。")));
  EXPECT_TRUE(m_log.Has(G(u8"自动重登录...")));
  EXPECT_EQ(m_session.GetPendingGame(), &game);
  EXPECT_EQ(m_session.GetState(), MainThread::CONNECT);
  EXPECT_EQ(Records(1).size(), 1u);  // the client comes after the login
}

// A Windows client stuck before its first window (without a display it cannot make one and
// waits all the same): at first the player hears that it is starting; once it has waited past
// the patience, the one-game box offers to end it, and Yes ends it and the re-login follows.
TEST_F(LaunchTest, AWindowsClientStuckBeforeItsWindowIsOfferedToEnd)
{
  const std::string starter = std::string(HG_DIST_DIR) + "/hallgate-wine-start.exe";
  if (system("command -v wine >/dev/null 2>&1") != 0 || !std::filesystem::exists(HG_WIN_CLIENT) ||
      !std::filesystem::exists(starter))
    GTEST_SKIP() << "needs Wine and the Windows sample client (mingw-w64)";
  const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  const std::string prefix = m_folder.Native() + "/prefix";
  struct Env {
    std::string display, prefix;
    ~Env()
    {
      (void)!system(("WINEPREFIX='" + prefix + "' wineserver -k >/dev/null 2>&1").c_str());
      for (const char* v : {"WINEPREFIX", "HALLGATE_WINE_START", "HALLGATE_STANDIN_EXIT"})
        unsetenv(v);
      if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    }
  } env{display, prefix};
  unsetenv("DISPLAY");
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("HALLGATE_WINE_START", starter.c_str(), 1);
  setenv("HALLGATE_STANDIN_EXIT", "600000", 1);
  m_folder.Write("games/W/DemoClient.exe", "");
  std::filesystem::copy_file(HG_WIN_CLIENT, m_folder.Native() + "/games/W/DemoClient.exe",
                             std::filesystem::copy_options::overwrite_existing);

  m_session.RequestLogin();
  const GameListItem game = Record(0, "W(6)", "games\\W\\DemoClient.exe");
  ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
  ProcessHandle* started = m_session.GetGameProcess();
  ASSERT_NE(started, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (GetStartStatus(*started).phase == StartPhase::kPreparingWine && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(GetStartStatus(*started).phase, StartPhase::kStarting)
      << GbkToUtf8(GetStartStatus(*started).reason) << " (Wine's output: " << GetStartStatus(*started).log << ")";
  m_log.TakeNotices();

  m_context.startPatienceMs = 600000;
  m_answer = IDYES;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  EXPECT_EQ(m_log.TakeNotices(), Notices{G(u8"游戏正在启动，请稍候……")});
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_TRUE(ProcessIsRunning(*started));

  m_context.startPatienceMs = 0;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(ProcessIsRunning(*started));
  EXPECT_TRUE(m_log.Has(G(u8"结束正在运行的游戏。")));
  EXPECT_TRUE(m_log.Has(G(u8"自动重登录...")));
  EXPECT_EQ(m_session.GetPendingGame(), &game);
}

TEST_F(LaunchTest, MissingClientAsksThenInstallsThroughTheUpdater)
{
  const GameListItem game = Record(0, "N(1)", "games\\New\\NewClient.exe");
  m_answer = IDNO;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, G(u8"您选择的游戏并未安装，是否现在安装？\n\n(注意：安装过程中请不要按其他按钮！)"));
  EXPECT_EQ(m_boxes[0].caption, G(u8"安装提醒"));
  EXPECT_EQ(m_boxes[0].type, UINT(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_TRUE(m_log.Has(G(u8"未安装，提示是否在线下载。")));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/games/New"));

  m_answer = IDYES;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 1);
  EXPECT_TRUE(std::filesystem::is_directory(m_folder.Native() + "/games/New"));  // one level made
  const std::string clientFolder = m_folder.Win() + "\\games\\New";
  const std::string params = G(u8"(127.0.0.1) (58887) (New) (") + clientFolder + G(u8") () (成功下载，请重新双击游戏图标激活游戏！)");
  EXPECT_TRUE(m_log.Has(G(u8"安装程序激活参数：") + params + "."));
  auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  // The updater runs in the program folder with the six groups as its arguments.
  EXPECT_EQ(records[0], Canonical(".") + "|" + GbkToUtf8(params));
  EXPECT_FALSE(m_session.m_bGameLaunched);
}

TEST_F(LaunchTest, ReinstallAsksOnAnInstalledGame)
{
  const GameListItem game = Record(0, "T", "games\\T\\TClient.exe");
  m_session.m_bReinstallRequested = true;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, G(u8"您确定要重新安装此游戏吗？\n\n(注意：安装过程中请不要按其他按钮！)"));
  EXPECT_EQ(m_boxes[0].caption, G(u8"指定安装"));
  EXPECT_FALSE(std::filesystem::exists(m_out));  // No: nothing started

  m_answer = IDYES;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 1);
  auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("(T) (" + GbkToUtf8(m_folder.Win()) + "\\games\\T)"), std::string::npos) << records[0];
}

TEST_F(LaunchTest, ClientPathsOutsideTheProgramFolderAreRefused)
{
  std::filesystem::create_directories(m_folder.Native() + "/outside");
  m_folder.Write("outside/x", kRecorder);
  chmod((m_folder.Native() + "/outside/x").c_str(), 0755);
  std::filesystem::create_directories(m_folder.Native() + "/prog/games/T");
  std::filesystem::create_symlink(m_folder.Native() + "/outside", m_folder.Native() + "/prog/games/Link");
  std::filesystem::create_symlink(m_folder.Native() + "/outside/x", m_folder.Native() + "/prog/games/T/Fake");
  std::filesystem::create_symlink(m_folder.Native() + "/prog/games/T", m_folder.Native() + "/prog/games/Inside");
  // Links that lead nowhere yet: whatever is made through them later lands outside.
  std::filesystem::create_symlink(m_folder.Native() + "/outside/later", m_folder.Native() + "/prog/games/Dangling");
  std::filesystem::create_symlink(m_folder.Native() + "/outside/ghost", m_folder.Native() + "/prog/games/T/Ghost.exe");
  m_context.programFolder = m_folder.Win() + "\\prog";

  struct Case {
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"\\bin\\sh.exe", false},          {"/bin/sh.exe", false},          {"C:\\x.exe", false},
      {"c:x.exe", false},                {"games\\..\\..\\x.exe", false}, {"games/../../outside/x.exe", false},
      {"..\\outside\\x.exe", false},     {"games\\LINK\\x.exe", false},   {"games\\t\\fake.exe", false},
      {"games\\dangling\\x.exe", false}, {"games\\T\\Ghost.exe", false},
      {"games\\\\..\\\\..\\x.exe", false}, {"games\\\x81\x30\x81\x30\\..\\..\\x.exe", false},
      {"games\\\x95\\..\\T\\y.exe", true},  // 0x5C as a trail byte is no separator
      {"games\\Inside\\y.exe", true},    {"GAMES\\T\\y.exe", true},       {"games\\.\\T\\y.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    bool allowed = CheckClientPath(m_context.programFolder, c.path, &why);
    // fake.exe resolves (as Fake) to a link out of the folder: caught when the file is found.
    if (std::string(c.path) != "games\\t\\fake.exe") {
      EXPECT_EQ(allowed, c.allowed) << why;
    }
    if (c.allowed)
      continue;
    m_boxes.clear();
    const GameListItem game = Record(0, "G", c.path);
    m_answer = IDYES;
    EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
    EXPECT_TRUE(m_boxes.empty());  // not even the install question
    Notices notices = m_log.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(G(u8"客户端路径不安全")), std::string::npos) << notices[0];
  }
  EXPECT_FALSE(std::filesystem::exists(m_out));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/prog/games/x"));
}

// A refused path is named with what is wrong with it, and nothing is made or started for it:
// a bracket would add groups to the updater's command line.
TEST_F(LaunchTest, RefusedPathsSayWhatIsWrongAndMakeNothing)
{
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {"games\\T\\x.exe\n", u8"含有控制字符"},
      {"games\\\tT\\x.exe", u8"含有控制字符"},
      {"games\\T\x7F\\x.exe", u8"含有控制字符"},
      {"javascript:alert(1).exe", u8"是网址，不是程序路径"},
      {"javascript:x.exe", u8"是网址，不是程序路径"},
      {"http://evil/x.exe", u8"是网址，不是程序路径"},
      {"ms-settings:x.exe", u8"是网址，不是程序路径"},
      {"C:\\x.exe", u8"含有盘符"},
      {"games\\a:b.exe", u8"含有冒号“:”"},
      {"\\x.exe", u8"绝对路径"},
  };
  m_answer = IDYES;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(CheckClientPath(m_context.programFolder, c.path, &why));
    EXPECT_EQ(why, G(c.reason));
    const GameListItem game = Record(0, "G", c.path);
    EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
    Notices notices = m_log.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(G(c.reason)), std::string::npos) << notices[0];
    // The path is shown, its control characters escaped rather than shown (or logged) raw.
    const std::string& shown = notices[0];
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](char b) { return BYTE(b) < 0x20 || b == 0x7F; }))
        << shown;
    if (std::string(c.path).find('\n') != std::string::npos) {
      EXPECT_NE(shown.find("x.exe\\x0A"), std::string::npos) << shown;
    }
  }
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(m_out));
}

// Brackets in a client path: a game starts from any folder inside the program folder; an
// install is refused only where the updater could not read its folder (or that folder's name)
// back from its groups, and then nothing is asked or made.
TEST_F(LaunchTest, BracketsInAClientPathStartAndInstallWhereTheUpdaterCanReadThem)
{
  struct Case {
    const char* path;
    const char* program;  // installed there, or nullptr
    int result;
  };
  const Case cases[] = {
      {"games\\S(2)\\SampleClient.exe", "games/S(2)/SampleClient", 1},
      {"games\\a(b\\z.exe", "games/a(b/z", 1},
      {"games\\(x) (y)\\z.exe", "games/(x) (y)/z", 1},
      {"games\\N(2)\\NewClient.exe", nullptr, 1},
      {"games\\a(c\\z.exe", nullptr, 0},
      {"Gomoku) (x) (HallGate\\z.exe", nullptr, 0},
      {"games\\a(b\\c)d\\x.exe", nullptr, 0},  // pairs as a whole; the folder's name "c)d" does not
  };
  m_answer = IDYES;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.program)
      WriteProgram(c.program);
    std::filesystem::remove(m_out);
    m_boxes.clear();
    m_session.m_bGameLaunched = false;
    std::string why;
    EXPECT_TRUE(CheckClientPath(m_context.programFolder, c.path, &why)) << why;
    const GameListItem game = Record(0, "G", c.path);
    EXPECT_EQ(LaunchGameWith(m_context, &game), c.result);
    Notices notices = m_log.TakeNotices();
    std::string path = c.path;
    std::string clientFolder = m_context.programFolder + "\\" + path.substr(0, path.rfind('\\'));
    if (c.program) {
      auto records = Records(1);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].substr(0, records[0].find('|')), Canonical(ShownPath(path.substr(0, path.rfind('\\')))));
      EXPECT_TRUE(m_boxes.empty());
    } else if (c.result == 1) {
      auto records = Records(1);
      ASSERT_EQ(records.size(), 1u);
      const std::string name = clientFolder.substr(clientFolder.rfind('\\') + 1);
      EXPECT_NE(records[0].find(") (" + name + ") (" + clientFolder + ") () ("), std::string::npos) << records[0];
    } else {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(G(u8"括号“(”和“)”不成对")), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(ShownPath(clientFolder)), std::string::npos) << notices[0];
      EXPECT_TRUE(m_boxes.empty());  // not even the install question
      EXPECT_FALSE(std::filesystem::exists(m_out));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/games/a(c"));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/games/a(b/c)d"));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/Gomoku) (x) (HallGate"));
}

// The client folder reaches the updater inside a group: a program folder whose brackets do not
// pair would be cut there, so the player is told and nothing is asked, made or started; paired
// brackets (a copied "hallgate (1)") come through whole.
TEST_F(LaunchTest, AProgramFolderTheUpdaterCannotReadBackInstallsNothing)
{
  struct Case {
    const char* folder;
    bool installs;
  };
  const Case cases[] = {{"hallgate (1)", true}, {"a)b", false}, {"a(b", false}, {"x) (y", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    WriteProgram(std::string(c.folder) + "/QzUpdateControl");
    m_context.programFolder = m_folder.Win() + "\\" + c.folder;
    std::filesystem::remove(m_out);
    m_boxes.clear();
    m_answer = IDYES;
    const GameListItem game = Record(0, "N", "games\\New\\NewClient.exe");
    EXPECT_EQ(LaunchGameWith(m_context, &game), c.installs ? 1 : 0);
    const std::string clientFolder = m_context.programFolder + "\\games\\New";
    Notices notices = m_log.TakeNotices();
    if (c.installs) {
      EXPECT_TRUE(notices.empty());
      auto records = Records(1);
      ASSERT_EQ(records.size(), 1u);
      EXPECT_NE(records[0].find(") (New) (" + clientFolder + ") () ("), std::string::npos) << records[0];
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(ShownPath(clientFolder)), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(G(u8"括号“(”和“)”不成对")), std::string::npos) << notices[0];
    EXPECT_TRUE(m_boxes.empty());  // not even the install question
    EXPECT_FALSE(std::filesystem::exists(m_out));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/" + c.folder + "/games/New"));
  }
}

// A program folder the user may not write: the user's game library (here <test>/lib) mirrors
// the program-relative client paths, is looked in first and receives the installs.
class LibraryLaunchTest : public LaunchTest {
protected:
  void SetUp() override
  {
    LaunchTest::SetUp();
    m_context.libraryFolder = m_folder.Win() + "\\lib";
    std::filesystem::create_directories(m_folder.Native() + "/lib");
    m_answer = IDYES;
  }
  // The updater's destination group of the one updater start recorded.
  std::string Destination()
  {
    auto records = Records(1);
    if (records.size() != 1)
      return "no updater start";
    const std::string& r = records[0];
    size_t third = r.find(") (", r.find(") (", r.find(") (") + 1) + 1);
    size_t end = r.find(')', third + 3);
    return third == std::string::npos || end == std::string::npos ? r : r.substr(third + 3, end - third - 3);
  }
};

TEST(GameLibrary, UsedWhenTheProgramFolderIsNotTheUsersToWrite)
{
  struct Case {
    bool writable, packaged;
    const char* userData;
    const char* library;
  };
  const Case cases[] = {
      {true, false, "\\home\\a\\data", ""},               // a copy of the user's own: as ever
      {false, false, "\\home\\a\\data", "\\home\\a\\data"},
      {true, true, "\\home\\a\\data", "\\home\\a\\data"},  // root running a packaged lobby
      {false, false, "\\usr\\lib\\hallgate", ""},          // no data folder: it fell back to the program folder
      {false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.writable << c.packaged << c.userData);
    EXPECT_EQ(lobby::ChooseGameLibrary("\\usr\\lib\\hallgate", c.userData, c.writable, c.packaged), c.library);
  }
}

TEST_F(LibraryLaunchTest, UsersCopyWinsThenTheProgramFolders)
{
  WriteProgram("lib/games/Both/BothClient");
  WriteProgram("games/Both/BothClient");
  WriteProgram("lib/games/Mine/MineClient");
  // Only in the program folder (a game the package brought): started from there.
  GameListItem game = Record(0, "T", "games\\T\\TClient.exe");
  ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
  EXPECT_EQ(Records(1).back(), Canonical("games/T") + "|0 16777343 5001 0");

  struct Case {
    const char* path;
    const char* ranIn;
  };
  const Case cases[] = {{"games\\Both\\BothClient.exe", "lib/games/Both"}, {"GAMES\\mine\\MineClient.exe", "lib/games/Mine"}};
  size_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_session.m_bGameLaunched = false;
    game = Record(0, "G", c.path);
    ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
    auto records = Records(++n);
    ASSERT_EQ(records.size(), n);
    EXPECT_EQ(records.back(), Canonical(c.ranIn) + "|0 16777343 5001 0");
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LibraryLaunchTest, InstallsGoToTheLibraryWithItsFoldersMade)
{
  const GameListItem game = Record(0, "N(1)", "games\\New\\NewClient.exe");
  EXPECT_EQ(LaunchGameWith(m_context, &game), 1);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, G(u8"安装提醒"));
  const std::string clientFolder = m_context.libraryFolder + "\\games\\New";
  EXPECT_EQ(Destination(), GbkToUtf8(clientFolder));
  EXPECT_TRUE(m_log.Has(G(u8"选择的游戏：") + clientFolder + G(u8"\\NewClient.exe，未安装")));
  // Every level below the library, nothing in the program folder.
  EXPECT_TRUE(std::filesystem::is_directory(m_folder.Native() + "/lib/games/New"));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Native() + "/games/New"));
  EXPECT_FALSE(m_log.Has(G(u8"无法创建文件夹")));
}

TEST_F(LibraryLaunchTest, ReinstallOfTheProgramFoldersGameGoesToTheLibrary)
{
  const GameListItem game = Record(0, "T", "games\\T\\TClient.exe");
  m_session.m_bReinstallRequested = true;
  EXPECT_EQ(LaunchGameWith(m_context, &game), 1);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, G(u8"指定安装"));
  EXPECT_EQ(Destination(), GbkToUtf8(m_context.libraryFolder + "\\games\\T"));
}

TEST_F(LibraryLaunchTest, PathRulesHoldInBothRoots)
{
  // A folder outside both roots (the fixture's program folder holds the library).
  TestFolder elsewhere;
  const std::string outside = elsewhere.Native() + "/outside";
  elsewhere.Write("outside/OutClient", kRecorder);
  chmod((outside + "/OutClient").c_str(), 0755);
  std::filesystem::create_directories(m_folder.Native() + "/lib/games/L");
  std::filesystem::create_directories(m_folder.Native() + "/games/P");
  // Out of the library: a folder link, a program link, a link that leads nowhere yet.
  std::filesystem::create_symlink(outside, m_folder.Native() + "/lib/games/Out");
  std::filesystem::create_symlink(outside + "/OutClient", m_folder.Native() + "/lib/games/L/LClient");
  std::filesystem::create_symlink(outside + "/later", m_folder.Native() + "/lib/games/Later");
  // Out of the program folder, while the library has nothing there: still refused.
  std::filesystem::create_symlink(outside + "/OutClient", m_folder.Native() + "/games/P/PClient");
  const char* refused[] = {"games\\Out\\OutClient.exe", "games\\L\\LClient.exe", "games\\Later\\x.exe",
                           "games\\P\\PClient.exe", "games\\..\\..\\x.exe"};
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    m_boxes.clear();
    const GameListItem game = Record(0, "G", path);
    EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
    EXPECT_TRUE(m_boxes.empty());  // neither started nor offered for install
    Notices notices = m_log.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(G(u8"客户端路径不安全")), std::string::npos) << notices[0];
  }
  EXPECT_FALSE(std::filesystem::exists(m_out));
  EXPECT_FALSE(std::filesystem::exists(outside + "/later"));
}

TEST_F(LibraryLaunchTest, ALibraryThatIsItselfALinkServesAsItsTarget)
{
  // The user keeps the data folder elsewhere (another disk) behind a link: installs go there,
  // games there start, and a link out of the target is still refused.
  TestFolder disk;
  std::filesystem::remove_all(m_folder.Native() + "/lib");
  std::filesystem::create_symlink(disk.Native(), m_folder.Native() + "/lib");
  GameListItem game = Record(0, "N", "games\\New\\NewClient.exe");
  EXPECT_EQ(LaunchGameWith(m_context, &game), 1);
  EXPECT_EQ(Destination(), GbkToUtf8(m_context.libraryFolder + "\\games\\New"));
  EXPECT_TRUE(std::filesystem::is_directory(disk.Native() + "/games/New"));
  EXPECT_FALSE(m_log.Has(G(u8"无法创建文件夹")));

  disk.Write("games/Mine/MineClient", kRecorder);
  chmod((disk.Native() + "/games/Mine/MineClient").c_str(), 0755);
  game = Record(0, "M", "games\\Mine\\MineClient.exe");
  ASSERT_EQ(LaunchGameWith(m_context, &game), 1);
  auto records = Records(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], std::filesystem::canonical(disk.Native() + "/games/Mine").string() + "|0 16777343 5001 0");

  std::filesystem::create_symlink(m_folder.Native() + "/games", disk.Native() + "/games/Out");
  m_session.m_bGameLaunched = false;
  game = Record(0, "O", "games\\Out\\T\\TClient.exe");
  EXPECT_EQ(LaunchGameWith(m_context, &game), 0);
  EXPECT_EQ(m_log.TakeNotices().size(), 1u);
}

TEST_F(LaunchTest, AProgramPathTooLongForAStartIsRefusedInEitherRoot)
{
  // "%s\%s" in 260 bytes would cut the path: the cut one names another file than the list's.
  const std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(40, 'c');
  WriteProgram(deep + "/games/T/TClient");
  std::string deepWin;
  ASSERT_TRUE(WinPathFromNative(m_folder.Native() + "/" + deep, deepWin));
  LaunchContext inProgram = m_context, inLibrary = m_context;
  inProgram.programFolder = deepWin;
  inLibrary.libraryFolder = deepWin;
  for (const LaunchContext& context : {inProgram, inLibrary}) {
    const GameListItem game = Record(0, "T", "games\\T\\TClient.exe");
    EXPECT_EQ(LaunchGameWith(context, &game), 0);
    Notices notices = m_log.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(G(u8"路径过长")), std::string::npos) << GbkToUtf8(notices[0]);
  }
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(m_out));
}
