#include "lobby/shell/lobby_window.h"

#include <cstdio>
#include <new>

#include "base/log.h"
#include "build_settings.h"
#include "engine/accessible.h"
#include "engine/back_layer.h"
#include "engine/engine.h"
#include "engine/tip_layer.h"
#include "engine/warn_msg_layer.h"
#include "engine/window_routing.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/game_launch.h"
#include "lobby/screens/game_tree.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/lobby_screens.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/screens/web_address.h"
#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "media/pic_manager.h"
#include "platform/clipboard.h"
#include "platform/cpu.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/window.h"

namespace lobby {

namespace {

constexpr int kDragBandHeight = 60;
constexpr int kDragBandRightGap = 90;  // the caption buttons' corner
constexpr UINT kFrameSizeMessage = WM_SIZE;

// The announcement page's window beside the login dialog.
constexpr int kPageX = 344, kPageY = 97, kPageW = 235, kPageH = 276;

bool g_bFirstSizeDone = false;
bool g_bStartupBoxShown = false;  // the first-size set-up told the player why it failed

const char kHelpUrl[] = "http://" HALLGATE_HELP_HOST "/help.htm";
const char kServiceCentreUrl[] = "http://" HALLGATE_HELP_HOST "/servicecenter.htm";

// The site's pages open in the desktop's default browser; only web addresses are handed on.
void OpenSiteAddress(HWND hwnd, const char* address)
{
  if (!IsWebAddress(address)) {
    LogPrint(0, "网页地址不是http或https地址，不打开：[%s]", address ? address : "");
    return;
  }
  if (ShellExecuteA(hwnd, "open", address, nullptr, nullptr))
    return;
  LogPrint(0, "无法用默认浏览器打开网页：[%s]", address);
  // A desktop without a browser for web pages: the player gets the address to open elsewhere,
  // and on the clipboard when they ask (what they had there stays otherwise).
  std::string text = std::string("没有找到可以打开网页的默认浏览器。请在浏览器中打开以下地址：\n\n") + address +
                     "\n\n要把这个地址复制到剪贴板吗？";
  if (MessageBoxA(hwnd, text.c_str(), "打开网页", MB_YESNO | MB_ICONINFORMATION) == IDYES &&
      !CopyTextToClipboard(hwnd, address))
    LogPrint(0, "无法把网页地址复制到剪贴板：[%s]", address);
}

// Stands in an empty item when no site is current, so callers read its fields without a null
// check.
const SiteItem& Site()
{
  static const SiteItem none;
  const SiteItem* site = CurrentSite();
  return site ? *site : none;
}

void OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
  int w = LOWORD(uintptr_t(lParam)), h = HIWORD(uintptr_t(lParam));
  if (w == 0 || h == 0)
    return;
  bool first = false;
  if (!g_bFirstSizeDone) {
    g_bFirstSizeDone = true;
    unsigned notices = LogNoticeCount();
    g_bStartupBoxShown = false;
    if (!FirstSizeInit(hwnd)) {
      // Some steps only log their reason: the player is never left without a word.
      if (LogNoticeCount() == notices && !g_bStartupBoxShown) {
        std::string text = "登录大厅初始化失败！可能缺少文件或需要重新安装。\n\n" + ShownPath(LogLastText());
        MessageBoxA(nullptr, text.c_str(), "错误", MB_OK | MB_ICONERROR);
      }
      DestroyWindow(hwnd);
      return;
    }
    first = true;
  }
  if (RouteClientSize(g_pBackLayer, w, h, first)) {
    LogPrint(0, "SetClientSize(%d,%d)", w, h);
    if (BaseLayer* frame = g_pBackLayer->GetFrameLayer())
      frame->OnMessage(kFrameSizeMessage, wParam, lParam);
  }
  // The window is shown after its first size: it shows its first frame at once, not black
  // until the session's first tick.
  if (first)
    g_pBackLayer->PresentDirty();
  OnHallWindowSized(hwnd);
}

void OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // A press in the band is posted as a caption press and goes no further, so the layers never see
  // that button-down.
  if (msg == WM_LBUTTONDOWN && InDragBand(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
    // As a press on a caption: the desktop moves the window.
    PostMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
    return;
  }
  RouteMouse(g_pBackLayer, msg, wParam, lParam);
}

// No typing into the dialog, and no walking its controls, while a login or a list download runs.
bool SessionBusy() { return g_pMainThread && g_pMainThread->GetState() != MainThread::IDLE; }

void OnKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (SessionBusy())
    return;
  RouteKey(hwnd, g_pBackLayer, msg, wParam, lParam);
}

