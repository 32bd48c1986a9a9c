#include "components/downctrl/package.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "components/downctrl/manifest.h"
#include "components/downctrl/paths.h"
#include "components/downctrl/text.h"
#include "platform/gbk.h"

namespace downctrl {
namespace {

// Keeps errno: the texts built with it name a path first.
std::string G(const std::string& utf8)
{
  int saved = errno;
  std::string gbk = Utf8ToGbk(utf8);
  errno = saved;
  return gbk;
}
// The errno behind the last system failure put into an error text on this thread: tells a
// full or failing disk from a package that is refused.
thread_local int t_lastErrno = 0;
std::string SysErr()
{
  t_lastErrno = errno;
  return ErrnoText(errno);
}

bool IsStorageFault(int error)
{
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

// Opens the folder that holds rel's last component, walking from root without following
// links; missing folders are created when create is set. leaf receives the last component.
int OpenParent(int root, const std::string& rel, bool create, std::string& leaf, std::string& err)
{
  // Works on a duplicate, so the loop can close each folder it leaves while root stays open. The
  // caller owns the descriptor returned. For "a/b/c.txt" the walk opens "a", then "b", and leaf
  // becomes "c.txt".
  int fd = dup(root);
  size_t start = 0;
  for (;;) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) {
      leaf = rel.substr(start);
      return fd;
    }
    std::string part = rel.substr(start, slash - start);
    if (create && mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      err = Format("无法创建文件夹%s：%s", G(rel.substr(0, slash)).c_str(), SysErr().c_str());
      close(fd);
      return -1;
    }
    // mkdirat also reports EEXIST for a file or a link of that name; this open is what tells them
    // from a real folder.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      err = (errno == ELOOP || errno == ENOTDIR)
              ? Format("更新包经由链接或文件写入%s", G(rel).c_str())
              : Format("无法打开文件夹%s：%s", G(rel.substr(0, slash)).c_str(), SysErr().c_str());
      close(fd);
      return -1;
    }
    close(fd);
    fd = next;
    start = slash + 1;
  }
}

bool WriteEntryData(archive* a, int fd, int64_t size, const std::string& rel, uint64_t& budget, std::string& err)
{
  const void* buf;
  size_t len;
  la_int64_t offset;
  int r;
  while ((r = archive_read_data_block(a, &buf, &len, &offset)) == ARCHIVE_OK) {
    const char* p = static_cast<const char*>(buf);
    if (len > budget) {
      err = "更新包解开后超过清单所写的大小";
      return false;
    }
    budget -= len;
    while (len > 0) {
      ssize_t w = pwrite(fd, p, len, offset);
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;  // nothing more fits
        err = Format("写入%s失败：%s", G(rel).c_str(), SysErr().c_str());
        return false;
      }
      p += w;
      len -= size_t(w);
      offset += w;
    }
  }
  if (r != ARCHIVE_EOF) {
    err = "更新包已损坏，无法解开";
    return false;
  }
  off_t end = lseek(fd, 0, SEEK_END);
  if (size >= 0 && end >= 0 && size > end) {
    if (uint64_t(size - end) > budget) {
      err = "更新包解开后超过清单所写的大小";
      return false;
    }
    budget -= uint64_t(size - end);
  }
  // On the disk before the journal that moves it in can be committed: after a power cut a
  // committed install must not hold empty files.
  if ((size >= 0 && ftruncate(fd, size) != 0) || fsync(fd) != 0) {
    err = Format("写入%s失败：%s", G(rel).c_str(), SysErr().c_str());
    return false;
  }
  return true;
}

