// The lobby's preparation steps and its main window, headless, with the boxes recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/window.h"
#include "shell_test_util.h"

using namespace lobby;

namespace {

// The lobby keeps its folders in Windows form, so the native temporary paths are converted before
// they are compared. A failed conversion fails the test but still returns.
std::string WinForm(const std::string& native)
{
  std::string w;
  EXPECT_TRUE(WinPathFromNative(native, w));
  return w;
}

// Fails by its return value and leaves the version untouched.
int FailingSocketStart(WORD, WORD*) { return 10091; }
// Reports success, so start-up can only refuse it by looking at the version it wrote.
int OldSocketStart(WORD, WORD* version)
{
  *version = 0x0001;  // 1.0 only
  return 0;
}

}  // namespace

TEST(LobbyStartup, FreshProgramFolderPreparesFoldersLogAndDefaultSite)
{
  TempProgramFolder tmp;
  BoxRecorder boxes;
  // At 32 bits no colour-depth advice is due, which the check for zero boxes further down relies
  // on.
  SetHeadlessDesktop(1280, 1024, 32);
  ASSERT_TRUE(PrepareLobby());

  // The working directory is the program folder, not the executable's folder.
  EXPECT_EQ(ProgramFolder, WinForm(tmp.Prog()));
  EXPECT_EQ(UserDataFolder, WinForm(tmp.Data()) + "\\VantorGames\\ZXHallGate");
  // A second folder has to exist besides the one that holds the log. It is checked by its native
  // path, as std::filesystem does not know the Windows form.
  EXPECT_TRUE(std::filesystem::is_directory(tmp.Data() + "/QzGame/HallGate"));

  std::vector<std::string> log = ReadLines(tmp.Data() + "/VantorGames/ZXHallGate/LOG0.TXT");
  // Only a lower bound, because later preparation steps may log more. The first line carries no
  // prefix, the second already does.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "创建新文件LOG0.TXT,上一日志文件已满！");
  EXPECT_EQ(log[1], "QZGAME: LOG系统开始工作！");

  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_NE(g_pMainThread, nullptr);
  EXPECT_NE(g_hFont14, nullptr);
  EXPECT_NE(g_hFont16, nullptr);
  ASSERT_NE(CurrentSite(), nullptr);
  EXPECT_EQ(CurrentSite()->m_strName, "青枫游戏");
}

// The data folders hold the log, the account files and the Wine prefix: only their user reads
// them, also when an older build made them readable to all; the last run's log is kept.
TEST(LobbyStartup, DataFoldersAndLogsAreTheUsersAlone)
{
  TempProgramFolder tmp;
  const std::string data = tmp.Data() + "/VantorGames/ZXHallGate";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(tmp.Data() + "/QzGame/HallGate");
  for (const char* folder : {"/QzGame", "/QzGame/HallGate", "/VantorGames", "/VantorGames/ZXHallGate"})
    chmod((tmp.Data() + folder).c_str(), 0755);
  {
    std::ofstream(data + "/LOG0.TXT") << "QZGAME: 程序激活参数： 100001 16777343 5001 200001\n";
  }
  chmod((data + "/LOG0.TXT").c_str(), 0644);
  BoxRecorder boxes;
  SetHeadlessDesktop(1280, 1024, 32);
  ASSERT_TRUE(PrepareLobby());

  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  for (const char* folder : {"/QzGame", "/QzGame/HallGate", "/VantorGames", "/VantorGames/ZXHallGate"})
    EXPECT_EQ(mode(tmp.Data() + folder), 0700u) << folder;
  const std::string kept = data + "/" + GbkToUtf8("上次运行");
  EXPECT_EQ(mode(data + "/LOG0.TXT"), 0600u);
  EXPECT_EQ(mode(kept), 0700u);
  EXPECT_EQ(mode(kept + "/LOG0.TXT"), 0600u);
  EXPECT_EQ(ReadLines(kept + "/LOG0.TXT").size(), 1u);
  EXPECT_EQ(ReadLines(data + "/LOG0.TXT")[1], "QZGAME: LOG系统开始工作！");
}

