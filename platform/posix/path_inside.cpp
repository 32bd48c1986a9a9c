#include "platform/path.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// realpath of the longest existing leading part of a native path, with the rest appended;
// false when a remaining component climbs (".."), nothing of it resolves, or a part that is
// there does not resolve (a dangling link, a loop of links).
bool ResolveExisting(const std::string& path, std::string& out)
{
  std::string head = path, tail;
  while (true) {
    char buffer[PATH_MAX];
    if (realpath(head.c_str(), buffer)) {
      out = buffer;
      if (!tail.empty())
        out += (out.size() > 1 ? "/" : "") + tail;
      return true;
    }
    // Something that is there but does not resolve (a dangling link, a loop) could lead anywhere.
    struct stat st;
    if (lstat(head.c_str(), &st) == 0)
      return false;
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
      return false;
    std::string comp = head.substr(slash + 1);
    if (comp == "..")
      return false;
    if (!comp.empty() && comp != ".")
      tail = tail.empty() ? comp : comp + "/" + tail;
    head.resize(slash);
  }
}

}  // namespace

bool PathStaysInside(const char* winFolder, const char* winPath)
{
  std::string folder, path, realFolder, realPath;
  if (!NativePath(winFolder, folder) || !NativePath(winPath, path))
    return false;
  if (!ResolveExisting(folder, realFolder) || !ResolveExisting(path, realPath))
    return false;
  if (realFolder == "/")
    return true;
  return realPath.size() > realFolder.size() && realPath.compare(0, realFolder.size(), realFolder) == 0 &&
         realPath[realFolder.size()] == '/';
}
