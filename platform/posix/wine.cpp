#include "platform/posix/wine.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

// Wine's log starts afresh once it has grown past this.
constexpr off_t kWineLogLimit = 4 << 20;
// UTF-8 Chinese locales whose Windows code page is 936, in the order they are tried.
const char* const kChineseLocales[] = {"zh_CN.UTF-8", "zh_CN.utf8", "zh_SG.UTF-8", "zh_SG.utf8"};

struct ReportState {
  std::mutex lock;
  ProcessReport report = nullptr;
  std::string folder;  // native
  bool localeNoticeGiven = false;
  bool starterNoticeGiven = false;
};

ReportState& Reports()
{
  static ReportState* s = new ReportState;
  return *s;
}

bool IsExecutableFile(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The first program of that name on PATH, as a shell would find it.
std::string FindOnPath(const char* name)
{
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty())
      dir = ".";
    std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate))
      return candidate;
    if (end == std::string::npos)
      return std::string();
    start = end + 1;
  }
}

// Wine's 64-bit loader: beside `wine` (Fedora, older Arch), else where Debian keeps it. It runs
// 64-bit programs in a prefix without a 32-bit side, where `wine` would run the 32-bit loader.
std::string FindWine64(const std::string& wine)
{
  std::string beside = wine.substr(0, wine.rfind('/') + 1) + "wine64";
  if (IsExecutableFile(beside))
    return beside;
  return IsExecutableFile("/usr/lib/wine/wine64") ? std::string("/usr/lib/wine/wine64") : std::string();
}

std::string FindStarter()
{
  if (const char* named = getenv(kWineStarterVariable))
    return access(named, R_OK) == 0 ? std::string(named) : std::string();
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return std::string();
  std::string dir(self, size_t(n));
  dir.erase(dir.rfind('/') + 1);
  std::string starter = dir + kWineStarterName;
  return access(starter.c_str(), R_OK) == 0 ? starter : std::string();
}

// The first Chinese UTF-8 locale the system has; empty when there is none.
std::string FindChineseLocale()
{
  for (const char* name : kChineseLocales) {
    locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (l) {
      freelocale(l);
      return name;
    }
  }
  return std::string();
}

bool HasVariable(const char* name)
{
  const char* v = getenv(name);
  return v && *v;
}

