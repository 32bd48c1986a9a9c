// hallgate-devserver: the development account server. See README.md beside this file.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "platform/ticks.h"
#include "tools/devserver/devserver.h"

namespace {

// Turns the command line into a DevServerOptions, starts a DevServer with it and polls it until a
// signal or the time limit ends the run. The options are parsed first, then the data is loaded,
// the sockets are opened and the port file is written. The exit code is 2 for a bad argument, 1
// when loading or listening fails, and 0 otherwise. The signal handler shares only g_stop with the
// loop in main.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

const char kUsage[] =
    "usage: hallgate-devserver [options]\n"
    "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
    "  --login-port N        logins and game lists (default 28887; 0: any free port)\n"
    "  --create-port N       create-character requests (default 17777; 0: any free port)\n"
    "  --data FOLDER         folder of accounts.txt and games.txt (default: devserver/ beside\n"
    "                        the program, else ./devserver)\n"
    "  --port-file FILE      write \"LOGIN CREATE\" there once listening\n"
    "  --exit-after MS       stop after that many milliseconds\n"
    "  --quiet               log nothing\n"
    "faults:\n"
    "  --silent-login        accept logins and never answer them\n"
    "  --list-delay MS       wait before the game list's start message\n"
    "  --drop-mid-list       close the connection halfway through the game list\n"
    "  --split-writes        send everything in pieces of at most 3 bytes\n"
    "  --list-items N        serve N generated games instead of games.txt\n"
    "  --refuse-version ADDR answer every login with result 4 and this update server\n";

bool TakeInt(int argc, char** argv, int& i, int& out)
{
  // On success i rests on the value, so the caller's own ++i steps past it to the next option.
  if (i + 1 >= argc)
    return false;
  char* end = nullptr;
  long v = strtol(argv[++i], &end, 10);
  // A non-empty *end catches trailing text, as in "80x". The upper bound keeps the value within an
  // int. On failure out keeps its old value.
  if (!end || *end || v < 0 || v > 1000000000)
    return false;
  out = int(v);
  return true;
}

std::string DefaultDataFolder(const char* argv0)
{
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link gives the running program's path whatever the current directory is; argv0 is used
  // only if it cannot be resolved.
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec)
    exe = fs::absolute(argv0, ec);
  fs::path beside = exe.parent_path() / "devserver";
  if (fs::is_directory(beside, ec))
    return beside.string();
  return "devserver";
}

}  // namespace

int main(int argc, char** argv)
{
  DevServerOptions options;
  std::string portFile;
  int exitAfter = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool ok = true;
    // A text option that comes last has no value, so its test fails and it drops through the chain
    // to the final else. Numeric options match by name alone and leave a missing value to TakeInt.
    if (a == "--bind" && i + 1 < argc) options.bindAddress = argv[++i];
    else if (a == "--login-port") ok = TakeInt(argc, argv, i, options.loginPort) && options.loginPort < 65536;
    else if (a == "--create-port") ok = TakeInt(argc, argv, i, options.createPort) && options.createPort < 65536;
    else if (a == "--data" && i + 1 < argc) options.dataFolder = argv[++i];
    else if (a == "--port-file" && i + 1 < argc) portFile = argv[++i];
    else if (a == "--exit-after") ok = TakeInt(argc, argv, i, exitAfter);
    else if (a == "--quiet") quiet = true;
    else if (a == "--silent-login") options.silentLogin = true;
    else if (a == "--list-delay") ok = TakeInt(argc, argv, i, options.listDelayMs);
    else if (a == "--drop-mid-list") options.dropMidList = true;
    else if (a == "--split-writes") options.splitWrites = true;
    else if (a == "--list-items") ok = TakeInt(argc, argv, i, options.listItems) && options.listItems <= 60000;
    else if (a == "--refuse-version" && i + 1 < argc) ok = SocketParseAddress(argv[++i], &options.refuseVersionAddr);
    else if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else ok = false;
    if (!ok) {
      // The message names the option, not its value: "--login-port 70000" passes TakeInt, fails
      // the 65536 test and is reported as "--login-port".
      fprintf(stderr, "hallgate-devserver: bad argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (options.dataFolder.empty())
    options.dataFolder = DefaultDataFolder(argv[0]);

  DevServer server(options);
  if (!quiet) {
    server.SetLog([](const std::string& line) {
      SYSTEMTIME t;
      GetLocalTime(&t);
      printf("%02u:%02u:%02u.%03u %s\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, line.c_str());
      fflush(stdout);
    });
  }
  std::string error;
  if (!server.LoadData(error) || !server.Listen(error)) {
    fprintf(stderr, "hallgate-devserver: %s\n", error.c_str());
    return 1;
  }
  if (!portFile.empty()) {
    // Written under another name and then renamed, so that a script waiting for the port file does
    // not find it half written.
    std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << server.LoginPort() << ' ' << server.CreatePort() << '\n';
    std::error_code ec;
    std::filesystem::rename(tmp, portFile, ec);
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  DWORD start = GetTickCount();
  while (!g_stop) {
    // The short poll bounds how long a stop request or the time limit can go unnoticed.
    server.Poll(50);
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms. An exitAfter of 0 means no limit.
    if (exitAfter > 0 && GetTickCount() - start >= DWORD(exitAfter))
      break;
  }
  return 0;
}
