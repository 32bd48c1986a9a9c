#include "lobby/session/main_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include "build_settings.h"
#include "base/log.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/secret_store.h"
#include "platform/socket.h"
#include "platform/ticks.h"

namespace lobby {

namespace {

// Counted once per process, never reset by the lobby: the address of "Last.Inf" is tried once.
std::atomic<int> g_fallbackAttempts{0};

// Sessions whose thread runs; their threads are ended before the process's statics go away.
std::mutex g_runningLock;
std::set<MainThread*> g_running;

void StopRunningSessions()
{
  std::set<MainThread*> running;
  {
    std::lock_guard<std::mutex> g(g_runningLock);
    running = g_running;
  }
  for (MainThread* m : running)
    m->Stop();
}

NullSessionScreens g_noScreens;

// Whether text holds word starting on a character boundary ('\' may be a trail byte).
bool GbkContains(const std::string& text, const char* word)
{
  size_t n = strlen(word);
  for (size_t i = 0; i < text.size(); i += IsGbkLead(BYTE(text[i])) ? 2 : 1) {
    if (text.compare(i, n, word) == 0)
      return true;
  }
  return false;
}

void CopyText(char* field, size_t size, const char* text)
{
  size_t n = strnlen(text, size - 1);
  memcpy(field, text, n);
  field[n] = 0;
}

// "0.0.0.0" (also written "0" or "0.0"): the address that stands for no address. On this
// system a connect to it reaches the local machine, so it must never be tried.
bool IsAnyAddress(const char* host)
{
  if (!host || !*host)
    return false;
  for (const char* p = host; *p; ++p)
    if (*p != '0' && *p != '.')
      return false;
  return true;
}

const char kUnreachable[] = "无法建立连接，请检查您的网络设置或者查询网站公告，看看服务器是否停机！";
const char kLoginReplyLost[] = "等待登录回应时网络通信被断开，请检查您的网络设置或者查询网站公告，看看服务器是否停机！";

}  // namespace

MainThread::MainThread()
    : m_pScreens(&g_noScreens),
      m_Clock([] { return ::GetTickCount(); }),
      m_strDomain(HALLGATE_ACCOUNT_DOMAIN),
      m_strTestServer(HALLGATE_TEST_SERVER)
{
}

MainThread::~MainThread()
{
  Stop(true);
}

void MainThread::SetScreens(SessionScreens* screens)
{
  m_pScreens = screens ? screens : &g_noScreens;
}

void MainThread::SetFolders(const char* programFolder, const char* userDataFolder)
{
  m_strProgramFolder = programFolder ? programFolder : "";
  m_strUserDataFolder = userDataFolder ? userDataFolder : "";
}

void MainThread::SetSite(const char* siteName, const char* officialSiteAddress)
{
  m_strSiteName = siteName ? siteName : "";
  m_strOfficialAddress = officialSiteAddress ? officialSiteAddress : "";
}

void MainThread::SetClock(SessionClock clock)
{
  m_Clock = clock ? std::move(clock) : SessionClock([] { return ::GetTickCount(); });
}

void MainThread::ResetFallbackCount()
{
  g_fallbackAttempts = 0;
}

int MainThread::GetServerPort() const
{
  return m_nPortOverride ? m_nPortOverride : ACCOUNT_SERVER_PORT - TestMode;
}

void MainThread::Prepare()
{
  // The message id table is a constant; the saved account is read by the thread (its key may
  // have to come from the desktop's Secret Service, which is not asked on the UI thread).
  if (GbkContains(m_strProgramFolder, "\\Test_") || GbkContains(m_strProgramFolder, "\\测试_"))
    TestMode = 1;

  CopyText(m_szFallback, sizeof m_szFallback, "0.0.0.0");
  std::vector<char> data;
  std::string lastInf = m_strUserDataFolder + "\\Last.Inf";
  if (ReadWholeFile(lastInf.c_str(), data)) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    auto begin = std::find_if_not(data.begin(), data.end(), space);
    auto end = std::find_if(begin, data.end(), space);
    size_t n = std::min<size_t>(size_t(end - begin), sizeof m_szFallback - 1);
    if (n > 0) {
      memcpy(m_szFallback, &*begin, n);
      m_szFallback[n] = 0;
    }
  }
  m_nCurrentAccount = 0;
}

