// Idle cost of the login screen: the lobby's own process left alone on its login screen for ten
// seconds (nothing typed, the caret blinking), its CPU time read from /proc, beside the same
// figure for a plain GTK3 window with a focused, blinking GtkEntry measured in the same run.
// Without a display the program runs itself again under xvfb-run.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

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

pid_t Spawn(const std::string& dir, const std::string& program, const std::vector<std::string>& env)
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
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(121);
  }
  return pid;
}

// Percent of one core the process used while left alone, after its window came and settled.
double IdleCpuPercent(pid_t pid, const std::string& title)
{
  std::string id = WaitWindowTitled(title, 60);
  if (id.empty())
    return -1;
  Shell("xdotool windowfocus --sync " + id + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs));
  double before = CpuSeconds(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
  double after = CpuSeconds(pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100.0 * (after - before) / wall;
}

void Stop(pid_t pid)
{
  kill(pid, SIGTERM);
  for (int i = 0; i < 40 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void BM_IdleLoginScreen(benchmark::State& state)
{
  const std::string dist = HG_DIST_DIR;
  char tmpl[] = "/tmp/hg-idle-XXXXXX";
  std::string root = mkdtemp(tmpl);
  double lobby = 0, anchor = 0;
  for (auto _ : state) {
    // The sound device is whatever the environment gives (ALSOFT_DRIVERS=null: a mixer that
    // runs as a real device's does).
    pid_t p = Spawn(dist, dist + "/HallGate",
                    {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "ASAN_OPTIONS=detect_leaks=0"});
    lobby = IdleCpuPercent(p, reinterpret_cast<const char*>(u8"青游登录大厅"));
    Stop(p);
    pid_t a = Spawn(root, HG_IDLE_ANCHOR, {});
    anchor = IdleCpuPercent(a, "IdleAnchor");
    Stop(a);
    state.SetIterationTime(2.0 * kMeasureMs / 1000.0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (lobby < 0 || anchor < 0) {
    state.SkipWithError("a window did not appear");
    return;
  }
  state.counters["lobby_cpu_pct"] = lobby;
  state.counters["anchor_cpu_pct"] = anchor;
  state.counters["ratio"] = anchor > 0 ? lobby / anchor : 0;
}
BENCHMARK(BM_IdleLoginScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
