// Shared pieces of the tests and benchmarks that drive the X display through its command-line
// tools (xdotool, xprop, import): a command's output, and a window found by its title.
#pragma once
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

namespace xtest {

// Runs cmd through the shell; returns what it wrote to its standard output.
inline std::string Shell(const std::string& cmd)
{
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

// The id of the first visible window whose title is exactly title (UTF-8), waiting up to
// seconds for one to appear; empty when none comes in time. A search that ends early (the
// display busy and refusing a connection for a moment) is tried again until the time is up.
inline std::string WaitWindowTitled(const std::string& title, int seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Whole seconds, rounded up: a wait of one second must still look once.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (ms <= 0)
      return {};
    const long long left = (ms + 999) / 1000;
    std::istringstream in(Shell("timeout " + std::to_string(left) + " xdotool search --sync --onlyvisible --name '^" +
                                title + "$' 2>/dev/null"));
    std::string id;
    in >> id;
    if (!id.empty())
      return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace xtest
