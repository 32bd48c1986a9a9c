#include "platform/posix/wine.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The first "wine" on PATH, as a shell would find it.
std::string FindWine()
{
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty())
      dir = ".";
    std::string candidate = dir + "/wine";
    if (IsExecutableFile(candidate))
      return candidate;
    if (end == std::string::npos)
      return std::string();
    start = end + 1;
  }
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

// The command line as the starter takes it: "x" and two hex digits a byte (no blank, quote or
// NUL reaches Wine's own splitting).
std::string StarterLineArgument(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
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

void ReportNoThirtyTwoBitSide()
{
  ReportProcessStart(1, "这个游戏是 32 位的 Windows 程序，而已安装的 Wine 只能运行 64 位程序。"
                        "请安装 32 位的 Wine（如：sudo dpkg --add-architecture i386 && sudo apt update && "
                        "sudo apt install wine32:i386）。");
}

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

void ReportIfNoThirtyTwoBitSide(const std::string& prefix)
{
  if (LacksThirtyTwoBitSide(prefix))
    ReportNoThirtyTwoBitSide();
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
  out.wine = FindWine();
  if (out.wine.empty()) {
    ReportProcessStart(0, "无法启动 Windows 程序 " + Utf8ToGbk(program) + "：找不到 wine。");
    ReportProcessStart(1, "运行此游戏需要 Wine，请先安装 wine 软件包（如：sudo apt install wine）。");
    return false;
  }
  const std::string folder = ProcessLogFolder();

  // The player's own prefix when one is set; else ours, never ~/.wine.
  std::string prefix;
  if (HasVariable("WINEPREFIX")) {
    prefix = getenv("WINEPREFIX");
  } else {
    prefix = DefaultPrefix(folder);
    MakeParents(prefix);
    out.environment.push_back("WINEPREFIX=" + prefix);
  }
  // Wine makes the folder at once and writes its registry only when its server ends.
  struct stat st;
  const bool fresh = stat(prefix.c_str(), &st) != 0;
  if (fresh) {
    ReportProcessStart(0, "正在准备 Wine 环境 " + Utf8ToGbk(prefix) + "（第一次启动 Windows 程序需要几秒钟）…");
    // Making a prefix offers to download Mono and Gecko; a game client needs neither to start.
    if (!HasVariable("WINEDLLOVERRIDES"))
      out.environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  }
  if (!HasVariable("WINEDEBUG"))
    out.environment.push_back("WINEDEBUG=-all");
  // Most games are 32-bit programs: told each time, as the game would end at once. It is started
  // all the same, in case this Wine runs them some other way. Whether Wine has a 32-bit side
  // shows in the prefix it makes, so on a fresh one it is told once the process has ended.
  constexpr int kMachineX86 = 0x14C;
  if (WindowsProgramMachine(program.c_str()) == kMachineX86) {
    if (fresh)
      out.checkWhenEnded = prefix;
    else if (LacksThirtyTwoBitSide(prefix))
      ReportNoThirtyTwoBitSide();
  }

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
  out.argv.push_back(out.wine);
  const std::string starter = FindStarter();
  const bool exact = !starter.empty();
  if (exact) {
    out.argv.push_back(starter);
    if (withName)
      out.argv.push_back("-n");
    out.argv.push_back(program);
    out.argv.push_back(StarterLineArgument(commandLine));
  } else {
    // A build without mingw-w64, or a program folder that lost the file: the game still starts,
    // but one that reads its command line as a whole may not understand it.
    ReportOnce(&ReportState::starterNoticeGiven,
               std::string("程序目录中缺少 ") + kWineStarterName +
                   "，Windows 游戏收到的命令行可能与大厅给出的不同，游戏可能无法正常登录。请重新安装登录大厅。");
    out.argv.push_back(program);
    out.argv.insert(out.argv.end(), utf8Args.begin(), utf8Args.end());
  }
  out.outputFd = OpenWineLog(folder);
  std::string log = folder.empty() ? std::string("标准输出") : Utf8ToGbk(folder + "/wine.log");
  ReportProcessStart(0, "通过 Wine 启动 Windows 程序：" + Utf8ToGbk(program) + "（Wine 环境：" + Utf8ToGbk(prefix) +
                            "，Wine 的输出：" + log + (exact ? "）" : "；未找到 hallgate-wine-start.exe，命令行由 Wine 重新组成）"));
  return true;
}