// One entry into the staging tree below root.
bool StageEntry(archive* a, archive_entry* e, int root, const std::string& rel, uint64_t& budget, std::string& err)
{
  std::string leaf;
  int parent = OpenParent(root, rel, true, leaf, err);
  if (parent < 0) return false;
  bool ok = false;
  const char* hardlink = archive_entry_hardlink(e);
  unsigned type = archive_entry_filetype(e);
  struct stat st;
  if (hardlink) {
    std::string target, targetLeaf;
    int targetParent = -1;
    if (!SafeEntryPath(hardlink, target) || target.empty()) {
      err = Format("更新包含有指向包外的链接：%s", G(rel).c_str());
    } else if ((targetParent = OpenParent(root, target, false, targetLeaf, err)) >= 0) {
      if (fstatat(targetParent, targetLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        err = Format("更新包中的链接%s没有目标", G(rel).c_str());
      else if (linkat(targetParent, targetLeaf.c_str(), parent, leaf.c_str(), 0) != 0)
        err = Format("无法创建%s：%s", G(rel).c_str(), SysErr().c_str());
      else
        ok = true;
      close(targetParent);
    }
  } else if (type == AE_IFDIR) {
    if (mkdirat(parent, leaf.c_str(), 0755) == 0 ||
        (errno == EEXIST && fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)))
      ok = true;
    else
      err = errno == EEXIST ? Format("无法创建文件夹%s", G(rel).c_str())
                            : Format("无法创建文件夹%s：%s", G(rel).c_str(), SysErr().c_str());
  } else if (type == AE_IFREG) {
    mode_t mode = (archive_entry_perm(e) & 0100) ? 0755 : 0644;
    int fd = openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      err = (errno == EEXIST) ? Format("更新包中%s出现了两次", G(rel).c_str())
                              : Format("无法创建%s：%s", G(rel).c_str(), SysErr().c_str());
    } else {
      ok = WriteEntryData(a, fd, archive_entry_size_is_set(e) ? archive_entry_size(e) : -1, rel, budget, err);
      close(fd);
    }
  } else if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(e);
    if (!target || !LinkStaysInside(rel, target))
      err = Format("更新包含有指向包外的链接：%s", G(rel).c_str());
    else if (symlinkat(target, parent, leaf.c_str()) != 0)
      err = Format("无法创建链接%s：%s", G(rel).c_str(), SysErr().c_str());
    else
      ok = true;
  } else {
    err = Format("更新包含有不支持的条目：%s", G(rel).c_str());
  }
  close(parent);
  return ok;
}

// isDir comes from lstat, so a link to a folder counts as a file and is moved in as one item.
struct StagedEntry {
  std::string rel;
  bool isDir;
};

// Pre-order listing of the staging tree, folders before their contents, names sorted.
bool ListTree(const std::string& base, const std::string& rel, std::vector<StagedEntry>& out)
{
  std::string path = rel.empty() ? base : base + "/" + rel;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string r = rel.empty() ? n : rel + "/" + n;
    struct stat st;
    if (lstat((base + "/" + r).c_str(), &st) != 0) return false;
    out.push_back({r, S_ISDIR(st.st_mode)});
    if (S_ISDIR(st.st_mode) && !ListTree(base, r, out)) return false;
  }
  return true;
}

std::string ParentOf(const std::string& p)
{
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

class Journal {
public:
  // A new journal, never through a link planted in its place; the work folder is synced so the
  // journal's name survives a power cut.
  bool Create(const InstallFolders& f)
  {
    unlink(f.Journal().c_str());
    m_fd = OpenNoFollow(AT_FDCWD, f.Journal().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    return m_fd >= 0 && SyncFolder(f.work);
  }
  // The record reaches the disk before the step it describes is taken.
  bool Write(char kind, const std::string& rel) { return Put(std::string(1, kind) + " " + rel + "\n"); }
  // A file that was not there: the staged file's identity goes with its name, so a roll-back
  // removes that file and nothing else that may stand under the name.
  bool WriteNew(const std::string& rel, const struct stat& staged)
  {
    return Put(Format("N %llu %llu ", (unsigned long long)staged.st_dev, (unsigned long long)staged.st_ino) + rel + "\n");
  }
  bool Commit() { return Put("COMMIT\n"); }
  void Close()
  {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  ~Journal() { Close(); }

private:
  bool Put(const std::string& line)
  {
    // A short write counts as failure, and the caller then skips the step it was about to take.
    return m_fd >= 0 && write(m_fd, line.data(), line.size()) == ssize_t(line.size()) && fdatasync(m_fd) == 0;
  }
  int m_fd = -1;
};

// One step of the journal: R (a file replaced; its old copy in backup), N (a file that was not
// there, with the identity of the one moved in), D (a folder that was not there). The previous
// component wrote N lines without the identity ("N <name>"): such a step is marked unproven.
struct JournalStep {
  char kind;
  std::string rel;
  unsigned long long dev = 0, ino = 0;
  bool unproven = false;
};

// Reads "<digits> " at the front of text; false when there is none.
bool TakeNumber(std::string& text, unsigned long long& value)
{
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < 20 && text[n] >= '0' && text[n] <= '9') value = value * 10 + unsigned(text[n++] - '0');
  if (n == 0 || n >= text.size() || text[n] != ' ') return false;
  text.erase(0, n + 1);
  return true;
}

// The journal's steps; lines that are not a plain relative name (what InstallStaged writes)
// are dropped here, so nothing outside the destination is ever named. A journal of the
// previous component (no N line carries an identity) keeps its N lines as unproven steps; in
// a journal of ours an N line without an identity was planted and is dropped.
bool ReadJournal(const std::string& path, std::vector<JournalStep>& lines, bool& committed)
{
  committed = false;
  int fd = OpenNoFollow(AT_FDCWD, path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < (size_t(64) << 20)) text.append(buf, size_t(n));
  close(fd);
  size_t at = 0;
  bool identities = false;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = text.substr(at, nl - at), rel;
    if (line == "COMMIT") {
      committed = true;
      continue;
    }
    if (line.size() < 3 || line[1] != ' ' || (line[0] != 'R' && line[0] != 'N' && line[0] != 'D')) continue;
    JournalStep step{line[0], line.substr(2)};
    if (step.kind == 'N') {
      std::string named = step.rel;
      if (TakeNumber(step.rel, step.dev) && TakeNumber(step.rel, step.ino)) {
        identities = true;
      } else {
        step.rel = named;
        step.unproven = true;
      }
    }
    if (SafeEntryPath(step.rel, rel) && rel == step.rel) lines.push_back(std::move(step));
  }
  if (identities)
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const JournalStep& s) { return s.unproven; }), lines.end());
  return true;
}

