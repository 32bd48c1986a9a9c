// The lobby's session: a thread that logs the player in at the account server, downloads the
// game list and refreshes it every five minutes, and drives the engine's frame tick. Everything
// it shares with the UI thread is guarded by its critical section, which the message loop holds
// around each dispatch.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "lobby/net/client_socket.h"
#include "lobby/session/account_record.h"
#include "lobby/protocol/protocol.h"
#include "lobby/session/session_screens.h"
#include "platform/lock.h"
#include "platform/process.h"
#include "platform/seal.h"

namespace lobby {

// Messages the session posts to the main window (and the one the create-character dialog posts).
enum : UINT {
  WM_HG_GAMELIST_COMPLETE = 1225,    // the completed game list is ready
  WM_HG_LOGIN_REFUSED = 1227,        // wParam 1: version refused, lParam the update server (IPv4,
                                     // network order); wParam 6: account incomplete
  WM_HG_START_PENDING_GAME = 1228,   // lParam: the const GameListItem* to start
  WM_HG_CHARACTER_CREATED = 1229,
};
enum : WPARAM { LOGIN_REFUSED_VERSION = 1, LOGIN_REFUSED_INCOMPLETE = 6 };

// The one account being logged in. The password is never kept here: the login request reads it
// from the dialog when it is sent.
struct AccountEntry {
  std::string account;
  DWORD dwLaunchValue1 = 0;
  DWORD dwLaunchValue2 = 0;
  UserInfo userInfo{};
  ProcessHandle process;  // the game client started last for this account
};

// Milliseconds, wrapping like GetTickCount. Tests drive their own.
using SessionClock = std::function<DWORD()>;

class MainThread {
public:
  enum State { IDLE = 0, CONNECT = 1, WAIT_CONNECTION = 2, WAIT_LOGIN_REPLY = 3, WAIT_LIST_START = 4, RECEIVE_LIST = 5 };

  static constexpr DWORD LOOP_PAUSE_MS = 50;
  static constexpr DWORD INACTIVE_PAUSE_MS = 1000;
  static constexpr DWORD TICK_INTERVAL_MS = 30;
  static constexpr DWORD CONNECT_LIMIT_MS = 10000;
  static constexpr DWORD LIST_START_LIMIT_MS = 20000;
  static constexpr DWORD LIST_ITEM_LIMIT_MS = 10000;
  static constexpr DWORD REFRESH_PERIOD_MS = 300000;
  static constexpr DWORD kSleepUntilWoken = 0xFFFFFFFFu;
  static constexpr int ACCOUNT_SERVER_PORT = 28888;
  static constexpr int RECEIVE_BUFFER_SIZE = 65536;
  // A game list longer than this is refused as a faulty list (72 bytes a record: under 5 MB).
  static constexpr size_t MAX_GAME_LIST_ITEMS = 65535;
  // Real time one step may spend taking list items (at least one is taken), so a peer that
  // keeps sending holds neither the lock nor the window for longer.
  static constexpr int STEP_BUDGET_MS = 4;
  // How long the desktop's key store may take before the key file is used instead (a locked
  // keyring would otherwise hold the first frame back until the player answers its prompt).
  static constexpr int KEY_STORE_LIMIT_MS = 2000;

  // Cheap: nothing is read or started until Start.
  MainThread();
  virtual ~MainThread();
  virtual int Reserved() { return 0; }
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // Set by the start-up before Start. Folders are in Windows form; the site is the current one.
  void SetScreens(SessionScreens* screens);
  void SetFolders(const char* programFolder, const char* userDataFolder);
  void SetSite(const char* siteName, const char* officialSiteAddress);
  void SetMainWindow(HWND hwnd) { m_hWnd.store(hwnd); }
  HWND GetMainWindow() const { return m_hWnd.load(); }

