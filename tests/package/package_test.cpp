// The lobby as a player gets it: the built package unpacked into a root of its own (owned by
// root, or made read-only when the test is no root), run through its launcher by an ordinary
// user (nobody, with a home of the test's own) against the development server and the demo
// site of the folder the package was built in. A game that is not installed goes into that
// user's library, the program folder stays as the package left it, and the game starts.
#include "tests/lobby/hall_screen_util.h"
#include "tests/lobby/lobby_gui_util.h"

#include <glob.h>
#include <sys/stat.h>

#include <map>

using namespace lobbytest;

namespace {

const std::string kBuild = HG_PACKAGE_BUILD;
constexpr int kTreeX = 1, kTreeY = 275;  // the game tree's place in the hall
constexpr uid_t kNobody = 65534;

std::string LobbyPackage()
{
  glob_t g{};
  std::string found;
  if (glob((kBuild + "/hallgate_*.deb").c_str(), 0, nullptr, &g) == 0 && g.gl_pathc == 1)
    found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

// Every entry below folder with its kind, size, mode and modification time.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0)
      continue;
    out[it->path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

void WriteSavedAccount(const std::string& folder, const std::string& account, const std::string& password)
{
  // The older plain form: each password byte with its halves exchanged.
  std::vector<char> record(1124, 0);
  memcpy(record.data() + 34, account.data(), account.size());
  for (size_t i = 0; i < password.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(password[i]);
    record[51 + i] = char((c << 4 | c >> 4) & 0xFF);
  }
  std::ofstream(folder + "/Account.bin", std::ios::binary).write(record.data(), std::streamsize(record.size()));
}

bool Listening(int port)
{
  return Shell("bash -c '(exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + ") 2>/dev/null && echo yes'") == "yes\n";
}

bool Has(const std::string& file, const std::string& text)
{
  for (const std::string& line : ReadLines(file))
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

class InstalledPackage : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs this under xvfb-run)";
    m_deb = LobbyPackage();
    ASSERT_FALSE(m_deb.empty()) << "no lobby package in " << kBuild << " (scripts/package makes it)";
    char tmpl[] = "/tmp/hg-package-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    m_root = tmpl;
    chmod(m_root.c_str(), 0755);
    m_asRoot = geteuid() == 0;
  }
  void TearDown() override
  {
    for (pid_t p : m_pids) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    if (m_root.empty())
      return;
    EndProcessesIn(m_root);
    Shell("chmod -R u+w '" + m_root + "' 2>/dev/null");
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  pid_t Start(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
  {
    pid_t pid = Spawn(dir, argv, env);
    m_pids.push_back(pid);
    return pid;
  }

  std::string m_deb, m_root;
  bool m_asRoot = false;
  std::vector<pid_t> m_pids;
};

}  // namespace

TEST_F(InstalledPackage, AnOrdinaryUserInstallsAGameIntoTheirLibraryAndStartsIt)
{
  const std::string sys = m_root + "/sys", home = m_root + "/home", data = home + "/data";
  const std::string programFolder = sys + "/usr/lib/hallgate";
  const std::string userData = data + "/VantorGames/ZXHallGate";
  ASSERT_EQ(Shell("dpkg-deb -x '" + m_deb + "' '" + sys + "' && echo ok"), "ok\n");
  ASSERT_TRUE(fs::exists(sys + "/usr/games/hallgate"));
  ASSERT_FALSE(fs::exists(programFolder + "/games/Gomoku"));

  // The user's home: the saved account and the server's last address (the site file is out of
  // test mode: the account server's name does not resolve here, so its last address is used).
  fs::create_directories(userData);
  WriteSavedAccount(userData, "player01", "123456");
  std::ofstream(userData + "/Last.Inf") << "127.0.0.1\n";
  if (const char* auth = getenv("XAUTHORITY"))
    fs::copy_file(auth, home + "/.Xauthority", fs::copy_options::overwrite_existing);
  if (m_asRoot)
    ASSERT_EQ(Shell("chown -R 65534:65534 '" + home + "' && echo ok"), "ok\n");
  else
    Shell("chmod -R a-w '" + sys + "'");  // no root to own it: read-only for this user instead
  const auto before = Snapshot(sys);

  // The server on the port of a lobby out of test mode, with a list of one missing game.
  fs::create_directories(m_root + "/devdata");
  fs::copy_file(kBuild + "/dist/devserver/accounts.txt", m_root + "/devdata/accounts.txt");
  std::ofstream(m_root + "/devdata/games.txt")
      << U8("1|青枫游戏||127.0.0.1|0\n0|五子棋(0)|games\\Gomoku\\GomokuClient.exe|127.0.0.1|5005\n");
  Start(kBuild + "/dist", {kBuild + "/dist/hallgate-devserver", "--quiet", "--login-port", "28888", "--port-file",
                           m_root + "/ports", "--data", m_root + "/devdata"});
  Start(kBuild + "/dist", {"/usr/bin/python3", "-m", "http.server", "58887", "--bind", "127.0.0.1", "--directory",
                           kBuild + "/dist/site"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(m_root + "/ports") && fs::file_size(m_root + "/ports") > 0; }))
      << "the development server did not start";
  ASSERT_TRUE(WaitFor([] { return Listening(58887); })) << "the demo site did not start";

  // The launcher, as the user.
  std::vector<std::string> argv{sys + "/usr/games/hallgate"};
  if (m_asRoot)
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  const std::string standIns = home + "/standins.log";
  Start(m_root, argv,
        {"HOME=" + home, "XDG_DATA_HOME=" + data, "XDG_CACHE_HOME=" + home + "/cache",
         "XDG_CONFIG_HOME=" + home + "/config", "XAUTHORITY=" + home + "/.Xauthority",
         "HALLGATE_STANDIN_LOG=" + standIns, "HALLGATE_STANDIN_EXIT=1500", "ALSOFT_DRIVERS=null"});
  const std::string log = userData + "/LOG0.TXT";
  const std::string window = WaitWindow(U8("青游登录大厅"));
  ASSERT_FALSE(window.empty()) << "no lobby window";
  ASSERT_TRUE(WaitFor([&] { return Has(log, "读取密码成功！"); })) << "the saved account was not read";
  EXPECT_TRUE(Has(log, "游戏安装在用户自己的文件夹："));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key Return");
  ASSERT_TRUE(WaitFor([&] { return Has(log, "接收游戏列表完成！"); }, 15000)) << "no game list";
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] { return WindowPosition(window, &x, &y, &w, &h) && w > 600; })) << "no hall";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  // The game's row: the first row (the group) clicked, then the one below it.
  auto doubleClickSelected = [&]() -> bool {
    Screen s;
    int tx = 0, ty = 0;
    if (!GrabScreen(m_root, s) || !WindowPosition(window, &x, &y) || !SelectedRow(s, x + kTreeX, y + kTreeY, s.h, &tx, &ty))
      return false;
    Shell("xdotool mousemove --sync " + std::to_string(tx) + " " + std::to_string(ty) + " click --repeat 2 --delay 80 1");
    return true;
  };
  Shell("xdotool mousemove --sync " + std::to_string(x + kTreeX + 60) + " " + std::to_string(y + kTreeY + 8) +
        " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shell("xdotool key Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(doubleClickSelected()) << "the selected row was not found on the screen";
  ASSERT_TRUE(Answer(U8("安装提醒"), "Return")) << "no install question";

  // The updater installs the signed package into the user's library.
  const std::string client = userData + "/games/Gomoku/GomokuClient";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client); }, 60000)) << "the package did not arrive: " << client;
  const std::string updaterLog = data + "/QzGame/UpdateControl/LOG0.TXT";
  EXPECT_TRUE(WaitFor([&] { return Has(updaterLog, "成功下载，请重新双击游戏图标激活游戏！"); }))
      << "the updater did not finish";
  std::string libraryWin;
  ASSERT_TRUE(WinPathFromNative(userData + "/games/Gomoku", libraryWin));
  EXPECT_TRUE(Has(log, "安装程序激活参数：(127.0.0.1) (58887) (Gomoku) (" + libraryWin + ") ()"));

  // Started from there.
  ASSERT_TRUE(doubleClickSelected());
  ASSERT_TRUE(WaitFor([&] { return !ReadStandIns(standIns).empty(); }, 15000)) << "the installed game did not start";
  const auto records = ReadStandIns(standIns);
  EXPECT_EQ(JoinedGbk(records.back()), "100001 16777343 5005 200001");
  EXPECT_EQ(records.back().cwd, fs::canonical(userData + "/games/Gomoku").string());

  // The program folder is as the package left it.
  EXPECT_TRUE(Snapshot(sys) == before) << "something was written into the unpacked package";
  EXPECT_FALSE(fs::exists(programFolder + "/games/Gomoku"));
  if (m_asRoot) {
    struct stat st;
    ASSERT_EQ(stat(client.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
  }
}

std::string DevtoolsPackage()
{
  glob_t g{};
  std::string found;
  if (glob((kBuild + "/hallgate-devtools_*.deb").c_str(), 0, nullptr, &g) == 0 && g.gl_pathc == 1)
    found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

// What a tester does with the two packages: one command, hallgate-demo, starts the development
// servers and the installed lobby against them; the lobby logs in (the saved account of the
// demo's own data folder) and installs a game of the list from the demo site into that folder.
// The user's own lobby files are not touched.
TEST_F(InstalledPackage, TheDemoCommandGivesALobbyThatInstallsAGame)
{
  const std::string devdeb = DevtoolsPackage();
  ASSERT_FALSE(devdeb.empty()) << "no tools package in " << kBuild;
  const std::string sys = m_root + "/sys", home = m_root + "/home";
  ASSERT_EQ(Shell("dpkg-deb -x '" + m_deb + "' '" + sys + "' && dpkg-deb -x '" + devdeb + "' '" + sys + "' && echo ok"),
            "ok\n");
  const std::string demoData = home + "/.local/share/hallgate-demo", demoFolder = home + "/.cache/hallgate-demo";
  const std::string userData = demoData + "/VantorGames/ZXHallGate";
  fs::create_directories(userData);
  WriteSavedAccount(userData, "player01", "123456");
  if (const char* auth = getenv("XAUTHORITY"))
    fs::copy_file(auth, home + "/.Xauthority", fs::copy_options::overwrite_existing);
  if (m_asRoot)
    ASSERT_EQ(Shell("chown -R 65534:65534 '" + home + "' && echo ok"), "ok\n");
  else
    Shell("chmod -R a-w '" + sys + "'");
  const auto before = Snapshot(sys);

  std::vector<std::string> argv{sys + "/usr/bin/hallgate-demo"};
  if (m_asRoot)
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  Start(m_root, argv,
        {"HOME=" + home, "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XAUTHORITY=" + home + "/.Xauthority",
         "HALLGATE_STANDIN_LOG=" + home + "/standins.log", "ALSOFT_DRIVERS=null"});
  const std::string log = userData + "/LOG0.TXT";
  const std::string window = WaitWindow(U8("青游登录大厅"), 30000);
  ASSERT_FALSE(window.empty()) << "no lobby window";
  ASSERT_TRUE(WaitFor([&] { return Has(log, "读取密码成功！"); })) << "the saved account was not read";
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key Return");
  ASSERT_TRUE(WaitFor([&] { return Has(log, "接收游戏列表完成！"); }, 15000)) << "no game list from the demo's server";
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] { return WindowPosition(window, &x, &y, &w, &h) && w > 600; })) << "no hall";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  // 五子棋, found by keyboard: down the tree with every group opened until the demo site is
  // asked for its help page.
  const std::string siteLog = demoFolder + "/site.log";
  Shell("xdotool mousemove --sync " + std::to_string(x + kTreeX + 60) + " " + std::to_string(y + kTreeY + 8) +
        " click 1");
  Shell("xdotool key Home");
  bool selected = false;
  for (int i = 0; i < 16 && !selected; ++i) {
    Shell("xdotool key asterisk Down");
    selected = WaitFor([&] { return Has(siteLog, "GET /help/gomoku_Help.html"); }, 500);
  }
  ASSERT_TRUE(selected) << "五子棋 was not selected";
  Screen s;
  int tx = 0, ty = 0;
  ASSERT_TRUE(GrabScreen(m_root, s) && WindowPosition(window, &x, &y) &&
              SelectedRow(s, x + kTreeX, y + kTreeY, s.h, &tx, &ty))
      << "the selected row was not found on the screen";
  Shell("xdotool mousemove --sync " + std::to_string(tx) + " " + std::to_string(ty) + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(Answer(U8("安装提醒"), "Return")) << "no install question";

  const std::string client = userData + "/games/Gomoku/GomokuClient";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(client); }, 60000)) << "the package did not arrive: " << client;
  EXPECT_TRUE(Has(siteLog, "GET /Gomoku.manifest.sig"));
  // The demo's program folder is links and its own site file in test mode; the package's
  // folder is as it was, and the user's own lobby folder was never made.
  EXPECT_TRUE(fs::is_symlink(demoFolder + "/HallGate"));
  EXPECT_TRUE(Has(demoFolder + "/SitInfo.xml", "<TESTMODE>1</TESTMODE>"));
  EXPECT_TRUE(Snapshot(sys) == before) << "something was written into the unpacked packages";
  EXPECT_FALSE(fs::exists(home + "/.local/share/VantorGames"));
}