// The length of GBK text as a Windows program holds it (UTF-16 units); text that does not
// convert counts a unit a byte.
size_t Utf16Length(const std::string& gbk)
{
  std::string utf8;
  if (!GbkToUtf8(gbk, utf8))
    return gbk.size();
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = utf8[i];
    if ((c & 0xC0) != 0x80)
      n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// The lobby's Wine prefix, one per user: "wine" in the lobby's data folder, whichever of our
// programs starts a Windows program (the updater's completion command shares it). Without an
// application-data folder, "wine" in the log folder.
std::string DefaultPrefix(const std::string& logFolder)
{
  std::string appData, native;
  if (GetAppDataFolder(appData) && NativePath(appData.c_str(), native))
    return native + "/VantorGames/ZXHallGate/wine";
  return (logFolder.empty() ? std::string("/tmp") : logFolder) + "/wine";
}

// A 64-bit prefix that cannot run 32-bit programs: Wine gives one an empty syswow64 when it has
// no 32-bit side (a 32-bit prefix has no syswow64 at all). A fresh prefix is not known yet.
bool LacksThirtyTwoBitSide(const std::string& prefix)
{
  struct stat st;
  const std::string wow = prefix + "/drive_c/windows/syswow64";
  return stat(wow.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && stat((wow + "/ntdll.dll").c_str(), &st) != 0;
}

const char kNoThirtyTwoBitWine[] =
    "这个游戏是 32 位的 Windows 程序，而已安装的 Wine 只能运行 64 位程序。"
    "请安装 32 位的 Wine（如：sudo dpkg --add-architecture i386 && sudo apt update && "
    "sudo apt install wine32:i386），装好后重新双击游戏即可。";

// Wine makes the prefix itself, but not the folders above it.
void MakeParents(const std::string& path)
{
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
}

int OpenWineLog(const std::string& folder)
{
  if (folder.empty())
    return -1;
  std::string file = folder + "/wine.log";
  struct stat st;
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  if (stat(file.c_str(), &st) == 0 && st.st_size > kWineLogLimit)
    flags |= O_TRUNC;
  return open(file.c_str(), flags, 0600);
}

}  // namespace

void SetProcessReport(const char* winFolder, ProcessReport report)
{
  std::string native;
  if (!winFolder || !*winFolder || !NativePath(winFolder, native))
    native.clear();
  ReportState& s = Reports();
  std::lock_guard<std::mutex> g(s.lock);
  s.report = report;
  s.folder = native;
}

void ReportProcessStart(int important, const std::string& text)
{
  ProcessReport report;
  {
    ReportState& s = Reports();
    std::lock_guard<std::mutex> g(s.lock);
    report = s.report;
  }
  if (report)
    report(important, text.c_str());
  else
    fprintf(stderr, "%s\n", GbkToUtf8(text).c_str());
}

// An important report given once per process (what is missing does not come back by itself).
void ReportOnce(bool ReportState::*given, const std::string& text)
{
  ReportState& s = Reports();
  bool first;
  {
    std::lock_guard<std::mutex> g(s.lock);
    first = !(s.*given);
    s.*given = true;
  }
  if (first)
    ReportProcessStart(1, text);
}

std::string ProcessLogFolder()
{
  ReportState& s = Reports();
  std::lock_guard<std::mutex> g(s.lock);
  return s.folder;
}

bool PrepareWineStart(const std::string& program, const std::string& commandLine,
                      const std::vector<std::string>& utf8Args, bool withName, WineStart& out)
{
  out = WineStart();
  out.program = program;
  out.wine = FindOnPath("wine");
  if (out.wine.empty()) {
    ReportProcessStart(0, "无法启动 Windows 程序 " + Utf8ToGbk(program) + "：找不到 wine。");
    ReportProcessStart(1, "运行此游戏需要 Wine，请先安装 wine 软件包（如：sudo apt install wine）。");
    return false;
  }
  // Windows takes no longer command line; Wine would cut it or refuse the start unexplained.
  size_t length = Utf16Length(commandLine) + 1;
  if (withName)
    length += Utf16Length(Utf8ToGbk(program)) + 5;  // "Z:" and the quotes and blank
  if (length > kWindowsCommandLineLimit) {
    char count[32];
    snprintf(count, sizeof count, "%zu", length - 1);
    ReportProcessStart(1, "无法启动 Windows 程序 " + Utf8ToGbk(program) + "：它的命令行有 " + count +
                              " 个字符，超过了 Windows 程序命令行最多 32767 个字符的限制。");
    return false;
  }
  out.wine64 = FindWine64(out.wine);
  const std::string folder = ProcessLogFolder();

  // The player's own prefix when one is set; else ours, never ~/.wine.
  if (HasVariable("WINEPREFIX")) {
    out.prefix = getenv("WINEPREFIX");
  } else {
    out.prefix = DefaultPrefix(folder);
    out.ownPrefix = true;
    MakeParents(out.prefix);
    out.environment.push_back("WINEPREFIX=" + out.prefix);
  }
  // Making a prefix offers to download Mono and Gecko; a game client needs neither to start.
  if (!HasVariable("WINEDLLOVERRIDES"))
    out.environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  // Quiet, but for the loader's own errors (a DLL a program needs and does not find).
  if (!HasVariable("WINEDEBUG"))
    out.environment.push_back("WINEDEBUG=-all,err+module");
  constexpr int kMachineX86 = 0x14C;
  out.thirtyTwoBit = WindowsProgramMachine(program.c_str()) == kMachineX86;

  // A Chinese locale gives the program code page 936; without one it starts all the same.
  std::string locale = FindChineseLocale();
  if (locale.empty()) {
    ReportOnce(&ReportState::localeNoticeGiven,
               "系统中没有中文 UTF-8 区域设置（zh_CN.UTF-8），Windows 游戏中的中文可能无法正常显示。"
               "请安装 locales-all 软件包（如：sudo apt install locales-all）。");
    locale = kChineseLocales[0];
  }
  out.environment.push_back("LC_ALL=" + locale);
  out.environment.push_back("LANG=" + locale);
  out.environment.push_back("LANGUAGE=zh_CN");

  // The starter hands the program the command line as formed, bytes and all; without it Wine
  // rebuilds one from the arguments (the same arguments, led by the program's path).
  const std::string starter = FindStarter();
  out.starter = !starter.empty();
  if (out.starter) {
    out.args.push_back(starter);
    if (withName)
      out.args.push_back("-n");
    out.args.push_back(program);
    out.line = commandLine;
    std::string probe = starter.substr(0, starter.rfind('/') + 1) + kWineProbeName;
    out.probe = access(probe.c_str(), R_OK) == 0 ? probe : starter;
  } else {
    // A build without mingw-w64, or a program folder that lost the file: the game still starts,
    // but one that reads its command line as a whole may not understand it.
    ReportOnce(&ReportState::starterNoticeGiven,
               std::string("程序目录中缺少 ") + kWineStarterName +
                   "，Windows 游戏收到的命令行可能与大厅给出的不同，游戏可能无法正常登录。请重新安装登录大厅。");
    out.args.push_back(program);
    out.args.insert(out.args.end(), utf8Args.begin(), utf8Args.end());
  }
  out.outputFd = OpenWineLog(folder);
  if (out.outputFd >= 0)
    out.log = folder + "/wine.log";
  std::string log = out.log.empty() ? std::string("标准输出") : Utf8ToGbk(out.log);
  ReportProcessStart(0, "通过 Wine 启动 Windows 程序：" + Utf8ToGbk(program) + "（Wine 环境：" + Utf8ToGbk(out.prefix) +
                            "，Wine 的输出：" + log +
                            (out.starter ? "）" : "；未找到 hallgate-wine-start.exe，命令行由 Wine 重新组成）"));
  return true;
}

StartPhase FirstWinePhase(const WineStart& start)
{
  struct stat st;
  if (stat(start.prefix.c_str(), &st) != 0 || (start.thirtyTwoBit && LacksThirtyTwoBitSide(start.prefix)))
    return StartPhase::kPreparingWine;
  return StartPhase::kStarting;
}

namespace {

// The start's environment with the prefix (and loader) replaced.
std::vector<std::string> EnvironmentFor(const WineStart& start, const std::string& loader, const std::string& prefix)
{
  std::vector<std::string> set;
  for (const std::string& v : start.environment)
    if (v.compare(0, 11, "WINEPREFIX=") != 0 && v.compare(0, 11, "WINELOADER=") != 0)
      set.push_back(v);
  set.push_back("WINEPREFIX=" + prefix);
  // As Debian's `wine` does for its 64-bit loader: programs it starts use the same one.
  if (loader != start.wine)
    set.push_back("WINELOADER=" + loader);
  return set;
}

// Runs a Wine tool to its end with the start's environment on prefix; its output goes to the
// log, or into *output when given. The exit code, or -1 when it could not be run.
int RunWineTool(const WineStart& start, const std::string& loader, std::vector<std::string> argv,
                const std::string& prefix, std::string* output = nullptr)
{
  std::vector<std::string> set = EnvironmentFor(start, loader, prefix);
  argv.insert(argv.begin(), loader);
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0)
    return -1;
  int out = output ? fds[1] : start.outputFd;
  pid_t pid = SpawnChild(loader, argv, set, -1, out, out, std::string());
  if (output) {
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0 && output->size() < (64u << 10))
        output->append(buffer, size_t(n));
    close(fds[0]);
    if (start.outputFd >= 0 && !output->empty())
      (void)!write(start.outputFd, output->data(), output->size());
  }
  if (pid < 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOf(status);
}

std::string Stamp()
{
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

enum class Probe { kRuns, kPrefixLacks, kWineLacks };

// Whether Wine runs a 32-bit program in the prefix: the probe runs (the prefix is fine after
// all), or the 32-bit loader starts and finds no 32-bit system in the prefix (Wine has its
// 32-bit side, the prefix does not: STATUS_DLL_NOT_FOUND for kernel32), or Wine answers that it
// cannot run it.
Probe ProbeThirtyTwoBit(const WineStart& start)
{
  std::string output;
  int code = RunWineTool(start, start.wine, {start.probe, "-p"}, start.prefix, &output);
  if (code == 0)
    return Probe::kRuns;
  if (output.find("c0000135") != std::string::npos || code == (0xC0000135 & 0xFF))
    return Probe::kPrefixLacks;
  return Probe::kWineLacks;
}

// The prefix was made before Wine had its 32-bit side: first what Wine offers (its update of a
// prefix), then a new prefix, the old one kept beside it. True when the prefix runs 32-bit
// programs now; else *reason says why not.
bool BringPrefixUp(const WineStart& start, std::string* reason)
{
  const std::string shown = Utf8ToGbk(start.prefix);
  ReportProcessStart(0, "Wine 环境 " + shown + " 是在 Wine 没有 32 位部分时建立的，正在更新它…");
  RunWineTool(start, start.wine64.empty() ? start.wine : start.wine64, {"wineboot", "-u"}, start.prefix);
  EndWinePrefix(start.prefix);
  if (!LacksThirtyTwoBitSide(start.prefix)) {
    ReportProcessStart(0, "Wine 环境 " + shown + " 已更新，可以运行 32 位程序。");
    return true;
  }
  if (!start.ownPrefix) {
    *reason = "你设置的 Wine 环境（WINEPREFIX=" + shown +
              "）是在 Wine 没有 32 位部分时建立的，不能运行 32 位程序，Wine 自己的更新也补不上。"
              "请另建一个 Wine 环境，或取消 WINEPREFIX，让大厅使用它自己的 Wine 环境。";
    return false;
  }
  // A new prefix beside the old one; the old one is renamed only once the new one is complete.
  const std::string fresh = start.prefix + ".new";
  std::error_code ec;
  std::filesystem::remove_all(fresh, ec);  // what an interrupted attempt of ours left
  RunWineTool(start, start.wine, {"wineboot", "-i"}, fresh);
  EndWinePrefix(fresh);
  struct stat st;
  if (stat(fresh.c_str(), &st) != 0 || LacksThirtyTwoBitSide(fresh)) {
    std::filesystem::remove_all(fresh, ec);
    *reason = "无法为 32 位程序建立新的 Wine 环境，Wine 的输出见日志。";
    return false;
  }
  std::string kept = start.prefix + ".64bit-only-" + Stamp();
  for (int n = 2; stat(kept.c_str(), &st) == 0; ++n)
    kept = start.prefix + ".64bit-only-" + Stamp() + "-" + std::to_string(n);
  if (rename(start.prefix.c_str(), kept.c_str()) != 0 || rename(fresh.c_str(), start.prefix.c_str()) != 0) {
    *reason = "无法换上新的 Wine 环境（" + Utf8ToGbk(strerror(errno)) + "）。";
    return false;
  }
  ReportProcessStart(0, "已新建 Wine 环境 " + shown + "，原来的 Wine 环境保留在 " + Utf8ToGbk(kept));
  ReportProcessStart(1, "为了运行 32 位的 Windows 游戏，已重新建立 Wine 环境：" + shown +
                            "\n\n原来的 Wine 环境没有删除，保留在：" + Utf8ToGbk(kept) +
                            "\n其中的存档或设置如有需要可以从那里取回。");
  return true;
}

// Gets the prefix ready for the program and picks the loader. Empty, or why nothing can start.
std::string ReadyPrefix(const WineStart& start, std::string& loader)
{
  loader = start.wine;
  struct stat st;
  if (stat(start.prefix.c_str(), &st) != 0) {
    ReportProcessStart(0, "正在准备 Wine 环境 " + Utf8ToGbk(start.prefix) + "（第一次启动 Windows 程序需要几秒钟）…");
    return std::string();  // Wine makes it as it starts the program
  }
  if (!LacksThirtyTwoBitSide(start.prefix))
    return std::string();
  if (!start.thirtyTwoBit) {
    // `wine` may run the 32-bit loader first, which cannot use this prefix; the 64-bit one can.
    if (!start.wine64.empty())
      loader = start.wine64;
    return std::string();
  }
  switch (start.probe.empty() ? Probe::kWineLacks : ProbeThirtyTwoBit(start)) {
  case Probe::kRuns:
    return std::string();
  case Probe::kWineLacks:
    return kNoThirtyTwoBitWine;
  case Probe::kPrefixLacks:
    break;
  }
  std::string reason;
  return BringPrefixUp(start, &reason) ? std::string() : reason;
}

// Wine's log from offset on (what this start added; a concurrent start may add to it too).
std::string LogSince(const std::string& log, off_t offset)
{
  std::string text;
  int fd = log.empty() ? -1 : open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < (256u << 10) && (n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, size_t(n));
    offset += n;
  }
  close(fd);
  return text;
}

// The DLLs the loader says it did not find ("Library X.dll (which is needed by ...) not found").
std::string MissingLibraries(const std::string& log)
{
  std::string names;
  for (size_t at = 0; (at = log.find("Library ", at)) != std::string::npos; at += 8) {
    size_t end = log.find(' ', at + 8), line = log.find('\n', at);
    if (end == std::string::npos || (line != std::string::npos && line < end) || log.find("not found", end) > line)
      continue;
    std::string name = log.substr(at + 8, std::min<size_t>(end - at - 8, 64));
    if (names.find(name) == std::string::npos)
      names += (names.empty() ? "" : "、") + name;
  }
  return names;
}

// Why a start that ended before its program was running failed, in plain words; empty when the
// program simply ended (its own choice). status: the starter's last word.
std::string StartFailure(const WineStart& start, const std::string& status, int code, const std::string& log)
{
  unsigned long value = 0;
  bool failed = sscanf(status.c_str(), "fail %lu", &value) == 1;
  unsigned long exitStatus = 0;
  bool exited = sscanf(status.c_str(), "exit %lx", &exitStatus) == 1;
  if (log.find("wine32 is missing") != std::string::npos ||
      log.find("Application could not be started") != std::string::npos ||
      (start.thirtyTwoBit && LacksThirtyTwoBitSide(start.prefix)))
    return kNoThirtyTwoBitWine;
  if (log.find("could not load kernel32.dll") != std::string::npos)
    return "Wine 环境 " + Utf8ToGbk(start.prefix) + " 与已安装的 Wine 不相配，Wine 无法在其中加载系统文件 kernel32.dll。";
  const bool dllMissing = (exited && exitStatus == 0xC0000135) || log.find("c0000135") != std::string::npos;
  if (dllMissing) {
    std::string names = MissingLibraries(log);
    return names.empty() ? std::string("程序需要的 DLL 文件找不到，游戏可能没有安装完整。请重新安装该游戏。")
                         : "程序需要的 DLL 文件找不到：" + names + "。游戏可能没有安装完整，请重新安装该游戏。";
  }
  if ((failed && (value == 193 || value == 216 || value == 11)) || (exited && exitStatus == 0xC000007B) ||
      log.find("Bad EXE format") != std::string::npos)
    return "程序文件不是有效的 Windows 程序，或已损坏。请重新安装该游戏。";
  if (failed && (value == 2 || value == 3))
    return "找不到程序文件。请重新安装该游戏。";
  if (failed)
    return "Wine 无法启动程序（Windows 错误 " + std::to_string(value) + "）。";
  if (exited && exitStatus == 0xC0000142)
    return "程序需要的一个 DLL 初始化失败，游戏可能没有安装完整。请重新安装该游戏。";
  if (exited && exitStatus >= 0xC0000000) {
    char text[96];
    snprintf(text, sizeof text, "程序启动时出错（状态 0x%08lX）。", exitStatus);
    return text;
  }
  // Without the starter only Wine's own words tell its failures from the program's end.
  if (!start.starter && code != 0 && log.find("err:module") != std::string::npos)
    return "Wine 无法加载程序（退出代码 " + std::to_string(code) + "）。";
  return std::string();
}

// The whole lines in pending: the starter's words (the last in last; true for "ready"), and
// anything else on its standard output (Wine's own answer when it could not run the starter),
// which goes to said and the log.
bool TakeStatusLines(std::string& pending, std::string& last, std::string& said, int logFd)
{
  bool ready = false;
  for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
    std::string line = pending.substr(0, nl);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line == "started" || line == "ready" || line.rfind("exit ", 0) == 0 || line.rfind("fail ", 0) == 0) {
      last = line;
      ready = ready || line == "ready";
    } else if (!line.empty() && said.size() < (64u << 10)) {
      said += line + "\n";
      if (logFd >= 0)
        (void)!write(logFd, (line + "\n").data(), line.size() + 1);
    }
  }
  return ready;
}