TEST(LobbyStartup, WithoutAppDataTheProgramFolderIsUsedAndTheUserTold)
{
  TempProgramFolder tmp;
  // Both variables go, since the temporary folder has just pointed HOME at itself as well. Its
  // destructor puts the old values back.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  BoxRecorder boxes;
  ASSERT_TRUE(PrepareLobby());
  EXPECT_EQ(UserDataFolder, ProgramFolder);
  std::vector<std::string> log = ReadLines(tmp.Prog() + "/LOG0.TXT");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "QZGAME: LOG系统开始工作！");
  EXPECT_EQ(log[2], "QZGAME: SHGetFolderPath无法获取文件路径，改为使用当前目录。");
  // Before the window exists notices are shown at once, with their prefix.
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "注意：");
  EXPECT_EQ(shown[0].text, "QZGAME: SHGetFolderPath无法获取文件路径，改为使用当前目录。");
}

// A home the user cannot write: no data folder, so the log is tried in the program folder, which
// an installed program's user cannot write either. The box names the folder tried and says why
// it was that one, so the player looks at the home, not at the program.
TEST(LobbyStartup, AHomeThatCannotBeWrittenIsNamedWhenNoLogCanBeMade)
{
  TempProgramFolder tmp;
  const std::string root = std::filesystem::path(tmp.Prog()).parent_path().string();
  const std::string home = root + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0555), 0);
  chmod(root.c_str(), 0755);
  chmod(tmp.Prog().c_str(), 0555);
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
  const std::string boxFile = root + "/box.txt";
  EXPECT_EXIT(
      {
        static int fd = open(boxFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        SetMessageBoxHook([](HWND, const char* text, const char* caption, UINT) {
          std::string line = std::string(caption) + "|" + text;
          if (write(fd, line.data(), line.size()) < 0)
            _exit(3);
          return IDOK;
        });
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
          _exit(5);
        PrepareLobby();
        _exit(6);
      },
      ::testing::ExitedWithCode(254), "");
  chmod(tmp.Prog().c_str(), 0755);
  std::ifstream in(boxFile, std::ios::binary);
  const std::string box = GbkToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(box.rfind(u8"错误：|无法创建日志文件！程序结束！\n\n日志文件夹：" + tmp.Prog() + "\n", 0), 0u) << box;
  EXPECT_NE(box.find(u8"您的用户数据文件夹"), std::string::npos) << box;
  EXPECT_NE(box.find(u8"请检查主文件夹能否写入"), std::string::npos) << box;
}

// The advice appears below 24 bits: 16 and 8 give one box, 24 and 32 none. Preparation succeeds in
// all four cases.
TEST(LobbyStartup, LowColourDepthAdvisesOnceAndGoesOn)
{
  struct Case {
    int depth;
    size_t boxes;
  } cases[] = {{16, 1}, {8, 1}, {24, 0}, {32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TempProgramFolder tmp;
    BoxRecorder boxes;
    SetHeadlessDesktop(1024, 768, c.depth);
    EXPECT_TRUE(PrepareLobby());
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(shown[0].caption, "注意：");
      EXPECT_EQ(shown[0].text, "QZGAME: 为达到最佳显示效果，建议您将桌面显示模式调整到24位色或32位色！");
      EXPECT_NE(shown[0].type & MB_ICONINFORMATION, 0u);
    }
  }
  // The desktop setting outlives this test, so it ends on a depth that brings no advice into later
  // ones.
  SetHeadlessDesktop(1024, 768, 32);
}

