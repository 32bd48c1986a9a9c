#include "components/downctrl/packer.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "components/downctrl/package.h"
#include "components/downctrl/paths.h"

namespace downctrl {
namespace {

// The limit is compared once the whole file is in out, so out is filled even when a file that is
// too long gives false. Exactly limit bytes still pass.
bool ReadAll(const std::string& path, std::string& out, size_t limit)
{
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return out.size() <= limit;
}

// Writes a new file; excl: fail when it exists.
bool WriteAll(const std::string& path, const std::string& data, mode_t mode, bool excl = false)
{
  // mode counts only when open creates the file; an existing file that is truncated keeps its
  // permissions. O_EXCL also refuses a symbolic link at path, even a dangling one.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | (excl ? O_EXCL : O_TRUNC) | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // A short write counts as failure, and so does an error that only close reports. A failed call
  // can leave a partly written file behind.
  bool ok = write(fd, data.data(), data.size()) == ssize_t(data.size());
  return close(fd) == 0 && ok;
}

std::string Hex(const unsigned char* p, size_t n)
{
  // sodium_bin2hex writes two digits per byte and a closing NUL, so 32 bytes need 65 characters;
  // pop_back then drops the NUL and leaves 64.
  std::string s(n * 2 + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), p, n);
  s.pop_back();
  return s;
}

std::string ArchiveError(archive* a) { return archive_error_string(a) ? archive_error_string(a) : "?"; }

}  // namespace

void PublicKeyOfSeed(const unsigned char seed[32], unsigned char pk[32])
{
  // libsodium's secret key contains the seed itself, so this copy is wiped before the stack frame
  // is given up.
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  sodium_memzero(sk, sizeof sk);
}

bool MakeKeyPair(const std::string& secretPath, const std::string& publicPath, bool force, std::string& err)
{
  if (sodium_init() < 0) {
    err = "libsodium could not start";
    return false;
  }
  struct stat st;
  // lstat does not follow links, so a dangling link at secretPath also counts as an existing key.
  if (!force && lstat(secretPath.c_str(), &st) == 0) {
    err = secretPath + " already exists; it may be the key your programs trust (use --force to replace it)";
    return false;
  }
  unsigned char seed[32], pk[32];
  randombytes_buf(seed, sizeof seed);
  PublicKeyOfSeed(seed, pk);
  std::string seedHex = Hex(seed, 32) + "\n";
  sodium_memzero(seed, sizeof seed);
  // The secret file is made readable by its owner alone, before anything is written to it.
  if (force) unlink(secretPath.c_str());
  // The public file is written only after the secret one succeeded, so a secret file that cannot
  // be created leaves an earlier public key untouched. The secret is created exclusively: if
  // something takes the path after the check above, this fails instead of writing into it.
  bool ok = WriteAll(secretPath, seedHex, 0600, true) && WriteAll(publicPath, Hex(pk, 32) + "\n", 0644);
  sodium_memzero(seedHex.data(), seedHex.size());
  if (!ok) err = "cannot write " + secretPath + " / " + publicPath + ": " + strerror(errno);
  return ok;
}

