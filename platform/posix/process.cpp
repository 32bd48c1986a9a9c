// Child processes through posix_spawn. Each child gets a small thread that waits for it, so no
// child is left as a zombie and nothing else in the process (GLib's child watches, a test's
// own children) has its children taken away by a wait for any child.
#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cmdline.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/posix/wine.h"

extern char** environ;

namespace {

struct Child {
  int pid = 0;
  bool ended = false;
  bool watched = false;  // a waiter thread reaps it; otherwise the queries do
  int code = -1;
  StartPhase phase = StartPhase::kRunning;
  std::string reason;      // GBK, for a failed start
  std::string log;         // native
  std::string winePrefix;  // a Windows program's (native)
  bool cancelled = false;  // ended before Wine was spawned
};

// Never destroyed: waiter threads may still run while the process ends.
struct Children {
  std::mutex lock;
  std::condition_variable changed;
  std::map<unsigned long long, Child> table;
  unsigned long long lastId = 0;
};

Children& State()
{
  static Children* s = new Children;
  return *s;
}

std::atomic<StartWatch> g_startWatch{nullptr};

}  // namespace

int ExitCodeOf(int status)
{
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

void SetStartWatch(StartWatch watch) { g_startWatch = watch; }

void SetStartPhase(unsigned long long id, StartPhase phase, const std::string& reason)
{
  Children& s = State();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.table.find(id);
    if (it == s.table.end() || it->second.phase == phase)
      return;
    // A failed start stays failed when its end is seen.
    if (it->second.phase == StartPhase::kFailed && phase == StartPhase::kEnded)
      return;
    it->second.phase = phase;
    it->second.reason = reason;
  }
  if (StartWatch watch = g_startWatch)
    watch(id);
}

bool RecordSpawn(unsigned long long id, pid_t pid)
{
  Children& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.table.find(id);
  if (it == s.table.end())
    return false;
  it->second.pid = pid;
  return !it->second.cancelled;
}

bool StartCancelled(unsigned long long id)
{
  Children& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.table.find(id);
  return it == s.table.end() || it->second.cancelled;
}

namespace {

void MarkEnded(unsigned long long id, int code)
{
  Children& s = State();
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.table.find(id);
    if (it != s.table.end()) {
      it->second.ended = true;
      it->second.code = code;
      changed = it->second.phase != StartPhase::kFailed && it->second.phase != StartPhase::kEnded;
      if (changed)
        it->second.phase = StartPhase::kEnded;
    }
  }
  s.changed.notify_all();
  if (StartWatch watch = g_startWatch; watch && changed)
    watch(id);
}

struct WaiterArgs {
  unsigned long long id;
  int pid;
  std::unique_ptr<WineStart> wine;  // a Windows program: started by the waiter itself
};

void* WaitForChild(void* p)
{
  std::unique_ptr<WaiterArgs> args(static_cast<WaiterArgs*>(p));
  if (args->wine) {
    // Everything is said before the end is seen, so whoever waits for the process finds it said.
    int code = RunWineChild(args->id, *args->wine);
    MarkEnded(args->id, code);
    return nullptr;
  }
  int status = 0;
  pid_t r;
  do {
    r = waitpid(args->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  MarkEnded(args->id, r == args->pid ? ExitCodeOf(status) : -1);
  return nullptr;
}

// For a child without a waiter thread: reap it without blocking if it has ended.
// Called with the lock held.
void PollUnwatched(Child& c)
{
  if (c.watched || c.ended)
    return;
  int status = 0;
  pid_t r = waitpid(c.pid, &status, WNOHANG);
  if (r == c.pid || (r < 0 && errno == ECHILD)) {
    c.ended = true;
    c.code = r == c.pid ? ExitCodeOf(status) : -1;
  }
}

// The folder without its trailing separators ("games\ddz\" -> "games\ddz"); a root stays.
std::string TrimFolder(const char* folder)
{
  std::string f(folder);
  while (f.size() > 1 && f.back() == '\\') {
    // A trailing 0x5C may be the trail byte of a double-byte character.
    size_t keep = GbkCutLength(f.c_str(), f.size() - 1);
    if (keep != f.size() - 1)
      break;
    f.pop_back();
  }
  return f;
}

bool SameName(const char* entry, const std::string& name)
{
  return strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

// The environment a child gets: ours, without the variables named in dropped or set here, then
// those set.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& dropped, std::vector<std::string>& set)
{
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const std::string& name : dropped)
      replaced = replaced || SameName(*e, name);
    for (const std::string& v : set)
      replaced = replaced || SameName(*e, v.substr(0, v.find('=')));
    if (!replaced)
      envp.push_back(*e);
  }
  for (std::string& v : set)
    envp.push_back(v.data());
  envp.push_back(nullptr);
  return envp;
}

// Set by a start that failed and has said why.
thread_local bool t_failureExplained = false;

}  // namespace

