#include "lobby/shell/startup.h"

#include <new>

#include "base/log.h"
#include "engine/engine.h"
#include "lobby/screens/game_launch.h"
#include "lobby/screens/game_library.h"
#include "lobby/shell/site_config.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/window.h"

namespace lobby {

std::string ProgramFolder;
std::string UserDataFolder;
std::string GameLibraryFolder;
MainThread* g_pMainThread = nullptr;
HFONT g_hFont14 = nullptr;
HFONT g_hFont16 = nullptr;
int ScreenWidth = 0, ScreenHeight = 0, ScreenDepth = 0;
RECT WorkArea{0, 0, 0, 0};

const char* const kMainWindowClass = "青游登录大厅";
const char kPackageMarker[] = "PACKAGED";

bool ProgramFolderPackaged(const std::string& programFolder)
{
  return FileExists((programFolder + "\\" + kPackageMarker).c_str());
}

namespace {

constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;

// Creates appdata\<parent>\<child>; existing folders are no error. The Windows-form path.
// Both are the user's alone: the logs, the account files and the Wine prefix live there.
std::string MakeDataFolder(const std::string& appData, const char* parent, const char* child)
{
  std::string p = appData + "\\" + parent;
  CreatePrivateFolder(p.c_str());
  p += "\\";
  p += child;
  CreatePrivateFolder(p.c_str());
  return p;
}

}  // namespace

bool PrepareLobby(const StartupOptions& options)
{
  // 1. The working directory is the program folder, wherever the executable lies.
  if (!GetCurrentDirectoryWin(ProgramFolder) || ProgramFolder.size() >= MAX_PATH) {
    MessageBoxA(nullptr, "无法获取当前目录！", "错误", MB_OK);
    return false;
  }

  // 2. The per-user folders.
  std::string appData;
  bool haveAppData = GetAppDataFolder(appData);
  if (haveAppData) {
    MakeDataFolder(appData, "QzGame", "HallGate");
    UserDataFolder = MakeDataFolder(appData, "VantorGames", "ZXHallGate");
  } else {
    UserDataFolder = ProgramFolder;
  }

  // 3. The log.
  // Without a data folder of the user's the log goes to the program folder; when it cannot be
  // made there either, the box must say why it was tried there (a home that cannot be written).
  LogSetFolder(UserDataFolder.c_str(), LogProfile::Lobby,
               haveAppData ? nullptr
                           : "您的用户数据文件夹（$XDG_DATA_HOME，或者主文件夹中的.local/share）无法使用，"
                             "所以日志改写在程序文件夹中。请检查主文件夹能否写入。");
  LogOpen(0, false);
  LogPrint(0, "LOG系统开始工作！");
  if (!haveAppData)
    LogPrint(1, "SHGetFolderPath无法获取文件路径，改为使用当前目录。");
  GameLibraryFolder = ChooseGameLibrary(ProgramFolder, UserDataFolder, FolderWritable(ProgramFolder.c_str()),
                                        ProgramFolderPackaged(ProgramFolder));
  if (!GameLibraryFolder.empty())
    LogPrint(0, "游戏安装在用户自己的文件夹：%s", GameLibraryFolder.c_str());

  // 4. The screen.
  ScreenWidth = GetScreenWidth();
  ScreenHeight = GetScreenHeight();
  ScreenDepth = GetScreenDepth();
  if (ScreenDepth < 24)
    LogPrint(1, "为达到最佳显示效果，建议您将桌面显示模式调整到24位色或32位色！");

  // 5. The socket library, version 1.1.
  if (!InitNetwork(options.socketStart)) {
    LogPrint(0, "%s", GetLastSocketError().c_str());
    MessageBoxA(nullptr, "初始化网络失败，请检查您的网络配置是否正常！", "错误", MB_OK);
    return false;
  }

  // 6. The image library needs no start on this platform.

  // 7. The session object.
  g_pMainThread = new (std::nothrow) MainThread;
  if (!g_pMainThread) {
    MessageBoxA(nullptr, "无法创建主线程，游戏结束！", "错误", MB_OK);
    return false;
  }
  g_pMainThread->SetFolders(ProgramFolder.c_str(), UserDataFolder.c_str());

  // 8. The two fonts.
  g_hFont14 = CreateFontA(14, "宋体");
  g_hFont16 = CreateFontA(16, "宋体");

  // 9. The site file.
  if (const char* error = LoadSiteConfigAtStartup(ProgramFolder.c_str())) {
    MessageBoxA(nullptr, error, "错误", MB_OK);
    return false;
  }
  if (SiteItem* site = CurrentSite())
    g_pMainThread->SetSite(site->m_strName.c_str(), site->m_strOfficeUrl.c_str());
  g_pMainThread->TestMode = TestMode;
  return true;
}

HWND CreateLobbyWindow()
{
  // The engine picks the cursor by index: 0 the arrow, 1 the hand.
  if (g_Engine.cursors.empty()) {
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
  }
  RegisterWindowClass(kMainWindowClass, LobbyWindowProc, 107);
  GetWorkArea(&WorkArea);

  // Centred on the whole screen as read at start, not on the work area.
  int x = (ScreenWidth - kWindowWidth) / 2;
  int y = (ScreenHeight - kWindowHeight) / 2;
  // The first size builds the layer tree and starts the session thread, which ticks the tree
  // under the session's lock: the build and the first resize hold it too.
  CriticalSection* lock = g_pMainThread ? &g_pMainThread->GetLock() : nullptr;
  if (lock)
    lock->EnterOnUiThread();
  HWND hwnd = CreateMainWindow(kMainWindowClass, kMainWindowClass, x, y, kWindowWidth, kWindowHeight);
  if (!hwnd) {
    if (lock)
      lock->Leave();
    return nullptr;
  }
  if (GetFullWindowDrag())
    SetFullWindowDrag(false);

  // The client area must be the requested size, whatever frame the window has.
  RECT outer, client;
  if (GetWindowRect(hwnd, &outer) && GetClientRect(hwnd, &client) &&
      (client.right != kWindowWidth || client.bottom != kWindowHeight)) {
    int w = outer.right - outer.left, h = outer.bottom - outer.top;
    MoveWindow(hwnd, outer.left, outer.top, 2 * w - client.right, 2 * h - client.bottom, TRUE);
  }
  if (lock)
    lock->Leave();
  if (g_pMainThread)
    g_pMainThread->SetMainWindow(hwnd);
  return hwnd;
}

void ShowOneQueuedNotice()
{
  std::string line;
  if (!LogTakeNotice(line))
    return;
  // The line's first nine characters are its time stamp ("HH:MM:SS:"). A line written before
  // the session's first pass still has the eight-character start-up prefix: cut that instead,
  // or the notice would lose its first character.
  static const char kStartPrefix[] = "QZGAME: ";
  size_t cut = line.compare(0, sizeof kStartPrefix - 1, kStartPrefix) == 0 ? sizeof kStartPrefix - 1 : 9;
  const char* text = line.size() < cut ? line.c_str() : line.c_str() + cut;
  MessageBoxA(g_pMainThread ? g_pMainThread->GetMainWindow() : nullptr, text, "请注意：", MB_OK | MB_ICONINFORMATION);
}

int RunLobbyMessageLoop()
{
  LogSetDirectNotice(false);
  // A queued notice is shown before the next message; one queued by another thread brings one.
  LogSetNoticeWake([] {
    if (HWND hwnd = g_pMainThread ? g_pMainThread->GetMainWindow() : nullptr)
      PostMessageA(hwnd, WM_NULL, 0, 0);
  });
  // A game's start moves on in the thread that follows it; the hall follows on the UI thread.
  SetStartWatch([](unsigned long long id) {
    if (HWND hwnd = g_pMainThread ? g_pMainThread->GetMainWindow() : nullptr)
      PostMessageA(hwnd, WM_HG_GAME_START_CHANGED, 0, LPARAM(id));
  });
  // Every message may change the layers or ask the session for something: the session thread,
  // asleep while nothing is pending, looks again.
  int code = RunMessageLoop(g_pMainThread ? &g_pMainThread->GetLock() : nullptr, [] {
    if (g_pMainThread)
      g_pMainThread->Wake();
    ShowOneQueuedNotice();
  });
  SetStartWatch(nullptr);
  LogSetNoticeWake(nullptr);
  return code;
}

int RunLobby(const StartupOptions& options)
{
  // A start that cannot go on has told the player why; its status says it failed.
  if (!PrepareLobby(options))
    return 1;
  if (!CreateLobbyWindow())
    return 1;
  int code = RunLobbyMessageLoop();
  // The session thread must not tick layers while the process ends around it.
  if (g_pMainThread)
    g_pMainThread->Stop(false);
  return code;
}

}  // namespace lobby
