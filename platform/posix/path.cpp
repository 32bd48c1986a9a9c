/*
 * Turns Windows-form GBK paths into native UTF-8 ones and runs the POSIX file calls on the result.
 * Functions that take a winPath go through NativePath first, so its case-insensitive lookup
 * decides which file they touch; folders and names handed back are converted to GBK again. Nothing
 * is remembered between calls: each one reads the folders anew, so the same text can resolve
 * differently once a file is made or removed. OpenFileExclusiveWrite and FileLockedElsewhere work
 * as a pair through flock, which only programs that also ask for the lock will notice.
 */
#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/gbk.h"

namespace {

// lstat rather than stat, so a symbolic link whose target is missing still counts as an exact
// match and is not swapped for a name in another case.
bool PathExists(const std::string& p)
{
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to ASCII case; false if none.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found)
{
  DIR* d = opendir(folder.empty() ? "/" : folder.c_str());
  if (!d)
    return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

// With /home/ann/hg on disk, "\Home\ann\HG" gives "/home/ann/hg": "Home" is not in "/", the lookup
// finds "home", "ann" matches as it stands, and "HG" becomes "hg". Empty text gives ".", the
// current folder.
bool NativePath(const char* winPath, std::string& native)
{
  native.clear();
  if (!winPath)
    return false;
  std::string utf8;
  if (!GbkToUtf8(winPath, utf8))
    return false;
  // Done after the conversion because a GBK trail byte can be 0x5C, while in UTF-8 that byte is
  // only ever a real backslash.
  for (char& c : utf8)
    if (c == '\\')
      c = '/';
  // Walk the components; resolve each missing one case-insensitively in its folder.
  std::string out;
  size_t i = 0;
  bool absolute = !utf8.empty() && utf8[0] == '/';
  if (absolute) {
    out = "/";
    i = 1;
  }
  bool resolving = true;
  // i may equal the size after a trailing separator; that yields an empty component, which is
  // skipped like a doubled separator, so "a\\b\" becomes "a/b".
  while (i <= utf8.size()) {
    size_t j = utf8.find('/', i);
    if (j == std::string::npos)
      j = utf8.size();
    std::string comp = utf8.substr(i, j - i);
    i = j + 1;
    if (comp.empty())
      continue;
    std::string folder = out.empty() ? "." : out;
    std::string candidate = out.empty() ? comp : (out.back() == '/' ? out + comp : out + "/" + comp);
    if (resolving && comp != "." && comp != ".." && !PathExists(candidate)) {
      std::string found;
      if (FindNoCase(folder, comp, found))
        candidate = out.empty() ? found : (out.back() == '/' ? out + found : out + "/" + found);
      else
        resolving = false;  // below a missing component nothing can exist
    }
    out = candidate;
  }
  if (out.empty())
    out = absolute ? "/" : ".";
  native = out;
  return true;
}

std::string ShownPath(const std::string& winPath)
{
  std::string shown = winPath;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (IsGbkLead((unsigned char)shown[i]) && i + 1 < shown.size())
      ++i;  // a trail byte may be 0x5C
    else if (shown[i] == '\\')
      shown[i] = '/';
  }
  return shown;
}

bool WinPathFromNative(const std::string& native, std::string& winPath)
{
  if (!Utf8ToGbk(native, winPath))
    return false;
  // Replace '/' by '\', stepping over double-byte characters (a trail byte is never '/'
  // in GBK, but stay exact).
  for (size_t i = 0; i < winPath.size(); ++i) {
    if (IsGbkLead((unsigned char)winPath[i]))
      ++i;
    else if (winPath[i] == '/')
      winPath[i] = '\\';
  }
  return true;
}

bool GetCurrentDirectoryWin(std::string& winPath)
{
  char buf[4096];
  if (!getcwd(buf, sizeof buf))
    return false;
  return WinPathFromNative(buf, winPath);
}

bool GetAppDataFolder(std::string& winPath)
{
  std::string base;
  const char* xdg = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, not resolved against the current directory.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/')
      return false;
    base = std::string(home) + "/.local/share";
  }
  // The folder must exist (as the Windows call requires) or be creatable.
  std::string partial;
  // Makes each level in turn: for "/home/ann/.local/share" it tries "/home", "/home/ann",
  // "/home/ann/.local", then the whole path. Starting at 1 steps over the leading slash.
  for (size_t i = 1; i <= base.size(); ++i) {
    if (i == base.size() || base[i] == '/') {
      partial = base.substr(0, i);
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    }
  }
  // mkdir also reports EEXIST for a plain file, so the last level still has to be shown to be a
  // folder.
  struct stat st;
  if (stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return WinPathFromNative(base, winPath);
}

bool FileExists(const char* winPath)
{
  std::string p;
  struct stat st;
  return NativePath(winPath, p) && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const char* winPath)
{
  std::string p;
  struct stat st;
  return NativePath(winPath, p) && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const char* winPath)
{
  std::string p;
  if (!NativePath(winPath, p))
    return false;
  if (mkdir(p.c_str(), 0755) == 0)
    return true;
  struct stat st;
  // errno is tested first because the stat after it may overwrite it.
  return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakePrivate(const char* winPath)
{
  std::string p;
  struct stat st;
  // lstat sees a symbolic link as itself, and the type test below then refuses it; chmod would
  // follow the link and change its target.
  if (!NativePath(winPath, p) || lstat(p.c_str(), &st) != 0 || st.st_uid != geteuid())
    return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    return false;
  // Bits are only taken away, never added: a file at 0644 becomes 0600, but one at 0444 becomes
  // 0400.
  const mode_t wanted = st.st_mode & (S_ISDIR(st.st_mode) ? 0700 : 0600);
  return (st.st_mode & 07777) == wanted || chmod(p.c_str(), wanted) == 0;
}

bool CreatePrivateFolder(const char* winPath)
{
  std::string p;
  if (!NativePath(winPath, p))
    return false;
  if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  MakePrivate(winPath);  // a folder another user made (or a link to one) keeps its mode
  return true;
}

bool ListFolderFiles(const char* winFolder, std::vector<std::string>& names)
{
  names.clear();
  std::string p;
  if (!NativePath(winFolder, p))
    return false;
  DIR* d = opendir(p.c_str());
  if (!d)
    return false;
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.push_back(Utf8ToGbk(e->d_name));
  }
  closedir(d);
  return true;
}

bool MoveFileWin(const char* fromWinPath, const char* toWinPath)
{
  std::string from, to;
  // The target is resolved too, so an existing file whose name differs only in case is replaced
  // instead of gaining a twin.
  return NativePath(fromWinPath, from) && NativePath(toWinPath, to) && rename(from.c_str(), to.c_str()) == 0;
}

bool FileLockedElsewhere(const char* winPath)
{
  std::string p;
  if (!NativePath(winPath, p))
    return false;
  // No O_CREAT, so asking about a missing file does not make one; the answer is then false.
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  // The probe's own lock, if it gets one, goes with the descriptor.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

static std::string CleanMode(const char* mode)
{
  std::string m;
  for (const char* c = mode; *c; ++c)
    if (*c != 't')
      m += *c;
  return m;
}

FILE* OpenFile(const char* winPath, const char* mode)
{
  std::string p;
  if (!NativePath(winPath, p))
    return nullptr;
  return fopen(p.c_str(), CleanMode(mode).c_str());
}

FILE* OpenFileExclusiveWrite(const char* winPath, const char* mode)
{
  std::string p;
  if (!NativePath(winPath, p))
    return nullptr;
  // Take the lock before truncating, so a file another process writes stays intact.
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return nullptr;
  // The lock belongs to the open file, so it lasts until the caller closes the returned stream.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  // A file left by an older build may be readable by others: what is written now is not.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    fchmod(fd, st.st_mode & 0700);
  std::string m = CleanMode(mode);
  bool append = m.find('a') != std::string::npos;
  // fdopen with "w" does not truncate, so the old contents are cut here. Any mode without an 'a'
  // takes this path.
  if (!append && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, append ? "a" : "w");
  if (!f)
    close(fd);
  return f;
}

bool ReadWholeFile(const char* winPath, std::vector<char>& data)
{
  data.clear();
  FILE* f = OpenFile(winPath, "rb");
  if (!f)
    return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    data.insert(data.end(), buf, buf + n);
  // An empty file is a success with empty data; after a read error, data keeps what was read so
  // far.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool WriteFileAtomic(const char* winPath, const void* data, size_t size, unsigned mode, long long* written)
{
  long long ignored;
  long long& count = written ? *written : ignored;
  count = -1;
  std::string p;
  if (!NativePath(winPath, p))
    return false;
  // Beside the target, because rename cannot cross file systems.
  std::string tmp = p + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0)
    return false;
  count = 0;
  // mkstemp creates the file as 0600; fchmod sets the exact mode, which the umask does not reduce.
  bool ok = fchmod(fd, mode) == 0;
  const char* src = static_cast<const char*>(data);
  size_t left = size;
  while (ok && left > 0) {
    ssize_t w = write(fd, src, left);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    src += w;
    left -= size_t(w);
    count += w;
  }
  // Taken before the flush and rename: a write that stops after 4096 of 10000 bytes reports 4096,
  // while a failed fsync, close or rename reports 0.
  bool complete = ok;
  // Flushed before the rename, so that after a crash the target's name does not lead to data that
  // never reached the disk.
  ok = ok && fsync(fd) == 0;
  // close comes first in the expression so that it runs even when an earlier step failed.
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(tmp.c_str(), p.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    if (complete)
      count = 0;  // all written, but the target was not replaced
  }
  return ok;
}

bool DeleteFileWin(const char* winPath)
{
  std::string p;
  return NativePath(winPath, p) && unlink(p.c_str()) == 0;
}

bool ReadTextLine(FILE* f, char* buffer, int size)
{
  if (size < 2 || !fgets(buffer, size, f))
    return false;
  size_t n = strlen(buffer);
  if (n >= 2 && buffer[n - 1] == '\n' && buffer[n - 2] == '\r') {
    buffer[n - 2] = '\n';
    buffer[n - 1] = 0;
  } else if (n >= 1 && buffer[n - 1] == '\r') {
    // The line was cut just after a carriage return; drop it if a line feed follows.
    int c = fgetc(f);
    // With size 4 and "ab\r\n" in the file, fgets stops at "ab\r"; taking the line feed here gives
    // "ab\n" and keeps the next call from returning an empty line.
    if (c == '\n') {
      buffer[n - 1] = '\n';
    } else if (c != EOF) {
      ungetc(c, f);
    }
  }
  return true;
}

static bool EndsWithNoCase(const std::string& s, const char* suffix)
{
  size_t n = strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

bool ResolveProgram(const char* winPath, std::string& native)
{
  if (!NativePath(winPath, native))
    return false;
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return true;
  if (EndsWithNoCase(native, ".exe")) {
    // Cut from the Windows form and resolved afresh, so "HG.EXE" can find a program named "hg".
    std::string stem(winPath);
    stem.resize(stem.size() - 4);
    std::string alt;
    if (NativePath(stem.c_str(), alt) && stat(alt.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      native = alt;
      return true;
    }
  }
  return false;
}

bool ResolveLibrary(const char* winPath, std::string& native)
{
  std::string w(winPath ? winPath : "");
  struct stat st;
  if (EndsWithNoCase(w, ".dll")) {
    std::string stem = w.substr(0, w.size() - 4);
    const char* slash = GbkFindLastChar(stem.c_str(), '\\');
    std::string folder = slash ? stem.substr(0, size_t(slash - stem.c_str()) + 1) : "";
    std::string base = slash ? std::string(slash + 1) : stem;
    // "\games\foo.dll" tries "\games\libfoo.so", then "\games\foo.so"; if neither exists, the name
    // as given is tried last.
    for (const std::string& cand : {folder + "lib" + base + ".so", folder + base + ".so"}) {
      if (NativePath(cand.c_str(), native) && stat(native.c_str(), &st) == 0)
        return true;
    }
  }
  return NativePath(winPath, native) && stat(native.c_str(), &st) == 0;
}
