// The updater's command line: six bracketed groups after the program's ".exe", and the
// completion command they carry. Plain functions, no logging: the caller reports.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace updater {

constexpr int kParamTextSize = 260;  // each text group: at most 259 characters and the terminator
constexpr int kCommandLineBuffer = 1024;

enum { PARAM_PACKAGE = 0, PARAM_DEST_FOLDER = 1, PARAM_COMPLETION = 2, PARAM_FINAL_TEXT = 3, PARAM_TEXT_COUNT = 4 };

struct UpdateCommand {
  DWORD dwServerAddr = 0;  // first dotted number in the lowest byte
  int nPort = 0;
  char szText[PARAM_TEXT_COUNT][kParamTextSize] = {};
};

struct ParsedCommandLine {
  std::string line;                 // what was scanned: a blank, then the command line (at most 1023 bytes)
  std::vector<std::string> groups;  // every group found, in order
  UpdateCommand cmd;
};

// Parses: after the first ".exe" exactly six bracketed groups (brackets inside a group must
// pair), with nothing but blanks between and after them. False with the notice text in error
// ("命令行查找\"exe\"错误！..." and the like).
bool ParseUpdateCommandLine(const char* commandLine, ParsedCommandLine& out, std::string& error);

// "192.0.2.7" -> 0x070200C0: starts from 0x7F000001, each number written replaces one byte,
// the first number the lowest.
DWORD ParseServerAddress(const char* text);
// Decimal, signed; text that is not a number gives 0.
int ParsePort(const char* text);

// "file/parameters/directory", split at the first and second '/'; missing parts are empty.
void SplitCompletionCommand(const char* command, std::string& file, std::string& parameters, std::string& directory);

}  // namespace updater
