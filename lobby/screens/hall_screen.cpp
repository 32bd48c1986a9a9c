// The hall as the main window procedure drives it: message 1225, the game tree's notifications,
// its menu commands and message 1228.
#include "base/log.h"
#include "build_settings.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/focus_order.h"
#include "lobby/screens/game_launch.h"
#include "lobby/screens/game_tree.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/shell/startup.h"
#include "platform/accessible.h"
#include "platform/popup_menu.h"
#include "platform/window.h"

namespace lobby {

namespace {

bool g_bHallShown = false;      // the first ShowHall has made the tree and moved the browser
bool g_bTreeSelected = false;   // the first fill has selected the first group
bool g_bHallAwaitsSize = false; // ShowHall waits for the size the desktop gives the window

// Load runs once, whatever it returns: an icon that could not be read stays empty, is shown as a
// blank image and is not tried again.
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

// The item data is the record address stored by FillGameTreeFrom. Without a tree *selected is left
// as it was, so a caller should set it to null first.
const GameListItem* SelectedRecord(HTREEITEM* selected = nullptr)
{
  if (!g_hGameTree)
    return nullptr;
  HTREEITEM item = TreeViewGetSelection(g_hGameTree);
  if (selected)
    *selected = item;
  return item ? reinterpret_cast<const GameListItem*>(TreeViewGetItemData(g_hGameTree, item)) : nullptr;
}

// The pointer lies on the text of the selected item (not its icon, not the row's empty end);
// wholeRow: anywhere on the selected item's row.
bool PointerOnSelected(HTREEITEM selected, bool wholeRow)
{
  POINT pt;
  RECT rc, client;
  if (!selected || !GetCursorPos(&pt) || !ScreenToClient(g_hGameTree, &pt) ||
      !TreeViewGetItemTextRect(g_hGameTree, selected, &rc))
    return false;
  if (wholeRow && GetClientRect(g_hGameTree, &client)) {
    rc.left = client.left;
    rc.right = client.right;
  }
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

const PopupMenuItem kGameMenu[] = {{IDM_ENTER_GAME, "进入游戏"}, {IDM_INSTALL_GAME, "下载安装"}};

// The hall's keyboard order: the game tree, the page, the card's self-service button, the top
// bar's buttons left to right, minimise, close.
std::vector<FocusStop> HallFocusChain()
{
  std::vector<FocusStop> stops{{nullptr, g_hGameTree}, {nullptr, g_hBrowserHost}};
  if (g_pHallFrame)
    for (HallButton b : {BTN_SELF_SERVICE, BTN_BACK, BTN_FORWARD, BTN_RECHARGE, BTN_SERVICE, BTN_HELP, BTN_MINIMISE,
                         BTN_CLOSE})
      stops.push_back(FocusStop{g_pHallFrame->Button(b)});
  return stops;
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
    if (g_hGameTree) {
      SetAccessibleName(g_hGameTree, "游戏列表");
      ShowWindow(g_hGameTree, SW_SHOW);
    } else {
      LogPrint(0, "创建游戏列表树控件失败！");
    }
    if (g_hBrowserHost) {
      MoveWindow(g_hBrowserHost, 257, 85, width - 258, height - 86, TRUE);
      CreateBrowser(g_hBrowserHost);
    }
    if (g_pHallFrame) {
      g_pHallFrame->SetCardSource(g_hFont14, g_pMainThread ? g_pMainThread->GetUserInfo() : nullptr);
      g_pHallFrame->Layout(rc);
    }
  }
  bool arriving = false;
  if (g_pBackLayer && g_pHallFrame) {
    arriving = g_pBackLayer->GetFrameLayer() != g_pHallFrame || g_pBackLayer->SlotEmpty(SLOT_FRAME);
    SetFocusChain(g_pHallFrame, HallFocusChain);
    g_pBackLayer->SetFrameLayer(g_pHallFrame);
    g_pHallFrame->SetVisible(true);
  }
  if (g_pLoginFrame)
    g_pLoginFrame->SetVisible(false);
  FillGameTree();
  // The player starts from the game list.
  if (arriving && g_hGameTree)
    SetFocus(g_hGameTree);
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
  // A path without client.exe comes back lower-cased but otherwise unchanged, up to 255 bytes, so
  // a plain file path is turned down below.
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
    // A right click has selected the row under it: anywhere on that row opens its menu; a
    // double click starts the game whose text it hit.
    HTREEITEM selected = nullptr;
    const GameListItem* record = SelectedRecord(&selected);
    if (!PointerOnSelected(selected, header->code == NM_RCLICK))
      break;
    if (header->code == NM_DBLCLK)
      LaunchGame(record);
    else
      TrackPopupMenu(hwnd, kGameMenu, 2);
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

void OnGameTreeContextMenu(HWND hwnd)
{
  // From the keyboard: the selected game's menu, at its row (under the row's text start).
  HTREEITEM selected = nullptr;
  if (!SelectedRecord(&selected) || !selected)
    return;
  RECT rc;
  POINT at{kGameTreeX + 8, kGameTreeY + 8};
  if (TreeViewGetItemTextRect(g_hGameTree, selected, &rc)) {
    at = POINT{rc.left, rc.bottom};
    if (ClientToScreen(g_hGameTree, &at))
      ScreenToClient(hwnd, &at);
  }
  TrackPopupMenuAt(hwnd, &at, kGameMenu, 2);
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
  // The flag is up only during this launch, so a later double-click does not inherit the reinstall
  // request.
  if (g_pMainThread)
    g_pMainThread->m_bReinstallRequested = reinstall;
  LaunchGame(record);
  if (g_pMainThread)
    g_pMainThread->m_bReinstallRequested = false;
}

}  // namespace lobby
