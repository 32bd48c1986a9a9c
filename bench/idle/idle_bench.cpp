// Idle cost: the lobby left alone on its login screen (nothing typed, the caret blinking) and the
// updater waiting on a download that never sends a byte, each for ten seconds, their CPU time
// and wake-ups read from /proc, beside the same figures for a plain GTK3 window with a focused,
// blinking GtkEntry measured in the same run; the login screen at scale 2 beside scale 1. Start-up: the updater's time from exec to its first
// drawn frame and its memory (PSS) once settled, beside a plain GTK3 window's.
// Without a display the program runs itself again under xvfb-run.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/common/x11_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;

using xtest::Shell;
using xtest::WaitWindowTitled;

// The time the process's threads have run, in seconds (the scheduler's nanosecond count, which
// is finer than the clock ticks of /proc/PID/stat).
double CpuSeconds(pid_t pid)
{
  unsigned long long ns = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long run = 0;
    if (in >> run)
      ns += run;
  }
  return double(ns) / 1e9;
}

// How often the process's threads were put on a processor (the third figure of schedstat):
// each time is a wake-up.
unsigned long long Wakeups(pid_t pid)
{
  unsigned long long n = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long run = 0, wait = 0, slices = 0;
    if (in >> run >> wait >> slices)
      n += slices;
  }
  return n;
}

// The proportional share of memory the process holds, in MB.
double PssMb(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "Pss:" && in >> kb)
      return kb / 1024.0;
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

pid_t Spawn(const std::string& dir, const std::string& program, const std::vector<std::string>& env,
            const std::vector<std::string>& args = {})
{
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(120);
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  return pid;
}

struct Idle {
  double cpuPercent = -1;  // of one core
  double wakeupsPerSecond = -1;
};

