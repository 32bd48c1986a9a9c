#include "components/downctrl/paths.h"

#include <dirent.h>
#include <ftw.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "components/downctrl/text.h"

namespace downctrl {
namespace {

std::vector<std::string> SplitSlash(const std::string& p)
{
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The entry of folder named like want without regard to ASCII case, or want itself.
std::string MatchInFolder(const std::string& folder, const std::string& want)
{
  std::string probe = folder + "/" + want;
  struct stat st;
  if (lstat(probe.c_str(), &st) == 0) return want;
  DIR* d = opendir(folder.empty() ? "/" : folder.c_str());
  if (!d) return want;
  std::string found = want;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, want.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
{
  int r = (type == FTW_DP) ? rmdir(path) : unlink(path);
  return (r == 0 || errno == ENOENT) ? 0 : -1;
}

}  // namespace

bool NativeFromWindows(const std::string& winGbk, std::string& native)
{
  std::string utf8;
  if (!GbkToUtf8(winGbk, utf8)) return false;
  for (char& c : utf8)
    if (c == '\\') c = '/';
  bool absolute = !utf8.empty() && utf8[0] == '/';
  std::string base;
  if (!absolute) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    base = cwd;
    if (base == "/") base.clear();
  }
  for (const std::string& part : SplitSlash(utf8)) {
    if (part == ".") continue;
    if (part == "..") {
      size_t slash = base.rfind('/');
      base = (slash == std::string::npos) ? std::string() : base.substr(0, slash);
      continue;
    }
    base += "/" + MatchInFolder(base, part);
  }
  native = base.empty() ? "/" : base;
  return true;
}

bool SafeEntryPath(const std::string& name, std::string& rel)
{
  rel.clear();
  if (name.empty() || name[0] == '/') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  for (const std::string& part : SplitSlash(name)) {
    if (part == ".") continue;
    if (part == "..") return false;
    if (!rel.empty()) rel += "/";
    rel += part;
  }
  return rel.size() < 4096;
}

bool LinkStaysInside(const std::string& rel, const std::string& target)
{
  if (target.empty() || target[0] == '/') return false;
  // The folders above the link are real folders (staging never writes through a link), so
  // the leading ".." steps climb through them; after the first name only names may follow.
  int depth = int(SplitSlash(rel).size()) - 1;
  bool descending = false;
  for (const std::string& part : SplitSlash(target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (descending || --depth < 0) return false;
    } else {
      descending = true;
    }
  }
  return true;
}

bool RemoveTree(const std::string& path)
{
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  return nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool MakeDirs(const std::string& path)
{
  std::string cur;
  if (!path.empty() && path[0] == '/') cur = "";
  for (const std::string& part : SplitSlash(path)) {
    cur += (cur.empty() && path[0] != '/') ? part : "/" + part;
    if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool WorkFolderFor(const std::string& dest, std::string& work)
{
  std::string d = dest;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  size_t slash = d.rfind('/');
  if (slash == std::string::npos || slash + 1 >= d.size()) return false;
  work = d.substr(0, slash) + "/." + d.substr(slash + 1) + ".hgupdate";
  return true;
}

}  // namespace downctrl
