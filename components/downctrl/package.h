// Update packages: unpacking a verified archive into a staging folder, and moving the staged
// files into the destination so that a failure or an interruption leaves the previous files in
// place. What makes an archive verified is the signed manifest (manifest.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace downctrl {

// 64 hex digits -> 32 bytes; false when the text is anything else.
bool ParseHexKey(const char* hex, unsigned char* out, size_t outSize);

// Unpacks the .tar.gz open as archiveFd (read from its start, never reopened by name) into
// stage (created empty). Refuses absolute names, "..", links that leave stage, writing through
// a link, anything that is not a file, folder or link, the version file's name at the top, and
// more than unpackedLimit bytes of file data. storageFault (when given) tells a failure of this
// machine's disk (full, over quota, read-only, failing) from a package that is refused.
bool UnpackSafely(int archiveFd, const std::string& stage, uint64_t unpackedLimit, std::string& err,
                  bool* storageFault = nullptr);

// The work folder keeps "stage", "backup" and the "journal" of an install in progress.
struct InstallFolders {
  std::string dest;   // destination folder
  std::string work;   // beside it
  std::string Stage() const { return work + "/stage"; }
  std::string Backup() const { return work + "/backup"; }
  std::string Journal() const { return work + "/journal"; }
};

// Moves every staged entry into dest, the version file (if staged) last. Each file is replaced
// by one rename, the replaced one kept in backup until all are in; then the folders are synced,
// the journal is committed and the backups dropped. On failure everything moved so far is put
// back. afterEach (tests) runs after each file.
bool InstallStaged(const InstallFolders& f, std::string& err, const std::function<void(int)>& afterEach = {});

// What a verified package says an install of it wrote: its archive, open and already checked
// against the signed manifest, and the text of the version file it leaves.
struct VerifiedPackage {
  int archiveFd = -1;
  std::string versionText;
};

// Finishes what an interrupted install left: rolls back an uncommitted journal, or completes
// the clean-up of a committed one. A journal line that is not a plain name inside the
// destination, or that leads through a link, is never replayed; a roll-back removes a new file
// only while it is the very file the install moved in (its identity is in the journal) and a
// new folder only when the stage has it too. The previous component's journal names its new
// files without their identity: such a file is removed only when it is, byte for byte, what
// package wrote under its name (without a package it stays). True when nothing is left to do.
bool RecoverInterrupted(const InstallFolders& f, std::string& err, const VerifiedPackage* package = nullptr);

// Whether an interrupted install waits for its package: an uncommitted journal of the previous
// component, whose new files only the verified package can tell from the user's.
bool JournalNeedsPackage(const InstallFolders& f);

}  // namespace downctrl
