/*
 * Turns the manifest text into checked fields and back, verifies its signature, hashes the
 * archive, and formats or reads the version file. The functions share no state; those that can
 * fail return false. The signature covers the text byte for byte, so VerifyManifestSignature needs
 * it as received, not rebuilt from the fields. Offered and installed versions go through the same
 * number parser, so they compare as plain integers.
 */
#include "components/downctrl/manifest.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "components/downctrl/text.h"

namespace downctrl {
namespace {

bool ParseNumber(const std::string& s, uint64_t& out)
{
  // With at most 19 digits the largest value, 9999999999999999999, still fits in 64 bits, so the
  // loop cannot overflow. "0" passes, "07" does not. On false, out may hold the digits read so
  // far.
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + uint64_t(c - '0');
  }
  return true;
}

// "key value" with exactly one blank; value may not be empty.
bool Field(const std::string& line, const char* key, std::string& value)
{
  size_t n = strlen(key);
  if (line.size() <= n + 1 || line.compare(0, n, key) != 0 || line[n] != ' ') return false;
  value = line.substr(n + 1);
  return true;
}

bool ValidPackageName(const std::string& s)
{
  if (s.empty() || s.size() > 259 || s[0] == '.' || s[0] == ' ' || s.back() == ' ') return false;
  // Unsigned, because UTF-8 bytes from 0x80 up would be negative as signed chars and be refused as
  // control characters.
  for (unsigned char c : s)
    if (c < ' ' || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace

bool ParseManifest(const std::string& text, Manifest& out, std::string& err)
{
  out = Manifest();
  err = "更新包清单格式无效";
  if (text.size() > kManifestMaxBytes || text.empty() || text.back() != '\n') return false;
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
  std::string v[5];
  if (lines.size() != 6 || lines[0] != "QZMANIFEST 1" || !Field(lines[1], "package", v[0]) ||
      !Field(lines[2], "version", v[1]) || !Field(lines[3], "size", v[2]) || !Field(lines[4], "unpacked", v[3]) ||
      !Field(lines[5], "sha256", v[4]))
    return false;
  size_t binLen = 0;
  // sodium_hex2bin also takes upper-case digits; the character test is what holds the digest to
  // lower case.
  bool hexOk = v[4].size() == 64 && v[4].find_first_not_of("0123456789abcdef") == std::string::npos &&
               sodium_hex2bin(out.sha256, 32, v[4].c_str(), 64, nullptr, &binLen, nullptr) == 0 && binLen == 32;
  if (!ValidPackageName(v[0]) || !ParseNumber(v[1], out.version) || !ParseNumber(v[2], out.size) ||
      !ParseNumber(v[3], out.unpacked) || !hexOk || out.version == 0 || out.size == 0)
    return false;
  // Exactly 4294967296 archive bytes still pass, one more does not.
  if (out.size > kMaxPackageBytes || out.unpacked > kMaxUnpackedBytes) {
    err = Format("更新包过大（%llu字节，解开后%llu字节）", (unsigned long long)out.size,
                 (unsigned long long)out.unpacked);
    return false;
  }
  out.package = v[0];
  err.clear();
  return true;
}

std::string FormatManifest(const Manifest& m)
{
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, m.sha256, 32);
  return "QZMANIFEST 1\npackage " + m.package + "\nversion " + std::to_string(m.version) + "\nsize " +
         std::to_string(m.size) + "\nunpacked " + std::to_string(m.unpacked) + "\nsha256 " + hex + "\n";
}

bool VerifyManifestSignature(const std::string& text, const std::string& sig, const unsigned char pk[32],
                             std::string& err)
{
  if (sodium_init() < 0) {
    err = "无法初始化校验库";
    return false;
  }
  // The length is tested first because the verify call is given no signature length and reads 64
  // bytes whatever sig holds.
  if (sig.size() != kSignatureSize ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), text.size(), pk) != 0) {
    err = "更新包清单的签名校验失败，清单可能已被篡改";
    return false;
  }
  return true;
}

bool DigestOfFd(int fd, unsigned char out[32], uint64_t& size, std::string& err)
{
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  std::vector<unsigned char> buf(1 << 16);
  size = 0;
  for (;;) {
    // size doubles as the read offset, so it ends as the number of bytes hashed.
    ssize_t n = pread(fd, buf.data(), buf.size(), off_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = "无法读取下载的更新包";
      return false;
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&st, buf.data(), size_t(n));
    size += uint64_t(n);
  }
  crypto_hash_sha256_final(&st, out);
  return true;
}

std::string FormatVersionFile(const std::string& package, uint64_t version)
{
  return "package " + package + "\nversion " + std::to_string(version) + "\n";
}

bool ReadInstalledVersion(const std::string& dest, uint64_t& version)
{
  version = 0;
  int fd = open((dest + "/" + kVersionFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The longest version file a valid manifest leads to has 296 bytes (8 + 259 + 9 + 19 + 1), so
  // one read takes it whole.
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  std::string text(buf, size_t(n));
  size_t at = text.find("\nversion ");
  if (at == std::string::npos) return false;
  size_t end = text.find('\n', at + 1);
  // For "package a\nversion 12\n", at is 9 and end is 20, so two characters from 18 on are parsed:
  // "12". A file cut off before the last newline is refused.
  return end != std::string::npos && ParseNumber(text.substr(at + 9, end - at - 9), version);
}

}  // namespace downctrl
