// The making side of update packages, for the packing tool and the tests: key pairs, .tar.gz
// packages and their detached signatures.
#pragma once
#include <string>
#include <vector>

namespace downctrl {

// A secret key file holds the 32-byte Ed25519 seed as 64 hex digits; a public key file the
// 32-byte public key as 64 hex digits. Both are one line.
bool MakeKeyPair(const std::string& secretPath, const std::string& publicPath, std::string& err);
bool ReadKeyFile(const std::string& path, unsigned char out[32], std::string& err);
// The public key that belongs to a seed.
void PublicKeyOfSeed(const unsigned char seed[32], unsigned char pk[32]);

// Writes <file>.sig: the 64-byte detached signature of the whole file.
bool SignFile(const std::string& file, const unsigned char seed[32], std::string& err);
bool ReadSignature(const std::string& sigPath, unsigned char sig[64], std::string& err);

// One entry of a package as written (names are taken as given: the tests use this to make
// packages a careful packer never would).
struct PackEntry {
  enum Kind { File, Folder, Symlink, Hardlink, Device } kind = File;  // Device: a character device 1:3
  std::string name;
  std::string data;    // File: contents; Symlink / Hardlink: the target
  bool executable = false;
};
bool WriteTarGz(const std::string& out, const std::vector<PackEntry>& entries, std::string& err);
// Every file, folder and link below folder, names relative to it, in sorted order.
bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& err);

}  // namespace downctrl
