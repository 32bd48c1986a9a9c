/*
 * Checks names and links meant for a package, resolves destinations, and creates, opens, removes
 * and flushes folders and files. The name checks work on text alone, while the rest asks the file
 * system and takes care where a symbolic link could lead elsewhere. RealDestination settles which
 * folder is meant, WorkFolderFor derives the work folder's path from such a path, OpenWorkFolder
 * yields its descriptor, and OpenNoFollow opens files relative to a descriptor like that.
 */
#include "components/downctrl/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "components/downctrl/text.h"
#include "platform/gbk.h"

namespace downctrl {
namespace {

// Empty parts vanish, so "/a//b/" gives "a" and "b". The leading slash is lost too, and callers
// that care must look at the path itself.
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

// With FTW_DEPTH a folder arrives as FTW_DP after its contents, when rmdir can succeed. An entry
// already gone is no error; any other failure returns -1 and stops the walk.
int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
{
  int r = (type == FTW_DP) ? rmdir(path) : unlink(path);
  return (r == 0 || errno == ENOENT) ? 0 : -1;
}

}  // namespace

// A ".." is refused even where the result would stay inside, as in "a/../b". rel may hold the
// leading parts when the result is false.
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
  // A link to a folder is not a folder for lstat, so only the link is removed and its target
  // stays. FTW_PHYS keeps that rule inside the tree.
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
  // EEXIST above may also mean a plain file, so the end result is checked. stat follows links: a
  // link to a folder is accepted.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// "/opt/app/" gives "/opt/.app.hgupdate". The root and a bare name without a slash have no usable
// parent part and give false.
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

namespace downctrl {

bool RealDestination(const std::string& native, std::string& real)
{
  if (native.empty() || native[0] != '/') return false;
  std::vector<std::string> parts = SplitSlash(native);
  for (const std::string& p : parts)
    if (p == "..") return false;
  // The longest prefix that exists is resolved; the rest is appended as named.
  size_t have = parts.size();
  // If "/srv/link" leads to "/data" and "new" is missing, "/srv/link/new" fails in realpath,
  // "/srv/link" gives "/data", and the result is "/data/new".
  for (;; --have) {
    std::string prefix;
    for (size_t i = 0; i < have; ++i) prefix += "/" + parts[i];
    if (prefix.empty()) prefix = "/";
    char buf[PATH_MAX];
    if (realpath(prefix.c_str(), buf)) {
      real = buf;
      break;
    }
    if (have == 0) return false;
  }
  for (size_t i = have; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (real.back() != '/') real += "/";
    real += parts[i];
  }
  return true;
}

bool OpenWorkFolder(const std::string& path, int& fd, std::string& err)
{
  fd = -1;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    err = Format("无法创建下载文件夹%s：%s", Utf8ToGbk(path).c_str(), ErrnoText(errno).c_str());
    return false;
  }
  // Owner and mode are read from the opened descriptor, so the folder checked is the one used even
  // if the path is changed meanwhile. On success the caller owns fd.
  int d = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (d < 0 || fstat(d, &st) != 0) {
    err = Format("下载文件夹%s不是一个文件夹（可能是链接），已拒绝使用。", Utf8ToGbk(path).c_str());
    if (d >= 0) close(d);
    return false;
  }
  if (st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    err = Format("下载文件夹%s不属于当前用户或可被他人写入，已拒绝使用。", Utf8ToGbk(path).c_str());
    close(d);
    return false;
  }
  fd = d;
  return true;
}

int OpenNoFollow(int dirFd, const char* name, int flags, unsigned mode)
{
  int fd = openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
  // O_NOFOLLOW reports a link at name as ELOOP; every other result goes straight back to the
  // caller.
  if (fd >= 0 || errno != ELOOP) return fd;
  if (unlinkat(dirFd, name, 0) != 0) return -1;
  if (!(flags & O_CREAT)) {
    errno = ENOENT;
    return -1;
  }
  // O_EXCL makes this second try fail if anything has appeared at name again since the link was
  // removed.
  return openat(dirFd, name, flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
}

// Syncing a file does not by itself make its directory entry durable; that takes an fsync on the
// folder.
bool SyncFolder(const std::string& path)
{
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace downctrl