// Reads secret and public key files alike, since both hold 32 bytes as hex. Line ends and spaces
// are dropped at the end of the text only; whatever else is there goes to ParseHexKey.
bool ReadKeyFile(const std::string& path, unsigned char out[32], std::string& err)
{
  std::string text;
  if (!ReadAll(path, text, 4096)) {
    err = "cannot read " + path;
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  bool ok = ParseHexKey(text.c_str(), out, 32);
  // The text may be a secret seed, so it is wiped whether or not it parsed.
  sodium_memzero(text.data(), text.size());
  if (!ok) err = path + " does not hold 64 hex digits";
  return ok;
}

bool WriteTarGz(const std::string& out, const std::vector<PackEntry>& entries, std::string& err)
{
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  // No time in the gzip header: the same files make the same archive (and its manifest).
  archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    err = "cannot write " + out + ": " + ArchiveError(a);
    archive_write_free(a);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (const PackEntry& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.name.c_str());
    archive_entry_set_mtime(ae, 0, 0);
    int src = -1;
    switch (e.kind) {
      case PackEntry::File:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_perm(ae, e.executable ? 0755 : 0644);
        archive_entry_set_size(ae, la_int64_t(e.source.empty() ? e.data.size() : e.size));
        break;
      case PackEntry::Folder:
        archive_entry_set_filetype(ae, AE_IFDIR);
        archive_entry_set_perm(ae, 0755);
        break;
      case PackEntry::Symlink:
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_set_perm(ae, 0777);
        archive_entry_set_symlink(ae, e.data.c_str());
        break;
      case PackEntry::Hardlink:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_perm(ae, 0644);
        archive_entry_set_hardlink(ae, e.data.c_str());
        archive_entry_set_size(ae, 0);
        break;
      case PackEntry::Device:
        archive_entry_set_filetype(ae, AE_IFCHR);
        archive_entry_set_perm(ae, 0666);
        archive_entry_set_rdevmajor(ae, 1);
        archive_entry_set_rdevminor(ae, 3);
        break;
    }
    if (e.kind == PackEntry::File && !e.source.empty() && (src = open(e.source.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
      err = "cannot read " + e.source + ": " + strerror(errno);
      ok = false;
    } else if (archive_write_header(a, ae) != ARCHIVE_OK) {
      err = "cannot add " + e.name + ": " + ArchiveError(a);
      ok = false;
    } else if (e.kind == PackEntry::File && src >= 0) {
      // Streamed: the file is never held whole in memory. Exactly the size announced in the header.
      uint64_t left = e.size;
      while (ok && left > 0) {
        ssize_t n = read(src, buf.data(), std::min<uint64_t>(buf.size(), left));
        if (n <= 0) {
          err = e.source + " changed while it was packed";
          ok = false;
        } else if (archive_write_data(a, buf.data(), size_t(n)) != n) {
          err = "cannot add " + e.name + ": " + ArchiveError(a);
          ok = false;
        } else {
          left -= uint64_t(n);
        }
      }
    } else if (e.kind == PackEntry::File && !e.data.empty() &&
               archive_write_data(a, e.data.data(), e.data.size()) != la_ssize_t(e.data.size())) {
      err = "cannot add " + e.name + ": " + ArchiveError(a);
      ok = false;
    }
    if (src >= 0) close(src);
    archive_entry_free(ae);
    if (!ok) break;
  }
  if (archive_write_close(a) != ARCHIVE_OK && ok) {
    err = "cannot finish " + out;
    ok = false;
  }
  archive_write_free(a);
  return ok;
}

// Walks the tree with a stack of relative folder names, starting at the root as an empty name.
// Refused entries are gathered rather than ending the walk, so one run names them all. After a
// false result entries may hold part of the listing.
bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& err)
{
  std::vector<std::string> todo{""}, refused;
  while (!todo.empty()) {
    std::string rel = todo.back();
    todo.pop_back();
    std::string path = rel.empty() ? folder : folder + "/" + rel;
    DIR* d = opendir(path.c_str());
    if (!d) {
      err = "cannot read folder " + path;
      return false;
    }
    while (dirent* de = readdir(d)) {
      if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, "..")) continue;
      std::string r = rel.empty() ? de->d_name : rel + "/" + de->d_name;
      std::string p = folder + "/" + r;
      struct stat st;
      if (lstat(p.c_str(), &st) != 0) continue;
      std::string safe;
      // A name must already be in normal form, because the client-side rule would otherwise store
      // it under another path than the one listed. A refused folder is not descended into.
      if (!SafeEntryPath(r, safe) || safe != r) {
        refused.push_back(r + " (a name with control characters or \\)");
        continue;
      }
      // The whole relative path is compared, so the same file name inside a subfolder does not
      // match.
      if (r == kVersionFile) {
        refused.push_back(r + " (the name of the version file an install writes)");
        continue;
      }
      PackEntry e;
      e.name = r;
      if (S_ISDIR(st.st_mode)) {
        e.kind = PackEntry::Folder;
        todo.push_back(r);
      } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink adds no closing NUL, so the target is taken by the returned length.
        ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
        if (n < 0) continue;
        e.kind = PackEntry::Symlink;
        e.data.assign(target, size_t(n));
        // The link is judged by its place in the package, not by where it points on this machine.
        if (!LinkStaysInside(r, e.data)) {
          refused.push_back(r + " (a link to " + e.data + ", outside the package)");
          continue;
        }
      } else if (S_ISREG(st.st_mode)) {
        e.kind = PackEntry::File;
        // Only the owner's execute bit is kept; WriteTarGz turns it into 0755 or 0644 and the
        // other permission bits are lost.
        e.executable = (st.st_mode & 0100) != 0;
        e.source = p;
        e.size = uint64_t(st.st_size);
      } else {
        refused.push_back(r + (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? " (a device)"
                               : S_ISFIFO(st.st_mode)                     ? " (a pipe)"
                                                                          : " (a socket)"));
        continue;
      }
      entries.push_back(std::move(e));
    }
    closedir(d);
  }
  if (!refused.empty()) {
    std::sort(refused.begin(), refused.end());
    err = "clients refuse packages with these entries:";
    for (const std::string& r : refused) err += "\n  " + r;
    return false;
  }
  // readdir gives no fixed order. Sorting by name also puts each folder before its contents, since
  // "a" is a prefix of "a/b" and compares lower.
  std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
  return true;
}

