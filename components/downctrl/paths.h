// Paths of the download component: the names inside a package, the work folder beside the
// destination, and removing and making trees. Windows-form paths are the platform's
// (platform/path.h).
#pragma once
#include <string>

namespace downctrl {

// Normalises a package entry name into a relative path below the package root ("./a//b" ->
// "a/b"). False when the name is absolute, climbs with "..", holds control characters or is
// empty; "." alone (the root itself) gives true with an empty rel.
bool SafeEntryPath(const std::string& name, std::string& rel);

// True when a symbolic link at rel (relative to the package root) with the given target
// stays inside the root: the target is relative, never climbs above the root, and climbs only
// at its start. A ".." after a name would be resolved through that name, which may itself be
// a link ("a" -> ".", then "x" -> "a/../etc" leaves the root though it reads as inside).
bool LinkStaysInside(const std::string& rel, const std::string& target);

// Removes a file or a whole tree without following links; a missing path is no error.
bool RemoveTree(const std::string& path);
// Creates the folder and any missing parents.
bool MakeDirs(const std::string& path);
bool PathExists(const std::string& path);

// The work folder of a destination: "<parent>/.<name>.hgupdate".
bool WorkFolderFor(const std::string& dest, std::string& work);

// The destination as it really is: an absolute path whose existing part has every link
// resolved (a link to a destination names the same destination, the same work folder and so
// the same lock). False for a relative path or one that climbs with "..".
bool RealDestination(const std::string& native, std::string& real);

// Opens the work folder, creating it for this user alone (0700) when missing. An existing one
// must be a folder (not a link), owned by this user and writable by no one else; err (GBK)
// says why not. The folder's descriptor is the base of every file opened in it.
bool OpenWorkFolder(const std::string& path, int& fd, std::string& err);

// Opens name in the folder dirFd without following a link (O_NOFOLLOW is added). A link
// found there was planted (the work folder is its owner's alone): it is removed, never
// followed, and with O_CREAT a fresh file takes its place; without, the file counts as missing.
int OpenNoFollow(int dirFd, const char* name, int flags, unsigned mode = 0600);

// Flushes a folder's entries (new names, renames) to the disk.
bool SyncFolder(const std::string& path);

}  // namespace downctrl
