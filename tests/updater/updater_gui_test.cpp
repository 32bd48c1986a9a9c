// QzUpdateControl as a program, under Xvfb: with the scripted component (exit codes, the
// completion command, the window that stays) and with the real component against a local
// HTTP server (files arrive; an unsafe package installs nothing). Needs the skin's Update
// pictures in the program folder of the build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "components/downctrl/QzDownCtrl.h"
#include "components/downctrl/job.h"
#include "components/downctrl/packer.h"
#include "tests/common/fake_notifications.h"
#include "tests/downctrl/test_support.h"

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WinForm;
using testsupport::WriteText;

namespace {

// Window titles come back from X in UTF-8, while narrow literals here are GBK: the two box
// captions the tests look for, spelled in UTF-8 bytes.
const char* const kNoticeCaptionUtf8 = "\xe6\xb3\xa8\xe6\x84\x8f";                          // 注意
const char* const kInitErrorCaptionUtf8 = "\xe5\x88\x9d\xe5\xa7\x8b\xe5\x8c\x96\xe9\x94\x99\xe8\xaf\xaf";  // 初始化错误

std::string Sh(const std::string& cmd)
{
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class UpdaterProgram : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    std::string update = std::string(HG_DIST_DIR) + "/Update";
    if (access((update + "/bg_Update.png").c_str(), R_OK) != 0) GTEST_SKIP() << "the skin's Update pictures are not built";
    m_prog = m_tmp / "prog";
    downctrl::MakeDirs(m_prog);
    ASSERT_EQ(symlink(update.c_str(), (m_prog + "/Update").c_str()), 0);
    // The completion program of these tests notes its arguments.
    WriteText(m_prog + "/marker.sh", "#!/bin/sh\necho \"$@\" > started.txt\n");
    chmod((m_prog + "/marker.sh").c_str(), 0755);
    testsupport::ClearProxyEnvironment();
  }
  void TearDown() override
  {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  void UseComponent(const std::string& so)
  {
    ASSERT_EQ(symlink(so.c_str(), (m_prog + "/libQzDownCtrl.so").c_str()), 0);
  }

  void Start(const std::vector<std::string>& groups, const std::string& script = "")
  {
    if (!script.empty()) WriteText(m_tmp / "script", script);
    m_pid = fork();
    if (m_pid == 0) {
      chdir(m_prog.c_str());
      setenv("XDG_DATA_HOME", (m_tmp / "xdg").c_str(), 1);
      setenv("QZ_SCRIPT", (m_tmp / "script").c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the programs free nothing at their end
      // The desktop's notifications go to the test's own bus, or to none.
      setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
      std::vector<std::string> args{std::string(HG_DIST_DIR) + "/QzUpdateControl"};
      for (const std::string& g : groups) args.push_back("(" + g + ")");
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  // True once the program has ended (its code is kept for WaitExit).
  bool Ended()
  {
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_pid <= 0;
  }

  // The exit code, or -1 while still running after ms.
  int WaitExit(int ms)
  {
    for (int i = 0; i < ms / 20; ++i) {
      if (Ended())
        return m_exitCode;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The X window of the updater whose title (UTF-8) starts with prefix, once it is up.
  std::string WaitWindow(const std::string& prefix = "ZXGame")
  {
    const std::string list =
        "for w in $(xdotool search --onlyvisible --class QzUpdateControl 2>/dev/null); do "
        "echo \"$w $(xdotool getwindowname $w)\"; done";
    // Generous: a sanitized start on a busy machine can take many seconds.
    for (int i = 0; i < 600 && !Ended(); ++i) {
      std::string out = Sh(list) + "\n";
      for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = out.substr(at, nl - at);
        size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, prefix.size(), prefix) == 0)
          return line.substr(0, space);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }

  // Answers the notice box ("注意：") with its default button.
  void DismissNotice()
  {
    std::string box = WaitWindow(kNoticeCaptionUtf8);
    ASSERT_FALSE(box.empty()) << "no notice box";
    Sh("xdotool windowfocus --sync " + box + " key Return");
  }

  std::string Log() { return ReadText(m_tmp / "xdg/QzGame/UpdateControl/LOG0.TXT"); }
  std::string Scripted() { return std::string(HG_BINARY_DIR) + "/tests/updater/scripted/libQzDownCtrl.so"; }

  TempDir m_tmp;
  std::string m_bus = "unix:path=/nonexistent/bus";
  std::string m_prog;
  pid_t m_pid = -1;
  int m_exitCode = -1;
};

const std::vector<std::string> kGroups(const std::string& completion)
{
  return {"127.0.0.1", "58887", "pkg", "\\tmp\\nowhere", completion, "下载完成"};
}

TEST_F(UpdaterProgram, CompletionIsStartedAndTheProgramEndsWithZero)
{
  UseComponent(Scripted());
  // The same text with a rising percentage is shown (and logged) once; 100 without a text
  // does not finish, so the round after it is still polled and shown.
  Start(kGroups("marker.sh/第一 second/"),
        "10 1 10 同一行\n20 2 10 同一行\n30 3 10 同一行\n100 10 10 -\n40 4 10 继续\n100 10 10 完成\n");
  EXPECT_EQ(WaitExit(30000), 0) << Log();
  for (int i = 0; i < 100 && ReadText(m_prog + "/started.txt") == "<missing>"; ++i) usleep(50000);
  // A started program receives its arguments in UTF-8.
  EXPECT_EQ(ReadText(m_prog + "/started.txt"), "\xe7\xac\xac\xe4\xb8\x80 second\n");
  std::string log = Log();
  size_t first = log.find("同一行");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("同一行", first + 1), std::string::npos) << "shown twice";
  EXPECT_NE(log.find("继续"), std::string::npos) << "finished on a 100 without a text";
  EXPECT_NE(log.find("自动激活：marker.sh,第一 second,"), std::string::npos);
}

TEST_F(UpdaterProgram, ANegativeResultEndsWithOneAfterTheNotice)
{
  UseComponent(Scripted());
  Start(kGroups("marker.sh"), "30 3 10 下载中\n-1 3 10 服务器断开了\n");
  DismissNotice();
  EXPECT_EQ(WaitExit(20000), 1);
  EXPECT_NE(Log().find("服务器断开了"), std::string::npos);
  EXPECT_EQ(ReadText(m_prog + "/started.txt"), "<missing>");
}

TEST_F(UpdaterProgram, WithoutACompletionCommandTheWindowStaysUntilClosed)
{
  UseComponent(Scripted());
  Start(kGroups(""), "100 10 10 全部完成\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  EXPECT_EQ(WaitExit(3000), -1) << "ended by itself";
  EXPECT_NE(Log().find("全部完成"), std::string::npos);
  // The close button at the right of the title strip ends it.
  Sh("xdotool mousemove --window " + win + " 375 12 click 1");
  EXPECT_EQ(WaitExit(10000), 0);
}

// The desktop's notification service on a bus of the test's own. The updater's window takes the
// focus when it is shown; the player then puts it away (it is unmapped, as a minimise does on a
// desktop) before the script's job goes on from its "wait" step.
class UpdaterNotifications : public UpdaterProgram {
protected:
  void SetUp() override
  {
    UpdaterProgram::SetUp();
    if (IsSkipped()) return;
    if (system("command -v dbus-daemon >/dev/null") != 0) GTEST_SKIP() << "no dbus-daemon";
    downctrl::MakeDirs(m_tmp / "bus");
    ASSERT_TRUE(m_desktop.Start(m_tmp / "bus")) << "the private bus or its notification service did not start";
    m_bus = m_desktop.Address();
    UseComponent(Scripted());
    Sh("xdotool mousemove 0 0");  // the pointer over the window would count as its focus
  }
  std::string Focused() { return Sh("xdotool getwindowfocus 2>/dev/null"); }
  void LookAway(const std::string& win)
  {
    Sh("xdotool windowunmap --sync " + win);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the toolkit sees the focus go
  }
  bool Visible(const std::string& win)
  {
    return Sh("xdotool search --onlyvisible --class QzUpdateControl 2>/dev/null | grep -x " + win) == win;
  }
  std::string Go() { return m_tmp / "go"; }

  testsupport::FakeNotifications m_desktop;
};

const char* const kDoneUtf8 = "pkg \xe5\xae\x89\xe8\xa3\x85\xe5\xae\x8c\xe6\x88\x90";  // pkg 安装完成
const char* const kFailedUtf8 = "pkg \xe5\xae\x89\xe8\xa3\x85\xe5\xa4\xb1\xe8\xb4\xa5";  // pkg 安装失败

TEST_F(UpdaterNotifications, AFinishedInstallIsToldAndAClickRaisesTheWindow)
{
  Start(kGroups(""), "40 4 10 下载中\nwait " + Go() + "\n100 10 10 全部完成\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  LookAway(win);
  WriteText(Go(), "");
  ASSERT_TRUE(m_desktop.WaitNotices(1, 30000)) << Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto notices = m_desktop.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].summary, kDoneUtf8);
  EXPECT_EQ(notices[0].body, "\xe5\x85\xa8\xe9\x83\xa8\xe5\xae\x8c\xe6\x88\x90");  // 全部完成
  EXPECT_EQ(notices[0].desktopEntry, "QzUpdateControl");
  ASSERT_GE(notices[0].actions.size(), 2u);
  EXPECT_EQ(notices[0].actions[0], "default");
  // The launcher showed the download's 40 % and shows nothing once it has ended.
  const auto launcher = m_desktop.Launcher();
  ASSERT_GE(launcher.size(), 2u);
  EXPECT_EQ(launcher.front().app, "application://QzUpdateControl.desktop");
  EXPECT_TRUE(launcher.front().visible);
  EXPECT_DOUBLE_EQ(launcher.front().progress, 0.4);
  EXPECT_FALSE(launcher.back().visible);

  m_desktop.Click(notices[0].id);
  std::string focused;
  for (int i = 0; i < 100 && (!Visible(win) || (focused = Focused()) != win); ++i) usleep(50000);
  EXPECT_TRUE(Visible(win)) << "the click did not bring the window back";
  EXPECT_EQ(focused, win) << "the click did not give the window the focus";
  EXPECT_EQ(WaitExit(500), -1) << "the window went";
}

TEST_F(UpdaterNotifications, AFailedInstallIsToldWhileItsNoticeWaits)
{
  Start(kGroups("marker.sh"), "30 3 10 下载中\nwait " + Go() + "\n-1 3 10 服务器断开了\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  LookAway(win);
  WriteText(Go(), "");
  ASSERT_TRUE(m_desktop.WaitNotices(1, 30000)) << Log();
  const auto notices = m_desktop.Notices();
  EXPECT_EQ(notices[0].summary, kFailedUtf8);
  EXPECT_EQ(notices[0].body, "\xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8\xe6\x96\xad\xe5\xbc\x80\xe4\xba\x86");  // 服务器断开了
  DismissNotice();
  EXPECT_EQ(WaitExit(20000), 1);
  EXPECT_EQ(m_desktop.Notices().size(), 1u);
}

// A player looking at the window is not told again by the desktop.
TEST_F(UpdaterNotifications, NothingIsToldWhileTheWindowIsActive)
{
  Start(kGroups(""), "40 4 10 下载中\nwait " + Go() + "\n100 10 10 全部完成\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  Sh("xdotool windowfocus --sync " + win);
  for (int i = 0; i < 50 && Focused() != win; ++i) usleep(50000);
  ASSERT_EQ(Focused(), win);
  WriteText(Go(), "");
  for (int i = 0; i < 300 && Log().find("全部完成") == std::string::npos; ++i) usleep(50000);
  ASSERT_NE(Log().find("全部完成"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(m_desktop.Notices().empty());
}

TEST_F(UpdaterProgram, APressOnTheTitleStripMovesTheWindow)
{
  UseComponent(Scripted());
  Start(kGroups(""), "5 1 20 下载中\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  const std::string where = "xdotool getwindowgeometry " + win + " | grep Position";
  std::string before = Sh(where);
  Sh("xdotool mousemove --window " + win + " 10 10 mousedown 1 sleep 0.3 mousemove_relative 80 60 sleep 0.3 "
     "mousemove_relative 10 10 sleep 0.3 mouseup 1");
  std::string after;
  for (int i = 0; i < 50 && (after = Sh(where)) == before; ++i) usleep(100000);
  EXPECT_NE(after, before) << "the window did not move";
  EXPECT_EQ(WaitExit(500), -1) << "ended by the press";
}

TEST_F(UpdaterProgram, EnterClosesOnlyTheFinishedWindowAndTabReachesTheCloseButton)
{
  struct Case {
    const char* what;
    const char* status;  // the script's one step: 100 is a finished install
    int percent;
    const char* keys;
    int exit;  // -1: still open
  } cases[] = {
      {"Enter on the finished window closes it", "全部完成", 100, "Return", 0},
      {"Enter while downloading does nothing", "下载中", 5, "Return", -1},
      {"Tab gives the lone close button the focus, Space presses it", "下载中", 5, "Tab Tab space", 1},
  };
  UseComponent(Scripted());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last run's window is gone from the display before the next one is looked for.
    for (int i = 0; i < 100 && !Sh("xdotool search --onlyvisible --class QzUpdateControl 2>/dev/null").empty(); ++i)
      usleep(100000);
    Start(kGroups(""), std::to_string(c.percent) + " 10 10 " + c.status + "\n");
    std::string win = WaitWindow();
    ASSERT_FALSE(win.empty());
    for (int i = 0; i < 200 && Log().find(c.status) == std::string::npos; ++i)
      usleep(50000);  // the worker has read the step
    usleep(200000);
    Sh("xdotool windowfocus --sync " + win + " key --delay 80 " + c.keys);
    EXPECT_EQ(WaitExit(c.exit < 0 ? 1500 : 10000), c.exit);
    if (c.exit < 0) {
      Sh("xdotool windowfocus --sync " + win + " key Escape");
      EXPECT_EQ(WaitExit(10000), 1);
    }
  }
}

TEST_F(UpdaterProgram, EscapeClosesTheWindow)
{
  UseComponent(Scripted());
  Start(kGroups(""), "5 1 20 下载中\n");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  Sh("xdotool windowfocus --sync " + win + " key Escape");
  EXPECT_EQ(WaitExit(10000), 1);  // closed before anything was installed
}

// The updater draws its window into its own pixels and plays no sound: the toolkit loads no GL
// driver for it (a GL-capable display is the case where it would) and the sound library stays
// out. A program it starts gets the environment the updater was given, with or without the
// user's own GDK_GL.
TEST_F(UpdaterProgram, LoadsNoGlDriverNorSoundLibraryAndPassesItsEnvironmentOn)
{
  UseComponent(Scripted());
  WriteText(m_prog + "/env.sh", "#!/bin/sh\necho \"[${GDK_GL-unset}]\" > started.txt\n");
  chmod((m_prog + "/env.sh").c_str(), 0755);
  const char* kept = getenv("GDK_GL");
  std::string previous = kept ? kept : "";
  struct {
    const char* userGl;  // the GDK_GL the updater is started with; null: none
    const char* passedOn;
  } cases[] = {{nullptr, "[unset]\n"}, {"disable", "[disable]\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userGl ? c.userGl : "no GDK_GL");
    if (c.userGl)
      setenv("GDK_GL", c.userGl, 1);
    else
      unsetenv("GDK_GL");
    unlink((m_prog + "/started.txt").c_str());
    Start(kGroups("env.sh"), "5 1 20 下载中\n5 1 20 下载中\n5 1 20 下载中\n5 1 20 下载中\n100 10 10 完成\n");
    ASSERT_FALSE(WaitWindow().empty());
    std::string maps = ReadText("/proc/" + std::to_string(m_pid) + "/maps");
    ASSERT_NE(maps.find("libgtk-3"), std::string::npos);
    for (const char* lib : {"/libGL", "/libEGL", "/libGLX", "/dri/", "/libopenal", "/libasound"})
      EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
    EXPECT_EQ(WaitExit(30000), 0) << Log();
    for (int i = 0; i < 100 && ReadText(m_prog + "/started.txt") == "<missing>"; ++i) usleep(50000);
    EXPECT_EQ(ReadText(m_prog + "/started.txt"), c.passedOn);
  }
  if (kept)
    setenv("GDK_GL", previous.c_str(), 1);
  else
    unsetenv("GDK_GL");
}

TEST_F(UpdaterProgram, AMissingComponentFailsTheStart)
{
  Start(kGroups(""));
  std::string box = WaitWindow(kInitErrorCaptionUtf8);
  ASSERT_FALSE(box.empty());
  Sh("xdotool windowfocus --sync " + box + " key Return");
  EXPECT_EQ(WaitExit(10000), 1);
  EXPECT_NE(Log().find("载入dll失败"), std::string::npos);
  EXPECT_NE(Log().find("初始化窗口失败！"), std::string::npos);
}

// ---- With the real component ----

class UpdaterDownload : public UpdaterProgram {
protected:
  void SetUp() override
  {
    UpdaterProgram::SetUp();
    if (IsSkipped()) return;
    std::string key = testsupport::DevKeyPath();
    if (key.empty()) GTEST_SKIP() << "no development signing key in this build";
    std::string err;
    ASSERT_TRUE(downctrl::ReadKeyFile(key, m_seed, err)) << err;
    m_site = m_tmp / "site";
    downctrl::MakeDirs(m_site);
    UseComponent(std::string(HG_DIST_DIR) + "/libQzDownCtrl.so");
  }

  void Publish(std::vector<downctrl::PackEntry> entries)
  {
    std::string err;
    ASSERT_TRUE(testsupport::PublishPackage(m_site, "Game", entries, m_seed, 1, err)) << err;
  }

  std::vector<std::string> Groups(const std::string& completion)
  {
    return {"127.0.0.1", std::to_string(m_server.Port()), "Game", WinForm(m_prog + "/games/Game"), completion,
            "安装完成！"};
  }

  unsigned char m_seed[32];
  std::string m_site;
  testsupport::FileServer m_server;
};

TEST_F(UpdaterDownload, TheFilesArriveAndTheCompletionProgramStarts)
{
  std::string big(120000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(rand());
  Publish({{downctrl::PackEntry::File, "GameClient", "#!/bin/sh\n", true},
           {downctrl::PackEntry::File, "data/pack.bin", big}});
  // Slow enough to see the window during the download.
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--rate", "30000"}));
  Start(Groups("marker.sh/installed/"));
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  usleep(1500000);
  std::string shot = std::string(HG_BINARY_DIR) + "/tests/updater_download.png";
  Sh("import -window " + win + " " + shot + " 2>/dev/null");
  EXPECT_EQ(WaitExit(60000), 0) << Log();
  EXPECT_EQ(ReadText(m_prog + "/games/Game/data/pack.bin"), big);
  struct stat st;
  ASSERT_EQ(stat((m_prog + "/games/Game/GameClient").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & 0100);
  for (int i = 0; i < 100 && ReadText(m_prog + "/started.txt") == "<missing>"; ++i) usleep(50000);
  EXPECT_EQ(ReadText(m_prog + "/started.txt"), "installed\n");
  EXPECT_NE(Log().find("正在校验…"), std::string::npos);
  EXPECT_NE(Log().find("安装完成！"), std::string::npos);
}

TEST_F(UpdaterDownload, ABadPackageEndsWithANoticeAndInstallsNothing)
{
  struct Case {
    const char* what;
    int fault;  // 0 a ".." entry, 1 a flipped package byte, 2 signed with another key
    const char* text;
  } cases[] = {{"dot-dot entry", 0, "已拒绝安装"}, {"tampered package", 1, "摘要不符"}, {"wrong key", 2, "签名"}};
  WriteText(m_prog + "/games/Game/old.txt", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<downctrl::PackEntry> entries{{downctrl::PackEntry::File, "old.txt", "new"}};
    if (c.fault == 0) entries.push_back({downctrl::PackEntry::File, "../../escape.txt", "x"});
    Publish(entries);
    std::string pkg = m_site + "/Game.tar.gz";
    if (c.fault == 1) {
      std::string bytes = ReadText(pkg);
      bytes[bytes.size() / 2] ^= 0x40;
      WriteText(pkg, bytes);
    } else if (c.fault == 2) {
      unsigned char other[32];
      memcpy(other, m_seed, 32);
      other[0] ^= 1;
      std::string err;
      downctrl::Manifest m;
      ASSERT_TRUE(downctrl::ManifestOfArchive(pkg, "Game", 1, m, err)) << err;
      ASSERT_TRUE(downctrl::WriteSignedManifest(m_site + "/Game.manifest", m, other, err)) << err;
    }
    unlink((m_tmp / "xdg/QzGame/UpdateControl/LOG0.TXT").c_str());  // each case reads its own log
    ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
    Start(Groups("marker.sh"));
    DismissNotice();
    EXPECT_EQ(WaitExit(20000), 1);
    EXPECT_NE(Log().find(c.text), std::string::npos) << Log();
    EXPECT_EQ(ReadText(m_prog + "/games/Game/old.txt"), "old");
    EXPECT_EQ(ReadText(m_prog + "/escape.txt"), "<missing>");
    EXPECT_EQ(ReadText(m_prog + "/started.txt"), "<missing>");
    m_server.Stop();
  }
}

TEST_F(UpdaterDownload, AServerThatStopsMidTransferIsResumedOnTheNextStart)
{
  WriteText(m_prog + "/games/Game/old.txt", "old");
  std::string big(150000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(rand());
  Publish({{downctrl::PackEntry::File, "old.txt", "new"}, {downctrl::PackEntry::File, "big.bin", big}});
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--cut-after", "40000"}));
  Start(Groups("marker.sh"));
  DismissNotice();
  EXPECT_EQ(WaitExit(20000), 1);
  EXPECT_NE(Log().find("再次启动将继续下载"), std::string::npos) << Log();
  EXPECT_EQ(ReadText(m_prog + "/games/Game/old.txt"), "old");
  EXPECT_EQ(ReadText(m_prog + "/games/Game/big.bin"), "<missing>");
  m_server.Stop();

  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  Start(Groups("marker.sh/resumed/"));
  EXPECT_EQ(WaitExit(60000), 0) << Log();
  EXPECT_EQ(ReadText(m_prog + "/games/Game/old.txt"), "new");
  EXPECT_EQ(ReadText(m_prog + "/games/Game/big.bin"), big);
  EXPECT_NE(m_server.Log().find("range=bytes=40000-"), std::string::npos) << m_server.Log();
  for (int i = 0; i < 100 && ReadText(m_prog + "/started.txt") == "<missing>"; ++i) usleep(50000);
  EXPECT_EQ(ReadText(m_prog + "/started.txt"), "resumed\n");
}

// Closing the window while the files are moved in waits for the install and ends with its
// outcome; the completion program is not started. The install is slowed down per file so the
// close lands inside it.
TEST_F(UpdaterDownload, ClosingDuringTheInstallWaitsForIt)
{
  const int kFiles = 60;
  std::vector<downctrl::PackEntry> entries;
  for (int i = 0; i < kFiles; ++i) {
    WriteText(m_prog + "/games/Game/f" + std::to_string(i), "old");
    entries.push_back({downctrl::PackEntry::File, "f" + std::to_string(i), "new"});
  }
  Publish(entries);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  setenv("HALLGATE_DOWN_STEP_DELAY_MS", "50", 1);
  Start(Groups("marker.sh/installed/"));
  unsetenv("HALLGATE_DOWN_STEP_DELAY_MS");
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  for (int i = 0; i < 400 && Log().find("正在安装…") == std::string::npos && !Ended(); ++i) usleep(20000);
  ASSERT_NE(Log().find("正在安装…"), std::string::npos) << Log();
  Sh("xdotool windowfocus --sync " + win + " key Escape");
  for (int i = 0; i < 200 && Log().find("正在安装，请稍候…") == std::string::npos && !Ended(); ++i) usleep(20000);
  std::string shot = std::string(HG_BINARY_DIR) + "/tests/updater_closing.png";
  Sh("import -window " + win + " " + shot + " 2>/dev/null");
  EXPECT_EQ(WaitExit(30000), 0) << Log();
  EXPECT_NE(Log().find("正在安装，请稍候…"), std::string::npos) << Log();
  int news = 0;
  for (int i = 0; i < kFiles; ++i) news += ReadText(m_prog + "/games/Game/f" + std::to_string(i)) == "new";
  EXPECT_EQ(news, kFiles) << "left half-installed";
  EXPECT_EQ(ReadText(m_prog + "/started.txt"), "<missing>");
}

// Closing during the download ends at once and keeps the partial file; the next start asks
// for the rest.
TEST_F(UpdaterDownload, ClosingDuringTheDownloadEndsAtOnceAndKeepsThePartialFile)
{
  std::string big(400000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(rand());
  Publish({{downctrl::PackEntry::File, "big.bin", big}});
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path(), {"--rate", "50000"}));
  Start(Groups(""));
  std::string win = WaitWindow();
  ASSERT_FALSE(win.empty());
  std::string part = m_prog + "/games/.Game.hgupdate/Game.tar.gz.part";
  struct stat st {};
  for (int i = 0; i < 500 && (stat(part.c_str(), &st) != 0 || st.st_size < 20000) && !Ended(); ++i) usleep(20000);
  ASSERT_GE(st.st_size, 20000) << Log();
  auto t0 = std::chrono::steady_clock::now();
  Sh("xdotool windowfocus --sync " + win + " key Escape");
  EXPECT_EQ(WaitExit(10000), 1);  // nothing installed
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_EQ(stat(part.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_EQ(ReadText(m_prog + "/games/Game/big.bin"), "<missing>");
  m_server.Stop();

  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  Start(Groups("marker.sh/resumed/"));
  EXPECT_EQ(WaitExit(60000), 0) << Log();
  EXPECT_EQ(ReadText(m_prog + "/games/Game/big.bin"), big);
  EXPECT_NE(m_server.Log().find("range=bytes="), std::string::npos) << m_server.Log();
}

// A refusal of the job (here: another job holds the destination) is told once, with exit
// code 1, and without the box that sends the player to reinstall.
TEST_F(UpdaterDownload, ARefusedJobIsNotAReinstallCase)
{
  downctrl::Job other;
  unsigned char none[QZ_PROXY_BLOCK_SIZE] = {};
  downctrl::MakeDirs(m_prog + "/games/Game");
  ASSERT_EQ(other.SetParams(0x0100007F, 9, "Game", WinForm(m_prog + "/games/Game").c_str(), "", none), 0);
  ASSERT_TRUE(m_server.Start(m_site, m_tmp.Path()));
  Start(Groups(""));
  DismissNotice();
  EXPECT_EQ(WaitExit(20000), 1);
  EXPECT_NE(Log().find("另一个下载程序正在更新"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("弹出错误警告！"), std::string::npos) << Log();
}

}  // namespace