// Reads the archive twice: once as plain bytes for size and digest, once through libarchive to add
// up the file sizes. The second pass also shows that it can be listed to its end.
bool ManifestOfArchive(const std::string& archivePath, const std::string& package, uint64_t version, Manifest& out,
                       std::string& err)
{
  out = Manifest();
  out.package = package;
  out.version = version;
  int fd = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !DigestOfFd(fd, out.sha256, out.size, err)) {
    err = "cannot read " + archivePath;
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  // The bytes the files take unpacked, as the client counts them.
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  bool ok = archive_read_open_filename(a, archivePath.c_str(), 65536) == ARCHIVE_OK;
  archive_entry* e;
  int r = ARCHIVE_EOF;
  // Hard links are left out because their bytes are counted with the file they name. Files of 100
  // and 50 bytes plus a hard link to the first give 150. Any result but ARCHIVE_OK ends the loop,
  // and only ARCHIVE_EOF counts as a proper end.
  while (ok && (r = archive_read_next_header(a, &e)) == ARCHIVE_OK)
    if (archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e) && archive_entry_size(e) > 0)
      out.unpacked += uint64_t(archive_entry_size(e));
  if (!ok || r != ARCHIVE_EOF) {
    err = archivePath + " is not a .tar.gz: " + ArchiveError(a);
    ok = false;
  }
  archive_read_free(a);
  return ok;
}

bool WriteSignedManifest(const std::string& manifestPath, const Manifest& m, const unsigned char seed[32],
                         std::string& err)
{
  if (sodium_init() < 0) {
    err = "libsodium could not start";
    return false;
  }
  std::string text = FormatManifest(m), why;
  Manifest check;
  // The text is parsed back before it is signed, so a manifest that ParseManifest rejects never
  // reaches the disk.
  if (!ParseManifest(text, check, why)) {
    err = manifestPath + ": every client would refuse this manifest (the name must be a plain file name, the "
                         "version at most 19 digits, the archive at most 4 GiB and 16 GiB unpacked)";
    return false;
  }
  unsigned char pk[32], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  // The signature covers exactly the bytes in text, so changing even a line end in the written
  // manifest makes it invalid.
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), sk);
  sodium_memzero(sk, sizeof sk);
  if (!WriteAll(manifestPath, text, 0644) ||
      !WriteAll(manifestPath + ".sig", std::string(reinterpret_cast<char*>(sig), sizeof sig), 0644)) {
    err = "cannot write " + manifestPath + ": " + strerror(errno);
    return false;
  }
  return true;
}

// "/srv/app.tar.gz" gives the name "app" and "/srv/app.manifest". "/srv/.tar.gz" has an empty name
// and is refused, as is a name starting with a dot; both outputs are already set by then, so the
// result must be checked first.
bool ManifestPathOf(const std::string& archive, std::string& manifestPath, std::string& name)
{
  const std::string suffix = ".tar.gz";
  if (archive.size() <= suffix.size() || archive.compare(archive.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string stem = archive.substr(0, archive.size() - suffix.size());
  size_t slash = stem.rfind('/');
  name = slash == std::string::npos ? stem : stem.substr(slash + 1);
  manifestPath = stem + ".manifest";
  return !name.empty() && name[0] != '.';
}

// The signature is checked before the text is parsed, so no field of an unsigned manifest is used.
// out is filled before the name, size and digest are compared and counts only when the result is
// true.
bool CheckPackage(const std::string& archive, const unsigned char pk[32], Manifest& out, std::string& err)
{
  std::string manifestPath, name, text, sig;
  if (!ManifestPathOf(archive, manifestPath, name)) {
    err = archive + ": a package is named NAME.tar.gz";
    return false;
  }
  if (!ReadAll(manifestPath, text, kManifestMaxBytes) || !ReadAll(manifestPath + ".sig", sig, kSignatureSize)) {
    err = "cannot read " + manifestPath + " and its .sig";
    return false;
  }
  std::string why;
  if (!VerifyManifestSignature(text, sig, pk, why)) {
    err = manifestPath + ": the signature does not match this key";
    return false;
  }
  if (!ParseManifest(text, out, why)) {
    err = manifestPath + ": not a valid manifest";
    return false;
  }
  // Without this a validly signed manifest of another package could be placed beside this archive
  // under its name.
  if (out.package != name) {
    err = manifestPath + " is the manifest of " + out.package + ", not of " + name;
    return false;
  }
  Manifest actual;
  if (!ManifestOfArchive(archive, name, out.version, actual, err)) return false;
  if (actual.size != out.size || memcmp(actual.sha256, out.sha256, 32) != 0) {
    err = archive + " does not match its manifest (size or digest)";
    return false;
  }
  return true;
}

}  // namespace downctrl
