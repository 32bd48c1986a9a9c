#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/ticks.h"

namespace {

constexpr int kRollOverLines = 36000;
constexpr size_t kMaxQueued = 100;
constexpr int kMaxFormatted = 1024;
// The previous run's log files are kept here, one run deep.
const char kPreviousRunFolder[] = "上次运行";

struct LogState {
  std::mutex lock;
  std::string folder;
  LogProfile profile = LogProfile::Lobby;
  bool initialised = false;
  bool console = false;
  FILE* file = nullptr;
  std::string path;
  int index = 0;
  int linesInFile = 0;
  char prefix[32] = "QZGAME: ";
  std::deque<std::string> notices;
  bool directNotice = true;
  std::string folderNote;  // why the log is in that folder, for the box when no file can be made
  unsigned noticeCount = 0;
  std::string lastText;
  void (*noticeWake)() = nullptr;
  bool previousKept = false;  // this process has set the last run's files aside
};

// Built on first use, which C++ makes thread-safe, so static initialisers and destructors can log
// as well.
LogState& State()
{
  static LogState* s = new LogState;  // lives to the end of the process; never destroyed
  return *s;
}

// "LOG<n>.TXT", also with the '_' added when the file was taken ("LOG0_.TXT"), in any case.
bool IsLogFileName(const std::string& name)
{
  const std::string_view n(name);
  if (n.size() < 8 || GbkCompareNoCase(n.substr(0, 3), "LOG") != 0 || GbkCompareNoCase(n.substr(n.size() - 4), ".TXT") != 0)
    return false;
  size_t i = 3;
  const size_t end = name.size() - 4;
  const size_t digits = i;
  while (i < end && name[i] >= '0' && name[i] <= '9')
    ++i;
  if (i == digits)
    return false;
  while (i < end && name[i] == '_')
    ++i;
  return i == end;
}

std::vector<std::string> LogFilesIn(const std::string& folder)
{
  std::vector<std::string> names, logs;
  ListFolderFiles(folder.c_str(), names);
  for (std::string& name : names)
    if (IsLogFileName(name))
      logs.push_back(std::move(name));
  return logs;
}

// Before a run writes LOG0, the files of the run before are moved into their own folder, so
// the log of a lobby that asked for an update, or that failed, survives the next start. A run
// that is still writing its files (another copy of the program) keeps them where they are.
void KeepPreviousRunLocked(LogState& s)
{
  const std::vector<std::string> logs = LogFilesIn(s.folder);
  if (logs.empty())
    return;
  for (const std::string& name : logs)
    if (FileLockedElsewhere((s.folder + "\\" + name).c_str()))
      return;
  const std::string kept = s.folder + "\\" + kPreviousRunFolder;
  if (!CreatePrivateFolder(kept.c_str()))
    return;
  for (const std::string& name : LogFilesIn(kept))
    DeleteFileWin((kept + "\\" + name).c_str());
  for (const std::string& name : logs) {
    const std::string to = kept + "\\" + name;
    if (MoveFileWin((s.folder + "\\" + name).c_str(), to.c_str()))
      MakePrivate(to.c_str());
  }
}

// Opens the file of the given index; the lock is held by the caller.
bool OpenLocked(LogState& s, int index, bool console)
{
  if (!s.previousKept && index == 0 && !s.file) {
    s.previousKept = true;
    KeepPreviousRunLocked(s);
  }
  if (!s.initialised) {
    s.initialised = true;
    s.console = console;  // the console is standard error here; nothing to allocate
  }
  char path[MAX_PATH * 2];
  snprintf(path, sizeof path, "%s\\LOG%d.TXT", s.folder.c_str(), index);
  for (char* c = path; *c; ++c)
    if (*c == '/')
      *c = '_';
  if (index < 0)
    return true;
  if (s.file) {
    fclose(s.file);
    s.file = nullptr;
  }
  std::string attempt = path;
  for (int i = 0; i < 10; ++i) {
    s.file = OpenFileExclusiveWrite(attempt.c_str(), "wt");
    if (s.file)
      break;
    size_t dot = attempt.find(".TXT");
    if (dot != std::string::npos)
      attempt.replace(dot, 4, "_.TXT");
  }
  if (!s.file) {
    // Which folder and why, so the player can mend it (a read-only or full home, for one).
    std::string text = "无法创建日志文件！程序结束！\n\n日志文件夹：" + ShownPath(s.folder) +
                       "\n原因：" + FolderUnwritableReason(s.folder.c_str());
    if (!s.folderNote.empty())
      text += "\n\n" + s.folderNote;
    MessageBoxA(nullptr, text.c_str(), "错误：", MB_OK | MB_ICONERROR);
    ExitProcess(-2);
  }
  s.path = attempt;
  s.index = index;
  fprintf(s.file, "创建新文件LOG%d.TXT,上一日志文件已满！\n", index);
  fflush(s.file);
  return true;
}

void WriteLocked(LogState& s, const char* text, size_t len)
{
  if (s.file) {
    fwrite(text, 1, len, s.file);
    fflush(s.file);
  }
  if (s.console)
    fwrite(text, 1, len, stderr);
}

}  // namespace