bool MainThread::Start()
{
  if (m_Thread.joinable())
    return true;
  Prepare();
  m_bStop = false;
  m_bExited = false;
  try {
    m_Thread = std::thread([this] { ThreadMain(); });
  } catch (...) {
    return false;
  }
  {
    std::lock_guard<std::mutex> g(g_runningLock);
    static bool registered = false;
    if (!registered)
      registered = std::atexit(StopRunningSessions) == 0;
    g_running.insert(this);
  }
  m_bActive = true;
  return true;
}

void MainThread::Stop(bool waitForEnd)
{
  {
    std::lock_guard<std::mutex> g(g_runningLock);
    g_running.erase(this);
  }
  if (!m_Thread.joinable())
    return;
  std::unique_lock<std::mutex> lock(m_WaitLock);
  m_bStop = true;
  m_WaitCond.notify_all();
  bool ended = waitForEnd || m_WaitCond.wait_for(lock, std::chrono::seconds(2), [this] { return m_bExited; });
  lock.unlock();
  if (ended)
    m_Thread.join();
  else
    m_Thread.detach();
}

bool MainThread::Pause(DWORD ms)
{
  std::unique_lock<std::mutex> lock(m_WaitLock);
  return !m_WaitCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
}

void MainThread::Wake()
{
  std::lock_guard<std::mutex> lock(m_WaitLock);
  m_bWoken = true;
  m_WaitCond.notify_all();
}

bool MainThread::PauseUntilNextStep()
{
  using namespace std::chrono;
  std::unique_lock<std::mutex> lock(m_WaitLock);
  DWORD sleep = m_dwSleepMs;
  auto stopOrWoken = [this] { return m_bStop.load() || m_bWoken; };
  auto stopped = [this] { return m_bStop.load(); };
  auto soonest = m_LastStepAt + milliseconds(LOOP_PAUSE_MS);
  if (sleep <= LOOP_PAUSE_MS) {
    m_WaitCond.wait_for(lock, milliseconds(LOOP_PAUSE_MS), stopped);
  } else {
    if (sleep == kSleepUntilWoken)
      m_WaitCond.wait(lock, stopOrWoken);
    else
      m_WaitCond.wait_until(lock, m_LastStepAt + milliseconds(sleep), stopOrWoken);
    // Woken early: the 50 ms rhythm of the steps still holds.
    if (m_bWoken && !m_bStop)
      m_WaitCond.wait_until(lock, soonest, stopped);
  }
  m_bWoken = false;
  m_LastStepAt = steady_clock::now();
  return !m_bStop;
}

DWORD MainThread::NextSleep()
{
  // A state in progress polls its socket and its time limits every step.
  if (m_nState != IDLE)
    return LOOP_PAUSE_MS;
  DWORD idle = Screens().TicksUntilChange();
  if (idle == 0)
    return LOOP_PAUSE_MS;
  DWORD now = Now();
  uint64_t sleep = kSleepUntilWoken;
  if (idle != kTicksNever) {
    // The tick that changes something is the (idle + 1)th of the 50 ms loop after the last one.
    uint64_t due = (uint64_t(idle) + 1) * LOOP_PAUSE_MS;
    uint64_t since = now - m_dwLastTick;
    sleep = due > since ? due - since : 0;
  }
  if (m_nListsCompleted > 0) {
    DWORD since = now - m_dwLastRequest;
    uint64_t refresh = since > REFRESH_PERIOD_MS ? 0 : uint64_t(REFRESH_PERIOD_MS - since) + 1;
    sleep = std::min(sleep, refresh);
  }
  if (sleep <= LOOP_PAUSE_MS)
    return LOOP_PAUSE_MS;
  return sleep >= kSleepUntilWoken ? kSleepUntilWoken : DWORD(sleep);
}

void MainThread::ThreadMain()
{
  m_Random.seed(::GetTickCount());
  FetchSealKey();
  LoadAccount();
  while (!m_bStop) {
    if (!m_bActive) {
      if (!Pause(INACTIVE_PAUSE_MS))
        break;
      continue;
    }
    if (!PauseUntilNextStep())
      break;
    LogUpdatePrefix();
    // No progress and no drawing while a notice waits for its message box.
    if (LogNoticePending()) {
      m_dwSleepMs = LOOP_PAUSE_MS;
      continue;
    }
    RunStep();
  }
  std::lock_guard<std::mutex> lock(m_WaitLock);
  m_bExited = true;
  m_WaitCond.notify_all();
}

