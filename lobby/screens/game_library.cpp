#include "lobby/screens/game_library.h"

#include <cstdio>

#include "lobby/screens/game_tree.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace lobby {

std::string ChooseGameLibrary(const std::string& programFolder, const std::string& userDataFolder, bool writable,
                              bool packaged)
{
  if ((writable && !packaged) || userDataFolder.empty() || userDataFolder == programFolder)
    return std::string();
  return userDataFolder;
}

namespace {

// Looks for the client below one root. False when the root refuses the path.
bool LookIn(const std::string& root, const std::string& clientPath, ClientLocation* out, std::string* reason)
{
  if (!CheckClientPath(root, clientPath, reason))
    return false;
  // The program path a start and an install use: "%s\%s" in 260 bytes. One that does not fit
  // would name another file than the list's.
  char buffer[MAX_PATH];
  if (snprintf(buffer, sizeof buffer, "%s\\%s", root.c_str(), clientPath.c_str()) >= int(sizeof buffer)) {
    if (reason)
      *reason = "路径过长";
    return false;
  }
  std::string programPath = buffer;
  std::string native, resolved;
  bool found = ResolveProgram(programPath.c_str(), native);
  // "X.exe" may be found as X: that file must stay inside too.
  if (found && (!WinPathFromNative(native, resolved) || !PathStaysInside(root.c_str(), resolved.c_str()))) {
    if (reason)
      *reason = "指向程序目录之外";
    return false;
  }
  out->installed = found;
  out->root = root;
  out->programPath = programPath;
  return true;
}

}  // namespace

bool LocateClient(const GameFolders& folders, const std::string& clientPath, ClientLocation* out, std::string* reason)
{
  ClientLocation inLibrary, inProgram;
  if (!folders.library.empty() && !LookIn(folders.library, clientPath, &inLibrary, reason)) {
    if (reason)
      *reason += "（用户的游戏文件夹）";
    return false;
  }
  if (!LookIn(folders.program, clientPath, &inProgram, reason))
    return false;
  if (folders.library.empty() || (inProgram.installed && !inLibrary.installed))
    *out = inProgram;
  else
    *out = inLibrary;  // the user's copy wins; a missing game is installed into the library
  out->installPath = folders.library.empty() ? inProgram.programPath : inLibrary.programPath;
  return true;
}

bool MakeFoldersBelow(const std::string& root, const std::string& folder)
{
  if (folder == root)
    return DirExists(root.c_str());
  if (folder.size() <= root.size() + 1 || folder.compare(0, root.size(), root) != 0 || folder[root.size()] != '\\')
    return false;
  // Level by level, at the '\' that are characters of their own.
  for (size_t i = root.size() + 1; i <= folder.size(); ++i) {
    if (i < folder.size() && IsGbkLead(static_cast<unsigned char>(folder[i])) && i + 1 < folder.size()) {
      ++i;
      continue;
    }
    if (i == folder.size() || folder[i] == '\\') {
      std::string level = folder.substr(0, i);
      if (!DirExists(level.c_str()) && !CreateFolder(level.c_str()))
        return false;
    }
  }
  return true;
}

}  // namespace lobby