  // The critical section shared with the message loop, and the main window the session posts
  // to (stored by the entry point; the thread may already run then).
  CriticalSection m_cs;
  std::atomic<HWND> m_hWnd{nullptr};

  // The test-mode number: TESTMODE of the site file, forced to 1 by a program folder named
  // "\Test_..." or "\测试_...". 0 is normal.
  int TestMode = 0;

  // Prepares, starts the thread and marks the session active. False when the thread cannot be
  // created. The thread first fetches the key of the saved password (off the UI thread, within
  // KEY_STORE_LIMIT_MS), then reads the saved account and fills the login dialog where the
  // player has typed nothing yet.
  bool Start();
  // Ends the thread. At exit (waitForEnd false) it waits a little, never forever: a thread that
  // waits for a message box the UI thread no longer shows is left to the end of the process.
  // The destructor waits for the end, so the object is never destroyed under a running thread.
  void Stop(bool waitForEnd = false);
  // The preparation Start runs: test mode from the folder name, the fallback address.
  void Prepare();

  CriticalSection& GetLock() { return m_cs; }

  // Something may have changed for the session or its layers (the UI thread is about to
  // dispatch a message): a thread asleep because nothing was pending looks again, no sooner than
  // one loop pause after its last step. Any thread.
  void Wake();

  // UI thread, inside a dispatched message (the lock is held).
  void RequestLogin();
  void RequestRelogin(const GameListItem* game);

  // Read access for the screens.
  DWORD GetLaunchValue1() const;
  DWORD GetLaunchValue2() const;
  const UserInfo* GetUserInfo() const;        // nullptr before the first RequestLogin
  ProcessHandle* GetGameProcess();            // the same
  AccountEntry* GetCurrentAccount();
  // The list completed last (the other one is being filled by a refresh).
  const std::vector<GameListItem>& GetGameList() const { return m_GameList[(m_nListsCompleted + 1) % 2]; }
  int GetListsCompleted() const { return m_nListsCompleted; }
  bool IsLoggedIn() const { return m_bLoggedIn; }
  bool m_bReinstallRequested = false;
  bool m_bGameLaunched = false;
  const GameListItem* GetPendingGame() const { return m_pPendingGame; }

  // The saved account: loaded at the start of the thread; saved after a login without a
  // pending game and by the create-character dialog after a character was created. Loading
  // never overwrites what the player has typed: the dialog is filled only when both fields are
  // empty, or the password when the account field already holds the saved name. The files are
  // read and written outside the lock (a save the session makes, or one asked for from its
  // frame tick, is written after the step, in the order asked).
  void LoadAccount();
  void SaveAccount();
  AccountRecord& GetAccountRecord() { return m_Account; }
  // Fetches the key that seals the saved password and logs where it is kept. Blocks: thread
  // start only (tests call it directly).
  void FetchSealKey();

  // One pass of the loop without its pause and notice check: the state step and the frame tick,
  // under the lock. Name resolution runs before and file writes after it, outside the lock.
  // The thread calls it every 50 ms; tests and benchmarks call it directly.
  void RunStep();
  int GetState() const { return m_nState; }
  const char* GetHost() const { return m_szHost; }
  // The account server's name chosen last: "run" + one random digit + "." + the account domain.
  const std::string& GetHostName() const { return m_strHostName; }
  const char* GetFallbackAddress() const { return m_szFallback; }
  int GetServerPort() const;
  int GetFrameTicks() const { return m_nTickCount; }
  // How long the loop sleeps after the last step, in ms (kSleepUntilWoken: until Wake).
  DWORD GetSleepAfterStep() const { return m_dwSleepMs; }