// A character created while the create-character screen's own drawn box is open (the merge
// notice, which the merge's success follows at once) is told once the player has closed that
// box: both at once put the desktop's box over the drawn one unread, and its OK took both.
bool g_bCreatedWaitsForBox = false;

bool DrawnBoxOpen()
{
  BaseLayer* box = g_pBackLayer ? g_pBackLayer->GetModalSlot() : nullptr;
  return box && !g_pBackLayer->SlotEmpty(SLOT_MODAL) && box->IsVisible();
}

void TellCharacterCreated(HWND hwnd)
{
  // The closed notice leaves the screen before the box's own loop holds the session's ticks.
  if (g_pBackLayer)
    g_pBackLayer->PresentDirty();
  MessageBoxA(hwnd, "成功创建了游戏角色，请重新登录。", "成功", MB_OK | MB_ICONINFORMATION);
  ShowLoginFrame();
}

void OnCharacterCreated(HWND hwnd)
{
  if (DrawnBoxOpen()) {
    g_bCreatedWaitsForBox = true;
    return;
  }
  TellCharacterCreated(hwnd);
}

}  // namespace

// True for points that drag the window, in client coordinates. With a login frame 800 wide, x must
// be below 710 and y below 60, so (709, 59) drags and (710, 59) does not. The width is the login
// frame's even while the create-character frame is shown, hence the separate null check on it.
bool InDragBand(int x, int y)
{
  // Shown: the root's current screen, and visible.
  BaseLayer* current = g_pBackLayer ? g_pBackLayer->GetFrameLayer() : nullptr;
  bool shown = current && current->IsVisible() &&
               (current == static_cast<BaseLayer*>(g_pLoginFrame) || current == static_cast<BaseLayer*>(g_pCreateNickNameFrame));
  if (!shown || !g_pLoginFrame)
    return false;
  int width = g_pLoginFrame->GetWidth();
  return y < kDragBandHeight && x < width - kDragBandRightGap;
}

// ---- first size ----