void LogSetFolder(const char* winFolder, LogProfile profile, const char* note)
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.folder = winFolder ? winFolder : "";
  s.profile = profile;
  s.folderNote = note ? note : "";
  // The process start (Wine's prefix and output, a missing Wine) reports into this log.
  SetProcessReport(s.folder.c_str(), [](int important, const char* text) { LogPrint(important, "%s", text); });
}

bool LogOpen(int index, bool console)
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return OpenLocked(s, index, console);
}

void LogPrint(int important, const char* format, ...)
{
  LogState& s = State();
  char text[kMaxFormatted + 1];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);

  std::string line;
  bool showNow = false;
  void (*wake)() = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    line.reserve(sizeof s.prefix + strlen(text) + 1);
    line += s.prefix;
    line += text;
    line += '\n';
    s.lastText = text;
    if (important) {
      ++s.noticeCount;
      if (s.notices.size() > kMaxQueued)
        s.directNotice = true;  // for the rest of the process
      if (s.profile == LogProfile::Updater || s.directNotice)
        showNow = true;
      else {
        s.notices.push_back(line.substr(0, line.size() - 1));
        wake = s.noticeWake;
      }
    }
    // Roll over once the file holds more than the limit.
    if (s.linesInFile++ > kRollOverLines) {
      char last[128];
      int n = snprintf(last, sizeof last, "创建新文件LOG%d.TXT,这一日志文件已满！\n", s.index + 1);
      WriteLocked(s, last, size_t(n));
      OpenLocked(s, s.index + 1, s.console);
      s.linesInFile = 0;
    }
    WriteLocked(s, line.data(), line.size());
  }
  if (wake)
    wake();
  // The box is shown outside the log's lock: here a box asked for on another thread is shown
  // by the UI thread, which must stay free to log meanwhile.
  if (showNow) {
    line.pop_back();
    MessageBoxA(nullptr, line.c_str(), "注意：", MB_OK | MB_ICONINFORMATION);
  }
}

void LogUpdatePrefix()
{
  SYSTEMTIME t;
  GetLocalTime(&t);
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // The time is fixed here, not per line: after a call at 14:05:09 lines begin with "14:05:09:"
  // until the next call.
  snprintf(s.prefix, sizeof s.prefix, "%02u:%02u:%02u:", t.wHour, t.wMinute, t.wSecond);
}

unsigned LogNoticeCount()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.noticeCount;
}

std::string LogLastText()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.lastText;
}

bool LogNoticePending()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return !s.notices.empty();
}

// Tests and takes under one lock, so two threads cannot get the same notice; line is unchanged
// when the queue is empty.
bool LogTakeNotice(std::string& line)
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.notices.empty())
    return false;
  line = std::move(s.notices.front());
  s.notices.pop_front();
  return true;
}

void LogSetNoticeWake(void (*wake)())
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.noticeWake = wake;
}

void LogSetDirectNotice(bool on)
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.directNotice = on;
}

bool LogDirectNotice()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.directNotice;
}

std::string LogCurrentPath()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.path;
}

void LogResetForTests()
{
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.file)
    fclose(s.file);
  s.file = nullptr;
  s.initialised = false;
  s.console = false;
  s.path.clear();
  s.index = 0;
  s.linesInFile = 0;
  strcpy(s.prefix, "QZGAME: ");
  s.notices.clear();
  s.directNotice = true;
  s.noticeWake = nullptr;
  s.previousKept = false;
}
