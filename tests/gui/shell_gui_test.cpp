// The lobby program on a real display: its window by title, size and place, its log, Escape;
// and the error box of a site file whose current site is not listed.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/x11_util.h"

namespace {

// UTF-8 text for the X side (this file's narrow literals are GBK, like the program's log).
#define U8(s) std::string(reinterpret_cast<const char*>(u8##s))

using xtest::Shell;
using xtest::WaitWindowTitled;

class LobbyProcess {
public:
  LobbyProcess()
  {
    char tmpl[] = "/tmp/hg-gui-XXXXXX";
    m_root = mkdtemp(tmpl);
    std::filesystem::create_directories(Prog());
    std::filesystem::create_directories(Data());
    // The lobby's resources (pictures, indexes, animation scripts) from the build.
    for (const auto& e : std::filesystem::directory_iterator(HG_DIST_DIR))
      if (e.is_directory())
        std::filesystem::create_directory_symlink(e.path(), Prog() + "/" + e.path().filename().string());
  }
  ~LobbyProcess()
  {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  std::string Prog() const { return m_root + "/prog"; }
  std::string Data() const { return m_root + "/data"; }

  // Starts HallGate from the build's program folder with the fresh folder as working directory.
  void Start()
  {
    m_pid = fork();
    if (m_pid == 0) {
      if (chdir(Prog().c_str()) != 0)
        _exit(120);
      setenv("HOME", m_root.c_str(), 1);
      setenv("XDG_DATA_HOME", Data().c_str(), 1);
      execl(HG_DIST_DIR "/HallGate", "HallGate", nullptr);
      _exit(121);
    }
  }
  // The exit code, or -1 when it has not ended within the time.
  int Wait(int seconds)
  {
    for (int i = 0; i < seconds * 20; ++i) {
      int status;
      pid_t r = waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool Running() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
  std::string m_root;
  pid_t m_pid = 0;
};

// The first visible window whose title is exactly title (UTF-8); empty when none comes in time.
std::string FindWindow(const std::string& title, int seconds = 30) { return WaitWindowTitled(title, seconds); }

void PressKey(const std::string& window, const char* key)
{
  Shell("xdotool windowfocus --sync " + window + " 2>/dev/null");
  Shell(std::string("xdotool key ") + key);
}

std::vector<std::string> ReadLines(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

class LobbyGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(std::filesystem::exists(HG_DIST_DIR "/HallGate"));
  }
};

}  // namespace

TEST_F(LobbyGui, MainWindowIsCentredWritesTheLogAndEscapeEndsIt)
{
  LobbyProcess lobby;
  lobby.Start();
  std::string win = FindWindow(U8("青游登录大厅"));
  ASSERT_FALSE(win.empty()) << "no window titled 青游登录大厅";

  int sw = 0, sh = 0;
  std::istringstream(Shell("xdotool getdisplaygeometry")) >> sw >> sh;
  int x = -1, y = -1, w = -1, h = -1;
  std::string geo = Shell("xdotool getwindowgeometry " + win);
  ASSERT_EQ(sscanf(geo.substr(geo.find("Position:")).c_str(), "Position: %d,%d", &x, &y), 2) << geo;
  ASSERT_EQ(sscanf(geo.substr(geo.find("Geometry:")).c_str(), "Geometry: %dx%d", &w, &h), 2) << geo;
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(x, (sw - 600) / 2);
  EXPECT_EQ(y, (sh - 400) / 2);

  Shell("import -window root /tmp/shell.png");

  std::vector<std::string> log = ReadLines(lobby.Data() + "/VantorGames/ZXHallGate/LOG0.TXT");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "创建新文件LOG0.TXT,上一日志文件已满！");
  EXPECT_EQ(log[1], "QZGAME: LOG系统开始工作！");
  for (size_t i = 1; i < log.size(); ++i)
    EXPECT_EQ(log[i].rfind("QZGAME: ", 0), 0u) << log[i];
  EXPECT_TRUE(std::filesystem::is_directory(lobby.Data() + "/QzGame/HallGate"));

  PressKey(win, "Escape");
  EXPECT_EQ(lobby.Wait(20), 0);
}

TEST_F(LobbyGui, UnlistedCurrentSiteShowsTheErrorAndEnds)
{
  LobbyProcess lobby;
  std::ofstream(lobby.Prog() + "/SitInfo.xml", std::ios::binary)
    << "<SITINFO><CURSIT>elsewhere</CURSIT><SITITEM><NAME>site1</NAME></SITITEM></SITINFO>";
  lobby.Start();
  std::string box = FindWindow(U8("错误"));
  ASSERT_FALSE(box.empty()) << "no box captioned 错误";
  // The main window is not made before the box is answered.
  EXPECT_TRUE(FindWindow(U8("青游登录大厅"), 1).empty());
  Shell("import -window root /tmp/shell-error.png");
  PressKey(box, "Return");
  EXPECT_EQ(lobby.Wait(20), 1);

  std::vector<std::string> log = ReadLines(lobby.Data() + "/VantorGames/ZXHallGate/LOG0.TXT");
  bool logged = false;
  for (const std::string& line : log)
    logged = logged || line == "QZGAME: 无法确定当前站点索引位置！";
  EXPECT_TRUE(logged);
}

// A first-size set-up that fails (here: a picture index cut short) shows its box alone, not a
// blank main window behind it, and the start ends with a failure status.
TEST_F(LobbyGui, AFailedFirstSizeShowsItsBoxAloneAndFails)
{
  LobbyProcess lobby;
  std::filesystem::copy_file(HG_DIST_DIR "/SitInfo.xml", lobby.Prog() + "/SitInfo.xml");
  std::filesystem::remove(lobby.Prog() + "/LoginScript");  // a link to the build's own folder
  std::filesystem::create_directory(lobby.Prog() + "/LoginScript");
  std::ofstream(lobby.Prog() + "/LoginScript/PicIdx.Bin", std::ios::binary) << "\x18\x01";
  lobby.Start();
  std::string box = FindWindow(U8("注意："));
  ASSERT_FALSE(box.empty()) << "no box captioned 注意：";
  EXPECT_TRUE(FindWindow(U8("青游登录大厅"), 1).empty()) << "the unfinished main window is shown";
  Shell("import -window root /tmp/shell-first-size-error.png");
  PressKey(box, "Return");
  EXPECT_EQ(lobby.Wait(20), 1);
}
