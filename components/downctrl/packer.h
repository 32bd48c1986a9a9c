// The making side of update packages, for the packing tool and the tests: key pairs, .tar.gz
// packages and their signed manifests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "components/downctrl/manifest.h"

namespace downctrl {

// A secret key file holds the 32-byte Ed25519 seed as 64 hex digits; a public key file the
// 32-byte public key as 64 hex digits. Both are one line. An existing secret key file is never
// replaced unless force is set (a lost key cannot sign updates for the programs that trust it).
bool MakeKeyPair(const std::string& secretPath, const std::string& publicPath, bool force, std::string& err);
bool ReadKeyFile(const std::string& path, unsigned char out[32], std::string& err);
// The public key that belongs to a seed.
void PublicKeyOfSeed(const unsigned char seed[32], unsigned char pk[32]);

// One entry of a package as written (names are taken as given: the tests use this to make
// packages a careful packer never would).
struct PackEntry {
  enum Kind { File, Folder, Symlink, Hardlink, Device } kind = File;  // Device: a character device 1:3
  std::string name;
  std::string data;    // File: contents (unless source is set); Symlink / Hardlink: the target
  bool executable = false;
  std::string source;  // File: streamed from this file instead of data
  uint64_t size = 0;   // the size of source
};
bool WriteTarGz(const std::string& out, const std::vector<PackEntry>& entries, std::string& err);
// Every file, folder and link below folder, names relative to it, in sorted order; files are
// named by their source, not read. Refuses (naming every such entry) what every client would
// refuse: links that are absolute or climb out of folder, devices, pipes and sockets.
bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& err);

// The manifest of an archive: its size and digest (read in pieces) and the bytes its files take.
bool ManifestOfArchive(const std::string& archive, const std::string& package, uint64_t version, Manifest& out,
                       std::string& err);
// Writes manifestPath and manifestPath + ".sig" (the detached signature of the manifest's text).
bool WriteSignedManifest(const std::string& manifestPath, const Manifest& m, const unsigned char seed[32],
                         std::string& err);
// "<dir>/<name>.tar.gz" -> "<dir>/<name>.manifest"; name receives <name>. False for another form.
bool ManifestPathOf(const std::string& archive, std::string& manifestPath, std::string& name);
// Checks an archive against the manifest beside it as a client would: signature, name, size,
// digest. out receives the manifest.
bool CheckPackage(const std::string& archive, const unsigned char pk[32], Manifest& out, std::string& err);

}  // namespace downctrl
