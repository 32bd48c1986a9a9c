// The main window's procedure (LobbyWindowProc in startup.h) and what it runs: the first-size
// set-up of the engine and the screens, the command table, the session's messages and the
// self-update flow.
#pragma once
#include <string>

#include "platform/types.h"

namespace lobby {

// The first size notification: processor check, picture manager and indexes, the layer tree
// and its fixed layers, the session thread, the web page window. False when start-up must end.
bool FirstSizeInit(HWND hwnd);
// The root layer, the three frames, the tip and the message-box layer.
bool CreateLobbyFrames(HWND hwnd);

// Commands of the buttons and the popup menu.
void OnLobbyCommand(HWND hwnd, int id);

// The band along the top of the login and create-character screens that moves the window
// (left of the last 90 pixels, where the minimise and close buttons lie).
bool InDragBand(int x, int y);

// The updater's parameter text for an update server (IPv4, network byte order) and the
// program folder (Windows form).
std::string UpdaterParameters(DWORD serverAddress, const std::string& programFolder);
// Message 1227 with 1: the client's version was refused.
void RunSelfUpdate(HWND hwnd, DWORD serverAddress);
// Whether the user may write the program folder (an install for every user is not); tests
// replace it.
extern bool (*ProgramFolderWritable)(const char* folder);

// Posts an empty message to the window while notices wait, so the loop shows the next one
// even when no input comes.
void WakeForNotices(HWND hwnd);

}  // namespace lobby