void MainThread::RunStep()
{
  ResolveAhead();
  std::vector<PendingWrite> writes;
  {
    CriticalSectionGuard guard(m_cs);
    // A re-login that ended without success forgets its game: a later login must not start it
    // from a list that may have been refilled since.
    if (m_nState == IDLE)
      m_pPendingGame = nullptr;
    switch (m_nState) {
    case IDLE: StepIdle(); break;
    case CONNECT: StepConnect(); break;
    case WAIT_CONNECTION: StepWaitConnection(); break;
    case WAIT_LOGIN_REPLY: StepWaitLoginReply(); break;
    case WAIT_LIST_START: StepWaitListStart(); break;
    case RECEIVE_LIST: StepReceiveList(); break;
    default: m_nState = IDLE; break;
    }
    // An attempt that ended without logging in (refused, unreachable, off to the create-character
    // dialog or the updater) leaves the label as it was before, not "connecting".
    if (m_nState == IDLE && m_bConnectingShown) {
      m_bConnectingShown = false;
      Screens().SetInfoText(kLoginIdleInfoText);
    }
    m_bInStep = true;
    FrameTick();
    m_bInStep = false;
    m_dwSleepMs = NextSleep();
    writes.swap(m_PendingWrites);
  }
  // The files are flushed to the disk, which may take long: never while the window waits.
  WriteFiles(writes);
}

void MainThread::WriteFiles(std::vector<PendingWrite>& writes)
{
  for (PendingWrite& w : writes) {
    if (w.account)
      WriteAccountFile(w.path.c_str(), w.bytes.data(), w.bytes.size());
    else
      WriteFileAtomic(w.path.c_str(), w.bytes.data(), w.bytes.size(), 0644);
    WipeBytes(w.bytes.data(), w.bytes.size());
  }
  writes.clear();
}

void MainThread::FrameTick()
{
  DWORD now = Now();
  if (now < m_dwLastTick) {
    m_dwLastTick = now;  // the counter wrapped
  } else if (now - m_dwLastTick > TICK_INTERVAL_MS) {
    // After a sleep the loop made no ticks for a while: those that would have changed nothing
    // are counted in, so animations and the caret keep their pace.
    DWORD behind = (now - m_dwLastTick) / LOOP_PAUSE_MS;
    if (behind > 1 && m_nTickCount > 0)
      Screens().SkipTicks(std::min(behind - 1, Screens().TicksUntilChange()));
    Screens().TickRoot();
    ++m_nTickCount;
    m_dwLastTick = now;
  }
}

void MainThread::Post(UINT msg, WPARAM wParam, LPARAM lParam)
{
  Screens().PostToWindow(GetMainWindow(), msg, wParam, lParam);
}

void MainThread::EnterState(int state)
{
  m_nState = state;
  m_dwStateTime = Now();
}

void MainThread::CloseConnection()
{
  if (m_pSocket)
    m_pSocket->CloseSocket();
}

void MainThread::RequestLogin()
{
  CriticalSectionGuard guard(m_cs);
  if (m_Accounts.empty())
    m_Accounts.emplace_back();
  // Only the name is kept; the password is read from the dialog when the request is sent.
  m_Accounts[size_t(m_nCurrentAccount)].account = Screens().GetAccountText();
  // A refresh still waiting for its connection is abandoned with it: this one logs in.
  m_bReconnectForList = false;
  EnterState(CONNECT);
  Wake();
}

void MainThread::RequestRelogin(const GameListItem* game)
{
  CriticalSectionGuard guard(m_cs);
  m_pPendingGame = game;
  m_bReconnectForList = false;
  EnterState(CONNECT);
  Wake();
}

AccountEntry* MainThread::GetCurrentAccount()
{
  return m_Accounts.empty() ? nullptr : &m_Accounts[size_t(m_nCurrentAccount)];
}

DWORD MainThread::GetLaunchValue1() const
{
  return m_Accounts.empty() ? 0 : m_Accounts[size_t(m_nCurrentAccount)].dwLaunchValue1;
}

DWORD MainThread::GetLaunchValue2() const
{
  return m_Accounts.empty() ? 0 : m_Accounts[size_t(m_nCurrentAccount)].dwLaunchValue2;
}

const UserInfo* MainThread::GetUserInfo() const
{
  return m_Accounts.empty() ? nullptr : &m_Accounts[size_t(m_nCurrentAccount)].userInfo;
}

