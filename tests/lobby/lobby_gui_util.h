// The lobby as a person sees it: HallGate started in a program folder of its own (the build's
// resources linked in), the development server on the test-mode port, real clicks and keys
// through xdotool, and what the lobby leaves behind (its log, the stand-ins' records).
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gbk.h"
#include "tests/common/x11_util.h"
#include "tests/process/standin_log.h"

namespace lobbytest {

namespace fs = std::filesystem;

// UTF-8 text for the X side (this file's narrow literals are GBK, like the program's log).
#define U8(s) std::string(reinterpret_cast<const char*>(u8##s))

using xtest::Shell;

// The login dialog's account field (client coordinates, the middle of the field).
constexpr int kAccountX = 202, kAccountY = 158;

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// errFile, when named, takes the child's error output.
inline pid_t Spawn(const std::string& dir, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& errFile = "")
{
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(120);
    if (!errFile.empty() && !freopen(errFile.c_str(), "w", stderr))
      _exit(122);
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(121);
  }
  return pid;
}

// The window ids (decimal) of visible windows whose title is exactly title (UTF-8).
inline std::vector<std::string> FindWindows(const std::string& title)
{
  std::istringstream in(Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
  std::vector<std::string> ids;
  for (std::string id; in >> id;)
    ids.push_back(id);
  return ids;
}

inline std::string WaitWindow(const std::string& title, int ms = 15000)
{
  std::string id;
  WaitFor([&] {
    auto ids = FindWindows(title);
    if (!ids.empty())
      id = ids.front();
    return !id.empty();
  }, ms);
  return id;
}

// Answers the box captioned title (UTF-8) with keys; false when none came within ms.
inline bool Answer(const std::string& title, const std::string& keys, int ms = 15000)
{
  std::string box = WaitWindow(title, ms);
  if (box.empty())
    return false;
  Shell("xdotool windowfocus --sync " + box + " 2>/dev/null");
  Shell("xdotool key --window " + box + " " + keys);
  return WaitFor([&] { return FindWindows(title).empty(); }, 5000);
}

inline bool WindowPosition(const std::string& id, int* x, int* y, int* w = nullptr, int* h = nullptr)
{
  std::string geo = Shell("xdotool getwindowgeometry " + id + " 2>/dev/null");
  size_t p = geo.find("Position:"), g = geo.find("Geometry:");
  if (p == std::string::npos || g == std::string::npos)
    return false;
  int gw = 0, gh = 0;
  bool ok = sscanf(geo.c_str() + p, "Position: %d,%d", x, y) == 2 && sscanf(geo.c_str() + g, "Geometry: %dx%d", &gw, &gh) == 2;
  if (w)
    *w = gw;
  if (h)
    *h = gh;
  return ok;
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The records the stand-ins appended to file, read as the process tests read them.
inline std::vector<StandInRecord> ReadStandIns(const std::string& file) { return ReadStandInLog(file); }

// The arguments as one text, in GBK whatever form the child received them in.
inline std::string JoinedGbk(const StandInRecord& r)
{
  std::string joined;
  for (size_t i = 0; i < r.args.size(); ++i)
    joined += (i ? " " : "") + r.args[i];
  std::string gbk;
  if (Utf8ToGbk(joined, gbk))
    return gbk;
  return joined;
}

// One lobby run: a program folder with the build's resources, a user data folder, the
// development server, HallGate itself.
class LobbyRun {
public:
  LobbyRun()
  {
    char tmpl[] = "/tmp/hg-lobby-XXXXXX";
    m_root = mkdtemp(tmpl);
    fs::create_directories(Prog());
    fs::create_directories(Data());
    for (const char* name : {"LoginScript", "LOGINPACK", "Public", "Update", "HelpSelf", "games"})
      if (fs::exists(Dist() + "/" + name))
        fs::create_directory_symlink(Dist() + "/" + name, Prog() + "/" + name);
    // The animation scripts' folder has a Chinese name.
    for (const auto& e : fs::directory_iterator(Dist()))
      if (e.is_directory() && !fs::exists(Prog() + "/" + e.path().filename().string()) &&
          e.path().filename().string().find("site") == std::string::npos &&
          e.path().filename().string().find("devserver") == std::string::npos)
        fs::create_directory_symlink(e.path(), Prog() + "/" + e.path().filename().string());
    fs::copy_file(Dist() + "/SitInfo.xml", Prog() + "/SitInfo.xml");
  }
  ~LobbyRun()
  {
    Stop();
    for (pid_t p : m_helpers) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    // Stand-ins the lobby started are not our children: end them by their recorded pids.
    for (const std::string& line : ReadLines(StandInLog()))
      if (line.rfind("pid=", 0) == 0)
        kill(atoi(line.c_str() + 4), SIGKILL);
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  static std::string Dist() { return HG_DIST_DIR; }
  std::string Root() const { return m_root; }
  std::string Prog() const { return m_root + "/prog"; }
  std::string Data() const { return m_root + "/data"; }
  std::string StandInLog() const { return m_root + "/standins.log"; }
  std::string LogFile() const { return Data() + "/VantorGames/ZXHallGate/LOG0.TXT"; }

  // The development server on the test-mode ports, with extra options.
  void StartServer(const std::vector<std::string>& options = {})
  {
    // The sample accounts and a small game list of our own: the screens under test here end
    // where the game list has arrived.
    fs::create_directories(m_root + "/devdata");
    fs::copy_file(HG_SOURCE_DIR "/tools/devserver/sample/accounts.txt", m_root + "/devdata/accounts.txt",
                  fs::copy_options::overwrite_existing);
    std::ofstream(m_root + "/devdata/games.txt") << U8("1|青枫游戏||127.0.0.1|0\n0|斗地主(128)|games\\Sample\\SampleClient.exe|127.0.0.1|5001\n");
    std::vector<std::string> argv{Dist() + "/hallgate-devserver", "--quiet", "--port-file", m_root + "/ports",
                                  "--data", m_root + "/devdata"};
    argv.insert(argv.end(), options.begin(), options.end());
    m_helpers.push_back(Spawn(Dist(), argv, {}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_root + "/ports") && fs::file_size(m_root + "/ports") > 0; }))
        << "the development server did not start";
  }
  // The demo web site on its loopback port.
  void StartWebSite()
  {
    m_helpers.push_back(Spawn(Dist(), {"/usr/bin/python3", "-m", "http.server", "58887", "--bind", "127.0.0.1",
                                       "--directory", Dist() + "/site"},
                              {}));
  }

  // Starts HallGate and waits for its window. standInStayMs: how long a stand-in stays open;
  // env: further NAME=value settings for the lobby.
  std::string Start(int standInStayMs = 8000, const std::vector<std::string>& env = {})
  {
    Launch(env, "", standInStayMs);
    m_window = WaitWindow(U8("青游登录大厅"));
    // The first frames are drawn by the session thread's ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return m_window;
  }
  // Starts HallGate with more environment (another display, say) and its error output in
  // errFile (when named), without waiting for a window.
  void Launch(const std::vector<std::string>& extraEnv, const std::string& errFile = "", int standInStayMs = 8000)
  {
    std::vector<std::string> env{"HOME=" + m_root, "XDG_DATA_HOME=" + Data(), "HALLGATE_STANDIN_LOG=" + StandInLog(),
                                 "HALLGATE_STANDIN_EXIT=" + std::to_string(standInStayMs), "ALSOFT_DRIVERS=null",
                                 "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    m_pid = Spawn(Prog(), {Dist() + "/HallGate"}, env, errFile);
  }
  // The exit code, or -1 when it has not ended in time.
  int Wait(int ms)
  {
    int code = -1;
    WaitFor([&] {
      int status;
      if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = 0;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      return m_pid <= 0;
    }, ms);
    return code;
  }
  bool Running() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  void Stop()
  {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = 0;
    }
  }

  // Input at client coordinates of the main window (logical: the X screen has scale of its
  // pixels to each of them when the lobby runs with GDK_SCALE).
  void Click(int x, int y, int button = 1)
  {
    int wx = 0, wy = 0;
    WindowPosition(m_window, &wx, &wy);
    Shell("xdotool mousemove --sync " + std::to_string(wx + x * scale) + " " + std::to_string(wy + y * scale) +
          " click " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void Key(const std::string& keys)
  {
    Shell("xdotool windowfocus --sync " + m_window + " 2>/dev/null");
    Shell("xdotool key --delay 60 " + keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void Type(const std::string& text)
  {
    Shell("xdotool windowfocus --sync " + m_window + " 2>/dev/null");
    Shell("xdotool type --delay 60 '" + text + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Account and password typed into the login dialog's two fields, then Enter.
  void LogIn(const std::string& account, const std::string& password)
  {
    Click(kAccountX, kAccountY);
    Type(account);
    Key("Tab");
    Type(password);
    Key("Return");
  }

  // Whether the lobby's log has a line ending in that text (GBK), or holding it anywhere.
  bool Logged(const std::string& text, bool anywhere = false)
  {
    for (const std::string& line : ReadLines(LogFile())) {
      size_t at = line.rfind(text);
      if (at != std::string::npos && (anywhere || at + text.size() == line.size()))
        return true;
    }
    return false;
  }
  bool WaitLogged(const std::string& text, int ms = 10000, bool anywhere = false)
  {
    return WaitFor([&] { return Logged(text, anywhere); }, ms);
  }

  std::string Window() const { return m_window; }
  int scale = 1;  // the GDK_SCALE the lobby runs with

private:
  std::string m_root;
  pid_t m_pid = 0;
  std::vector<pid_t> m_helpers;
  std::string m_window;
};

}  // namespace lobbytest
