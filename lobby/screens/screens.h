// The lobby's screens as the main window procedure sees them: the fixed layers made by the
// first-size set-up, the windows over them, and the operations its messages and commands run.
// All of it is used on the UI thread under the session's lock.
#pragma once
#include "lobby/protocol/protocol.h"
#include "platform/tree_view.h"
#include "platform/types.h"
#include "platform/web_view.h"

class BackLayer;
class PicManager;
class TipLayer;
class WarnMsgLayer;

namespace lobby {

class GameFrameLayer;
class HallFrameLayer;
class CreateNickNameFrameLayer;

// Made once by the first-size set-up, never destroyed.
extern PicManager* g_pPicManager;
extern BackLayer* g_pBackLayer;
extern GameFrameLayer* g_pLoginFrame;
extern HallFrameLayer* g_pHallFrame;
extern CreateNickNameFrameLayer* g_pCreateNickNameFrame;
extern TipLayer* g_pTipLayer;
extern WarnMsgLayer* g_pWarnMsgLayer;
extern HWND g_hBrowserHost;  // the web page's child window ("IECtrol")
extern HWND g_hGameTree;     // the game tree, made by the first ShowHall

// The embedded web page in g_hBrowserHost.
void CreateBrowser(HWND host);
void NavigateBrowser(const char* address);
void BrowserGoBack();
void BrowserGoForward();

// The login dialog's screen switches and command 0.
void SubmitLogin(HWND hwnd);
void ShowLoginFrame();
void ShowCreateCharacterFrame();

// The hall: message 1225 and the game tree.
void ShowHall(HWND hwnd);
// The main window's size changed: a hall that waited for the size its window was given (where
// the desktop, not the program, sizes windows) is shown now.
void OnHallWindowSized(HWND hwnd);
void FillGameTree();
// WM_NOTIFY from the game tree.
void OnGameTreeNotify(HWND hwnd, const NMHDR* header);
// The tree asked for its menu from the keyboard (WM_CONTEXTMENU): the selected game's menu at
// its row.
void OnGameTreeContextMenu(HWND hwnd);
// Starts the game of a record (the tree's double click, menu items 40003 and 40004, message 1228).
int LaunchGame(const GameListItem* item);
// The start of the game started last has moved on (message WM_HG_GAME_START_CHANGED): the
// hall's notice follows it, a failed start is told.
void FollowLaunchedGame();
// Commands 40003 and 40004: the game selected in the tree (40004 with the reinstall flag set).
void LaunchSelectedGame(bool reinstall);

// The self-service program in mode 0 (recharge), 1 (register) or 2 (get password).
void StartHelpSelf(HWND hwnd, int mode);

}  // namespace lobby