ProcessHandle* MainThread::GetGameProcess()
{
  return m_Accounts.empty() ? nullptr : &m_Accounts[size_t(m_nCurrentAccount)].process;
}

std::string MainThread::MakeHostName()
{
  char name[64 + 256];
  snprintf(name, sizeof name, "run%d.%s", int(m_Random() % 10), m_strDomain.c_str());
  return name;
}

// The connect step's name lookup, done before the step takes the lock: a resolver that takes
// seconds must not hold the window. In test mode the answer would not be used, so nobody asks.
void MainThread::ResolveAhead()
{
  std::string name;
  {
    CriticalSectionGuard guard(m_cs);
    if (m_nState != CONNECT || m_nListsCompleted != 0 || TestMode != 0 || m_bResolved)
      return;
    name = MakeHostName();
  }
  DWORD addr = 0;
  bool ok = SocketResolve(name.c_str(), &addr);
  CriticalSectionGuard guard(m_cs);
  m_strHostName = name;
  m_dwResolved = addr;
  m_bResolveOk = ok;
  m_bResolved = true;
}

void MainThread::ChooseHost()
{
  if (TestMode != 0) {
    CopyText(m_szHost, sizeof m_szHost, m_strTestServer.c_str());
    return;
  }
  if (!m_bResolved) {
    // A connect that did not come through the step (a reconnect right after the first login):
    // resolved here.
    m_strHostName = MakeHostName();
    m_bResolveOk = SocketResolve(m_strHostName.c_str(), &m_dwResolved);
  }
  m_bResolved = false;
  if (m_bResolveOk)
    CopyText(m_szHost, sizeof m_szHost, SocketAddressText(m_dwResolved).c_str());
  else
    CopyText(m_szHost, sizeof m_szHost, m_szFallback);
}

void MainThread::StepConnect()
{
  Screens().SetInfoText("稍候，登录连接中……");
  m_bConnectingShown = true;
  if (!m_pSocket)
    m_pSocket = std::make_unique<CClientSocket>(MsgLength, RECEIVE_BUFFER_SIZE);
  else
    m_pSocket->CloseSocket();
  if (m_nListsCompleted == 0)
    ChooseHost();
  int port = GetServerPort();
  LogPrint(0, "连接:%s,%d", m_szHost, port);
  if (IsAnyAddress(m_szHost)) {
    // No server known at all (the name did not resolve, no "Last.Inf"): never the local machine.
    LogPrint(0, "登录时连接[%s]失败.", m_szHost);
    LogPrint(1, "%s", kUnreachable);
    m_nState = IDLE;
  } else if (m_pSocket->Connect(m_szHost, port)) {
    m_nState = WAIT_CONNECTION;
  } else {
    LogPrint(0, "登录时连接[%s]失败.", m_szHost);
    LogPrint(1, "%s", GetLastSocketError().c_str());
    m_nState = IDLE;
  }
  m_dwStateTime = Now();
}

void MainThread::WriteLastInf(DWORD peer)
{
  m_PendingWrites.push_back({m_strUserDataFolder + "\\Last.Inf", SocketAddressText(peer), false});
}

void MainThread::StepWaitConnection()
{
  if (m_bReconnectForList) {
    // A refresh's own connection: it gets as long to come up as a login's (a real server is
    // rarely 50 ms away); then the refresh fails silently and waits for the next period.
    if (m_pSocket->IsWritable()) {
      m_bReconnectForList = false;
      SendListRequest();
      m_dwLastRequest = Now();
    } else if (Now() - m_dwStateTime >= CONNECT_LIMIT_MS) {
      m_bReconnectForList = false;
      CloseConnection();
      LogPrint(0, "下载游戏列表时连接失败！等待下一次连接……");
      EnterState(IDLE);
    }
    return;
  }
  if (m_pSocket->IsWritable()) {
    LogPrint(0, "OK!");
    WriteLastInf(m_pSocket->GetPeerAddr());
    Screens().InvalidateWindow();
    BYTE request[LOGIN_REQUEST_SIZE];
    std::string account = Screens().GetAccountText();
    std::string password = Screens().GetPasswordText();
    BuildLoginRequest(request, account.c_str(), password.c_str(), m_strSiteName.c_str());
    WipeBytes(password.data(), password.size());
    m_pSocket->SendMsg(request, 0);
    WipeBytes(request, sizeof request);
    EnterState(WAIT_LOGIN_REPLY);
    return;
  }
  if (Now() - m_dwStateTime < CONNECT_LIMIT_MS)
    return;
  if (m_bLoggedIn) {
    // Once logged in, a connection that never comes up must not leave the session waiting for
    // good: it ends like the last attempt before the first login.
    CloseConnection();
    LogPrint(1, "%s", kUnreachable);
    EnterState(IDLE);
    return;
  }
  if (++g_fallbackAttempts == 1) {
    if (IsAnyAddress(m_szFallback)) {
      CloseConnection();
      LogPrint(1, "%s", kUnreachable);
      m_nState = IDLE;
    } else if (!m_pSocket->Connect(m_szFallback, GetServerPort())) {
      LogPrint(1, "%s", GetLastSocketError().c_str());
      m_nState = IDLE;
    }
  } else {
    LogPrint(1, "%s", kUnreachable);
    m_nState = IDLE;
  }
  m_dwStateTime = Now();
}

