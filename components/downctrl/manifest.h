// The signed manifest of an update package and the version file an install leaves in its
// destination. A manifest is a short text, signed (Ed25519, 64 bytes, "<package>.manifest.sig")
// under the build's key, that names the package, its version, the archive's size and SHA-256
// digest and how many bytes its files take unpacked:
//
//   QZMANIFEST 1
//   package <name>
//   version <number>
//   size <bytes>
//   unpacked <bytes>
//   sha256 <64 lower-case hex digits>
//
// Exactly these six lines in this order, each ended by one '\n', nothing else: anything more,
// less or different is refused. Numbers are decimal without leading zeros.
#pragma once
#include <cstdint>
#include <string>

namespace downctrl {

constexpr size_t kManifestMaxBytes = 1024;
constexpr size_t kSignatureSize = 64;
constexpr uint64_t kMaxPackageBytes = uint64_t(4) << 30;     // 4 GiB of archive
constexpr uint64_t kMaxUnpackedBytes = uint64_t(16) << 30;   // 16 GiB of files
// The file an install leaves in its destination, written last: "package <name>\nversion <n>\n".
constexpr const char* kVersionFile = ".hgpackage";

struct Manifest {
  std::string package;  // UTF-8, as in file names
  uint64_t version = 0, size = 0, unpacked = 0;
  unsigned char sha256[32] = {};
};

// Strict; err (GBK) names what is wrong.
bool ParseManifest(const std::string& text, Manifest& out, std::string& err);
std::string FormatManifest(const Manifest& m);
bool VerifyManifestSignature(const std::string& text, const std::string& sig, const unsigned char pk[32],
                             std::string& err);

// SHA-256 of the open file from its start to its end (read with pread: the offset is left
// alone); size receives the bytes read.
bool DigestOfFd(int fd, unsigned char out[32], uint64_t& size, std::string& err);

std::string FormatVersionFile(const std::string& package, uint64_t version);
// The version the destination's version file names; false when there is none (or it is not
// a version file: a destination that was never installed by a package).
bool ReadInstalledVersion(const std::string& dest, uint64_t& version);

}  // namespace downctrl
