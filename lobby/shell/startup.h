// The life of the lobby process: preparation (folders, log, network, session object, fonts, site
// file), the main window and the message loop that shows the queued notices.
#pragma once
#include <string>

#include "lobby/net/client_socket.h"
#include "lobby/session/main_thread.h"
#include "platform/text.h"
#include "platform/types.h"

namespace lobby {

// Process-wide state made by preparation (Windows-form paths, GBK).
extern std::string ProgramFolder;   // the working directory at start
extern std::string UserDataFolder;  // appdata\VantorGames\ZXHallGate, or ProgramFolder
// The user's game library (game_library.h): UserDataFolder when the program folder is not the
// user's to write; empty when games live in the program folder.
extern std::string GameLibraryFolder;
extern MainThread* g_pMainThread;   // created once, never destroyed
extern HFONT g_hFont14;             // "宋体" 14 pixels: tips, message-box layer, labels
extern HFONT g_hFont16;             // "宋体" 16 pixels: edit fields
extern int ScreenWidth, ScreenHeight, ScreenDepth;
extern RECT WorkArea;               // the desktop's work area, for the game tree

// The file a package puts into the program folder it installs: that folder is looked after by
// the system's package manager (updates come from it, games go to the user's library).
extern const char kPackageMarker[];
bool ProgramFolderPackaged(const std::string& programFolder);

// What tests replace.
struct StartupOptions {
  SocketLibraryStartFunc socketStart = SocketLibraryStart;
};

// Preparation steps in order. False when start-up must end (the user has been told).
bool PrepareLobby(const StartupOptions& options = StartupOptions());

// The main window's class name and title.
extern const char* const kMainWindowClass;
// Registers the class, creates the 600 x 400 window centred on the screen and stores it in the
// session object. Null when the window could not be made.
HWND CreateLobbyWindow();

// Clears the direct-notice flag and runs the message loop under the session object's lock,
// showing at most one queued notice before each message. Returns the quit code.
int RunLobbyMessageLoop();
// The loop's step before each message: shows the oldest queued notice, if any, in a box owned by
// the main window (caption "请注意：", without the line's time-stamp prefix).
void ShowOneQueuedNotice();

// The whole program after the toolkit is up: preparation, window, loop. The exit code: the
// loop's, or 1 when start-up failed.
int RunLobby(const StartupOptions& options = StartupOptions());

// The main window's procedure (lobby_window.cpp): the engine's input, the first-size set-up,
// commands, the session's messages.
LRESULT LobbyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace lobby