bool CreateLobbyFrames(HWND hwnd)
{
  // The root layer comes first because the engine and the three frames below take it as an
  // argument. The nothrow form returns null instead of throwing, which is what makes the null
  // checks here work.
  g_pBackLayer = new (std::nothrow) BackLayer();
  if (!g_pBackLayer || !g_pBackLayer->CreateMain(ScreenWidth, ScreenHeight, hwnd, g_pPicManager)) {
    LogPrint(1, "错误！主背景层创建失败！");
    return false;
  }
  EngineInit(hwnd, g_pBackLayer, g_pPicManager, EngineProfile::Lobby);

  g_pLoginFrame = new (std::nothrow) GameFrameLayer();
  g_pHallFrame = new (std::nothrow) HallFrameLayer();
  g_pCreateNickNameFrame = new (std::nothrow) CreateNickNameFrameLayer();
  if (!g_pLoginFrame || !g_pHallFrame || !g_pCreateNickNameFrame) {
    LogPrint(1, "错误！登录框架/大厅框架层/创建游戏角色层创建失败！");
    return false;
  }
  if (!g_pLoginFrame->Create("ZX棋牌登录框架", g_pBackLayer) || !g_pHallFrame->Create("ZX棋牌大厅框架", g_pBackLayer) ||
      !g_pCreateNickNameFrame->Create("ZX棋牌创建游戏角色", g_pBackLayer))
    return false;
  // The login dialog is what the user sees first; the other two wait hidden.
  g_pHallFrame->SetVisible(false);
  g_pCreateNickNameFrame->SetVisible(false);
  // From here GetFrameLayer returns the login frame, which OnSize and InDragBand rely on.
  g_pBackLayer->SetFrameLayer(g_pLoginFrame);

  TipStyle style;
  // The nine frame entries become 256 to 264 and the four corner entries 265 to 268. The warning
  // layer's box further down uses the same 256 to 264.
  for (int i = 0; i < 9; ++i)
    style.frame[i] = WORD(256 + i);
  for (int i = 0; i < 4; ++i)
    style.corner[i] = WORD(265 + i);
  style.font = g_hFont14;
  style.textColor = 0xFFFFFF00;
  style.wrapWidth = 60;
  style.reserved = 20;
  style.lineSpacing = 2;
  g_pTipLayer = new (std::nothrow) TipLayer();
  if (!g_pTipLayer || !g_pTipLayer->Create("浮动提示", style))
    return false;
  g_pBackLayer->SetTipLayer(g_pTipLayer, 0, 0);

  WORD box[9];
  for (int i = 0; i < 9; ++i)
    box[i] = WORD(256 + i);
  g_pWarnMsgLayer = new (std::nothrow) WarnMsgLayer();
  return g_pWarnMsgLayer && g_pWarnMsgLayer->Create(box, 15, 0xFFFFFF00, g_hFont14);
}

bool FirstSizeInit(HWND hwnd)
{
  LogPrint(0, "Check Display Mode GDI (%d x %d)", ScreenWidth, ScreenHeight);
  // Only an x86 processor without MMX is refused; elsewhere the portable kernels run.
  if (!CpuHasMmx()) {
    LogPrint(1, "游戏需要MMX功能支持，您的计算机可能太过陈旧或者无法支持MMX加速功能，程序无法运行！");
    return false;
  }
  g_pPicManager = new (std::nothrow) PicManager();
  if (!g_pPicManager || !g_pPicManager->InitManager()) {
    LogPrint(1, "无法创建图片管理器，游戏结束！");
    return false;
  }
  if (!g_pPicManager->ReadStartupResources()) {
    // The reader has logged its reason; the player sees the same text, its paths as on this system.
    MessageBoxA(nullptr, ShownPath(g_pPicManager->LastError()).c_str(), "注意：", MB_OK | MB_ICONINFORMATION);
    g_bStartupBoxShown = true;
    return false;
  }
  if (!CreateLobbyFrames(hwnd))
    return false;
  InvalidateWindow();

  if (g_pMainThread) {
    g_pMainThread->SetScreens(&TheLobbyScreens());
    if (!g_pMainThread->Start())
      LogPrint(1, "初始化侦听线程失败！");
  }

  g_hBrowserHost = CreateChildWindow(hwnd, kPageX, kPageY, kPageW, kPageH);
  if (g_hBrowserHost) {
    ShowWindow(g_hBrowserHost, SW_SHOW);
    CreateBrowser(g_hBrowserHost);
    NavigateBrowser(Site().m_strMiniPageUrl.c_str());
  }
  SetFocus(hwnd);
  return true;
}

// ---- commands ----

void OnLobbyCommand(HWND hwnd, int id)
{
  // Ids are matched exactly, and an unknown one is only logged. Ids 1 and 10 share one action.
  switch (id) {
  case 0:
    SubmitLogin(hwnd);
    break;
  case 1:
  case 10:
    StartHelpSelf(hwnd, 0);
    break;
  case 16:
    StartHelpSelf(hwnd, 1);
    break;
  case 8:
    StartHelpSelf(hwnd, 2);
    break;
  case 2:
    BrowserGoBack();
    break;
  case 6:
    BrowserGoForward();
    break;
  case 3:
    OpenSiteAddress(hwnd, Site().m_strBuyUrl.c_str());
    break;
  case 7:
    OpenSiteAddress(hwnd, Site().m_strOfficeUrl.c_str());
    break;
  case 9:
    OpenSiteAddress(hwnd, kHelpUrl);
    break;
  case 18:
    OpenSiteAddress(hwnd, kServiceCentreUrl);
    break;
  case 2000:
    ShowWindow(hwnd, SW_MINIMIZE);
    break;
  case 2002:
    DestroyWindow(hwnd);
    break;
  // Accepted without action, which keeps these two ids out of the unknown-command log.
  case 2024:
  case 2025:
    break;
  case 40003:
    LaunchSelectedGame(false);
    break;
  case 40004:
    LaunchSelectedGame(true);
    break;
  default:
    LogPrint(0, "CommandID = %d.", id);
    break;
  }
}