// What the process used while left alone, after its window came and settled.
Idle IdleFigures(pid_t pid, const std::string& title)
{
  Idle r;
  std::string id = WaitWindowTitled(title, 60);
  if (id.empty())
    return r;
  Shell("xdotool windowfocus --sync " + id + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));
  double before = CpuSeconds(pid);
  unsigned long long wakes = Wakeups(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
  double after = CpuSeconds(pid);
  wakes = Wakeups(pid) - wakes;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpuPercent = 100.0 * (after - before) / wall;
  r.wakeupsPerSecond = double(wakes) / wall;
  return r;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Milliseconds from exec to the first frame: the first moment a top-level window of the
// program shows anything but black at one of five points. -1 when none came in 30 s.
double FirstFrameMs(const std::string& dir, const std::string& program, const std::vector<std::string>& env,
                    const std::vector<std::string>& args, pid_t* pid)
{
  using Clock = std::chrono::steady_clock;
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return -1;
  XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  auto t0 = Clock::now();
  *pid = Spawn(dir, program, env, args);
  double ms = -1;
  Window w = 0;
  while (Clock::now() - t0 < std::chrono::seconds(30) && ms < 0) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      XWindowAttributes a;
      if (ev.type == MapNotify && XGetWindowAttributes(d, ev.xmap.window, &a) && a.width >= 100 && a.height >= 100)
        w = ev.xmap.window;
    }
    XWindowAttributes a;
    if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
      // The middle and four points around it, in quarters of the window.
      const int pts[5][2] = {{2, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
      for (const auto& p : pts) {
        XImage* img = XGetImage(d, w, a.width * p[0] / 4, a.height * p[1] / 4, 1, 1, AllPlanes, ZPixmap);
        if (!img)
          continue;
        unsigned long px = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        if (px & 0xFFFFFF) {
          ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          break;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  XCloseDisplay(d);
  return ms;
}

void Stop(pid_t pid)
{
  kill(pid, SIGTERM);
  for (int i = 0; i < 40 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The figures of a program left alone (named by who) beside the anchor's of the same run.
void Report(benchmark::State& state, const std::string& who, const Idle& ours, const Idle& anchor)
{
  state.counters[who + "_cpu_pct"] = ours.cpuPercent;
  state.counters["anchor_cpu_pct"] = anchor.cpuPercent;
  state.counters["ratio"] = anchor.cpuPercent > 0 ? ours.cpuPercent / anchor.cpuPercent : 0;
  state.counters[who + "_wakeups_s"] = ours.wakeupsPerSecond;
  state.counters["anchor_wakeups_s"] = anchor.wakeupsPerSecond;
}

void BM_IdleLoginScreen(benchmark::State& state)
{
  const std::string dist = HG_DIST_DIR;
  char tmpl[] = "/tmp/hg-idle-XXXXXX";
  std::string root = mkdtemp(tmpl);
  Idle lobby, anchor;
  for (auto _ : state) {
    // The sound device is whatever the environment gives (ALSOFT_DRIVERS=null: a mixer that
    // runs as a real device's does).
    pid_t p = Spawn(dist, dist + "/HallGate",
                    {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "ASAN_OPTIONS=detect_leaks=0"});
    lobby = IdleFigures(p, reinterpret_cast<const char*>(u8"青游登录大厅"));
    Stop(p);
    pid_t a = Spawn(root, HG_IDLE_ANCHOR, {});
    anchor = IdleFigures(a, "IdleAnchor");
    Stop(a);
    state.SetIterationTime(2.0 * kMeasureMs / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (lobby.cpuPercent < 0 || anchor.cpuPercent < 0) {
    state.SkipWithError("a window did not appear");
    return;
  }
  Report(state, "lobby", lobby, anchor);
}
BENCHMARK(BM_IdleLoginScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The lobby's login screen at GDK_SCALE=2 beside the same at scale 1, in turn in one run: the
// idle CPU and wake-ups (ten seconds each), and the first frame and the memory once settled
// (medians of three each). The scale-1 figures are the anchors.
void BM_LoginScreenAtScaleTwo(benchmark::State& state)
{
  const std::string dist = HG_DIST_DIR;
  char tmpl[] = "/tmp/hg-scale-XXXXXX";
  std::string root = mkdtemp(tmpl);
  auto env = [&](int scale) {
    return std::vector<std::string>{"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "ASAN_OPTIONS=detect_leaks=0",
                                    "GDK_SCALE=" + std::to_string(scale)};
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
  };
  Idle idle[3];
  std::vector<double> frameMs[3], pssMb[3];
  for (auto _ : state) {
    for (int scale : {1, 2}) {
      pid_t p = Spawn(dist, dist + "/HallGate", env(scale));
      idle[scale] = IdleFigures(p, reinterpret_cast<const char*>(u8"青游登录大厅"));
      Stop(p);
    }
    for (int i = 0; i < 3; ++i)
      for (int scale : {1, 2}) {
        pid_t p = 0;
        frameMs[scale].push_back(FirstFrameMs(dist, dist + "/HallGate", env(scale), {}, &p));
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        pssMb[scale].push_back(PssMb(p));
        Stop(p);
      }
    state.SetIterationTime(1);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (idle[1].cpuPercent < 0 || idle[2].cpuPercent < 0 || median(frameMs[1]) < 0 || median(frameMs[2]) < 0) {
    state.SkipWithError("a window did not appear");
    return;
  }
  state.counters["scale1_cpu_pct"] = idle[1].cpuPercent;
  state.counters["scale2_cpu_pct"] = idle[2].cpuPercent;
  state.counters["cpu_ratio"] = idle[2].cpuPercent / idle[1].cpuPercent;
  state.counters["scale1_wakeups_s"] = idle[1].wakeupsPerSecond;
  state.counters["scale2_wakeups_s"] = idle[2].wakeupsPerSecond;
  state.counters["wakeup_ratio"] = idle[2].wakeupsPerSecond / idle[1].wakeupsPerSecond;
  state.counters["scale1_first_frame_ms"] = median(frameMs[1]);
  state.counters["scale2_first_frame_ms"] = median(frameMs[2]);
  state.counters["frame_ratio"] = median(frameMs[2]) / median(frameMs[1]);
  state.counters["scale1_pss_mb"] = median(pssMb[1]);
  state.counters["scale2_pss_mb"] = median(pssMb[2]);
  state.counters["extra_mb"] = median(pssMb[2]) - median(pssMb[1]);
}
BENCHMARK(BM_LoginScreenAtScaleTwo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A loopback server that takes connections (the kernel's backlog) and never answers: a
// download that stalls before its first byte.
struct StalledServer {
  int fd = -1;
  int port = 0;
  StalledServer()
  {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
      return;
    port = ntohs(sa.sin_port);
  }
  ~StalledServer()
  {
    if (fd >= 0)
      close(fd);
  }
};

// A program folder for the updater: its pictures and the component from the build.
std::string UpdaterFolder(const std::string& root)
{
  const std::string dist = HG_DIST_DIR;
  std::string prog = root + "/prog";
  fs::create_directories(prog);
  fs::create_symlink(dist + "/Update", prog + "/Update");
  fs::create_symlink(dist + "/libQzDownCtrl.so", prog + "/libQzDownCtrl.so");
  return prog;
}

// One bracketed group of the updater's command line.
std::string Group(const std::string& text)
{
  std::string g = "(";
  g += text;
  g += ')';
  return g;
}

std::vector<std::string> UpdaterArgs(const std::string& root, int port)
{
  return {Group("127.0.0.1"), Group(std::to_string(port)), Group("demo"), Group(root + "/games/demo"), Group(""),
          Group("done")};
}

void BM_IdleStalledDownload(benchmark::State& state)
{
  char tmpl[] = "/tmp/hg-idle-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string prog = UpdaterFolder(root);
  StalledServer server;
  Idle updater, anchor;
  for (auto _ : state) {
    // The transfer's own time limit is far off: it stays stalled through the measurement.
    pid_t p = Spawn(prog, HG_DIST_DIR "/QzUpdateControl",
                    {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "ASAN_OPTIONS=detect_leaks=0",
                     "HALLGATE_DOWN_LOW_SPEED_TIME=600"},
                    UpdaterArgs(root, server.port));
    updater = IdleFigures(p, "ZXGame.*");
    Stop(p);
    pid_t a = Spawn(root, HG_IDLE_ANCHOR, {});
    anchor = IdleFigures(a, "IdleAnchor");
    Stop(a);
    state.SetIterationTime(2.0 * kMeasureMs / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (server.port == 0 || updater.cpuPercent < 0 || anchor.cpuPercent < 0) {
    state.SkipWithError("no server or a window did not appear");
    return;
  }
  Report(state, "updater", updater, anchor);
}
BENCHMARK(BM_IdleStalledDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Exec to the first frame, and the memory once settled, of the updater and of a plain GTK3
// window, taken in turn; medians of five each. The plain window is measured twice: as GTK3
// starts it (on X11 it loads the GL driver to choose its visuals) and told to set up no GL, as
// the updater does. The transfer anchor (a window with a line of Chinese text and one libcurl
// transfer, without GL) is the least a program with the updater's job costs.
void BM_UpdaterStart(benchmark::State& state)
{
  char tmpl[] = "/tmp/hg-start-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string prog = UpdaterFolder(root);
  StalledServer server;
  struct Figures {
    std::vector<double> frameMs, pssMb;
  } ours, plain, plainNoGl, transfer;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
  };
  auto take = [](Figures& f, const std::string& dir, const char* program, const std::vector<std::string>& env,
                 const std::vector<std::string>& args) {
    pid_t p = 0;
    f.frameMs.push_back(FirstFrameMs(dir, program, env, args, &p));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    f.pssMb.push_back(PssMb(p));
    Stop(p);
  };
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      take(ours, prog, HG_DIST_DIR "/QzUpdateControl",
           {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "ASAN_OPTIONS=detect_leaks=0"},
           UpdaterArgs(root, server.port));
      take(plain, root, HG_PLAIN_ANCHOR, {}, {});
      take(plainNoGl, root, HG_PLAIN_ANCHOR, {"GDK_GL=disable"}, {});
      take(transfer, root, HG_TRANSFER_ANCHOR, {"GDK_GL=disable"}, {std::to_string(server.port)});
    }
    state.SetIterationTime(1);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  double o = median(ours.frameMs), a = median(plain.frameMs);
  if (o < 0 || a < 0 || median(plainNoGl.frameMs) < 0 || median(transfer.frameMs) < 0) {
    state.SkipWithError("no first frame seen");
    return;
  }
  state.counters["updater_first_frame_ms"] = o;
  state.counters["plain_first_frame_ms"] = a;
  state.counters["frame_ratio"] = o / a;
  state.counters["plain_nogl_first_frame_ms"] = median(plainNoGl.frameMs);
  state.counters["frame_ratio_nogl"] = o / median(plainNoGl.frameMs);
  double pss = median(ours.pssMb);
  state.counters["updater_pss_mb"] = pss;
  state.counters["plain_pss_mb"] = median(plain.pssMb);
  state.counters["pss_ratio"] = pss / median(plain.pssMb);
  state.counters["plain_nogl_pss_mb"] = median(plainNoGl.pssMb);
  state.counters["pss_ratio_nogl"] = pss / median(plainNoGl.pssMb);
  state.counters["transfer_pss_mb"] = median(transfer.pssMb);
  state.counters["transfer_ratio_nogl"] = median(transfer.pssMb) / median(plainNoGl.pssMb);
}
BENCHMARK(BM_UpdaterStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
  if (!getenv("DISPLAY") && !getenv("HG_IDLE_UNDER_XVFB")) {
    std::string cmd = "HG_IDLE_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' '" + std::string(argv[0]) + "'";
    for (int i = 1; i < argc; ++i)
      cmd += " '" + std::string(argv[i]) + "'";
    return system(cmd.c_str()) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
