#include "lobby/screens/game_launch.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "build_settings.h"
#include "lobby/screens/game_library.h"
#include "lobby/screens/game_tree.h"
#include "lobby/session/main_thread.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/ticks.h"
#include "platform/path.h"
#include "platform/process.h"

namespace lobby {

// Named without a folder; Install passes the program folder as the working directory.
const char kUpdaterProgram[] = "QzUpdateControl.exe";

// The values are printed as signed numbers, so 0xFFFFFFFF becomes -1. The leading space keeps the
// first number apart from whatever precedes it.
std::string FormatLaunchCommandLine(DWORD launch1, DWORD serverAddr, DWORD param, DWORD launch2)
{
  char buffer[MAX_PATH];
  snprintf(buffer, sizeof buffer, " %d %d %d %d", int(launch1), int(serverAddr), int(param), int(launch2));
  return buffer;
}

std::string FormatLaunchCommandLineForLog(DWORD serverAddr, DWORD param)
{
  char buffer[MAX_PATH];
  snprintf(buffer, sizeof buffer, " ****** %d %d ******", int(serverAddr), int(param));
  return buffer;
}

std::string DottedAddress(DWORD serverAddr)
{
  // Network order: the first byte in memory is the first number.
  const BYTE* b = reinterpret_cast<const BYTE*>(&serverAddr);
  char buffer[16];
  snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buffer;
}

std::string FormatUpdaterParameters(DWORD serverAddr, const std::string& folderName, const std::string& clientFolder)
{
  char buffer[512];
  snprintf(buffer, sizeof buffer, "(%s) (%d) (%s) (%s) (%s) (成功下载，请重新双击游戏图标激活游戏！)",
           DottedAddress(serverAddr).c_str(), kUpdatePort, folderName.c_str(), clientFolder.c_str(), "");
  return buffer;
}

bool FitsUpdaterGroup(const std::string& text)
{
  // The updater ends a group where its brackets balance: a ")" that closes nothing, or a "("
  // never closed, would end the group early or swallow the next ones. A control character
  // does not survive its command line. Neither is ever a trail byte.
  int depth = 0;
  for (char c : text) {
    if (BYTE(c) < 0x20 || c == 0x7F)
      return false;
    if (c == '(')
      ++depth;
    else if (c == ')' && --depth < 0)
      return false;
  }
  return depth == 0;
}

std::string ShownText(const std::string& text)
{
  // A lead byte without its trail is escaped too: the text stays well-formed GBK.
  return GbkEscapeControls(text);
}

std::string ClientFolderOf(const std::string& programPath)
{
  // The search goes by GBK characters, because the second byte of one can equal a backslash.
  // D:\Hall\Game\a.exe gives D:\Hall\Game, from which FolderNameOf takes Game; without a backslash
  // both give an empty string.
  const char* last = GbkFindLastChar(programPath.c_str(), '\\');
  return last ? programPath.substr(0, size_t(last - programPath.c_str())) : std::string();
}

std::string FolderNameOf(const std::string& clientFolder)
{
  const char* last = GbkFindLastChar(clientFolder.c_str(), '\\');
  return last ? std::string(last + 1) : std::string();
}

bool CheckClientPath(const std::string& programFolder, const std::string& clientPath, std::string* reason)
{
  auto refuse = [&](const char* why) {
    if (reason)
      *reason = why;
    return false;
  };
  if (clientPath.empty())
    return refuse("路径为空");
  // Brackets are fine in a path to start ("games\S(2)\..."); what the updater's groups cannot
  // carry is refused where its line is formed. GBK trail bytes are never control bytes.
  for (char c : clientPath)
    if (BYTE(c) < 0x20 || c == 0x7F)
      return refuse("含有控制字符");
  if (clientPath[0] == '\\' || clientPath[0] == '/')
    return refuse("绝对路径");
  if (const char* colon = GbkFindChar(clientPath.c_str(), ':')) {
    // "C:..." names a drive; a scheme before the colon ("http:", "javascript:") an address.
    size_t at = size_t(colon - clientPath.c_str());
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool scheme = at > 0 && letter(clientPath[0]);
    for (size_t i = 1; scheme && i < at; ++i) {
      char c = clientPath[i];
      scheme = letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    }
    if (scheme && at == 1)
      return refuse("含有盘符");
    if (scheme)
      return refuse("是网址，不是程序路径");
    return refuse("含有冒号“:”");
  }
  // Components, split at '\' and '/' that are characters of their own.
  std::string component;
  for (size_t i = 0; i <= clientPath.size(); ++i) {
    char c = i < clientPath.size() ? clientPath[i] : '\\';
    if (c == '\\' || c == '/') {
      if (component == "..")
        return refuse("含有上级目录“..”");
      component.clear();
      continue;
    }
    component += c;
    if (IsGbkLead(BYTE(c)) && i + 1 < clientPath.size())
      component += clientPath[++i];
  }
  std::string full = programFolder + "\\" + clientPath;
  if (!PathStaysInside(programFolder.c_str(), full.c_str()))
    return refuse("指向程序目录之外");
  return true;
}

namespace {

const char* ShellVerb()
{
  int major = 0, minor = 0;
  GetSystemVersion(&major, &minor);
  // From Windows 6.0 (Vista) on, "runas" asks for elevation; earlier systems get a plain "open".
  return major >= 6 ? "runas" : "open";
}

// The client folder goes to the updater inside one of its groups: a path it cannot read back
// whole is told to the player before anything is asked or started. root is the folder the
// install goes below: when it is the one at fault, moving the lobby helps.
bool UpdaterCanInstallInto(const GameListItem& item, const std::string& root, const std::string& programPath)
{
  std::string clientFolder = ClientFolderOf(programPath);
  // Both go into groups of their own: "a(b\c)d" pairs as a whole, its name "c)d" does not.
  if (FitsUpdaterGroup(clientFolder) && FitsUpdaterGroup(FolderNameOf(clientFolder)))
    return true;
  LogPrint(1, "无法安装游戏“%s”：文件夹%s的路径中括号“(”和“)”不成对或含有控制字符，下载程序无法正确读取它。%s",
           ShownText(RecordName(item)).c_str(), ShownText(ShownPath(clientFolder)).c_str(),
           FitsUpdaterGroup(root) ? "请联系客服，游戏列表中的路径有误。" : "请把大厅放到路径中没有括号的文件夹中再安装。");
  return false;
}

int Install(const LaunchContext& context, const GameListItem& item, const std::string& programPath)
{
  std::string clientFolder = ClientFolderOf(programPath);
  std::string folderName = FolderNameOf(clientFolder);
  // In the program folder one level is made, as ever; the user's library is ours, so every
  // missing level below it is.
  bool made = context.libraryFolder.empty() ? DirExists(clientFolder.c_str()) || CreateFolder(clientFolder.c_str())
                                            : MakeFoldersBelow(context.libraryFolder, clientFolder);
  if (!made)
    LogPrint(0, "无法创建文件夹：%s，交给下载程序创建", clientFolder.c_str());
  std::string parameters = FormatUpdaterParameters(item.dwServerAddr, folderName, clientFolder);
  LogPrint(0, "安装程序激活参数：%s.", parameters.c_str());
  if (ShellExecuteA(context.window, ShellVerb(), kUpdaterProgram, parameters.c_str(), context.programFolder.c_str()))
    return 1;
  LogPrint(1, "激活自动更新程序失败！程序严重错误，建议您先缷载本程序。然后登录到%s网站，下载大厅安装程序，全部重新安装！",
           HALLGATE_WEBSITE_DOMAIN);
  return 0;
}

// The game started last, while its start is followed (a Windows game's takes a while).
struct FollowedStart {
  unsigned long long id = 0;
  std::string name;  // the record's, GBK
  bool told = false;
  bool starting = false;  // seen waiting for its first window, since startingSince
  DWORD startingSince = 0;
};
FollowedStart g_followed;

// Notes when the start followed was first seen waiting for its program's first window.
void NoteStarting(unsigned long long id, StartPhase phase)
{
  if (g_followed.id == id && phase == StartPhase::kStarting && !g_followed.starting) {
    g_followed.starting = true;
    g_followed.startingSince = GetTickCount();
  }
}

// A start that has waited longer than the player is asked to for the program's first window.
bool StartOverdue(const LaunchContext& context, unsigned long long id)
{
  if (g_followed.id != id)
    return true;
  NoteStarting(id, StartPhase::kStarting);
  return DWORD(GetTickCount() - g_followed.startingSince) >= context.startPatienceMs;
}

int Start(const LaunchContext& context, const GameListItem& item, const std::string& programPath,
          const std::string& commandLine)
{
  // The log may be read by someone else (a player sends it in): the session's values stay out.
  const std::string logged = FormatLaunchCommandLineForLog(item.dwServerAddr, item.dwParam);
  MainThread* session = context.session;
  if (session && session->m_bGameLaunched) {
    ProcessHandle* last = session->GetGameProcess();
    if (last && ProcessIsRunning(*last)) {
      const StartPhase phase = GetStartStatus(*last).phase;
      if (phase == StartPhase::kPreparingWine || (phase == StartPhase::kStarting && !StartOverdue(context, last->id))) {
        LogPrint(1, "游戏正在启动，请稍候……");
        return 0;
      }
      if (phase == StartPhase::kStarting)
        LogPrint(0, "游戏“%s”启动后仍没有显示窗口。", ShownText(g_followed.name).c_str());
      // A game whose window is gone but that still runs would block every start: the player
      // may end it, and the re-login follows as when a game ends.
      LogPrint(0, "同一账号只能激活一个游戏一次！正在运行的游戏仍未结束。");
      if (MessageBoxA(context.window,
                      "同一账号只能激活一个游戏一次！\n\n您需要关闭正在进行的游戏才能再次登录!\n\n要结束正在运行的游戏吗？",
                      "提示", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
      LogPrint(0, "结束正在运行的游戏。");
      if (!EndProcess(*last)) {
        LogPrint(1, "无法结束正在运行的游戏，请稍候再试。");
        return 0;
      }
    }
    LogPrint(0, "自动重登录...");
    session->RequestRelogin(&item);
    return 0;
  }
  LogPrint(0, "程序激活参数：%s", logged.c_str());
  std::string folder = ClientFolderOf(programPath) + "\\";
  ProcessHandle started;
  ProcessHandle* out = session && session->GetGameProcess() ? session->GetGameProcess() : &started;
  if (!StartProcess(programPath.c_str(), commandLine.c_str(), folder.c_str(), out)) {
    if (!StartFailureExplained())  // else the player has just been told what is missing
      LogPrint(1, "激活客户端失败！请检查安装是否正确，如果再次失败请考虑重新安装该游戏！");
    LogPrint(0, "run=%s,buf=%s,dir=%s", programPath.c_str(), logged.c_str(), folder.c_str());
    return 0;
  }
  g_followed = FollowedStart{out->id, RecordName(item), false};
  // A Windows game is started by Wine: its success is logged once its window is up.
  if (GetStartStatus(*out).phase == StartPhase::kRunning) {
    LogPrint(0, "激活成功！");
    g_followed.told = true;
  } else {
    LogPrint(0, "正在通过 Wine 启动游戏“%s”…", ShownText(g_followed.name).c_str());
  }
  if (session)
    session->m_bGameLaunched = true;
  return 1;
}

}  // namespace

int LaunchGameWith(const LaunchContext& context, const GameListItem* item)
{
  if (!item) {
    LogPrint(0, "pbackitem = NULL，激活游戏失败！");
    return 0;
  }
  std::string path = RecordPath(*item);
  std::string lower = path;
  GbkToLower(lower);
  if (GbkFind(lower, ".exe") == std::string::npos)
    return 1;  // a group, or the home page of the first record
  std::string name = RecordName(*item);
  if (GbkFind(name, "未启动") != std::string::npos) {
    LogPrint(1, "该服务器未启动，无法激活和安装客户端！");
    return 0;
  }
  // The path comes from the server: nothing outside the program folder (or the user's game
  // library) is started or installed.
  GameFolders folders{context.programFolder, context.libraryFolder};
  ClientLocation where;
  std::string why;
  if (!LocateClient(folders, path, &where, &why)) {
    LogPrint(1, "游戏“%s”的客户端路径不安全（%s），已拒绝启动和安装：%s", ShownText(name).c_str(), why.c_str(),
             ShownText(ShownPath(path)).c_str());
    return 0;
  }
  // An install (or a reinstall) goes to the library when there is one.
  const std::string& programPath = where.programPath;
  const std::string& installPath = where.installPath;
  const std::string& installRoot = context.libraryFolder.empty() ? context.programFolder : context.libraryFolder;
  MainThread* session = context.session;
  std::string commandLine =
      FormatLaunchCommandLine(session ? session->GetLaunchValue1() : 0, item->dwServerAddr, item->dwParam,
                              session ? session->GetLaunchValue2() : 0);
  const bool installed = where.installed;
  if (!installed) {
    LogPrint(0, "选择的游戏：%s，未安装，提示是否在线下载。", installPath.c_str());
    if (!UpdaterCanInstallInto(*item, installRoot, installPath))
      return 0;
    if (MessageBoxA(context.window, "您选择的游戏并未安装，是否现在安装？\n\n(注意：安装过程中请不要按其他按钮！)", "安装提醒",
                    MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return 0;
    return Install(context, *item, installPath);
  }
  if (session && session->m_bReinstallRequested) {
    if (!UpdaterCanInstallInto(*item, installRoot, installPath))
      return 0;
    if (MessageBoxA(context.window, "您确定要重新安装此游戏吗？\n\n(注意：安装过程中请不要按其他按钮！)", "指定安装",
                    MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return 0;
    return Install(context, *item, installPath);
  }
  return Start(context, *item, programPath, commandLine);
}

std::string FollowGameStart(const LaunchContext& context)
{
  if (!g_followed.id)
    return std::string();
  ProcessHandle handle;
  handle.id = g_followed.id;
  const StartStatus status = GetStartStatus(handle);
  NoteStarting(handle.id, status.phase);
  switch (status.phase) {
  case StartPhase::kPreparingWine:
    return "首次运行需要准备 Wine 环境，请稍候……";
  case StartPhase::kStarting:
    return "正在启动游戏…";
  case StartPhase::kFailed:
    if (!g_followed.told) {
      g_followed.told = true;
      LogPrint(0, "激活客户端失败：游戏“%s”：%s（Wine 的输出：%s）", ShownText(g_followed.name).c_str(),
               status.reason.c_str(), status.log.c_str());
      // Nothing ran: the next double click starts it again, with the same launch values.
      if (context.session && context.session->GetGameProcess() && context.session->GetGameProcess()->id == handle.id)
        context.session->m_bGameLaunched = false;
      std::string text = "无法启动游戏“" + ShownText(g_followed.name) + "”。\n\n" + status.reason;
      if (!status.log.empty())
        text += "\n\nWine 的输出记录在：" + status.log;
      MessageBoxA(context.window, text.c_str(), "启动失败", MB_OK | MB_ICONERROR);
    }
    return std::string();
  case StartPhase::kRunning:
    if (!g_followed.told) {
      g_followed.told = true;
      LogPrint(0, "激活成功！");
    }
    return std::string();
  default:
    if (!g_followed.told) {
      g_followed.told = true;
      LogPrint(0, "游戏“%s”在显示窗口之前就结束了。", ShownText(g_followed.name).c_str());
    }
    return std::string();
  }
}

}  // namespace lobby