TEST(LobbyStartup, SocketLibraryFailureEndsStartUp)
{
  for (auto start : {FailingSocketStart, OldSocketStart}) {
    TempProgramFolder tmp;
    BoxRecorder boxes;
    StartupOptions options;
    options.socketStart = start;
    EXPECT_FALSE(PrepareLobby(options));
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "错误");
    EXPECT_EQ(shown[0].text, "初始化网络失败，请检查您的网络配置是否正常！");
    EXPECT_EQ(RunLobby(options), 1);  // the entry point's answer: the start failed
  }
}

// Start-up stops only when the file lists a usable site but CURSIT matches none, as with "nowhere"
// against "a". A missing file, a foreign root or a lone site with an empty name leaves no usable
// site, and the default one steps in.
TEST(LobbyStartup, SiteFileDecidesWhetherStartUpGoesOn)
{
  struct Case {
    const char* file;  // null: no file
    bool goesOn;
    const char* site;  // the current site when it goes on
  } cases[] = {
    {nullptr, true, "青枫游戏"},
    {"<SITINFO><CURSIT>b</CURSIT><SITITEM><NAME>a</NAME></SITITEM><SITITEM><NAME>b</NAME></SITITEM></SITINFO>", true,
     "b"},
    {"<SITINFO><CURSIT>nowhere</CURSIT><SITITEM><NAME>a</NAME></SITITEM></SITINFO>", false, nullptr},
    {"<SITINFO><CURSIT>a</CURSIT><SITITEM><NAME></NAME></SITITEM></SITINFO>", true, "青枫游戏"},
    {"<OTHER/>", true, "青枫游戏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    TempProgramFolder tmp;
    // The file must be in the program folder before PrepareLobby runs, as that is where the site
    // file is read.
    if (c.file)
      tmp.Write("SitInfo.xml", c.file);
    BoxRecorder boxes;
    EXPECT_EQ(PrepareLobby(), c.goesOn);
    auto shown = boxes.Boxes();
    if (c.goesOn) {
      EXPECT_EQ(shown.size(), 0u);
      ASSERT_NE(CurrentSite(), nullptr);
      EXPECT_EQ(CurrentSite()->m_strName, c.site);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].caption, "错误");
      EXPECT_EQ(shown[0].text, "无法确定当前站点索引位置！");
    }
  }
}

TEST(LobbyWindow, CentredOnTheWholeScreenAndClosedByEscape)
{
  Watchdog dog(20);
  TempProgramFolder tmp;
  // The first size builds the screens from the build's resources.
  for (const auto& e : std::filesystem::directory_iterator(HG_DIST_DIR))
    if (e.is_directory())
      std::filesystem::create_directory_symlink(e.path(), tmp.Prog() + "/" + e.path().filename().string());
  BoxRecorder boxes;
  SetHeadlessDesktop(1280, 1024, 32);
  ASSERT_TRUE(PrepareLobby());
  HWND hwnd = CreateLobbyWindow();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(g_pMainThread->GetMainWindow(), hwnd);
  RECT rc;
  ASSERT_TRUE(GetWindowRect(hwnd, &rc));
  // The 600 x 400 window is centred on 1280 x 1024: (1280 - 600) / 2 = 340 and (1024 - 400) / 2 =
  // 312.
  EXPECT_EQ(rc.left, 340);
  EXPECT_EQ(rc.top, 312);
  ASSERT_TRUE(GetClientRect(hwnd, &rc));
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  EXPECT_EQ(rc.right, 600);
  EXPECT_EQ(rc.bottom, 400);

  // Other keys do nothing; Escape destroys the window and the loop ends with 0.
  PostMessageA(hwnd, WM_KEYDOWN, 'A', MakeKeyLParam(0x1E, false, false));
  // Both keys are queued before the loop starts, so 'A' is handled first. Had it closed the
  // window, the test could not tell; what is proved is that Escape ends the loop.
  PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, MakeKeyLParam(0x01, false, false));
  EXPECT_EQ(RunLobbyMessageLoop(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(boxes.Count(), 0u);
  g_pMainThread->Stop(true);
}