void MainThread::StepWaitLoginReply()
{
  if (BYTE* msg = m_pSocket->ReceiveMsg()) {
    OnLoginReply(msg, m_pSocket->GetMsgLen());
    return;
  }
  if (m_pSocket->HasBadData()) {
    CloseConnection();
    LogPrint(1, "等待登录回应时通信数据错误！");
    EnterState(IDLE);
    return;
  }
  if (m_pSocket->IsWritable() && Now() - m_dwStateTime <= CONNECT_LIMIT_MS)
    return;
  // Before and after the first login alike: a reply that never comes ends the attempt.
  CloseConnection();
  LogPrint(1, "%s", kLoginReplyLost);
  EnterState(IDLE);
}

void MainThread::OnLoginReply(BYTE* msg, int len)
{
  LoginReply reply;
  // A reply too short for what its result carries is as wrong as a wrong id.
  if (msg[0] != PROTOCOL_REPLY_USER_LOGIN || !ReadLoginReply(msg, len, &reply)) {
    m_nState = IDLE;
    CloseConnection();
    LogPrint(1, "等待登录回应时通信数据错误！");
    return;
  }
  if (m_Accounts.empty())
    m_Accounts.emplace_back();
  AccountEntry& entry = m_Accounts[size_t(m_nCurrentAccount)];
  switch (reply.result) {
  case 0:
    entry.dwLaunchValue1 = reply.v12;
    entry.dwLaunchValue2 = reply.v8;
    memcpy(&entry.userInfo, reply.user, sizeof entry.userInfo);
    // The nickname ends inside its field, whatever the server sent.
    entry.userInfo.szNickName[sizeof entry.userInfo.szNickName - 1] = 0;
    Screens().SetInfoText("登录成功，正在下载游戏列表...");
    m_bConnectingShown = false;
    m_bLoggedIn = true;
    if (m_pPendingGame) {
      // The record travels with the message; the session forgets it, so a later login does
      // not start it again from a list that may have been refilled since.
      Post(WM_HG_START_PENDING_GAME, 0, LPARAM(m_pPendingGame));
      m_pPendingGame = nullptr;
      m_bGameLaunched = false;
    } else {
      QueueAccountSave();
    }
    RequestGameList();
    break;
  case 4:
    Post(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_VERSION, LPARAM(reply.v8));
    EnterState(IDLE);
    break;
  case 6:
    Screens().ShowCreateCharacterForm(reply.addition, reply.additionLen);
    Post(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_INCOMPLETE, 0);
    EnterState(IDLE);
    break;
  default: {
    // The reason is the server's text: its control bytes are escaped before it is logged and
    // shown, and a refusal without one still says what happened.
    char fallback[64];
    snprintf(fallback, sizeof fallback, "登录被拒绝（代码%d）", int(reply.result));
    const std::string reason = *reply.reason ? GbkEscapeControls(reply.reason) : std::string(fallback);
    LogPrint(1, "%s：%s", entry.account.c_str(), reason.c_str());
    CloseConnection();
    EnterState(IDLE);
    break;
  }
  }
}

void MainThread::SendListRequest()
{
  BYTE request[LIST_REQUEST_SIZE];
  BuildListRequest(request);
  m_pSocket->SendMsg(request, 0);
  EnterState(WAIT_LIST_START);
}