  // For tests and benchmarks: the clock, the account domain (a setting of the build), the test
  // server's address, a port to use instead of the account server's, the step's time budget.
  void SetClock(SessionClock clock);
  void SetAccountDomain(const char* domain) { m_strDomain = domain; }
  void SetTestServer(const char* address) { m_strTestServer = address; }
  void SetPortOverride(int port) { m_nPortOverride = port; }
  void SetStepBudget(int ms) { m_nStepBudgetMs = ms; }
  // Tests: the fallback attempt is counted once per process.
  static void ResetFallbackCount();

private:
  void ThreadMain();
  bool Pause(DWORD ms);  // false when stopped meanwhile
  // The loop's pause: 50 ms while anything is pending, else until the next thing the session
  // must do (Wake, a refresh, the layers' next change). False when stopped meanwhile.
  bool PauseUntilNextStep();
  // How long the loop may sleep after this step (the lock held); kSleepUntilWoken: until Wake.
  DWORD NextSleep();
  DWORD Now() const { return m_Clock(); }
  SessionScreens& Screens() { return *m_pScreens; }
  void Post(UINT msg, WPARAM wParam, LPARAM lParam);
  void ChooseHost();
  std::string MakeHostName();
  void ResolveAhead();
  // Files the step has to write, written once the lock is released.
  struct PendingWrite {
    std::string path;
    std::string bytes;
    bool account;  // the saved account (with its log lines), else "Last.Inf"
  };
  void QueueAccountSave();
  void PrepareAccountRecord();
  static void WriteFiles(std::vector<PendingWrite>& writes);
  void CloseConnection();
  void EnterState(int state);
  void FrameTick();

  void StepConnect();
  void StepWaitConnection();
  void StepWaitLoginReply();
  void StepWaitListStart();
  void StepReceiveList();
  void StepIdle();
  void RequestGameList();
  void SendListRequest();
  void WriteLastInf(DWORD peer);
  void OnLoginReply(BYTE* msg, int len);

  SessionScreens* m_pScreens;
  SessionClock m_Clock;
  std::unique_ptr<CClientSocket> m_pSocket;

  std::string m_strProgramFolder;
  std::string m_strUserDataFolder;
  std::string m_strSiteName;
  std::string m_strOfficialAddress;
  std::string m_strDomain;
  std::string m_strTestServer;
  int m_nPortOverride = 0;
  int m_nStepBudgetMs = STEP_BUDGET_MS;
  std::string m_strHostName;
  bool m_bResolved = false;  // a name resolved ahead of the connect step, outside the lock
  bool m_bResolveOk = false;
  DWORD m_dwResolved = 0;
  std::vector<PendingWrite> m_PendingWrites;
  bool m_bInStep = false;  // the step's frame tick runs (the lock is held by the session thread)

  DWORD m_dwLastTick = 0;
  int m_nTickCount = 0;
  std::atomic<bool> m_bActive{false};
  std::atomic<bool> m_bStop{false};
  std::thread m_Thread;
  std::mutex m_WaitLock;  // the thread's pauses, so Stop ends them at once
  std::condition_variable m_WaitCond;
  bool m_bExited = false;
  bool m_bWoken = false;  // under m_WaitLock
  std::atomic<DWORD> m_dwSleepMs{LOOP_PAUSE_MS};  // set by each step, read by the pause
  std::chrono::steady_clock::time_point m_LastStepAt;

  int m_nState = IDLE;
  int m_nListsCompleted = 0;
  DWORD m_dwLastRequest = 0;
  bool m_bLoggedIn = false;
  bool m_bConnectingShown = false;  // the label says "connecting" for the attempt under way
  DWORD m_dwStateTime = 0;
  std::vector<GameListItem> m_GameList[2];
  char m_szHost[64] = "";
  char m_szFallback[31] = "0.0.0.0";
  bool m_bReconnectForList = false;
  AccountRecord m_Account{};
  const GameListItem* m_pPendingGame = nullptr;
  int m_nCurrentAccount = 0;
  std::vector<AccountEntry> m_Accounts;
  std::minstd_rand m_Random;

  BYTE m_SealKey[SEAL_KEY_SIZE] = {};
  bool m_bHaveSealKey = false;
};

}  // namespace lobby