pid_t SpawnChild(const std::string& path, std::vector<std::string> argvText, std::vector<std::string> set, int in,
                 int out, int err, const std::string& folder)
{
  std::vector<char*> argv;
  for (std::string& a : argvText)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp = ChildEnvironment({kCommandLineVariable}, set);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Wine's output goes to its log, never into the terminal the program was started from.
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0)
    posix_spawn_file_actions_adddup2(&actions, err, 2);
  // Like a start without inherited handles: the child gets standard input, output and error
  // only (so it never holds the log file or a socket of ours).
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error == 0 ? pid : -1;
}

bool StartFailureExplained() { return t_failureExplained; }

int WindowsProgramMachine(const char* nativePath)
{
  int fd = nativePath ? open(nativePath, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0)
    return -1;
  struct stat st;
  unsigned char mz[2], pe[6], offset[4];
  bool windows = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, mz, 2, 0) == 2 && mz[0] == 'M' &&
                 mz[1] == 'Z' && pread(fd, offset, 4, 0x3C) == 4;
  int machine = -1;
  if (windows) {
    off_t at = off_t(offset[0]) | off_t(offset[1]) << 8 | off_t(offset[2]) << 16 | off_t(offset[3]) << 24;
    if (pread(fd, pe, 4, at) == 4 && memcmp(pe, "PE\0\0", 4) == 0)
      machine = pread(fd, pe + 4, 2, at + 4) == 2 ? pe[4] | pe[5] << 8 : 0;
  }
  close(fd);
  return machine;
}

bool IsWindowsProgram(const char* nativePath) { return WindowsProgramMachine(nativePath) >= 0; }

