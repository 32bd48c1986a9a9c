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

namespace downctrl {
namespace {

bool ReadAll(const std::string& path, std::string& out)
{
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

bool WriteAll(const std::string& path, const std::string& data, mode_t mode)
{
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == ssize_t(data.size());
  return close(fd) == 0 && ok;
}

std::string Hex(const unsigned char* p, size_t n)
{
  std::string s(n * 2 + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), p, n);
  s.pop_back();
  return s;
}

}  // namespace

void PublicKeyOfSeed(const unsigned char seed[32], unsigned char pk[32])
{
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  sodium_memzero(sk, sizeof sk);
}

bool MakeKeyPair(const std::string& secretPath, const std::string& publicPath, std::string& err)
{
  if (sodium_init() < 0) {
    err = "libsodium could not start";
    return false;
  }
  unsigned char seed[32], pk[32];
  randombytes_buf(seed, sizeof seed);
  PublicKeyOfSeed(seed, pk);
  std::string seedHex = Hex(seed, 32) + "\n";
  sodium_memzero(seed, sizeof seed);
  // The secret file is made readable by its owner alone, before anything is written to it.
  unlink(secretPath.c_str());
  bool ok = WriteAll(secretPath, seedHex, 0600) && WriteAll(publicPath, Hex(pk, 32) + "\n", 0644);
  sodium_memzero(seedHex.data(), seedHex.size());
  if (!ok) err = "cannot write " + secretPath + " / " + publicPath + ": " + strerror(errno);
  return ok;
}

bool ReadKeyFile(const std::string& path, unsigned char out[32], std::string& err)
{
  std::string text;
  if (!ReadAll(path, text)) {
    err = "cannot read " + path;
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  bool ok = ParseHexKey(text.c_str(), out, 32);
  sodium_memzero(text.data(), text.size());
  if (!ok) err = path + " does not hold 64 hex digits";
  return ok;
}

bool SignFile(const std::string& file, const unsigned char seed[32], std::string& err)
{
  if (sodium_init() < 0) {
    err = "libsodium could not start";
    return false;
  }
  std::string data;
  if (!ReadAll(file, data)) {
    err = "cannot read " + file;
    return false;
  }
  unsigned char pk[32], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
  sodium_memzero(sk, sizeof sk);
  if (!WriteAll(file + ".sig", std::string(reinterpret_cast<char*>(sig), sizeof sig), 0644)) {
    err = "cannot write " + file + ".sig";
    return false;
  }
  return true;
}

bool ReadSignature(const std::string& sigPath, unsigned char sig[64], std::string& err)
{
  std::string data;
  if (!ReadAll(sigPath, data) || data.size() != 64) {
    err = sigPath + " is not a 64-byte signature";
    return false;
  }
  memcpy(sig, data.data(), 64);
  return true;
}

bool WriteTarGz(const std::string& out, const std::vector<PackEntry>& entries, std::string& err)
{
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    err = "cannot write " + out + ": " + (archive_error_string(a) ? archive_error_string(a) : "?");
    archive_write_free(a);
    return false;
  }
  bool ok = true;
  for (const PackEntry& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.name.c_str());
    archive_entry_set_mtime(ae, 0, 0);
    switch (e.kind) {
      case PackEntry::File:
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_perm(ae, e.executable ? 0755 : 0644);
        archive_entry_set_size(ae, la_int64_t(e.data.size()));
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
    if (archive_write_header(a, ae) != ARCHIVE_OK ||
        (e.kind == PackEntry::File && !e.data.empty() &&
         archive_write_data(a, e.data.data(), e.data.size()) != la_ssize_t(e.data.size()))) {
      err = "cannot add " + e.name + ": " + (archive_error_string(a) ? archive_error_string(a) : "?");
      ok = false;
    }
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

bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& err)
{
  std::vector<std::string> todo{""};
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
      PackEntry e;
      e.name = r;
      if (S_ISDIR(st.st_mode)) {
        e.kind = PackEntry::Folder;
        todo.push_back(r);
      } else if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
        if (n < 0) continue;
        e.kind = PackEntry::Symlink;
        e.data.assign(target, size_t(n));
      } else if (S_ISREG(st.st_mode)) {
        e.kind = PackEntry::File;
        e.executable = (st.st_mode & 0100) != 0;
        if (!ReadAll(p, e.data)) {
          closedir(d);
          err = "cannot read " + p;
          return false;
        }
      } else {
        continue;
      }
      entries.push_back(std::move(e));
    }
    closedir(d);
  }
  std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace downctrl