void MainThread::RequestGameList()
{
  if (m_pSocket && m_pSocket->IsWritable()) {
    SendListRequest();
  } else {
    m_bReconnectForList = true;
    StepConnect();
    LogPrint(0, "网络连接断开,刷新游戏列表重新连接！");
  }
  m_dwLastRequest = Now();
}

void MainThread::StepWaitListStart()
{
  if (BYTE* msg = m_pSocket->ReceiveMsg()) {
    if (msg[0] == PROTOCOL_SERVERLIST_START) {
      m_GameList[m_nListsCompleted % 2].clear();
      EnterState(RECEIVE_LIST);
    } else {
      m_nState = IDLE;
      CloseConnection();
      LogPrint(1, "等待开始接收游戏列表时通信数据错误！");
    }
    return;
  }
  if (m_pSocket->HasBadData()) {
    m_nState = IDLE;
    CloseConnection();
    LogPrint(1, "等待开始接收游戏列表时通信数据错误！");
    return;
  }
  if (m_pSocket->IsWritable() && Now() - m_dwStateTime <= LIST_START_LIMIT_MS)
    return;
  CloseConnection();
  EnterState(IDLE);
  if (m_nListsCompleted == 0)
    LogPrint(1, "等待开始接收游戏列表时网络通信被断开，请检查您的网络设置或者查询网站公告，看看服务器是否停机！");
}

void MainThread::StepReceiveList()
{
  // The messages that have arrived are taken for a few milliseconds (at least one), so a whole
  // list of thousands comes in a few steps while a peer that never stops holds no step for long.
  std::vector<GameListItem>& list = m_GameList[m_nListsCompleted % 2];
  bool received = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nStepBudgetMs);
  while (BYTE* msg = m_pSocket->ReceiveMsg()) {
    received = true;
    if (msg[0] == PROTOCOL_SERVERLIST_END) {
      Screens().SetInfoText("接收游戏列表完成！");
      LogPrint(0, "接收游戏列表完成！");
      ++m_nListsCompleted;
      CloseConnection();
      EnterState(IDLE);
      Post(WM_HG_GAMELIST_COMPLETE, 0, 0);
      return;
    }
    if (msg[0] != PROTOCOL_SERVERLIST_ITEM || list.size() >= MAX_GAME_LIST_ITEMS) {
      m_nState = IDLE;
      CloseConnection();
      if (msg[0] == PROTOCOL_SERVERLIST_ITEM)
        LogPrint(1, "服务器发来的游戏列表过长（超过%d项），无法显示！请稍后重新登录，或者查询网站公告。", int(MAX_GAME_LIST_ITEMS));
      else
        LogPrint(1, "等待接收游戏列表项时通信数据错误！");
      return;
    }
    GameListItem item;
    memcpy(&item, msg, sizeof item);
    // The texts end inside their fields, so no later "%s" reads into the next one.
    item.szName[sizeof item.szName - 1] = 0;
    item.szPath[sizeof item.szPath - 1] = 0;
    if (list.empty())
      PutHomeAddress(&item, m_strOfficialAddress.c_str());
    list.push_back(item);
    if (std::chrono::steady_clock::now() >= until)
      break;
  }
  if (received)
    return;
  if (m_pSocket->HasBadData()) {
    m_nState = IDLE;
    CloseConnection();
    LogPrint(1, "等待接收游戏列表项时通信数据错误！");
    return;
  }
  if (m_pSocket->IsWritable() && Now() - m_dwStateTime <= LIST_ITEM_LIMIT_MS)
    return;
  CloseConnection();
  if (m_nListsCompleted > 0)
    m_dwLastRequest = Now();
  else
    LogPrint(1, "等待接收游戏列表项时网络通信被断开，请检查您的网络设置或者查询网站公告，看看服务器是否停机！");
  EnterState(IDLE);
}

void MainThread::StepIdle()
{
  if (m_nListsCompleted > 0 && Now() - m_dwLastRequest > REFRESH_PERIOD_MS)
    RequestGameList();
}

