// Update packages: the detached Ed25519 signature, unpacking into a staging folder, and moving
// the staged files into the destination so that a failure or an interruption leaves the
// previous files in place.
#pragma once
#include <functional>
#include <string>

namespace downctrl {

// 64 hex digits -> 32 bytes; false when the text is anything else.
bool ParseHexKey(const char* hex, unsigned char* out, size_t outSize);

// Checks the whole file against a 64-byte signature; err (GBK) says why not.
bool VerifyFile(const std::string& path, const unsigned char sig[64], const unsigned char pk[32], std::string& err);

// Unpacks a .tar.gz into stage (created empty). Refuses absolute names, "..", links that leave
// stage, writing through a link, and anything that is not a file, folder or link.
bool UnpackSafely(const std::string& archive, const std::string& stage, std::string& err);

// The work folder keeps "stage", "backup" and the "journal" of an install in progress.
struct InstallFolders {
  std::string dest;   // destination folder
  std::string work;   // beside it
  std::string Stage() const { return work + "/stage"; }
  std::string Backup() const { return work + "/backup"; }
  std::string Journal() const { return work + "/journal"; }
};

// Moves every staged entry into dest. Each file is replaced by one rename, the replaced one
// kept in backup until all are in; then the journal is committed and the backups dropped.
// On failure everything moved so far is put back. afterEach (tests) runs after each file.
bool InstallStaged(const InstallFolders& f, std::string& err, const std::function<void(int)>& afterEach = {});

// Finishes what an interrupted install left: rolls back an uncommitted journal, or completes
// the clean-up of a committed one. True when nothing is left to do.
bool RecoverInterrupted(const InstallFolders& f, std::string& err);

}  // namespace downctrl
