// Paths of the download component: the Windows-form folder it is given, the names inside a
// package, and the work folder beside the destination.
#pragma once
#include <string>

namespace downctrl {

// The native path of a Windows-form GBK path ("\home\ann\hg\games\x" -> "/home/ann/hg/games/x").
// A component that does not exist with its exact name is looked up without regard to case.
// False when the text does not convert.
bool NativeFromWindows(const std::string& winGbk, std::string& native);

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

}  // namespace downctrl
