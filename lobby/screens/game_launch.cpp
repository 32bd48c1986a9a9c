#include "lobby/screens/game_launch.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "build_settings.h"
#include "lobby/screens/game_tree.h"
#include "lobby/session/main_thread.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"

namespace lobby {

const char kUpdaterProgram[] = "QzUpdateControl.exe";

std::string FormatLaunchCommandLine(DWORD launch1, DWORD serverAddr, DWORD param, DWORD launch2)
{
  char buffer[MAX_PATH];
  snprintf(buffer, sizeof buffer, " %d %d %d %d", int(launch1), int(serverAddr), int(param), int(launch2));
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

std::string ClientFolderOf(const std::string& programPath)
{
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
  if (clientPath[0] == '\\' || clientPath[0] == '/')
    return refuse("绝对路径");
  if (GbkFindChar(clientPath.c_str(), ':'))
    return refuse("含有盘符");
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
  return major >= 6 ? "runas" : "open";
}

int Install(const LaunchContext& context, const GameListItem& item, const std::string& programPath)
{
  std::string clientFolder = ClientFolderOf(programPath);
  std::string folderName = FolderNameOf(clientFolder);
  if (!DirExists(clientFolder.c_str()) && !CreateFolder(clientFolder.c_str()))
    LogPrint(0, "无法创建文件夹：%s，交给下载程序创建", clientFolder.c_str());
  std::string parameters = FormatUpdaterParameters(item.dwServerAddr, folderName, clientFolder);
  LogPrint(0, "安装程序激活参数：%s.", parameters.c_str());
  if (ShellExecuteA(context.window, ShellVerb(), kUpdaterProgram, parameters.c_str(), context.programFolder.c_str()))
    return 1;
  LogPrint(1, "激活自动更新程序失败！程序严重错误，建议您先缷载本程序。然后登录到%s网站，下载大厅安装程序，全部重新安装！",
           HALLGATE_WEBSITE_DOMAIN);
  return 0;
}

int Start(const LaunchContext& context, const GameListItem& item, const std::string& programPath,
          const std::string& commandLine)
{
  MainThread* session = context.session;
  if (session && session->m_bGameLaunched) {
    ProcessHandle* last = session->GetGameProcess();
    if (last && ProcessIsRunning(*last)) {
      LogPrint(1, "同一账号只能激活一个游戏一次！\n\n您需要关闭正在进行的游戏才能再次登录!");
      return 0;
    }
    LogPrint(0, "自动重登录...");
    session->RequestRelogin(&item);
    return 0;
  }
  LogPrint(0, "程序激活参数：%s", commandLine.c_str());
  std::string folder = ClientFolderOf(programPath) + "\\";
  ProcessHandle started;
  ProcessHandle* out = session && session->GetGameProcess() ? session->GetGameProcess() : &started;
  if (!StartProcess(programPath.c_str(), commandLine.c_str(), folder.c_str(), out)) {
    if (!StartFailureExplained())  // else the player has just been told what is missing
      LogPrint(1, "激活客户端失败！请检查安装是否正确，如果再次失败请考虑重新安装该游戏！");
    LogPrint(0, "run=%s,buf=%s,dir=%s", programPath.c_str(), commandLine.c_str(), folder.c_str());
    return 0;
  }
  LogPrint(0, "激活成功！");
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
  // The path comes from the server: nothing outside the program folder is started or installed.
  std::string why;
  if (!CheckClientPath(context.programFolder, path, &why)) {
    LogPrint(1, "游戏“%s”的客户端路径不安全（%s），已拒绝启动和安装：%s", name.c_str(), why.c_str(), path.c_str());
    return 0;
  }
  char programPath[MAX_PATH];
  snprintf(programPath, sizeof programPath, "%s\\%s", context.programFolder.c_str(), path.c_str());
  MainThread* session = context.session;
  std::string commandLine =
      FormatLaunchCommandLine(session ? session->GetLaunchValue1() : 0, item->dwServerAddr, item->dwParam,
                              session ? session->GetLaunchValue2() : 0);

  std::string native, resolved;
  bool installed = ResolveProgram(programPath, native);
  // "X.exe" may be found as X: that file must stay inside too.
  if (installed && (!WinPathFromNative(native, resolved) ||
                    !PathStaysInside(context.programFolder.c_str(), resolved.c_str()))) {
    LogPrint(1, "游戏“%s”的客户端路径不安全（%s），已拒绝启动和安装：%s", name.c_str(), "指向程序目录之外", path.c_str());
    return 0;
  }
  if (!installed) {
    LogPrint(0, "选择的游戏：%s，未安装，提示是否在线下载。", programPath);
    if (MessageBoxA(context.window, "您选择的游戏并未安装，是否现在安装？\n\n(注意：安装过程中请不要按其他按钮！)", "安装提醒",
                    MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return 0;
    return Install(context, *item, programPath);
  }
  if (session && session->m_bReinstallRequested) {
    if (MessageBoxA(context.window, "您确定要重新安装此游戏吗？\n\n(注意：安装过程中请不要按其他按钮！)", "指定安装",
                    MB_YESNO | MB_ICONINFORMATION) != IDYES)
      return 0;
    return Install(context, *item, programPath);
  }
  return Start(context, *item, programPath, commandLine);
}

}  // namespace lobby
