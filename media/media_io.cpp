/*
 * Builds paths below the working folder, with "." in its place when it cannot be read; number
 * parsing goes to ScriptParseInt.
 */
#include "media/media_io.h"

#include "base/script_reader.h"
#include "platform/path.h"

namespace media_io {

int ParseInt(const char* text) { return ScriptParseInt(text); }

std::string WorkingPath(const char* relative)
{
  std::string folder;
  if (!GetCurrentDirectoryWin(folder))
    folder.assign(1, '.');
  if (folder.empty() || folder.back() != '\\')
    folder.push_back('\\');
  folder.append(relative ? relative : "");
  return folder;
}

}  // namespace media_io
