// The game tree down the left of the hall, the help page of the selected game, and starting a
// game's client (or installing it through the updater). The entry points the window procedure
// calls are in screens.h; this header holds the pieces they are made of.
#pragma once
#include <string>
#include <vector>

#include "lobby/protocol/protocol.h"
#include "platform/tree_view.h"
#include "platform/types.h"

namespace lobby {

// The id of the tree window (the idFrom of its notifications).
constexpr int kGameTreeId = 1001;
constexpr int kGameTreeX = 1, kGameTreeY = 275, kGameTreeWidth = 257;

// Menu 106: the tree's right-button menu.
enum : UINT { IDM_ENTER_GAME = 40003, IDM_INSTALL_GAME = 40004 };

// A record's text fields, cut at their zero or at the field's end (the wire does not promise a
// zero inside the field).
std::string RecordName(const GameListItem& item);
std::string RecordPath(const GameListItem& item);

// The first place needle starts in text at a character boundary (never inside a double-byte
// character), or npos.
size_t GbkFind(const std::string& text, const char* needle);

// The online count of a game's name: the number between its last "(" and the first ")" after
// it, read as far as it is decimal digits ("(12a)" is 12); 0 when either is missing.
int GameOnlineCount(const std::string& name);

// One tree item as FillGameTree inserts it: its parent (an index into the plan, -1 for the top
// level), its final text (group sums appended), its image index and its record.
struct GameTreeEntry {
  int parent = -1;
  std::string text;
  int image = 0;
  const GameListItem* record = nullptr;
};
struct GameTreePlan {
  std::vector<GameTreeEntry> entries;  // in insertion order
  int firstGroup = -1;                 // the item the first fill selects
  std::vector<int> expanded;           // the groups, each expanded once its games are in
};
GameTreePlan PlanGameTree(const GameListItem* items, size_t count);

// The icon of each record, 16 x 16 B, G, R, A: 103 for the first record, 104 for a group, the
// desktop's icon of the client program otherwise (102 when it has none). Each distinct program
// file is looked up once per call.
struct GameIcons {
  std::vector<BYTE> icon101, icon102, icon103, icon104;  // empty when the skin lacks one
  bool Load();  // Public\Icons\<n>_16.png in the program folder
};
// Rebuilds the image list of tree: 101, 102, then image i + 2 for record i. A client's icon is
// taken from where a start would find it: the user's game library (when given) first.
void AddGameTreeImages(HWND tree, const GameIcons& icons, const GameListItem* items, size_t count,
                       const std::string& programFolder, const std::string& libraryFolder = std::string());

// Rebuilds tree from the list: images, items, expansion, and (select) the first group.
void FillGameTreeFrom(HWND tree, const GameIcons& icons, const GameListItem* items, size_t count,
                      const std::string& programFolder, bool select, const std::string& libraryFolder = std::string());

// The help page of a record: the client path lower-cased; "…client.exe…" becomes
// "<base>/<name>_Help.html" (base with its trailing '/' dropped) where the path has a '\',
// "<path up to client>_Help.html" where it has none; a path without "client.exe" stays as it is.
std::string HelpAddressFor(const GameListItem& item, const char* helpBase);
// http:// or https:// (letters in any case), with something after it.
bool IsWebAddress(const std::string& address);
// Navigates the hall's browser to the record's help page (only web addresses).
void ShowGameHelpPage(const GameListItem* item);

// " %d %d %d %d": launch value 1, the server address as stored taken as a signed number, the
// number after it, launch value 2.
std::string FormatLaunchCommandLine(DWORD launch1, DWORD serverAddr, DWORD param, DWORD launch2);
// The same as the log shows it: the launch values masked, the address and the number kept.
std::string FormatLaunchCommandLineForLog(DWORD serverAddr, DWORD param);
// The updater's six groups for installing a client into clientFolder.
std::string FormatUpdaterParameters(DWORD serverAddr, const std::string& folderName, const std::string& clientFolder);
// Whether the updater reads text back whole from one of its bracketed groups: every ")" closes
// an earlier "(", none is left open ("hallgate (1)" is fine, "a)b" or "a(b" are not) and no
// control character is in it.
bool FitsUpdaterGroup(const std::string& text);
// Text from outside as a notice may show it: control characters and broken characters as \xNN.
std::string ShownText(const std::string& text);
// Dotted decimal of an address in network order.
std::string DottedAddress(DWORD serverAddr);

// A client path from the server is used only when it stays inside the program folder: no
// control character, not absolute, no colon (a drive or an address), no ".." component, and
// (case-insensitively, links followed) it resolves below programFolder. Brackets are allowed;
// an install checks its folder with FitsUpdaterGroup. False with the reason (GBK, what is
// wrong with it) otherwise.
bool CheckClientPath(const std::string& programFolder, const std::string& clientPath, std::string* reason);

// The client folder of a program path (everything before its last '\') and that folder's own
// name (after its last '\', empty when it has none).
std::string ClientFolderOf(const std::string& programPath);
std::string FolderNameOf(const std::string& clientFolder);

}  // namespace lobby
