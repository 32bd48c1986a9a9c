// How a Windows program is started on this platform: through Wine, with a prefix of the
// programs' own that follows the Wine installed, a Chinese locale (so it gets code page 936) and
// its output in the log folder. Internal to the process start; the decision itself is
// IsWindowsProgram (process.h).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process.h"

// The Windows-side starter that hands a program exactly the command line it was given.
constexpr const char* kWineStarterName = "hallgate-wine-start.exe";
// Its 32-bit build: whether Wine runs a 32-bit program in a prefix is asked of it.
constexpr const char* kWineProbeName = "hallgate-wine-start32.exe";
// Names the starter in place of the one beside the running program (tests, unusual layouts);
// the 32-bit one is looked for beside it.
constexpr const char* kWineStarterVariable = "HALLGATE_WINE_START";
// The longest command line a Windows program can be given, in UTF-16 units, its end included.
constexpr size_t kWindowsCommandLineLimit = 32767;

struct WineStart {
  std::string wine;                      // the `wine` on PATH (native, absolute)
  std::string wine64;                    // the 64-bit loader beside it; empty when none is found
  std::vector<std::string> args;         // after the loader's own name: starter and program
  std::vector<std::string> environment;  // NAME=value pairs set over the inherited ones
  int outputFd = -1;                     // Wine's log; -1: the child keeps ours
  std::string prefix;                    // native
  bool ownPrefix = false;                // ours, not a WINEPREFIX the player set
  bool thirtyTwoBit = false;             // the program is a 32-bit (x86) one
  bool starter = false;                  // args lead with the starter (line on standard input)
  std::string line;                      // the command line's bytes, for the starter
  std::string program;                   // native
  std::string folder;                    // the working folder (native; empty: ours)
  std::string log;                       // where Wine's output goes (native; empty: nowhere)
  std::string probe;                     // the starter that tells whether 32-bit programs run
};

// Forms the start of program (native, absolute) with the command line (GBK, Windows form) and
// the arguments already split and converted for a Linux child; withName: the program's Windows
// name, quoted, goes in front of the command line (a start through the shell). False, after
// saying why through the process report, when nothing may be started: no Wine installed, or a
// command line longer than a Windows program can take. The caller closes outputFd.
bool PrepareWineStart(const std::string& program, const std::string& commandLine,
                      const std::vector<std::string>& utf8Args, bool withName, WineStart& out);

// The phase a start begins in: preparing when Wine's prefix has to be made or brought up first.
StartPhase FirstWinePhase(const WineStart& start);

// Runs the start on the thread that follows the child (id in the process table): gets the
// prefix ready for the program, spawns Wine, follows the start and waits for the end. Returns
// the exit code (as the process table keeps it).
int RunWineChild(unsigned long long id, WineStart& start);

// What RunWineChild tells the process table (process.cpp).
void SetStartPhase(unsigned long long id, StartPhase phase, const std::string& reason = std::string());
// False when the start was ended before Wine was spawned: the caller kills what it spawned.
bool RecordSpawn(unsigned long long id, pid_t pid);
bool StartCancelled(unsigned long long id);
// Ends every program of the prefix (native) and waits for Wine's server to go.
void EndWinePrefix(const std::string& prefix);

// Spawns path with argv (argv[0] included) and the environment with set over ours; in, out,
// err: the child's standard streams (-1 keeps ours); folder: its working folder (empty: ours).
// The child's pid, or -1.
pid_t SpawnChild(const std::string& path, std::vector<std::string> argv, std::vector<std::string> set, int in,
                 int out, int err, const std::string& folder);
int ExitCodeOf(int status);

// The machine a Windows program is built for (its PE header's field: 0x14C x86, 0x8664 x86-64;
// 0 when the header ends before it); -1 for a file that is not a Windows program.
int WindowsProgramMachine(const char* nativePath);

// What the process start has to say, in GBK: through the handler SetProcessReport installed,
// else on standard error.
void ReportProcessStart(int important, const std::string& text);
// The log folder SetProcessReport named (native; empty when none).
std::string ProcessLogFolder();
