// How a Windows program is started on this platform: through Wine, with a prefix of the
// programs' own, a Chinese locale (so it gets code page 936) and its output in the log folder.
// Internal to the process start; the decision itself is IsWindowsProgram (process.h).
#pragma once
#include <string>
#include <vector>

// The Windows-side starter that hands a program exactly the command line it was given.
constexpr const char* kWineStarterName = "hallgate-wine-start.exe";
// Names the starter in place of the one beside the running program (tests, unusual layouts).
constexpr const char* kWineStarterVariable = "HALLGATE_WINE_START";

struct WineStart {
  std::string wine;                      // the Wine launcher to spawn (native, absolute)
  std::vector<std::string> argv;         // its arguments, argv[0] included
  std::vector<std::string> environment;  // NAME=value pairs set over the inherited ones
  int outputFd = -1;                     // the child's standard output and error; -1 leaves them
  // A 32-bit program started on a prefix Wine makes only now: the prefix to look at once the
  // process has ended (ReportIfNoThirtyTwoBitSide); empty when nothing is left to tell.
  std::string checkWhenEnded;
};

// Forms the start of program (native, absolute) with the command line (GBK, Windows form) and
// the arguments already split and converted for a Linux child; withName: the program's Windows
// name, quoted, goes in front of the command line (a start through the shell). False, after saying why
// through the process report, when no Wine is installed: nothing may be started then.
// The caller closes outputFd after the spawn.
bool PrepareWineStart(const std::string& program, const std::string& commandLine,
                      const std::vector<std::string>& utf8Args, bool withName, WineStart& out);

// Called once the Wine process of a start with checkWhenEnded has ended: when the prefix Wine
// made shows it has no 32-bit side, the 32-bit program cannot have run, and the player is told
// what to install (the notice a start on an existing prefix gives before it).
void ReportIfNoThirtyTwoBitSide(const std::string& prefix);

// The machine a Windows program is built for (its PE header's field: 0x14C x86, 0x8664 x86-64;
// 0 when the header ends before it); -1 for a file that is not a Windows program.
int WindowsProgramMachine(const char* nativePath);

// What the process start has to say, in GBK: through the handler SetProcessReport installed,
// else on standard error.
void ReportProcessStart(int important, const std::string& text);
// The log folder SetProcessReport named (native; empty when none).
std::string ProcessLogFolder();