// ---- self-update ----

std::string UpdaterParameters(DWORD serverAddress, const std::string& programFolder)
{
  // Builds one line of parenthesised fields: address, port, product, folder, program path, closing
  // text. For the folder C:\Hall the fourth and fifth are (C:\Hall) and (C:\Hall\HallGate.exe).
  // The order is fixed by the format string, and snprintf cuts overlong text instead of
  // overrunning the buffers.
  std::string address = DottedAddress(serverAddress);
  std::string folder = programFolder.substr(0, 259);
  char program[260];
  snprintf(program, sizeof program, "%s\\HallGate.exe", folder.c_str());
  char text[1200];
  snprintf(text, sizeof text, "(%s) (%d) (ZXHallGate) (%s) (%s) (成功下载QZGAME登录客户端！)", address.c_str(), kUpdatePort,
           folder.c_str(), program);
  return text;
}

// A replaceable pointer: RunSelfUpdate asks through it, so another check can be put in place of
// FolderWritable.
bool (*ProgramFolderWritable)(const char* folder) = FolderWritable;

void RunSelfUpdate(HWND hwnd, DWORD serverAddress)
{
  MessageBoxA(hwnd, "版本错误！", "登录失败", MB_OK | MB_ICONINFORMATION);
  // A lobby the package manager installed is updated by it, even for a user who could write
  // its folder: files written past it would be lost or clash with the next package.
  if (ProgramFolderPackaged(ProgramFolder)) {
    LogPrint(1, "登录客户端版本太低，需要升级。本大厅是用系统的软件包管理器安装的（%s），请用软件包管理器升级"
                "（例如在终端中运行：sudo apt update && sudo apt upgrade），然后重新启动大厅。",
             ShownText(ShownPath(ProgramFolder)).c_str());
    return;
  }
  // The updater reads the folder back from its bracketed groups; the lobby ends once it has
  // started it, so a folder it must refuse is told here, while the lobby still runs.
  if (!FitsUpdaterGroup(ProgramFolder)) {
    LogPrint(1, "登录客户端版本太低，需要升级。但程序文件夹%s的路径中括号“(”和“)”不成对，自动升级程序无法正确读取它，"
                "无法自动升级。请把大厅放到路径中没有括号的文件夹中再登录。",
             ShownText(ShownPath(ProgramFolder)).c_str());
    return;
  }
  // A folder this user cannot write (an install for every user) cannot be updated from here:
  // the updater would fail half-way.
  if (!ProgramFolderWritable(ProgramFolder.c_str())) {
    LogPrint(1, "登录客户端版本太低，需要升级。但您没有写入程序文件夹%s的权限（这是为全体用户安装的大厅），"
                "无法自动升级。请由管理员用安装大厅时的方式升级，或者把大厅安装到您自己的文件夹中。",
             ShownText(ShownPath(ProgramFolder)).c_str());
    return;
  }
  if (MessageBoxA(hwnd, "登录客户端版本太低，无法登录，是否现在升级？", "是否现在升级？",
                  MB_YESNO | MB_ICONINFORMATION) != IDYES)
    return;
  std::string parameters = UpdaterParameters(serverAddress, ProgramFolder);
  LogPrint(0, "自动更新程序激活参数：%s.", parameters.c_str());
  int major = 0, minor = 0;
  GetSystemVersion(&major, &minor);
  const char* verb = major >= 6 ? "runas" : "open";
  if (ShellExecuteA(hwnd, verb, "QzUpdateControl.exe", parameters.c_str(), ProgramFolder.c_str()))
    ExitProcess(0);
  LogPrint(1, "激活自动更新程序失败！程序严重错误，建议您先缷载本程序。然后登录到%s网站，下载大厅安装程序，全部重新安装！",
           HALLGATE_WEBSITE_DOMAIN);
}

