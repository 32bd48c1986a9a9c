// The hall as the main window procedure drives it: message 1225, the game tree's notifications,
// its menu commands and message 1228.
#include "base/log.h"
#include "build_settings.h"
#include "engine/back_layer.h"
#include "lobby/screens/game_launch.h"
#include "lobby/screens/game_tree.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/shell/startup.h"
#include "platform/popup_menu.h"
#include "platform/window.h"

namespace lobby {

namespace {

bool g_bHallShown = false;      // the first ShowHall has made the tree and moved the browser
bool g_bTreeSelected = false;   // the first fill has selected the first group
bool g_bHallAwaitsSize = false; // ShowHall waits for the size the desktop gives the window

const GameIcons& TreeIcons()
{
  static GameIcons icons;
  static bool loaded = false;
  if (!loaded) {
    icons.Load();
    loaded = true;
  }
  return icons;
}

const GameListItem* SelectedRecord(HTREEITEM* selected = nullptr)
{
  if (!g_hGameTree)
    return nullptr;
  HTREEITEM item = TreeViewGetSelection(g_hGameTree);
  if (selected)
    *selected = item;
  return item ? reinterpret_cast<const GameListItem*>(TreeViewGetItemData(g_hGameTree, item)) : nullptr;
}

// The pointer lies on the text of the selected item (not its icon, not the row's empty end).
bool PointerOnSelectedText(HTREEITEM selected)
{
  POINT pt;
  RECT rc;
  if (!selected || !GetCursorPos(&pt) || !ScreenToClient(g_hGameTree, &pt) ||
      !TreeViewGetItemTextRect(g_hGameTree, selected, &rc))
    return false;
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

LaunchContext CurrentLaunchContext()
{
  LaunchContext context;
  context.session = g_pMainThread;
  context.programFolder = ProgramFolder;
  context.libraryFolder = GameLibraryFolder;
  context.window = g_pMainThread ? g_pMainThread->GetMainWindow() : nullptr;
  return context;
}

// The hall in the window's present size.
void ShowHallInSize(HWND hwnd)
{
  if (!g_bHallShown) {
    g_bHallShown = true;
    RECT rc{0, 0, 0, 0};
    GetClientRect(hwnd, &rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    g_hGameTree = CreateTreeView(hwnd, kGameTreeId, kGameTreeX, kGameTreeY, kGameTreeWidth, height - kGameTreeY);
    if (g_hGameTree)
      ShowWindow(g_hGameTree, SW_SHOW);
    else
      LogPrint(0, "创建游戏列表树控件失败！");
    if (g_hBrowserHost) {
      MoveWindow(g_hBrowserHost, 257, 85, width - 258, height - 86, TRUE);
      CreateBrowser(g_hBrowserHost);
    }
    if (g_pHallFrame) {
      g_pHallFrame->SetCardSource(g_hFont14, g_pMainThread ? g_pMainThread->GetUserInfo() : nullptr);
      g_pHallFrame->Layout(rc);
    }
  }
  if (g_pBackLayer && g_pHallFrame) {
    g_pBackLayer->SetFrameLayer(g_pHallFrame);
    g_pHallFrame->SetVisible(true);
  }
  if (g_pLoginFrame)
    g_pLoginFrame->SetVisible(false);
  FillGameTree();
}

}  // namespace

void ShowHall(HWND hwnd)
{
  MoveWindow(hwnd, WorkArea.left, WorkArea.top, WorkArea.right - WorkArea.left, WorkArea.bottom - WorkArea.top, TRUE);
  // Where the desktop sizes the window (a maximise), the tree, the page and the frame are laid
  // out in the size it gives, once its size message has come.
  if (WindowSizePending(hwnd)) {
    g_bHallAwaitsSize = true;
    return;
  }
  g_bHallAwaitsSize = false;
  ShowHallInSize(hwnd);
}

void OnHallWindowSized(HWND hwnd)
{
  if (!g_bHallAwaitsSize || WindowSizePending(hwnd))
    return;
  g_bHallAwaitsSize = false;
  ShowHallInSize(hwnd);
}

void FillGameTree()
{
  if (!g_hGameTree || !g_pMainThread)
    return;
  const std::vector<GameListItem>& list = g_pMainThread->GetGameList();
  FillGameTreeFrom(g_hGameTree, TreeIcons(), list.data(), list.size(), ProgramFolder, !g_bTreeSelected,
                   GameLibraryFolder);
  g_bTreeSelected = true;
}

void ShowGameHelpPage(const GameListItem* item)
{
  if (!item) {
    LogPrint(0, "pbackitem = NULL，激活树链接失败！");
    return;
  }
  std::string address = HelpAddressFor(*item, HALLGATE_HELP_BASE);
  // The address comes from the server: only web pages are shown.
  if (!IsWebAddress(address)) {
    LogPrint(0, "帮助页地址不是http或https地址，不打开：%s", address.c_str());
    return;
  }
  NavigateBrowser(address.c_str());
}

void OnGameTreeNotify(HWND hwnd, const NMHDR* header)
{
  if (!header || !g_hGameTree || header->hwndFrom != g_hGameTree)
    return;
  switch (header->code) {
  case TVN_SELCHANGED:
    ShowGameHelpPage(reinterpret_cast<const GameListItem*>(reinterpret_cast<const NMTREEVIEW*>(header)->lParamNew));
    break;
  case NM_DBLCLK:
  case NM_RCLICK: {
    HTREEITEM selected = nullptr;
    const GameListItem* record = SelectedRecord(&selected);
    if (!PointerOnSelectedText(selected))
      break;
    if (header->code == NM_DBLCLK) {
      LaunchGame(record);
    } else {
      static const PopupMenuItem kGameMenu[] = {{IDM_ENTER_GAME, "进入游戏"}, {IDM_INSTALL_GAME, "下载安装"}};
      TrackPopupMenu(hwnd, kGameMenu, 2);
    }
    break;
  }
  case NM_RETURN:
    // Enter on the selected game starts it as a double click on it does.
    if (const GameListItem* record = SelectedRecord())
      LaunchGame(record);
    break;
  default:
    break;  // TVN_GETINFOTIP and the rest
  }
}

int LaunchGame(const GameListItem* item)
{
  int result = LaunchGameWith(CurrentLaunchContext(), item);
  FollowLaunchedGame();
  return result;
}

void FollowLaunchedGame()
{
  std::string notice = FollowGameStart(CurrentLaunchContext());
  if (g_pHallFrame && notice != g_pHallFrame->StartNotice())
    g_pHallFrame->SetStartNotice(notice);
}

void LaunchSelectedGame(bool reinstall)
{
  const GameListItem* record = SelectedRecord();
  if (g_pMainThread)
    g_pMainThread->m_bReinstallRequested = reinstall;
  LaunchGame(record);
  if (g_pMainThread)
    g_pMainThread->m_bReinstallRequested = false;
}

}  // namespace lobby
