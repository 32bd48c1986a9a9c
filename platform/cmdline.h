// Command lines in Windows form.
#pragma once
#include <string>
#include <vector>

// The variable through which a program started by StartProcess learns the exact command line it
// was given (UTF-8); it is read and removed by SetProcessArgs.
constexpr const char* kCommandLineVariable = "HALLGATE_COMMAND_LINE";

// Called once by main(): remembers the process's own command line.
void SetProcessArgs(int argc, char** argv);
// The process's own command line: its path in Windows form ending in ".exe", then its
// arguments converted from UTF-8 (an argument that is not UTF-8 is taken as it is) and joined
// by single blanks (GBK).
const char* GetCommandLineA();
// Splits a command line into arguments by the Windows rules (blanks and tabs separate;
// double quotes group; 2n backslashes before a quote give n and open/close; 2n+1 give n and a
// literal quote).
std::vector<std::string> SplitCommandLine(const char* commandLine);
