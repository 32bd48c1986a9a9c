// The updater's command line: any bytes after the program name. The texts handed on must stay
// inside their fields and the completion command must split without reading past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "updater/command_line.h"

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string line = "\\p\\QzUpdateControl.exe ";
  line.append(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // a command line ends at its first NUL
  ParsedCommandLine parsed;
  std::string error;
  if (ParseUpdateCommandLine(line.c_str(), parsed, error)) {
    for (const char* text : parsed.cmd.szText)
      if (strnlen(text, kParamTextSize) >= size_t(kParamTextSize)) __builtin_trap();
    std::string file, parameters, folder;
    SplitCompletionCommand(parsed.cmd.szText[PARAM_COMPLETION], file, parameters, folder);
    if (file.size() + parameters.size() + folder.size() > strlen(parsed.cmd.szText[PARAM_COMPLETION])) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