void MainThread::FetchSealKey()
{
  BYTE key[SEAL_KEY_SIZE];
  std::string keyFile;
  bool timedOut = false;
  SealKeyStore where = LoadSealKey(m_strUserDataFolder.c_str(), key, &keyFile, KEY_STORE_LIMIT_MS, &timedOut);
  if (timedOut)
    LogPrint(0, "桌面密钥服务在%d毫秒内没有回应，改用密钥文件。", KEY_STORE_LIMIT_MS);
  CriticalSectionGuard guard(m_cs);
  m_bHaveSealKey = where != SealKeyStore::None;
  if (m_bHaveSealKey)
    memcpy(m_SealKey, key, sizeof key);
  WipeBytes(key, sizeof key);
  switch (where) {
  case SealKeyStore::SecretService: LogPrint(0, "保存密码所用的密钥由桌面密钥服务保管。"); break;
  case SealKeyStore::KeyFile: LogPrint(0, "保存密码所用的密钥保存在密钥文件%s中。", keyFile.c_str()); break;
  case SealKeyStore::None: LogPrint(0, "无法取得保存密码所用的密钥，密码将不会被保存。"); break;
  }
}

void MainThread::LoadAccount()
{
  // The file is read before the lock is taken; the record and the dialog change under it.
  AccountRecord record;
  std::string path = m_strUserDataFolder + "\\Account.bin";
  bool read = ReadAccountFile(path.c_str(), record);
  CriticalSectionGuard guard(m_cs);
  m_Account = record;
  WipeBytes(&record, sizeof record);
  if (!read)
    return;
  PasswordForm form = GetPasswordForm(m_Account);
  if (form == PasswordForm::Empty)
    return;
  char password[17];
  if (form == PasswordForm::Sealed) {
    if (!m_bHaveSealKey || !UnsealPassword(m_Account, m_SealKey, password)) {
      LogPrint(0, "无法解开账号存盘文件中保存的密码（文件已损坏或属于其他用户），请重新输入账号和密码。");
      return;
    }
  } else {
    DecodeLegacyPassword(m_Account.szPassword, password);
  }
  std::string account = RecordAccount(m_Account);
  // The player may have started typing while the key was fetched: what was typed stays.
  std::string typedAccount = Screens().GetAccountText();
  std::string typedPassword = Screens().GetPasswordText();
  bool untouched = typedPassword.empty() && (typedAccount.empty() || typedAccount == account);
  WipeBytes(typedPassword.data(), typedPassword.size());
  if (untouched)
    Screens().SetLoginFields(account.c_str(), password, !account.empty() && password[0] != 0);
  else
    LogPrint(0, "登录框中已有输入，不再填入保存的账号。");
  WipeBytes(password, sizeof password);
}

void MainThread::SaveAccount()
{
  CriticalSectionGuard guard(m_cs);
  if (m_bInStep) {
    // Asked from the frame tick (the create-character dialog): written after the step, in
    // order behind what the step itself queued, outside the lock.
    QueueAccountSave();
    return;
  }
  PrepareAccountRecord();
  std::string path = m_strUserDataFolder + "\\Account.bin";
  WriteAccountFile(path.c_str(), &m_Account, sizeof m_Account);
  std::string copy = AccountCopyPath(path);
  if (!copy.empty())
    WriteAccountFile(copy.c_str(), &m_Account, sizeof m_Account);
}

// The session's own save: the record is made now, the files are written after the step.
void MainThread::QueueAccountSave()
{
  PrepareAccountRecord();
  std::string bytes(reinterpret_cast<const char*>(&m_Account), sizeof m_Account);
  std::string path = m_strUserDataFolder + "\\Account.bin";
  std::string copy = AccountCopyPath(path);
  m_PendingWrites.push_back({path, bytes, true});
  if (!copy.empty())
    m_PendingWrites.push_back({copy, bytes, true});
  WipeBytes(bytes.data(), bytes.size());
}

void MainThread::PrepareAccountRecord()
{
  if (Screens().GetSavePassword()) {
    std::string account = Screens().GetAccountText();
    std::string password = Screens().GetPasswordText();
    memset(m_Account.szAccount, 0, sizeof m_Account.szAccount);
    CopyText(m_Account.szAccount, sizeof m_Account.szAccount, account.c_str());
    memset(m_Account.szPassword, 0, sizeof m_Account.szPassword);
    if (!password.empty() && !(m_bHaveSealKey && SealPassword(m_Account, password.c_str(), m_SealKey)))
      LogPrint(0, "无法加密保存的密码，只保存账号。");
    WipeBytes(password.data(), password.size());
  } else {
    memset(&m_Account, 0, sizeof m_Account);
  }
}

}  // namespace lobby
