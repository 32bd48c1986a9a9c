// The updater's MainThread: the parameters from the command line, the download component and
// the worker thread that polls it and ticks the engine, all under one critical section.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "components/downctrl/QzDownCtrl.h"
#include "platform/lock.h"
#include "platform/ticks.h"
#include "platform/types.h"
#include "updater/command_line.h"

namespace updater {

// What the worker drives on the window side.
class DownloadView {
public:
  virtual ~DownloadView() = default;
  // Percent, done and total counts, and the status text (null: keep the current one).
  virtual void ShowProgress(int percent, int done, int total, const char* status) = 0;
  // One engine tick: animation, redraw, copy to the window.
  virtual void Tick() = 0;
  // Ticks that may be left out before the next that changes anything (0: the next one does;
  // kTicksNever: none until something else happens), and leaving out n of them.
  virtual DWORD TicksUntilChange() { return 0; }
  virtual void SkipTicks(DWORD) {}
};

constexpr int kProxyInfoSize = QZ_PROXY_BLOCK_SIZE;
constexpr int kLastTextSize = 1024;
constexpr DWORD kTickInterval = 50;

class MainThread {
public:
  MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  void SetCommand(const UpdateCommand& cmd);

  // Fills the proxy block from "..\ProxyInfo.Bin" (relative to m_strFolder) when it is exactly
  // 112 bytes; otherwise the block stays as it is.
  void ReadProxyInfo();
  // Reads the proxy block, loads and binds the component, hands it the parameters.
  bool LoadDownCtrl();
  // LoadDownCtrl, then the worker thread.
  bool StartDownload();
  // One round of the worker, with the section held: tick, poll, report. Until the settle pause
  // after SetDownParams is over a round only ticks.
  void WorkerRound();
  // How long the worker may wait after this round before the next (the section held): until
  // the next engine tick that changes anything, the end of the settle pause, or, while the
  // component is polled, its own wait (with a component that has no wait, a short period).
  DWORD NextWait();
  // Something may have changed for the window's layers (the UI thread is about to dispatch a
  // message): the waiting worker looks again. Any thread.
  void Wake();
  // The window is asked to close (close button, Escape, the desktop). True: close now (nothing
  // is installing; a download in progress keeps its partial file for the next start). False:
  // an install step runs; the window says so and the process ends when the step has finished
  // or rolled back, with code 0 (installed) or 1 (not installed). Called with the section held.
  bool RequestClose();
  // The window is gone (WM_DESTROY) and the process is about to end: no later round may poll
  // the component, whose next Run could start an install step that the end would cut off.
  // Called with the section held.
  void WindowDestroyed() { m_bWindowGone = true; }

  CriticalSection m_cs;
  std::atomic<bool> m_bBusy{false};
  DWORD m_dwLastTick = 0;
  DWORD m_dwTickCount = 0;
  DWORD m_dwServerAddr = 0;
  int m_nPort = 0;
  char m_szPackage[kParamTextSize] = {};
  char m_szDestFolder[kParamTextSize] = {};
  char m_szCompletion[kParamTextSize] = {};
  char m_szFinalText[kParamTextSize] = {};
  void* m_hDownCtrl = nullptr;
  QzTestAddFn m_pTestAdd = nullptr;
  QzSetDownParamsFn m_pSetDownParams = nullptr;
  QzRunFn m_pRun = nullptr;
  QzGetErrorInfoFn m_pGetErrorInfo = nullptr;
  QzInstallBusyFn m_pInstallBusy = nullptr;  // optional export
  QzWaitWorkFn m_pWaitWork = nullptr;          // optional, with m_pWakeWork
  QzWakeWorkFn m_pWakeWork = nullptr;
  HWND m_hWnd = nullptr;
  std::thread m_Worker;
  std::thread::id m_WorkerId;
  std::atomic<bool> m_bStop{false};  // tests only: the program never stops its worker
  DWORD m_dwStartTick = 0;
  BYTE m_ProxyInfo[kProxyInfoSize] = {};

  // The working directory (Windows form): the base of the component and the proxy file.
  std::string m_strFolder;
  bool m_bFinished = false;
  bool m_bClosing = false;  // closed while installing: waiting for the step to end
  bool m_bWindowGone = false;  // see WindowDestroyed
  int m_nShown[3] = {0, 0, 0};  // the percent, done and total last shown
  // SetDownParams refused the job: its text was shown; the component itself is sound.
  bool m_bRefused = false;
  char m_szLastText[kLastTextSize] = {};
  DownloadView* m_pView = nullptr;
  DWORD m_dwSettleMs = 1000;  // the pause after the component took the parameters
  DWORD m_dwSettleFrom = 0;   // when it took them
  bool m_bSettling = false;   // the pause runs: rounds tick but do not poll

  // Milliseconds, wrapping like GetTickCount; tests drive their own.
  std::function<DWORD()> m_Clock = [] { return ::GetTickCount(); };

  // The process's end and the shell; tests replace them.
  std::function<void(int)> m_Exit;
  std::function<bool(const char* file, const char* parameters, const char* folder)> m_ShellOpen;
  std::function<void(HWND)> m_Flash;
  // The desktop's notification (summary and body in GBK; raise: a click brings the window up)
  // and the progress on the launcher icon (negative: none).
  std::function<void(HWND, const char* summary, const char* body, bool raise)> m_Notify;
  std::function<void(int percent)> m_LauncherProgress;

private:
  void WorkerLoop();
  // The job has ended (ok: installed): the launcher's progress goes, and a player who is
  // looking elsewhere is told, with the game's name and the component's last text.
  void TellDesktop(bool ok, bool windowStays);
  void WaitForWork(DWORD ms);
  void UnloadDownCtrl();
  bool Polling() const { return !m_bFinished && !m_bWindowGone && !m_bSettling && m_pRun && m_pGetErrorInfo; }

  std::mutex m_WaitLock;
  std::condition_variable m_WaitCond;
  bool m_bWoken = false;  // under m_WaitLock
  bool m_bInComponentWait = false;  // under m_WaitLock
  bool m_bWaitInComponent = false;  // set by NextWait: the next wait is the component's
  int m_nLauncherShown = -1;
  DWORD m_dwLastPrefix = 0;
  bool m_bPrefixSet = false;
};

}  // namespace updater
