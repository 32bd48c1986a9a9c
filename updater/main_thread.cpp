#include "updater/main_thread.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/desktop_notify.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "platform/window.h"

namespace updater {

namespace {

// The worker's pause between rounds with a component that cannot wait itself. A bare yield
// would keep a core busy for the whole download; Run never waits, so a few milliseconds cost
// nothing.
constexpr DWORD kRoundPauseMs = 5;
// The longest the worker waits without looking (the log's time prefix is refreshed as often).
constexpr DWORD kLongestWaitMs = 1000;
// The package the lobby updates itself with: told as the lobby's update, not a game's install.
const char kLobbyPackage[] = "ZXHallGate";

void CopyText(char* dst, const char* src, size_t size)
{
  // Looks at no more than size - 1 bytes, which leaves room for the terminator. size must be at
  // least 1, since 0 would wrap round.
  size_t n = GbkCutLength(src, strnlen(src, size - 1));
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

MainThread::MainThread()
{
  m_dwStartTick = GetTickCount();
  m_dwLastTick = m_dwStartTick;
  m_Exit = [](int code) { ExitProcess(code); };
  m_ShellOpen = [](const char* file, const char* parameters, const char* folder) {
    return ShellExecuteA(nullptr, "open", file, parameters, folder);
  };
  m_Flash = [](HWND hwnd) { FlashWindow(hwnd); };
  m_Notify = [](HWND hwnd, const char* summary, const char* body, bool raise) {
    NotifyDesktop(hwnd, summary, body, raise);
  };
  m_LauncherProgress = [](int percent) { SetLauncherProgress(percent); };
}

void MainThread::TellDesktop(bool ok, bool windowStays)
{
  m_LauncherProgress(-1);
  m_nLauncherShown = -1;
  const bool lobby = GbkCompareNoCase(m_szPackage, kLobbyPackage) == 0;
  std::string summary = lobby ? "青枫游戏大厅" : m_szPackage;
  summary += lobby ? (ok ? " 更新完成" : " 更新失败") : (ok ? " 安装完成" : " 安装失败");
  m_Notify(m_hWnd, summary.c_str(), m_szLastText, windowStays);
}

void MainThread::SetCommand(const UpdateCommand& cmd)
{
  m_dwServerAddr = cmd.dwServerAddr;
  m_nPort = cmd.nPort;
  CopyText(m_szPackage, cmd.szText[PARAM_PACKAGE], sizeof m_szPackage);
  CopyText(m_szDestFolder, cmd.szText[PARAM_DEST_FOLDER], sizeof m_szDestFolder);
  CopyText(m_szCompletion, cmd.szText[PARAM_COMPLETION], sizeof m_szCompletion);
  CopyText(m_szFinalText, cmd.szText[PARAM_FINAL_TEXT], sizeof m_szFinalText);
}

void MainThread::ReadProxyInfo()
{
  std::string path = m_strFolder.empty() ? std::string("..\\ProxyInfo.Bin") : m_strFolder + "\\..\\ProxyInfo.Bin";
  FILE* f = OpenFile(path.c_str(), "rb");
  if (!f) {
    LogPrint(0, "无法打开代理设置文件.");
    return;
  }
  // Stays -1 when the seek fails, which can never match the expected size.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0)
    size = ftell(f);
  // Read into a local block first, so a short read leaves m_ProxyInfo as it was.
  BYTE block[kProxyInfoSize];
  if (size == kProxyInfoSize && fseek(f, 0, SEEK_SET) == 0 && fread(block, 1, sizeof block, f) == sizeof block) {
    memcpy(m_ProxyInfo, block, sizeof block);
    int32_t type;
    memcpy(&type, m_ProxyInfo + QZ_PROXY_OFF_TYPE, 4);
    LogPrint(0, "读取了代理服务器信息：代理类型%d.", type);
  } else {
    // Also reached for a file that is too small or could not be read in full.
    LogPrint(0, "Error!代理服务器设置文件过大!");
  }
  fclose(f);
}

void MainThread::UnloadDownCtrl()
{
  if (m_hDownCtrl)
    FreeLibrary(m_hDownCtrl);
  m_hDownCtrl = nullptr;
  m_pTestAdd = nullptr;
  m_pSetDownParams = nullptr;
  m_pRun = nullptr;
  m_pGetErrorInfo = nullptr;
  m_pInstallBusy = nullptr;
  m_pWaitWork = nullptr;
  m_pWakeWork = nullptr;
}

bool MainThread::LoadDownCtrl()
{
  ReadProxyInfo();
  char path[MAX_PATH * 2];
  snprintf(path, sizeof path, "%s\\QzDownCtrl.dll", m_strFolder.c_str());
  LogPrint(0, "%s", path);
  m_hDownCtrl = LoadLibraryA(path);
  if (!m_hDownCtrl) {
    LogPrint(0, "载入dll失败(%d): %s", LibraryErrorCode(), LibraryErrorText().c_str());
    return false;
  }
  // All four must be there, TestAdd too, though it is never called.
  m_pTestAdd = reinterpret_cast<QzTestAddFn>(GetProcAddress(m_hDownCtrl, "TestAdd"));
  if (m_pTestAdd)
    m_pSetDownParams = reinterpret_cast<QzSetDownParamsFn>(GetProcAddress(m_hDownCtrl, "SetDownParams"));
  if (m_pSetDownParams)
    m_pRun = reinterpret_cast<QzRunFn>(GetProcAddress(m_hDownCtrl, "Run"));
  if (m_pRun)
    m_pGetErrorInfo = reinterpret_cast<QzGetErrorInfoFn>(GetProcAddress(m_hDownCtrl, "GetErrorInfo"));
  if (!m_pGetErrorInfo) {
    LogPrint(1, "无法载入下载控件，下载/更新无法进行！");
    UnloadDownCtrl();
    return false;
  }
  m_pInstallBusy = reinterpret_cast<QzInstallBusyFn>(GetProcAddress(m_hDownCtrl, "InstallBusy"));
  m_pWaitWork = reinterpret_cast<QzWaitWorkFn>(GetProcAddress(m_hDownCtrl, "WaitWork"));
  m_pWakeWork = reinterpret_cast<QzWakeWorkFn>(GetProcAddress(m_hDownCtrl, "WakeWork"));
  if (!m_pWaitWork || !m_pWakeWork)
    m_pWaitWork = nullptr, m_pWakeWork = nullptr;  // one without the other is no use
  int result = m_pSetDownParams(m_dwServerAddr, m_nPort, m_szPackage, m_szDestFolder, m_szCompletion, m_szFinalText,
                                m_ProxyInfo);
  if (result != 0) {
    const char* why = m_pGetErrorInfo();
    LogPrint(1, "%s", why ? why : "");
    m_bRefused = true;
    UnloadDownCtrl();
    return false;
  }
  // The component's settle pause runs on the worker, which draws the window meanwhile: Run is
  // first called when it is over.
  m_dwSettleFrom = m_Clock();
  m_bSettling = m_dwSettleMs > 0;
  return true;
}

bool MainThread::StartDownload()
{
  if (!LoadDownCtrl()) {
    LogPrint(0, "初始化线程失败！");
    return false;
  }
  try {
    m_Worker = std::thread([this] { WorkerLoop(); });
  } catch (...) {
    return false;
  }
  m_WorkerId = m_Worker.get_id();
  return true;
}

void MainThread::WorkerLoop()
{
  DWORD wait = 0;
  while (!m_bStop) {
    WaitForWork(wait);
    // The time of day for the log, once a second rather than every round.
    DWORD now = m_Clock();
    if (!m_bPrefixSet || now - m_dwLastPrefix >= kLongestWaitMs) {
      LogUpdatePrefix();
      m_dwLastPrefix = now;
      m_bPrefixSet = true;
    }
    CriticalSectionGuard guard(m_cs);
    m_bBusy = true;
    WorkerRound();
    wait = NextWait();
    m_bBusy = false;
  }
}

void MainThread::Wake()
{
  std::lock_guard<std::mutex> lock(m_WaitLock);
  m_bWoken = true;
  m_WaitCond.notify_all();
  if (m_bInComponentWait && m_pWakeWork)
    m_pWakeWork();
}

void MainThread::WaitForWork(DWORD ms)
{
  std::unique_lock<std::mutex> lock(m_WaitLock);
  if (ms == 0 || m_bWoken) {
    m_bWoken = false;
    return;
  }
  if (m_bWaitInComponent) {
    m_bInComponentWait = true;
    lock.unlock();
    m_pWaitWork(int32_t(ms));
    lock.lock();
    m_bInComponentWait = false;
  } else {
    m_WaitCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bWoken || m_bStop.load(); });
  }
  m_bWoken = false;
}

DWORD MainThread::NextWait()
{
  DWORD now = m_Clock();
  uint64_t wait = kLongestWaitMs;
  DWORD idle = m_pView ? m_pView->TicksUntilChange() : kTicksNever;
  if (idle != kTicksNever) {
    // The tick that changes something is the (idle + 1)th after the last, each "more than 50 ms"
    // after the one before.
    uint64_t due = (uint64_t(idle) + 1) * kTickInterval + 1;
    uint64_t since = now - m_dwLastTick;
    wait = std::min<uint64_t>(wait, due > since ? due - since : 0);
  }
  m_bWaitInComponent = m_pWaitWork && Polling();
  if (m_bSettling) {
    DWORD since = now - m_dwSettleFrom;
    wait = std::min<uint64_t>(wait, since >= m_dwSettleMs ? 0 : m_dwSettleMs - since);
  } else if (Polling() && !m_pWaitWork) {
    wait = std::min<uint64_t>(wait, kRoundPauseMs);
  }
  return DWORD(wait);
}

// True means the caller may close now. False means the close is put off, and repeated requests
// change nothing.
bool MainThread::RequestClose()
{
  if (m_bClosing)
    return false;
  if (m_bFinished || !m_pInstallBusy || m_pInstallBusy() == 0)
    return true;
  m_bClosing = true;
  LogPrint(0, "正在安装，请稍候…");
  // Repeats the last numbers so that the bar stays where it is while the text changes.
  if (m_pView)
    m_pView->ShowProgress(m_nShown[0], m_nShown[1], m_nShown[2], "正在安装，请稍候…");
  return false;
}

void MainThread::WorkerRound()
{
  if (m_bWindowGone)
    return;
  DWORD now = m_Clock();
  if (now < m_dwLastTick) {
    m_dwLastTick = now;  // the clock went backwards
  } else if (now - m_dwLastTick > kTickInterval) {
    if (m_pView) {
      // After a wait the rounds made no ticks for a while: those that would have changed
      // nothing are counted in, so the window's animations keep their pace.
      DWORD behind = (now - m_dwLastTick - 1) / kTickInterval;
      if (behind > 1)
        m_pView->SkipTicks(std::min(behind - 1, m_pView->TicksUntilChange()));
      m_pView->Tick();
    }
    ++m_dwTickCount;
    m_dwLastTick = now;
  }
  if (m_bSettling) {
    if (now - m_dwSettleFrom < m_dwSettleMs)
      return;
    m_bSettling = false;
  }
  if (m_bFinished || !m_pRun || !m_pGetErrorInfo)
    return;

  int32_t done = 0, total = 0;
  int percent = m_pRun(&done, &total);
  const char* text = m_pGetErrorInfo();
  if (!text)
    return;
  // Compared as it is kept (at most 1023 characters), so an overlong text is shown once.
  char kept[kLastTextSize];
  CopyText(kept, text, sizeof kept);
  if (strcmp(kept, m_szLastText) != 0) {
    // While a close waits, the window keeps saying why.
    if (m_pView && !m_bClosing)
      m_pView->ShowProgress(percent, done, total, text);
    m_nShown[0] = percent;
    m_nShown[1] = done;
    m_nShown[2] = total;
    memcpy(m_szLastText, kept, sizeof kept);
    LogPrint(0, "%s", m_szLastText);
  }
  if (percent >= 0 && percent < 100 && percent != m_nLauncherShown) {
    m_nLauncherShown = percent;
    m_LauncherProgress(percent);
  }
  if (m_bClosing && (percent < 0 || percent == 100)) {
    // The install ended while the window was being closed: end as the user asked, with the
    // outcome in the exit code and nothing else started.
    LogPrint(0, percent == 100 ? "安装完成，关闭程序。" : "安装未完成，已恢复原有文件，关闭程序。");
    m_LauncherProgress(-1);
    m_bFinished = true;
    m_Exit(percent == 100 ? 0 : 1);
    return;
  }
  if (percent < 0) {
    // Told before the notice's box, which waits for the player.
    TellDesktop(false, true);
    LogPrint(1, "%s", m_szLastText);
    m_Exit(1);
    return;
  }
  if (percent == 100) {
    m_bFinished = true;
    // With a completion command the program ends at once: nothing is left to raise.
    TellDesktop(true, !m_szCompletion[0]);
    if (m_szCompletion[0]) {
      std::string file, parameters, folder;
      SplitCompletionCommand(m_szCompletion, file, parameters, folder);
      if (!m_ShellOpen(file.c_str(), parameters.c_str(), folder.c_str()))
        LogPrint(0, "无法启动%s", file.c_str());
      LogPrint(0, "自动激活：%s,%s,%s", file.c_str(), parameters.c_str(), folder.c_str());
      m_Exit(0);
      return;
    }
    // Nothing to start: draw the player's attention; the player closes the window.
    m_Flash(m_hWnd);
  }
}

}  // namespace updater