// Without the starter nothing tells when the first window is up: a start that lives this long
// is taken as running.
constexpr int kUntoldRunningMs = 5000;

}  // namespace

int RunWineChild(unsigned long long id, WineStart& start)
{
  struct Closer {
    int& fd;
    ~Closer()
    {
      if (fd >= 0)
        close(fd);
    }
  } closeLog{start.outputFd};
  std::string loader;
  std::string reason = ReadyPrefix(start, loader);
  auto fail = [&](const std::string& why) {
    ReportProcessStart(0, "无法启动 Windows 程序 " + Utf8ToGbk(start.program) + "：" + why);
    SetStartPhase(id, StartPhase::kFailed, why);
    return -1;
  };
  if (StartCancelled(id))
    return 128 + SIGKILL;
  if (!reason.empty())
    return fail(reason);

  off_t logStart = 0;
  struct stat st;
  if (!start.log.empty() && stat(start.log.c_str(), &st) == 0)
    logStart = st.st_size;
  // Wine makes a missing prefix before it runs the starter: until the starter is running, the
  // start is still preparing.
  const bool fresh = stat(start.prefix.c_str(), &st) != 0;
  std::vector<std::string> argv = start.args;
  argv.insert(argv.begin(), loader);
  std::vector<std::string> set = EnvironmentFor(start, loader, start.prefix);
  // The command line goes to the starter on standard input, written whole before the start: a
  // pipe holds 64 KiB, more than the longest line a Windows program can take. A user past the
  // kernel's pipe allowance gets smaller pipes: the line is then refused, never left to block.
  int lineFds[2] = {-1, -1}, statusFds[2] = {-1, -1};
  if (start.starter) {
    if (pipe2(lineFds, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(statusFds, O_CLOEXEC) != 0)
      return fail("无法建立管道。");
    if (fcntl(lineFds[1], F_GETPIPE_SZ) < int(start.line.size()))
      (void)fcntl(lineFds[1], F_SETPIPE_SZ, int(start.line.size()));
    const ssize_t put = write(lineFds[1], start.line.data(), start.line.size());
    close(lineFds[1]);
    const int blocking = fcntl(lineFds[0], F_GETFL);
    (void)fcntl(lineFds[0], F_SETFL, blocking & ~O_NONBLOCK);
    if (put != ssize_t(start.line.size())) {
      for (int fd : {lineFds[0], statusFds[0], statusFds[1]})
        close(fd);
      return fail("命令行太长，系统给的管道容纳不下，无法交给 Wine。");
    }
  }
  pid_t pid = SpawnChild(loader, argv, set, lineFds[0], start.starter ? statusFds[1] : start.outputFd,
                         start.outputFd, start.folder);
  if (lineFds[0] >= 0)
    close(lineFds[0]);
  if (statusFds[1] >= 0)
    close(statusFds[1]);
  if (pid < 0) {
    if (statusFds[0] >= 0)
      close(statusFds[0]);
    return fail("无法运行 " + Utf8ToGbk(loader) + "。");
  }
  if (!RecordSpawn(id, pid)) {
    kill(pid, SIGKILL);
    EndWinePrefix(start.prefix);
  }
  if (!fresh)
    SetStartPhase(id, StartPhase::kStarting);

  // Until the program is running: the starter's words, or its end.
  int status = 0;
  bool ended = false, running = false;
  std::string last, said;
  const auto begun = std::chrono::steady_clock::now();
  std::string pending;
  while (!running && !ended) {
    if (start.starter) {
      struct pollfd p = {statusFds[0], POLLIN, 0};
      if (poll(&p, 1, 250) > 0) {
        char buffer[256];
        ssize_t n = read(statusFds[0], buffer, sizeof buffer);
        if (n > 0)
          pending.append(buffer, size_t(n));
        running = TakeStatusLines(pending, last, said, start.outputFd) || running;
        if (!last.empty())
          SetStartPhase(id, running ? StartPhase::kRunning : StartPhase::kStarting);
        if (n == 0) {  // every writer is gone
          close(statusFds[0]);
          statusFds[0] = -1;
        }
      }
      if (statusFds[0] < 0 && !running)
        usleep(100000);
    } else {
      usleep(100000);
      running = std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(kUntoldRunningMs);
    }
    pid_t r = waitpid(pid, &status, WNOHANG);
    ended = r == pid || (r < 0 && errno != EINTR);
  }
  if (statusFds[0] >= 0) {
    // The last words of a start that ended.
    char buffer[256];
    fcntl(statusFds[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = read(statusFds[0], buffer, sizeof buffer)) > 0)
      pending.append(buffer, size_t(n));
    pending += '\n';
    TakeStatusLines(pending, last, said, start.outputFd);
    close(statusFds[0]);
  }
  if (running && !ended) {
    SetStartPhase(id, StartPhase::kRunning);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    SetStartPhase(id, StartPhase::kEnded);
    return ExitCodeOf(status);
  }
  const int code = ExitCodeOf(status);
  if (!StartCancelled(id)) {
    std::string why = StartFailure(start, last, code, said + LogSince(start.log, logStart));
    if (!why.empty()) {
      fail(why);
      return code;
    }
  }
  SetStartPhase(id, StartPhase::kEnded);
  return code;
}

void EndWinePrefix(const std::string& prefix)
{
  std::string server = FindOnPath("wineserver");
  if (server.empty())
    server = IsExecutableFile("/usr/lib/wine/wineserver") ? "/usr/lib/wine/wineserver" : std::string();
  if (server.empty())
    return;
  for (const char* option : {"-k", "-w"}) {
    pid_t pid = SpawnChild(server, {server, option}, {"WINEPREFIX=" + prefix}, -1, -1, -1, std::string());
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