bool HasUnproven(const std::vector<JournalStep>& lines)
{
  return std::any_of(lines.begin(), lines.end(), [](const JournalStep& s) { return s.unproven; });
}

// What the package holds under a name: a file (its size and digest) or a link (its target).
struct PackagedEntry {
  bool link = false;
  uint64_t size = 0;
  unsigned char sha256[32] = {};
  std::string target;
};

// Every file and link of the archive, by its name in the package; a hard link takes its
// target's record.
bool ListPackage(int archiveFd, std::map<std::string, PackagedEntry>& out)
{
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  bool ok = lseek(archiveFd, 0, SEEK_SET) == 0 && archive_read_open_fd(a, archiveFd, 65536) == ARCHIVE_OK;
  archive_entry* e;
  int r = ARCHIVE_EOF;
  while (ok && (r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
    std::string rel, target;
    const char* name = archive_entry_pathname(e);
    if (!name || !SafeEntryPath(name, rel) || rel.empty()) continue;
    PackagedEntry entry;
    if (const char* hard = archive_entry_hardlink(e)) {
      auto it = SafeEntryPath(hard, target) ? out.find(target) : out.end();
      if (it == out.end()) continue;
      entry = it->second;
    } else if (archive_entry_filetype(e) == AE_IFLNK) {
      entry.link = true;
      entry.target = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
    } else if (archive_entry_filetype(e) == AE_IFREG) {
      crypto_hash_sha256_state st;
      crypto_hash_sha256_init(&st);
      const void* buf;
      size_t len;
      la_int64_t offset;
      int d;
      while ((d = archive_read_data_block(a, &buf, &len, &offset)) == ARCHIVE_OK) {
        crypto_hash_sha256_update(&st, static_cast<const unsigned char*>(buf), len);
        entry.size += len;
      }
      if (d != ARCHIVE_EOF) ok = false;
      crypto_hash_sha256_final(&st, entry.sha256);
    } else {
      continue;
    }
    out[rel] = entry;
  }
  if (ok && r != ARCHIVE_EOF) ok = false;
  archive_read_free(a);
  return ok;
}

// Whether leaf in parent is, byte for byte, what the verified package wrote under rel.
bool WrittenByPackage(int parent, const std::string& leaf, const std::string& rel,
                      const std::map<std::string, PackagedEntry>& files, const std::string& versionText)
{
  struct stat st;
  if (fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (rel == kVersionFile) {
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) != versionText.size() || versionText.empty()) return false;
    int fd = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text(versionText.size(), '\0');
    bool same = read(fd, &text[0], text.size()) == ssize_t(text.size()) && text == versionText;
    close(fd);
    return same;
  }
  auto it = files.find(rel);
  if (it == files.end()) return false;
  if (it->second.link) {
    if (!S_ISLNK(st.st_mode)) return false;
    char target[4096];
    ssize_t n = readlinkat(parent, leaf.c_str(), target, sizeof target);
    return n >= 0 && size_t(n) < sizeof target && std::string(target, size_t(n)) == it->second.target;
  }
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) != it->second.size) return false;
  int fd = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char digest[32];
  uint64_t size = 0;
  std::string ignored;
  bool same = DigestOfFd(fd, digest, size, ignored) && size == it->second.size && memcmp(digest, it->second.sha256, 32) == 0;
  close(fd);
  return same;
}