// ---- the procedure ----

void WakeForNotices(HWND hwnd)
{
  // The loop shows a queued notice before the next message; when nothing else is coming, this
  // is that message.
  if (LogNoticePending() && IsWindow(hwnd))
    PostMessageA(hwnd, WM_NULL, 0, 0);
}

namespace {

LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (IsClientMouseMessage(msg)) {
    OnMouse(hwnd, msg, wParam, lParam);
    return 0;
  }
  switch (msg) {
  case WM_CREATE:
    SetFocus(hwnd);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  case WM_SIZE:
    OnSize(hwnd, wParam, lParam);
    return 0;
  case WM_PAINT:
    RoutePaint(g_pBackLayer);
    return 0;
  case WM_SETCURSOR:
    SetCursorKind(hwnd, CurrentCursor());
    return 1;
  case WM_NOTIFY: {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && g_hGameTree && header->hwndFrom == g_hGameTree && header->code != TVN_GETINFOTIP)
      OnGameTreeNotify(hwnd, header);
    return 0;
  }
  case WM_KEYDOWN:
  case WM_CHAR:
    OnKey(hwnd, msg, wParam, lParam);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    RouteFocus(g_pBackLayer, msg);
    return 0;
  case WM_NEXTDLGCTL:
    if (!SessionBusy())
      RouteFocusStep(g_pBackLayer, wParam);
    return 0;
  case WM_CONTEXTMENU:
    if (g_hGameTree && HWND(wParam) == g_hGameTree)
      OnGameTreeContextMenu(hwnd);
    return 0;
  case WM_COMMAND:
    OnLobbyCommand(hwnd, int(LOWORD(wParam)));
    return 0;
  case WM_MOUSEWHEEL:
    RouteWheel(hwnd, g_pBackLayer, wParam, lParam);
    return 0;
  case WM_HG_GAMELIST_COMPLETE:
    // The hall fills its tree from the completed list as it shows.
    ShowHall(hwnd);
    return 0;
  case WM_HG_LOGIN_REFUSED:
    if (wParam == LOGIN_REFUSED_VERSION)
      RunSelfUpdate(hwnd, DWORD(lParam));
    else if (wParam == LOGIN_REFUSED_INCOMPLETE)
      ShowCreateCharacterFrame();
    return 0;
  case WM_HG_START_PENDING_GAME:
    LaunchGame(reinterpret_cast<const GameListItem*>(lParam));
    return 0;
  case WM_HG_CHARACTER_CREATED:
    OnCharacterCreated(hwnd);
    return 0;
  case WM_ACCESSIBLE_ACTION:
    DoAccessibleAction(g_pBackLayer, int(wParam), int(lParam));
    return 0;
  case WM_HG_GAME_START_CHANGED:
    FollowLaunchedGame();
    return 0;
  default:
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT LobbyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  LRESULT result = Dispatch(hwnd, msg, wParam, lParam);
  // The drawn box closes on input (a click, a key) that this procedure has just dispatched.
  if (g_bCreatedWaitsForBox && msg != WM_DESTROY && !DrawnBoxOpen()) {
    g_bCreatedWaitsForBox = false;
    TellCharacterCreated(hwnd);
  }
  // Not after the wake-up message itself: inside a box's own loop (where the notice cannot be
  // shown yet) each would post the next, round and round. The session's tick posts one anyway.
  if (msg != WM_DESTROY && msg != WM_NULL)
    WakeForNotices(hwnd);
  return result;
}

}  // namespace lobby
