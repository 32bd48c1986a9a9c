// Where the games' clients are: the program folder, and for a program folder the user may not
// write (an install for every user) a game library of the user's own that mirrors the
// program-relative client paths ("games\Gomoku\GomokuClient.exe" in the program folder is
// "<library>\games\Gomoku\GomokuClient.exe" in the library). Lookups try the library first;
// installs go to the library when there is one.
#pragma once
#include <string>

namespace lobby {

struct GameFolders {
  std::string program;  // the program folder (Windows form)
  std::string library;  // the user's game library (Windows form); empty: games live in the program folder
};

// The library a lobby uses: the user data folder when the program folder is not the user's to
// write (not writable, or looked after by the package manager); empty otherwise, or when the
// user data folder is the program folder itself.
std::string ChooseGameLibrary(const std::string& programFolder, const std::string& userDataFolder, bool writable,
                              bool packaged);

// Where a client path leads. Every root the path is looked up in must accept it (the hall's
// client-path check, links followed), and a program found there must stay inside its root.
struct ClientLocation {
  bool installed = false;
  std::string root;         // the root it was found in, or the one an install goes to
  std::string programPath;  // root + "\" + client path
  std::string installPath;  // where an install or a reinstall puts it: the library's when there is one
};
// False with the reason (GBK) when the path is refused in either root, or when a program path
// would not fit the 260 bytes a start forms it in.
bool LocateClient(const GameFolders& folders, const std::string& clientPath, ClientLocation* out, std::string* reason);

// Makes folder and every missing folder between root and it (folder lies below root).
bool MakeFoldersBelow(const std::string& root, const std::string& folder);

}  // namespace lobby