namespace {

bool Start(const char* program, const char* commandLine, const char* workFolder, ProcessHandle* out, bool shell)
{
  if (out)
    *out = ProcessHandle();
  t_failureExplained = false;
  std::string native;
  if (!program || !ResolveProgram(program, native))
    return false;
  // The working folder is entered before the program is looked up, so name it absolutely.
  char absolute[PATH_MAX];
  if (!realpath(native.c_str(), absolute))
    return false;
  std::string folder;
  if (workFolder && *workFolder) {
    std::string trimmed = TrimFolder(workFolder);
    struct stat st;
    if (!NativePath(trimmed.c_str(), folder) || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return false;
  }

  // Linux programs get their arguments in UTF-8. One that does not convert from GBK goes as
  // the bytes it is.
  const std::string line = commandLine ? commandLine : "";
  std::vector<std::string> args = SplitCommandLine(line.c_str());
  for (std::string& a : args) {
    std::string utf8;
    if (GbkToUtf8(a, utf8))
      a = std::move(utf8);
  }
  // The environment is the process's own, native (UTF-8) text: nothing above the platform sets
  // a variable, so nothing GBK can be in it. One is added: the command line itself, so that a
  // program of ours sees exactly the text formed here (splitting loses runs of blanks and quotes).
  std::vector<std::string> set;
  std::string lineUtf8;
  if (GbkToUtf8(line, lineUtf8))
    set.push_back(std::string(kCommandLineVariable) + "=" + lineUtf8);

  // The one place that tells a Windows program from a Linux one. A Windows program is started
  // by the thread that follows it: Wine's prefix may have to be made or brought up first.
  std::unique_ptr<WineStart> wine;
  pid_t pid = 0;
  if (IsWindowsProgram(absolute)) {
    wine = std::make_unique<WineStart>();
    if (!PrepareWineStart(absolute, line, args, shell, *wine)) {
      t_failureExplained = true;
      return false;
    }
    wine->environment.insert(wine->environment.begin(), set.begin(), set.end());
    // Its working folder is this one's while it starts: Wine takes the folder it is started in.
    wine->folder = folder;
  } else {
    std::vector<std::string> argv{absolute};
    argv.insert(argv.end(), args.begin(), args.end());
    pid = SpawnChild(absolute, std::move(argv), std::move(set), -1, -1, -1, folder);
    if (pid < 0)
      return false;
  }

  Children& s = State();
  unsigned long long id;
  {
    std::lock_guard<std::mutex> g(s.lock);
    id = ++s.lastId;
    Child c;
    c.pid = pid;
    if (wine) {
      c.phase = FirstWinePhase(*wine);
      c.log = wine->log;
      c.winePrefix = wine->prefix;
    }
    s.table[id] = c;
  }
  pthread_t thread;
  pthread_attr_t tattr;
  pthread_attr_init(&tattr);
  pthread_attr_setdetachstate(&tattr, PTHREAD_CREATE_DETACHED);
  auto* wargs = new WaiterArgs{id, pid, std::move(wine)};
  if (pthread_create(&thread, &tattr, WaitForChild, wargs) == 0) {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.table.find(id);
    if (it != s.table.end())
      it->second.watched = true;
  } else {
    bool windows = wargs->wine != nullptr;
    if (windows && wargs->wine->outputFd >= 0)
      close(wargs->wine->outputFd);
    delete wargs;  // the queries reap a Linux child instead
    if (windows) {
      std::lock_guard<std::mutex> g(s.lock);
      s.table.erase(id);
      return false;
    }
  }
  pthread_attr_destroy(&tattr);
  if (out) {
    out->pid = pid;
    out->id = id;
  }
  return true;
}

}  // namespace

bool StartProcess(const char* program, const char* commandLine, const char* workFolder, ProcessHandle* out)
{
  return Start(program, commandLine, workFolder, out, false);
}

bool ShellStartProcess(const char* program, const char* parameters, const char* workFolder, ProcessHandle* out)
{
  return Start(program, parameters, workFolder, out, true);
}

bool ProcessIsRunning(const ProcessHandle& p)
{
  Children& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.table.find(p.id);
  if (p.id == 0 || it == s.table.end())
    return false;
  PollUnwatched(it->second);
  return !it->second.ended;
}

StartStatus GetStartStatus(const ProcessHandle& p)
{
  Children& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  StartStatus status;
  auto it = s.table.find(p.id);
  if (p.id == 0 || it == s.table.end())
    return status;
  PollUnwatched(it->second);
  status.phase = it->second.phase;
  if (it->second.ended && status.phase != StartPhase::kFailed)
    status.phase = StartPhase::kEnded;
  status.reason = it->second.reason;
  status.log = Utf8ToGbk(it->second.log);
  return status;
}

bool EndProcess(const ProcessHandle& p)
{
  Children& s = State();
  int pid = 0;
  std::string prefix;
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.table.find(p.id);
    if (p.id == 0 || it == s.table.end())
      return false;
    PollUnwatched(it->second);
    if (it->second.ended)
      return true;
    it->second.cancelled = true;
    pid = it->second.pid;
    prefix = it->second.winePrefix;
  }
  if (!prefix.empty()) {
    // The program is Wine's child, not ours: Wine's server ends every program of the prefix.
    EndWinePrefix(prefix);
    if (pid > 0)
      kill(pid, SIGKILL);
  } else if (pid > 0) {
    kill(pid, SIGTERM);
    if (WaitProcess(p, 3000) == -1)
      kill(pid, SIGKILL);
  }
  // A start still getting the prefix ready ends once that is done, without spawning Wine.
  WaitProcess(p, prefix.empty() ? 3000 : 30000);
  return !ProcessIsRunning(p);
}

int WaitProcess(const ProcessHandle& p, int timeoutMs)
{
  Children& s = State();
  std::unique_lock<std::mutex> g(s.lock);
  auto it = s.table.find(p.id);
  if (p.id == 0 || it == s.table.end())
    return -1;
  Child& c = it->second;  // map nodes stay put while other children are added
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    PollUnwatched(c);
    if (c.ended)
      return c.code;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
      return -1;
    // Unwatched children are polled; watched ones wake the condition.
    auto step = std::chrono::milliseconds(c.watched ? 1000 : 20);
    if (timeoutMs >= 0)
      s.changed.wait_until(g, std::min(deadline, std::chrono::steady_clock::now() + step));
    else
      s.changed.wait_for(g, step);
  }
}

void ExitProcess(int code)
{
  fflush(nullptr);
  _exit(code);
}

void GetSystemVersion(int* major, int* minor)
{
  // The version the code above tests is the Windows one: 6 and later have per-user
  // application data (so does this platform) and the "runas" verb. The kernel's numbers mean
  // nothing there: a 5.x kernel would send the updater's log into the program folder.
  if (major)
    *major = SYSTEM_VERSION_MAJOR;
  if (minor)
    *minor = SYSTEM_VERSION_MINOR;
}
