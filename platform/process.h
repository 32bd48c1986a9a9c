// Processes, the shell and loadable libraries.
#pragma once
#include <string>
#include "platform/types.h"

// A child started by StartProcess. The id tells two children apart even when the system
// reuses a process number.
struct ProcessHandle {
  int pid = 0;
  unsigned long long id = 0;
};

// The exit code of a child that still runs, as the Windows query reports it.
constexpr int STILL_ACTIVE = 259;

// Starts program (Windows form; "X.exe" resolves as ResolveProgram says; a relative name is
// taken from the current folder) with a Windows-form command line, in the working folder
// (Windows form; empty or nullptr: the current one). Every child is reaped when it ends. False
// when the program or folder is missing or the start fails; the caller reports it.
//
// A Linux program gets the command line split by SplitCommandLine into its arguments after its
// own name, each converted to UTF-8 (one that does not convert is handed over as the bytes it
// is), and this process's environment with kCommandLineVariable set to the whole command line
// in UTF-8 (see cmdline.h).
//
// A Windows program (IsWindowsProgram) runs through Wine and gets exactly the command line given,
// in code page 936, as GetCommandLineA reports it, and the working folder as a Windows path.
// Wine's prefix is $WINEPREFIX when set, else one per user, "wine" in the lobby's data folder
// (<application data>/VantorGames/ZXHallGate); Wine's output goes to wine.log in the report
// folder; its locale is a Chinese UTF-8 one (a missing locale is reported once, and the
// program started all the same). No Wine installed, or a command line longer than a Windows
// program takes: a notice saying so, and nothing started. Otherwise it returns at once and
// the start goes on in the thread that follows the child (GetStartStatus): the prefix follows
// the Wine installed (a 64-bit program where the prefix has no 32-bit side runs on Wine's 64-bit
// loader; for a 32-bit one, a prefix made before Wine had its 32-bit side is updated, or made
// anew with the old one kept beside it, renamed), then Wine is spawned. The handle is that
// start's, then Wine's process, which lives and ends with the program, with its exit code.
bool StartProcess(const char* program, const char* commandLine, const char* workFolder, ProcessHandle* out);
// The shell's start of a program (ShellExecuteA): as StartProcess, except that a Windows program
// gets its own name, quoted, in front of the parameters, as the Windows shell hands them over.
bool ShellStartProcess(const char* program, const char* parameters, const char* workFolder, ProcessHandle* out);
// True when the last StartProcess on this thread failed after telling the user why (a Windows
// program with no Wine installed, or a command line longer than a Windows program can take):
// the caller then adds no failure notice of its own.
bool StartFailureExplained();
// Whether the file (native path) is a Windows executable: an "MZ" header whose PE offset (the
// 32-bit value at 0x3C) points at "PE\0\0" inside the file.
bool IsWindowsProgram(const char* nativePath);
// Where the process start says what it does (a Wine prefix being made, a missing Wine or
// Chinese locale): report gets GBK text, important for what the user must see. winFolder
// (Windows form) is the log folder: Wine's output goes there. The log installs it with its folder; until then reports go to standard error.
using ProcessReport = void (*)(int important, const char* text);
void SetProcessReport(const char* winFolder, ProcessReport report);
// True while the child runs; false for an empty handle or one that has ended. A Windows
// program counts as running from the moment StartProcess returns.
bool ProcessIsRunning(const ProcessHandle& p);

// How far a child's start has come. A Linux program runs as soon as it is started. A Windows
// program first has Wine's prefix made or brought up to the installed Wine (preparing), then
// is started (starting) until its first window waits for input (running); a start that Wine
// fails before that (a loader error, a missing DLL, a bad executable, a Wine that cannot run
// it) ends as failed, with the reason in plain words.
enum class StartPhase { kNone, kPreparingWine, kStarting, kRunning, kFailed, kEnded };
struct StartStatus {
  StartPhase phase = StartPhase::kNone;  // kNone: an empty or unknown handle
  std::string reason;                    // GBK, for kFailed
  std::string log;                       // where Wine's output went (GBK, native; may be empty)
};
StartStatus GetStartStatus(const ProcessHandle& p);
// Called on the thread that follows the child whenever its phase changes (the program's
// notice can then be updated on the UI thread). nullptr: none.
using StartWatch = void (*)(unsigned long long id);
void SetStartWatch(StartWatch watch);
// Ends the child: a Linux program with SIGTERM, then SIGKILL after a few seconds; a Windows
// program with every program of its Wine prefix (wineserver -k) and its Wine process. True once
// it has ended (it may have ended already); false for an unknown handle or when it outlives the
// wait.
bool EndProcess(const ProcessHandle& p);
// Waits at most timeoutMs (negative: forever) for the child to end. Its exit code (128 + the
// signal for a child ended by a signal), or -1 on timeout or for an unknown handle.
int WaitProcess(const ProcessHandle& p, int timeoutMs);

// The shell: verb "open" or "runas" (runas starts the program like open; there is no
// elevation here) or nullptr. An http(s) address opens in the default browser; a program
// (relative names are looked up in folder, then in the current folder) is started with
// parameters as its command line and folder as its working folder (a Windows program too, as
// StartProcess starts it); any other existing file is opened with the desktop's default application. False for a missing file or another verb.
bool ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters, const char* folder);
// Opens an address (GBK) in the default browser; false when no application takes it.
bool OpenUrl(const char* url);

// Loadable libraries: "X.dll" resolves as ResolveLibrary says; a name without a folder is
// taken from the current folder, never from the system's search path.
void* LoadLibraryA(const char* winPath);
void* GetProcAddress(void* library, const char* name);
bool FreeLibrary(void* library);
// Why the last LoadLibraryA or GetProcAddress of this thread failed: a Windows error number
// (126 module not found, 193 not a loadable library, 127 export not found) and the system's
// text for it (GBK).
int LibraryErrorCode();
std::string LibraryErrorText();

// No core file of this process, and no other process of the user reading its memory
// (PlatformInit calls it: both programs hold secrets). False when the system refused.
bool ForbidCoreDumps();

// Ends the process at once with the code: output buffers are flushed, nothing is torn down.
[[noreturn]] void ExitProcess(int code);

// The system's version as the Windows "major.minor" numbers the programs test: always 6.0
// (per-user application data, the "runas" verb), never the kernel's version.
constexpr int SYSTEM_VERSION_MAJOR = 6;
constexpr int SYSTEM_VERSION_MINOR = 0;
void GetSystemVersion(int* major, int* minor);