// Whether the stage holds a folder at rel (reached without following links).
bool StagedFolder(int stage, const std::string& rel)
{
  if (stage < 0) return false;
  std::string leaf, ignored;
  int parent = OpenParent(stage, rel, false, leaf, ignored);
  if (parent < 0) return false;
  struct stat st;
  bool folder = fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  close(parent);
  return folder;
}

// Undoes the journal's steps, last first. Every name is reached from the destination (and the
// backup folder) one folder at a time without following links. Only what this install made
// goes: a new file when it is still the one moved in, a new folder when the stage has it too
// (and it is empty). An unproven new file goes only when the verified package (when given)
// wrote it so.
void RollBack(const InstallFolders& f, const std::vector<JournalStep>& lines, const VerifiedPackage* package = nullptr)
{
  std::map<std::string, PackagedEntry> files;
  if (package && HasUnproven(lines) && package->archiveFd >= 0 && !ListPackage(package->archiveFd, files)) files.clear();
  int dest = open(f.dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int backup = open(f.Backup().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int stage = open(f.Stage().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dest < 0) {
    if (backup >= 0) close(backup);
    if (stage >= 0) close(stage);
    return;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string leaf, ignored;
    int parent = OpenParent(dest, it->rel, false, leaf, ignored);
    if (parent < 0) continue;
    struct stat st;
    bool exists = fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (it->kind == 'R' && backup >= 0) {
      std::string bleaf;
      int bparent = OpenParent(backup, it->rel, false, bleaf, ignored);
      if (bparent >= 0) {
        if (fstatat(bparent, bleaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) renameat(bparent, bleaf.c_str(), parent, leaf.c_str());
        close(bparent);
      }
    } else if (it->kind == 'N' && it->unproven) {
      if (exists && !S_ISDIR(st.st_mode) && package && WrittenByPackage(parent, leaf, it->rel, files, package->versionText))
        unlinkat(parent, leaf.c_str(), 0);
    } else if (it->kind == 'N') {
      if (exists && !S_ISDIR(st.st_mode) && st.st_dev == it->dev && st.st_ino == it->ino) unlinkat(parent, leaf.c_str(), 0);
    } else if (it->kind == 'D') {
      if (exists && S_ISDIR(st.st_mode) && StagedFolder(stage, it->rel)) unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
    }
    fsync(parent);
    close(parent);
  }
  if (backup >= 0) close(backup);
  if (stage >= 0) close(stage);
  close(dest);
}

void CleanUp(const InstallFolders& f)
{
  // The journal outlives the backups, so an interruption here is picked up by RecoverInterrupted.
  // A stage left over after that is removed by the next UnpackSafely.
  RemoveTree(f.Backup());
  unlink(f.Journal().c_str());
  RemoveTree(f.Stage());
}

}  // namespace

bool ParseHexKey(const char* hex, unsigned char* out, size_t outSize)
{
  // The exact length leaves room for no separators: 32 bytes need 64 digits, of either case.
  if (!hex || strlen(hex) != outSize * 2) return false;
  size_t bin = 0;
  return sodium_hex2bin(out, outSize, hex, outSize * 2, nullptr, &bin, nullptr) == 0 && bin == outSize;
}

bool UnpackSafely(int archiveFd, const std::string& stage, uint64_t unpackedLimit, std::string& err,
                  bool* storageFault)
{
  t_lastErrno = 0;
  if (storageFault) *storageFault = false;
  if (!RemoveTree(stage) || mkdir(stage.c_str(), 0700) != 0) {
    err = Format("无法创建临时文件夹%s：%s", G(stage).c_str(), SysErr().c_str());
    if (storageFault) *storageFault = IsStorageFault(t_lastErrno);
    return false;
  }
  int root = open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) {
    err = Format("无法打开临时文件夹%s", G(stage).c_str());
    return false;
  }
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  bool ok = true;
  uint64_t budget = unpackedLimit;
  if (lseek(archiveFd, 0, SEEK_SET) != 0 || archive_read_open_fd(a, archiveFd, 65536) != ARCHIVE_OK) {
    err = "更新包无法打开";
    ok = false;
  }
  archive_entry* e;
  int r = ARCHIVE_EOF;
  while (ok && (r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(e);
    std::string rel;
    if (!name || !SafeEntryPath(name, rel)) {
      err = Format("更新包含有不安全的路径：%s", G(name ? name : "").c_str());
      ok = false;
    } else if (rel == kVersionFile || rel.rfind(std::string(kVersionFile) + "/", 0) == 0) {
      err = Format("更新包含有保留的文件名：%s", kVersionFile);
      ok = false;
    } else if (!rel.empty() && !StageEntry(a, e, root, rel, budget, err)) {
      ok = false;
    }
  }
  if (ok && r != ARCHIVE_EOF) {
    err = "更新包已损坏，无法解开";
    ok = false;
  }
  archive_read_free(a);
  close(root);
  if (!ok && storageFault) *storageFault = IsStorageFault(t_lastErrno);
  if (!ok) RemoveTree(stage);
  return ok;
}

bool InstallStaged(const InstallFolders& f, std::string& err, const std::function<void(int)>& afterEach)
{
  std::vector<StagedEntry> entries;
  if (!ListTree(f.Stage(), "", entries)) {
    err = "无法读取临时文件夹";
    return false;
  }
  // The version file goes in last: a destination that names the new version holds all of it.
  std::stable_partition(entries.begin(), entries.end(), [](const StagedEntry& e) { return e.rel != kVersionFile; });
  if (!RemoveTree(f.Backup()) || mkdir(f.Backup().c_str(), 0700) != 0 || !MakeDirs(f.dest)) {
    err = Format("无法创建文件夹%s", G(f.dest).c_str());
    return false;
  }
  Journal journal;
  if (!journal.Create(f)) {
    err = Format("无法写入安装记录：%s", SysErr().c_str());
    return false;
  }
  bool ok = true;
  int moved = 0;
  std::set<std::string> touched{f.dest, f.Backup()};
  for (const StagedEntry& e : entries) {
    std::string d = f.dest + "/" + e.rel;
    std::string s = f.Stage() + "/" + e.rel;
    std::string b = f.Backup() + "/" + e.rel;
    struct stat st;
    bool exists = lstat(d.c_str(), &st) == 0;
    touched.insert(ParentOf(d));
    if (e.isDir) {
      if (exists && !S_ISDIR(st.st_mode)) {
        err = Format("%s已存在且不是文件夹", G(e.rel).c_str());
        ok = false;
      } else if (!exists && (!journal.Write('D', e.rel) || mkdir(d.c_str(), 0755) != 0)) {
        err = Format("无法创建文件夹%s：%s", G(e.rel).c_str(), SysErr().c_str());
        ok = false;
      }
    } else if (exists && S_ISDIR(st.st_mode)) {
      err = Format("%s已存在且是文件夹", G(e.rel).c_str());
      ok = false;
    } else if (exists) {
      // A second name keeps the old file while the new one takes its place in one rename.
      touched.insert(ParentOf(b));
      if (!journal.Write('R', e.rel) || !MakeDirs(ParentOf(b)) ||
          (link(d.c_str(), b.c_str()) != 0 && rename(d.c_str(), b.c_str()) != 0) ||
          rename(s.c_str(), d.c_str()) != 0) {
        err = Format("无法替换%s：%s", G(e.rel).c_str(), SysErr().c_str());
        ok = false;
      }
    } else if (struct stat staged; lstat(s.c_str(), &staged) != 0 || !journal.WriteNew(e.rel, staged) ||
                                    rename(s.c_str(), d.c_str()) != 0) {
      err = Format("无法写入%s：%s", G(e.rel).c_str(), SysErr().c_str());
      ok = false;
    }
    if (!ok) break;
    if (!e.isDir && afterEach) afterEach(++moved);
  }
  // Every rename is on the disk before the journal says the install is complete.
  for (const std::string& folder : touched)
    if (ok && !SyncFolder(folder)) {
      err = Format("无法写入%s：%s", G(folder).c_str(), SysErr().c_str());
      ok = false;
    }
  if (ok && !journal.Commit()) ok = false;
  journal.Close();
  std::vector<JournalStep> lines;
  bool committed = false;
  ReadJournal(f.Journal(), lines, committed);
  if (!ok) {
    if (err.empty()) err = Format("无法写入安装记录：%s", SysErr().c_str());
    RollBack(f, lines);
  }
  CleanUp(f);
  return ok;
}

bool JournalNeedsPackage(const InstallFolders& f)
{
  std::vector<JournalStep> lines;
  bool committed = false;
  return ReadJournal(f.Journal(), lines, committed) && !committed && HasUnproven(lines);
}

bool RecoverInterrupted(const InstallFolders& f, std::string& err, const VerifiedPackage* package)
{
  std::vector<JournalStep> lines;
  bool committed = false;
  if (ReadJournal(f.Journal(), lines, committed) && !committed) RollBack(f, lines, package);
  CleanUp(f);
  if (PathExists(f.Journal())) {
    err = Format("无法清理上次未完成的安装：%s", G(f.work).c_str());
    return false;
  }
  return true;
}

}  // namespace downctrl
