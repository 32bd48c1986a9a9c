// The self-service program (account services the lobby does not offer itself): started with a
// mode, the brand and the account, one instance at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "lobby/screens/help_self.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "platform/process.h"

namespace lobby {

namespace {
ProcessHandle g_HelpSelfProcess;  // the instance started last; never waited for
}  // namespace

const char* SelfServiceBrand(const char* brand)
{
  if (brand && (strcmp(brand, "白鹭游戏") == 0 || strcmp(brand, "南屿白鹭游戏") == 0))
    return brand;
  return "青游";
}

bool StartSelfService(int mode, const char* brand, const char* account)
{
  brand = SelfServiceBrand(brand);
  if (ProcessIsRunning(g_HelpSelfProcess)) {
    LogPrint(1, "您已经激活了自服务程序!");
    return false;
  }
  std::string folder = (ProgramFolder + "\\HelpSelf").substr(0, 255);
  std::string typed;
  if (!account || !*account) {
    typed = g_pLoginFrame ? g_pLoginFrame->GetAccountText() : std::string();
    account = typed.c_str();
  }
  char commandLine[512];
  snprintf(commandLine, sizeof commandLine, "(%d) (%s) (%s)", mode, brand, account);
  char program[260];
  snprintf(program, sizeof program, "%s\\%s", folder.c_str(), "QzUserHelpSelf.exe");
  std::string workFolder = folder + "\\";

  ProcessHandle started;
  bool ok = StartProcess(program, commandLine, workFolder.c_str(), &started);
  g_HelpSelfProcess = started;
  if (ok)
    LogPrint(0, "参数：[%s]激活自服务程序成功！", commandLine);
  else
    LogPrint(StartFailureExplained() ? 0 : 1, "参数：[%s]激活自服务程序失败！您可能需要重新安装登录大厅！", commandLine);
  return ok;
}

void StartHelpSelf(HWND, int mode) { StartSelfService(mode, SiteConfig.m_strPublicName.c_str(), ""); }

}  // namespace lobby
