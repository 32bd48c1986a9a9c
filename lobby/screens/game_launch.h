// Starting a game's client with the session's launch values, or installing it through the
// updater when it is missing (or a reinstall was asked for).
#pragma once
#include <string>

#include "lobby/protocol/protocol.h"
#include "platform/types.h"

namespace lobby {

class MainThread;

// What a launch works with: the session (launch values, one-client-per-login state, the
// re-login), the program folder (Windows form), the user's game library (empty when games live
// in the program folder; see game_library.h) and the window that owns the boxes and the
// updater.
struct LaunchContext {
  MainThread* session = nullptr;
  std::string programFolder;
  HWND window = nullptr;
  std::string libraryFolder;
  // How long a game may stay between its start and its first window before a second double
  // click offers to end it, as for a game that runs: one stuck before its window would
  // otherwise block every other start with "the game is starting".
  DWORD startPatienceMs = 30000;
};

// 1 when a client or the updater was started or the record names no program, else 0.
int LaunchGameWith(const LaunchContext& context, const GameListItem* item);

// The main window's message for a change in the start of a game (posted from the thread that
// follows it; lParam: its id).
constexpr UINT WM_HG_GAME_START_CHANGED = 1230;
// Follows the start of the game started last (UI thread): what the hall shows meanwhile
// ("正在启动游戏…", or the first start's Wine notice; empty once it runs or has ended). Logs the
// end of the start once, and a failed start (Wine could not run it) is told in a box naming the
// game, the reason and where Wine's output went; the one-game rule then lets it start again.
std::string FollowGameStart(const LaunchContext& context);

// The port the updater fetches game packages from, and its program.
constexpr int kUpdatePort = 58887;
extern const char kUpdaterProgram[];

}  // namespace lobby
