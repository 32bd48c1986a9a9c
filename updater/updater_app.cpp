#include "updater/updater_app.h"

#include <new>
#include <string>

#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/accessible.h"
#include "engine/window_routing.h"
#include "lobby/net/client_socket.h"
#include "media/pic_manager.h"
#include "platform/cmdline.h"
#include "platform/cpu.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"
#include "updater/command_line.h"
#include "updater/game_frame.h"
#include "updater/main_thread.h"

namespace updater {

MainThread* g_pMainThread = nullptr;
GameFrameLayer* g_pGameFrame = nullptr;

namespace {

const char* const kWindowClass = "ZXGame版本控制";
constexpr int kProgramIcon = 107;

BackLayer* g_pRoot = nullptr;
PicManager* g_pPics = nullptr;
HFONT g_hFont = nullptr;
bool g_bEngineStarted = false;
RECT g_rcNormal{0, 0, 0, 0};
bool g_bLarge = false;

bool ParseCommandLineForEngine()
{
  ParsedCommandLine parsed;
  std::string error;
  bool ok = ParseUpdateCommandLine(GetCommandLineA(), parsed, error);
  LogPrint(0, "%s", parsed.line.c_str());
  for (const std::string& g : parsed.groups)
    LogPrint(0, "%s", g.c_str());
  if (!ok) {
    LogPrint(1, "%s", error.c_str());
    return false;
  }
  g_pMainThread->SetCommand(parsed.cmd);
  return true;
}

bool StartEngineSteps(HWND hwnd)
{
  LogPrint(0, "Set Display Mode GDI (%d x %d)", kUpdaterWidth, kUpdaterHeight);
  if (!CpuHasMmx()) {
    LogPrint(1, "游戏需要MMX功能支持，您的计算机可能太过陈旧或者无法支持MMX加速功能，程序无法运行！");
    return false;
  }
  if (!ParseCommandLineForEngine()) {
    LogPrint(1, "命令行参数错误！%s.", ShownPath(GetCommandLineA()).c_str());
    return false;
  }
  g_pPics = new (std::nothrow) PicManager();
  if (!g_pPics || !g_pPics->InitManager(100, 100)) {
    LogPrint(0, "无法创建图片管理器，游戏结束！");
    return false;
  }
  g_pRoot = new (std::nothrow) BackLayer();
  if (!g_pRoot || !g_pRoot->CreateMain(kUpdaterWidth, kUpdaterHeight, hwnd, g_pPics)) {
    LogPrint(0, "错误！主背景层创建失败！");
    return false;
  }
  EngineInit(hwnd, g_pRoot, g_pPics, EngineProfile::Updater);
  g_pGameFrame = new (std::nothrow) GameFrameLayer();
  if (!g_pGameFrame) {
    LogPrint(0, "错误！游戏主框架层创建失败！");
    return false;
  }
  if (!g_pGameFrame->Build(g_pRoot, g_pPics, g_hFont))
    return false;
  g_pRoot->SetFrameLayer(g_pGameFrame);
  g_pMainThread->m_pView = g_pGameFrame;
  g_pMainThread->m_hWnd = hwnd;

  InvalidateWindow();
  if (!g_pMainThread->StartDownload()) {
    LogPrint(0, "初始化窗口失败！");
    return false;
  }
  return true;
}

void StartEngine(HWND hwnd)
{
  g_bEngineStarted = true;
  if (StartEngineSteps(hwnd))
    return;
  if (g_pMainThread->m_bRefused) {
    // The component is there and sound; it refused this job and its notice said why. No
    // "reinstall" box: that would send the player after the wrong cause.
    LogPrint(0, "关闭程序...");
    g_pMainThread->m_Exit(1);
    return;
  }
  LogPrint(0, "弹出错误警告！");
  MessageBoxA(hwnd, "下载程序初始化失败！可能缺少文件或需要重新安装。", "初始化错误！", MB_OK);
  LogPrint(0, "关闭程序...");
  DestroyWindow(hwnd);
  LogPrint(0, "OK!");
}

void OnSize(HWND hwnd, LPARAM lParam)
{
  int w = LOWORD(uintptr_t(lParam)), h = HIWORD(uintptr_t(lParam));
  if (!g_bEngineStarted) {
    if (w != 0 && h != 0)
      StartEngine(hwnd);
    return;
  }
  RouteClientSize(g_pRoot, w, h, false);
}

// A close never cuts an install step short: while one runs the window waits for it.
bool CloseAllowed()
{
  return !g_pMainThread || g_pMainThread->RequestClose();
}

void ToggleLargePlacement(HWND hwnd)
{
  if (g_bLarge) {
    MoveWindow(hwnd, g_rcNormal.left, g_rcNormal.top, g_rcNormal.right - g_rcNormal.left,
               g_rcNormal.bottom - g_rcNormal.top, TRUE);
    g_bLarge = false;
    return;
  }
  RECT work{0, 0, GetScreenWidth(), GetScreenHeight()};
  GetWorkArea(&work);
  int ww = work.right - work.left, wh = work.bottom - work.top;
  int w = ww < 800 ? ww : 800, h = wh < 600 ? wh : 600;
  MoveWindow(hwnd, work.left + (ww - w) / 2, work.top + (wh - h) / 2, w, h, TRUE);
  g_bLarge = true;
}

void OnCommand(HWND hwnd, int id)
{
  switch (id) {
  case 2000:
    ShowWindow(hwnd, SW_MINIMIZE);
    break;
  case 2001:
    ToggleLargePlacement(hwnd);
    break;
  case 2002:
    if (CloseAllowed())
      DestroyWindow(hwnd);
    break;
  case 2024:
  case 2025:
    break;
  default:
    LogPrint(0, "CommandID = %d.", id);
    break;
  }
}

}  // namespace

LRESULT UpdaterWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
  case WM_CREATE:
    return 0;
  case WM_DESTROY:
    // Between here and the end of the process the worker may take the section once more.
    if (g_pMainThread)
      g_pMainThread->WindowDestroyed();
    // Only a finished install ends well: a start that failed, or a close before the package was
    // in, tells whoever started the updater that nothing was installed.
    PostQuitMessage(g_pMainThread && g_pMainThread->m_bFinished ? 0 : 1);
    return 0;
  case WM_SIZE:
    OnSize(hwnd, lParam);
    return 0;
  case WM_PAINT:
    RoutePaint(g_pRoot);
    return 0;
  case WM_SETCURSOR:
    SetCursorKind(hwnd, CURSOR_ARROW);
    return 1;
  case WM_CLOSE:
    if (CloseAllowed())
      DestroyWindow(hwnd);
    return 0;
  case WM_KEYDOWN:
  case WM_CHAR:
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && !CloseAllowed())
      return 0;
    // A finished install's window closes on Enter as on Escape.
    if (RouteKey(hwnd, g_pRoot, msg, wParam, lParam) == 0 && msg == WM_KEYDOWN && wParam == VK_RETURN &&
        g_pMainThread && g_pMainThread->m_bFinished && CloseAllowed())
      DestroyWindow(hwnd);
    return 0;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    RouteFocus(g_pRoot, msg);
    return 0;
  case WM_COMMAND:
    OnCommand(hwnd, LOWORD(wParam));
    return 0;
  case WM_MOUSEWHEEL:
    RouteWheel(hwnd, g_pRoot, wParam, lParam);
    return 0;
  case WM_ACCESSIBLE_ACTION:
    DoAccessibleAction(g_pRoot, int(wParam), int(lParam));
    return 0;
  default:
    if (IsClientMouseMessage(msg)) {
      // The title strip left of the close button moves the window.
      if (msg == WM_LBUTTONDOWN && GET_Y_LPARAM(lParam) < kTitleStripHeight && GET_X_LPARAM(lParam) <= kCloseButtonX)
        BeginWindowDrag(hwnd);
      else
        RouteMouse(g_pRoot, msg, wParam, lParam);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

std::string ChooseLogFolder(const std::string& workFolder)
{
  std::string logFolder = workFolder;
  int major = 0, minor = 0;
  GetSystemVersion(&major, &minor);
  if (major > 5) {
    std::string appData;
    if (GetAppDataFolder(appData)) {
      // The user's alone, as the lobby's data folder.
      logFolder = appData + "\\QzGame";
      CreatePrivateFolder(logFolder.c_str());
      logFolder += "\\UpdateControl";
      CreatePrivateFolder(logFolder.c_str());
    } else {
      MessageBoxA(nullptr, "SHGetFolderPath无法获取文件路径，改为使用当前目录。", "Error", MB_OK | MB_ICONERROR);
    }
  }
  return logFolder;
}

int RunUpdater()
{
  // 1. The working directory is the base of every relative path. Without it the component and
  // the pictures would be looked for at the root of the file system: end, as the lobby does.
  std::string folder;
  if (!GetCurrentDirectoryWin(folder)) {
    MessageBoxA(nullptr, "无法获取当前目录！", "错误", MB_OK);
    return 1;
  }

  // 2. The log folder.
  std::string logFolder = ChooseLogFolder(folder);
  LogSetFolder(logFolder.c_str(), LogProfile::Updater);
  LogOpen(0, false);
  LogPrint(0, "版本管理LOG系统开始工作！");

  // 3. The socket library.
  if (!InitNetwork()) {
    LogPrint(1, "初始化网络失败，请检查您的网络配置是否正常！");
    return 1;
  }

  // 4. The image library needs no start here; the MainThread object and the font.
  g_pMainThread = new (std::nothrow) MainThread();
  if (!g_pMainThread) {
    LogPrint(1, "无法创建主线程，游戏结束！");
    return 1;
  }
  g_pMainThread->m_strFolder = folder;
  g_hFont = CreateFontA(14, "宋体");

  // 5. The window, centred on the work area.
  RegisterWindowClass(kWindowClass, UpdaterWindowProc, kProgramIcon);
  RECT work{0, 0, GetScreenWidth(), GetScreenHeight()};
  GetWorkArea(&work);
  int x = (work.right - work.left - kUpdaterWidth) / 2;
  int y = (work.bottom - work.top - kUpdaterHeight) / 2;
  g_rcNormal = RECT{x, y, x + kUpdaterWidth, y + kUpdaterHeight};
  HWND hwnd = CreateMainWindow(kWindowClass, kWindowClass, x, y, kUpdaterWidth, kUpdaterHeight);

  // 6. No full-window dragging for this session.
  if (GetFullWindowDrag())
    SetFullWindowDrag(false);

  // 7. Shown; the first size has started the engine (or destroyed the window after its box).
  if (!hwnd || !IsWindow(hwnd))
    return 1;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  g_pMainThread->m_hWnd = hwnd;
  g_bLarge = false;

  // 8. Every message is dispatched inside the MainThread's section.
  // Every message may change the window's layers: the waiting worker looks again.
  return RunMessageLoop(&g_pMainThread->m_cs, [] { g_pMainThread->Wake(); });
}

}  // namespace updater
