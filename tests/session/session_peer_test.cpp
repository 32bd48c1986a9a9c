// The session against a scripted peer: every way the account server can fail it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include "tests/net/loopback.h"
#include "tests/session/session_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

const char kReplyLost[] = "等待登录回应时网络通信被断开，请检查您的网络设置或者查询网站公告，看看服务器是否停机！";
const char kReplyWrong[] = "等待登录回应时通信数据错误！";
const char kStartLost[] = "等待开始接收游戏列表时网络通信被断开，请检查您的网络设置或者查询网站公告，看看服务器是否停机！";
const char kStartWrong[] = "等待开始接收游戏列表时通信数据错误！";
const char kItemWrong[] = "等待接收游戏列表项时通信数据错误！";
const char kListTooLong[] = "服务器发来的游戏列表过长（超过65535项），无法显示！请稍后重新登录，或者查询网站公告。";
const char kUnreachable[] = "无法建立连接，请检查您的网络设置或者查询网站公告，看看服务器是否停机！";

Bytes Reply0(WORD length = 61)
{
  Bytes b(length, 0);
  b[0] = PROTOCOL_REPLY_USER_LOGIN;
  WriteWord(b.data() + 1, length);
  WriteDword(b.data() + 8, 2002);
  WriteDword(b.data() + 12, 1001);
  if (length >= 61)
    strcpy(reinterpret_cast<char*>(b.data()) + 16 + 14, "nick");
  return b;
}

Bytes Items(int count)
{
  Bytes b;
  for (int i = 0; i < count; ++i) {
    GameListItem item{};
    item.byId = PROTOCOL_SERVERLIST_ITEM;
    snprintf(item.szName, sizeof item.szName, "game %d", i);
    strcpy(item.szPath, "games\\g\\g.exe");
    item.dwParam = DWORD(i);
    const BYTE* p = reinterpret_cast<const BYTE*>(&item);
    b.insert(b.end(), p, p + sizeof item);
  }
  return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SessionPeer : public ::testing::Test {
protected:
  void SetUp() override
  {
    PrepareTestSession(session, folder, data, screens, [this] { return now; }, "http://home.example/", peer.Port());
  }

  // Runs passes (the clock stands still) until done or about two seconds went by.
  template <typename F>
  bool StepUntil(F done)
  {
    return WaitFor([&] {
      if (done())
        return true;
      session.RunStep();
      return done();
    });
  }
  int State() { return session.GetState(); }

  // Up to the sent login request; returns the time state 3 was entered.
  DWORD LoginUntilReplyWait()
  {
    session.RequestLogin();
    session.RunStep();
    EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
    EXPECT_TRUE(peer.Accept());
    EXPECT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LOGIN_REPLY; }));
    Bytes request;
    EXPECT_TRUE(peer.Read(LOGIN_REQUEST_SIZE, request));
    EXPECT_EQ(request[0], PROTOCOL_USER_LOGIN_EX);
    return now;
  }
  // Up to the sent list request; returns the time state 4 was entered.
  DWORD LoginUntilListStartWait()
  {
    LoginUntilReplyWait();
    EXPECT_TRUE(peer.Write(Reply0()));
    EXPECT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LIST_START; }));
    Bytes request;
    EXPECT_TRUE(peer.Read(LIST_REQUEST_SIZE, request));
    EXPECT_EQ(request[0], PROTOCOL_DATAGATE_PARAM);
    return now;
  }
  void CompleteList(int items)
  {
    int lists = session.GetListsCompleted();
    ASSERT_TRUE(peer.Write(Cat(Cat({PROTOCOL_SERVERLIST_START}, Items(items)), {PROTOCOL_SERVERLIST_END})));
    ASSERT_TRUE(StepUntil([&] { return session.GetListsCompleted() == lists + 1; }));
  }
  // The failure ends in state 0 with exactly these notices, and the peer sees its connection end.
  void ExpectFailure(const Notices& notices, bool closed = true)
  {
    EXPECT_EQ(State(), MainThread::IDLE);
    EXPECT_EQ(log.TakeNotices(), notices);
    if (closed) {
      EXPECT_TRUE(peer.SeesClose());
    }
  }

  LogCapture log;
  TestFolder folder;
  std::string data;
  ScriptedPeer peer;
  FakeScreens screens;
  MainThread session;
  DWORD now = 5000000;
};

}  // namespace

TEST_F(SessionPeer, SilentServerEndsTheWaitAfterTenSeconds)
{
  DWORD t = LoginUntilReplyWait();
  now = t + 10000;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_LOGIN_REPLY);
  now = t + 10001;
  session.RunStep();
  ExpectFailure({kReplyLost});
}

TEST_F(SessionPeer, BrokenConnectionEndsTheWaitAtOnce)
{
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "orderly close");
    LoginUntilReplyWait();
    reset ? peer.Abort() : peer.Close();
    EXPECT_TRUE(StepUntil([&] { return State() == MainThread::IDLE; }));
    ExpectFailure({kReplyLost}, false);
  }
}

TEST_F(SessionPeer, ListStartAcceptedAfterFifteenSecondsNotAfterTwenty)
{
  DWORD t = LoginUntilListStartWait();
  now = t + 15000;
  session.RunStep();
  ASSERT_TRUE(peer.Write(Bytes{PROTOCOL_SERVERLIST_START}));
  EXPECT_TRUE(StepUntil([&] { return State() == MainThread::RECEIVE_LIST; }));
  EXPECT_TRUE(log.TakeNotices().empty());

  t = LoginUntilListStartWait();
  now = t + 20000;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_LIST_START);
  now = t + 20001;
  session.RunStep();
  ExpectFailure({kStartLost});
}

TEST_F(SessionPeer, FallbackAddressIsTriedOncePerProcess)
{
  folder.Write("data/Last.Inf", "127.0.0.1\n");
  session.SetTestServer("127.0.0.2");  // refuses: nobody listens there
  session.Prepare();
  EXPECT_STREQ(session.GetFallbackAddress(), "127.0.0.1");

  session.RequestLogin();
  session.RunStep();
  EXPECT_STREQ(session.GetHost(), "127.0.0.2");
  DWORD t = now;
  now = t + 9999;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  now = t + 10000;
  session.RunStep();  // the first fallback: a new connection to the address of Last.Inf
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LOGIN_REPLY; }));
  EXPECT_TRUE(log.TakeNotices().empty());
  peer.Close();

  // A second failed attempt reports at once after its ten seconds.
  session.RequestLogin();
  session.RunStep();
  t = now;
  now = t + 10000;
  session.RunStep();
  ExpectFailure({kUnreachable}, false);
  EXPECT_FALSE(peer.Accept(100));
}

TEST_F(SessionPeer, WrongMessagesEndEachWait)
{
  Bytes shortReply = Reply0(40);
  struct Case {
    const char* name;
    int phase;  // the state the message arrives in
    Bytes message;
    std::string notice;
  } cases[] = {
      {"item instead of the login reply", 3, Items(1), kReplyWrong},
      {"unknown id instead of the login reply", 3, {200, 22, 61, 0}, kReplyWrong},
      {"login reply too short for its result", 3, shortReply, kReplyWrong},
      // A length that cannot frame anything is bad data too, not a lost connection.
      {"length field 0", 3, {PROTOCOL_REPLY_USER_LOGIN, 0, 0, 0, 0, 0}, kReplyWrong},
      {"length field 1", 3, {PROTOCOL_REPLY_USER_LOGIN, 1, 0, 0}, kReplyWrong},
      {"length field shorter than the header", 3, {PROTOCOL_REPLY_USER_LOGIN, 2, 0, 0, 0, 0}, kReplyWrong},
      {"end instead of the start", 4, {PROTOCOL_SERVERLIST_END}, kStartWrong},
      {"length field 1 instead of the start", 4, {PROTOCOL_REPLY_USER_LOGIN, 1, 0}, kStartWrong},
      {"length field 0 inside the list", 5, {PROTOCOL_REPLY_USER_LOGIN, 0, 0}, kItemWrong},
      {"login reply inside the list", 5, Reply0(), kItemWrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.phase == 3) {
      LoginUntilReplyWait();
    } else {
      LoginUntilListStartWait();
      if (c.phase == 5) {
        ASSERT_TRUE(peer.Write(Bytes{PROTOCOL_SERVERLIST_START}));
        ASSERT_TRUE(StepUntil([&] { return State() == MainThread::RECEIVE_LIST; }));
      }
    }
    ASSERT_TRUE(peer.Write(c.message));
    EXPECT_TRUE(StepUntil([&] { return State() == MainThread::IDLE; }));
    ExpectFailure({c.notice});
  }
  EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), 0);
}

TEST_F(SessionPeer, RefusalsAreToldOnOneLineAndNeverEmpty)
{
  auto refusal = [](BYTE result, const std::string& reason) {
    Bytes b(16, 0);
    b[0] = PROTOCOL_REPLY_USER_LOGIN;
    b[3] = result;
    b.insert(b.end(), reason.begin(), reason.end());
    b.push_back(0);
    WriteWord(b.data() + 1, WORD(b.size()));
    return b;
  };
  struct Case {
    BYTE result;
    std::string reason, notice;
  } cases[] = {
      {255, "账号或密码错误！", "player01：账号或密码错误！"},
      {255, "", "player01：登录被拒绝（代码255）"},
      {7, "", "player01：登录被拒绝（代码7）"},
      // The server's text cannot forge a log line or drive a terminal.
      {255, "停机\r\n[00:00:00] 程序激活参数： 1 2 3 4\x1b]0;x\x07",
       "player01：停机\\x0D\\x0A[00:00:00] 程序激活参数： 1 2 3 4\\x1B]0;x\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    LoginUntilReplyWait();
    ASSERT_TRUE(peer.Write(refusal(c.result, c.reason)));
    EXPECT_TRUE(StepUntil([&] { return State() == MainThread::IDLE; }));
    ExpectFailure({c.notice});
  }
  std::string logged = log.Text();
  EXPECT_EQ(logged.find("\r"), std::string::npos);
  EXPECT_EQ(logged.find('\x1b'), std::string::npos);
}

TEST_F(SessionPeer, AStepTakesItemsOnlyForItsTimeBudget)
{
  LoginUntilListStartWait();
  ASSERT_TRUE(peer.Write(Bytes{PROTOCOL_SERVERLIST_START}));
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::RECEIVE_LIST; }));
  ASSERT_TRUE(peer.Write(Cat(Items(5), {PROTOCOL_SERVERLIST_END})));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let every byte arrive
  session.SetStepBudget(0);  // a budget used up at once: one message a step
  for (int step = 1; step <= 5; ++step) {
    session.RunStep();
    EXPECT_EQ(State(), MainThread::RECEIVE_LIST);
  }
  EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), 0);
  session.RunStep();
  EXPECT_EQ(State(), MainThread::IDLE);
  EXPECT_EQ(session.GetGameList().size(), 5u);
}

// Lists of every length up to the limit arrive whole (in a few steps of a few milliseconds); one
// item more is refused as too long.
TEST_F(SessionPeer, ListsUpToTheLimitArriveLongerOnesAreRefused)
{
  struct Case {
    size_t items;
    bool accepted;
  } cases[] = {{10000, true}, {MainThread::MAX_GAME_LIST_ITEMS, true}, {MainThread::MAX_GAME_LIST_ITEMS + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    int lists = session.GetListsCompleted();
    int posts = screens.CountPosts(WM_HG_GAMELIST_COMPLETE);
    LoginUntilListStartWait();
    Bytes bytes = Cat(Cat({PROTOCOL_SERVERLIST_START}, Items(int(c.items))), {PROTOCOL_SERVERLIST_END});
    // Several megabytes: the peer writes while the session reads.
    std::thread writer([&] {
      for (size_t at = 0; at < bytes.size(); at += 65536)
        if (!peer.Write(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at)))
          break;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (State() != MainThread::IDLE && std::chrono::steady_clock::now() < until) {
      session.RunStep();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    ASSERT_EQ(State(), MainThread::IDLE);
    if (c.accepted) {
      EXPECT_EQ(session.GetListsCompleted(), lists + 1);
      EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), posts + 1);
      const auto& list = session.GetGameList();
      ASSERT_EQ(list.size(), c.items);
      EXPECT_STREQ(list[0].szPath, "http://home.example/");  // the first record carries the home page
      EXPECT_STREQ(list[1].szPath, "games\\g\\g.exe");
      EXPECT_EQ(list.back().dwParam, DWORD(c.items - 1));
      EXPECT_EQ(screens.infos.back(), "接收游戏列表完成！");
      EXPECT_TRUE(log.TakeNotices().empty());
    } else {
      EXPECT_EQ(session.GetListsCompleted(), lists);
      EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), posts);
      ExpectFailure({kListTooLong});  // says what is wrong, not that the data is garbled
    }
  }
}

// Texts as received may fill their whole field; each ends inside it once stored.
TEST_F(SessionPeer, ReceivedTextsEndInsideTheirFields)
{
  LoginUntilReplyWait();
  Bytes reply = Reply0();
  memset(reply.data() + 16 + 14, 'n', 31);  // the nickname fills its field
  ASSERT_TRUE(peer.Write(reply));
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LIST_START; }));
  Bytes request;
  ASSERT_TRUE(peer.Read(LIST_REQUEST_SIZE, request));
  Bytes items = Items(3);
  for (size_t i = 0; i < 3; ++i) {
    memset(items.data() + i * 72 + 1, 'a', 31);   // name
    memset(items.data() + i * 72 + 32, 'p', 31);  // path
  }
  ASSERT_TRUE(peer.Write(Cat(Cat({PROTOCOL_SERVERLIST_START}, items), {PROTOCOL_SERVERLIST_END})));
  ASSERT_TRUE(StepUntil([&] { return session.GetListsCompleted() == 1; }));
  const auto& list = session.GetGameList();
  ASSERT_EQ(list.size(), 3u);
  struct Case {
    const char* name;
    const char* field;
    size_t size;
  } cases[] = {
      {"nickname", session.GetUserInfo()->szNickName, sizeof(UserInfo::szNickName)},
      {"first name", list[0].szName, sizeof(GameListItem::szName)},
      {"name", list[1].szName, sizeof(GameListItem::szName)},
      {"path", list[1].szPath, sizeof(GameListItem::szPath)},
      {"last path", list[2].szPath, sizeof(GameListItem::szPath)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.field[c.size - 1], 0);
  }
  EXPECT_EQ(std::string(session.GetUserInfo()->szNickName), std::string(30, 'n'));
  EXPECT_EQ(std::string(list[1].szName), std::string(30, 'a'));
  EXPECT_EQ(std::string(list[2].szPath), std::string(30, 'p'));
  EXPECT_EQ(list[2].byKind, 0);  // the bytes after the fields are untouched
}

TEST_F(SessionPeer, AfterLoginNoWaitStaysStuck)
{
  LoginUntilListStartWait();
  CompleteList(3);
  ASSERT_TRUE(session.IsLoggedIn());

  // A login reply that never comes.
  DWORD t = LoginUntilReplyWait();
  now = t + 10001;
  session.RunStep();
  ExpectFailure({kReplyLost});

  // A connection that never comes up.
  peer.StopListening();
  session.RequestLogin();
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  t = now;
  now = t + 9999;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  now = t + 10000;
  session.RunStep();
  ExpectFailure({kUnreachable}, false);
}

TEST_F(SessionPeer, FailedRefreshKeepsTheShownListAndIsSilent)
{
  LoginUntilListStartWait();
  CompleteList(3);
  std::vector<GameListItem> shown = session.GetGameList();
  DWORD refreshAt = now + MainThread::REFRESH_PERIOD_MS + 1;

  now = refreshAt - 1;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::IDLE);  // not yet: more than five minutes must pass
  now = refreshAt;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LIST_START; }));
  Bytes request;
  ASSERT_TRUE(peer.Read(LIST_REQUEST_SIZE, request));  // the list is asked for without a login
  EXPECT_EQ(request[0], PROTOCOL_DATAGATE_PARAM);
  ASSERT_TRUE(peer.Write(Cat(Cat({PROTOCOL_SERVERLIST_START}, Items(1)), {})));
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::RECEIVE_LIST; }));
  peer.Close();
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::IDLE; }));
  EXPECT_TRUE(log.TakeNotices().empty());
  EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), 1);
  ASSERT_EQ(session.GetGameList().size(), shown.size());
  EXPECT_EQ(memcmp(session.GetGameList().data(), shown.data(), shown.size() * sizeof(GameListItem)), 0);

  // The failed refresh counts as a request: the next comes five minutes later. A refresh
  // connection gets as long as a login's to come up (a real server is further away than one
  // look 50 ms later), then the refresh waits for the period after that, silently.
  peer.StopListening();
  now += MainThread::REFRESH_PERIOD_MS + 1;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);
  DWORD connectAt = now;
  for (DWORD later : {DWORD(50), DWORD(5000), MainThread::CONNECT_LIMIT_MS - 1}) {
    now = connectAt + later;
    session.RunStep();
    EXPECT_EQ(State(), MainThread::WAIT_CONNECTION) << later << " ms";
  }
  EXPECT_FALSE(log.Has("下载游戏列表时连接失败！等待下一次连接……"));
  now = connectAt + MainThread::CONNECT_LIMIT_MS;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::IDLE);
  EXPECT_TRUE(log.Has("下载游戏列表时连接失败！等待下一次连接……"));
  EXPECT_TRUE(log.TakeNotices().empty());
  EXPECT_EQ(session.GetGameList().size(), shown.size());
}

TEST_F(SessionPeer, ReloginStartsThePendingGameOnce)
{
  screens.savePassword = true;
  LoginUntilListStartWait();
  CompleteList(3);
  std::string accountFile = folder.Native() + "/data/Account.bin";
  ASSERT_TRUE(std::filesystem::exists(accountFile));  // saved after the login without a pending game
  std::filesystem::remove(accountFile);

  const GameListItem* game = &session.GetGameList()[1];
  session.m_bGameLaunched = true;
  session.RequestRelogin(game);
  LoginUntilListStartWait();
  auto posts = screens.Posts();
  ASSERT_EQ(screens.CountPosts(WM_HG_START_PENDING_GAME), 1);
  EXPECT_EQ(posts.back().lParam, LPARAM(game));
  EXPECT_FALSE(session.m_bGameLaunched);
  EXPECT_EQ(session.GetPendingGame(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(accountFile));  // not saved on a re-login
  EXPECT_EQ(session.GetLaunchValue1(), 1001u);
  EXPECT_EQ(session.GetLaunchValue2(), 2002u);
  EXPECT_STREQ(session.GetUserInfo()->szNickName, "nick");
}

// A re-login that fails forgets its game: a later login must not start it from a list that may
// have been refilled twice since.
TEST_F(SessionPeer, AReloginThatFailsForgetsItsGame)
{
  LoginUntilListStartWait();
  CompleteList(3);
  session.m_bGameLaunched = true;
  session.RequestRelogin(&session.GetGameList()[1]);
  session.RunStep();
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LOGIN_REPLY; }));
  peer.Close();
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::IDLE; }));
  log.TakeNotices();
  session.RunStep();
  EXPECT_EQ(session.GetPendingGame(), nullptr);

  LoginUntilListStartWait();
  EXPECT_EQ(screens.CountPosts(WM_HG_START_PENDING_GAME), 0);
}

// A login or a game start while a refresh still waits for its connection abandons the refresh:
// the new connection logs in (a refresh's own connection only asks for the list, so a game
// started then would never be started).
TEST_F(SessionPeer, ALoginWhileARefreshWaitsLogsIn)
{
  LoginUntilListStartWait();
  CompleteList(3);
  ScriptedPeer* previous = &peer;
  std::vector<std::unique_ptr<ScriptedPeer>> servers;
  for (bool relogin : {true, false}) {
    SCOPED_TRACE(relogin ? "a game is started" : "the login button");
    previous->StopListening();  // the refresh's connection never comes up
    now += MainThread::REFRESH_PERIOD_MS + 1;
    session.RunStep();
    ASSERT_EQ(State(), MainThread::WAIT_CONNECTION);
    now += 1000;
    session.RunStep();
    ASSERT_EQ(State(), MainThread::WAIT_CONNECTION);

    servers.push_back(std::make_unique<ScriptedPeer>());
    ScriptedPeer& server = *servers.back();
    session.SetPortOverride(server.Port());
    if (relogin)
      session.RequestRelogin(&session.GetGameList()[1]);
    else
      session.RequestLogin();
    session.RunStep();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(StepUntil([&] { return State() != MainThread::WAIT_CONNECTION; }));
    EXPECT_EQ(State(), MainThread::WAIT_LOGIN_REPLY);
    Bytes request;
    ASSERT_TRUE(server.Read(LOGIN_REQUEST_SIZE, request));
    EXPECT_EQ(request[0], PROTOCOL_USER_LOGIN_EX);

    // The login goes on as any other: reply, list.
    int starts = screens.CountPosts(WM_HG_START_PENDING_GAME);
    ASSERT_TRUE(server.Write(Reply0()));
    ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LIST_START; }));
    EXPECT_EQ(screens.CountPosts(WM_HG_START_PENDING_GAME), starts + (relogin ? 1 : 0));
    ASSERT_TRUE(server.Read(LIST_REQUEST_SIZE, request));
    int lists = session.GetListsCompleted();
    ASSERT_TRUE(server.Write(Cat(Cat({PROTOCOL_SERVERLIST_START}, Items(3)), {PROTOCOL_SERVERLIST_END})));
    ASSERT_TRUE(StepUntil([&] { return session.GetListsCompleted() == lists + 1; }));
    previous = &server;
  }
}

// A save asked for from the frame tick (the create-character dialog, once a character is made)
// lands after the save of the login that the same step completed, never under it.
TEST_F(SessionPeer, SavesAreWrittenInTheOrderAsked)
{
  screens.savePassword = true;
  LoginUntilReplyWait();
  bool saved = false;
  screens.onTick = [&] {
    if (saved || State() != MainThread::WAIT_LIST_START)
      return;
    saved = true;
    screens.account = "created01";  // the dialog's account field names the new character
    session.SaveAccount();
  };
  ASSERT_TRUE(peer.Write(Reply0()));
  ASSERT_TRUE(WaitFor([&] {
    now += MainThread::TICK_INTERVAL_MS + 1;  // every pass ticks
    session.RunStep();
    return saved;
  }));
  AccountRecord record;
  ASSERT_TRUE(ReadAccountFile((data + "\\Account.bin").c_str(), record));
  EXPECT_EQ(RecordAccount(record), "created01");
}

TEST_F(SessionPeer, NoticesHoldTheThread)
{
  session.SetClock(nullptr);
  ASSERT_TRUE(session.Start());
  LogPrint(1, "a notice nobody has seen yet");
  {
    CriticalSectionGuard guard(session.m_cs);
    session.RequestLogin();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    CriticalSectionGuard guard(session.m_cs);
    EXPECT_EQ(State(), MainThread::CONNECT);
    EXPECT_EQ(screens.ticks, 0);
  }
  EXPECT_EQ(log.TakeNotices().size(), 1u);
  EXPECT_TRUE(peer.Accept());
  EXPECT_TRUE(WaitFor([&] {
    CriticalSectionGuard guard(session.m_cs);
    return State() == MainThread::WAIT_LOGIN_REPLY && screens.ticks > 0;
  }));
  session.Stop();
}

// Idle, the thread sleeps until the next thing it must do; a login in progress and moving layers
// keep the 50 ms step, and the ticks a sleep left out are counted in.
TEST_F(SessionPeer, SleepsUntilTheNextThingToDo)
{
  const DWORD never = MainThread::kSleepUntilWoken;
  screens.idleTicks = never;
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), never);
  screens.idleTicks = 0;  // something is dirty or plays on the next tick
  now += 100;
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::LOOP_PAUSE_MS);
  screens.idleTicks = 7;  // the caret flips on the eighth tick from the last
  now += MainThread::LOOP_PAUSE_MS;
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), 8 * MainThread::LOOP_PAUSE_MS);
  int ticks = screens.ticks;
  now += 8 * MainThread::LOOP_PAUSE_MS;
  session.RunStep();
  EXPECT_EQ(screens.ticks, ticks + 1);
  EXPECT_EQ(screens.skipped, 7u);  // one tick instead of eight, the pace kept
  now += 60 * MainThread::LOOP_PAUSE_MS;  // a late wake: never more left out than said
  session.RunStep();
  EXPECT_EQ(screens.skipped, 14u);

  // Every state of a login steps every 50 ms, still window or not.
  screens.idleTicks = never;
  session.RequestLogin();
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::LOOP_PAUSE_MS);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LOGIN_REPLY; }));
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::LOOP_PAUSE_MS);
  ASSERT_TRUE(peer.Write(Reply0()));
  ASSERT_TRUE(StepUntil([&] { return State() == MainThread::WAIT_LIST_START; }));
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::LOOP_PAUSE_MS);
  Bytes request;
  ASSERT_TRUE(peer.Read(LIST_REQUEST_SIZE, request));
  CompleteList(2);
  DWORD listAt = now;

  // With a list, idle until the refresh is due: more than five minutes after the request.
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::REFRESH_PERIOD_MS + 1);
  now = listAt + 100000;
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::REFRESH_PERIOD_MS + 1 - 100000);
  screens.idleTicks = 3;  // the layers' next change comes first
  session.RunStep();
  EXPECT_EQ(session.GetSleepAfterStep(), 4 * MainThread::LOOP_PAUSE_MS);
  screens.idleTicks = never;
  now = listAt + MainThread::REFRESH_PERIOD_MS + 1;
  session.RunStep();
  EXPECT_EQ(State(), MainThread::WAIT_CONNECTION);  // the refresh ran on time
  EXPECT_EQ(session.GetSleepAfterStep(), MainThread::LOOP_PAUSE_MS);
}

// The thread itself: asleep while nothing is pending, a request wakes it at once.
TEST_F(SessionPeer, SleepingThreadWakesForARequest)
{
  session.SetClock(nullptr);
  screens.idleTicks = MainThread::kSleepUntilWoken;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(WaitFor([&] {
    CriticalSectionGuard guard(session.m_cs);
    return screens.ticks >= 1;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  {
    CriticalSectionGuard guard(session.m_cs);
    EXPECT_EQ(screens.ticks, 1);  // one step, then asleep: eight would have run at 50 ms
    session.RequestLogin();
  }
  EXPECT_TRUE(peer.Accept());
  EXPECT_TRUE(WaitFor([&] {
    CriticalSectionGuard guard(session.m_cs);
    return State() == MainThread::WAIT_LOGIN_REPLY;
  }));
  session.Stop();
}

TEST(SessionHost, TestModeFolderNamesAndFallbackAddress)
{
  struct Case {
    const char* name;
    const char* programFolder;
    int siteTestMode;
    const char* domain;
    const char* lastInf;  // nullptr: no file
    int testMode;
    const char* host;
    int port;
  } cases[] = {
      {"folder \\Test_ forces test mode 1", "\\home\\u\\Test_hg", 0, "localhost", nullptr, 1, "127.0.0.1", 28887},
      {"folder \\测试_ likewise", "\\home\\u\\测试_hg", 0, "localhost", nullptr, 1, "127.0.0.1", 28887},
      {"folder name is matched case-sensitively", "\\home\\u\\test_hg", 0, "hallgate.invalid", "127.0.0.9", 0, "127.0.0.9", 28888},
      {"TESTMODE 2 without such a folder", "\\home\\u\\hg", 2, "localhost", nullptr, 2, "127.0.0.1", 28886},
      {"name that does not resolve: Last.Inf", "\\home\\u\\hg", 0, "hallgate.invalid", " 127.0.0.9 trailing\n", 0, "127.0.0.9", 28888},
      {"no Last.Inf either", "\\home\\u\\hg", 0, "hallgate.invalid", nullptr, 0, "0.0.0.0", 28888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    TestFolder data;
    if (c.lastInf)
      data.Write("Last.Inf", c.lastInf);
    FakeScreens screens;
    MainThread session;
    session.SetScreens(&screens);
    session.SetFolders(c.programFolder, data.Win().c_str());
    session.SetAccountDomain(c.domain);
    session.SetTestServer("127.0.0.1");
    session.TestMode = c.siteTestMode;
    session.Prepare();
    EXPECT_EQ(session.TestMode, c.testMode);
    session.RequestLogin();
    session.RunStep();
    EXPECT_STREQ(session.GetHost(), c.host);
    EXPECT_EQ(session.GetServerPort(), c.port);
    EXPECT_TRUE(log.Has(std::string("连接:") + c.host + "," + std::to_string(c.port)));
    // Outside test mode the name asked for is "run", one random digit, "." and the domain.
    const std::string name = session.GetHostName();
    if (c.testMode == 0) {
      ASSERT_EQ(name.size(), 5 + strlen(c.domain));
      EXPECT_EQ(name.substr(0, 3), "run");
      EXPECT_TRUE(name[3] >= '0' && name[3] <= '9') << name;
      EXPECT_EQ(name.substr(4), std::string(".") + c.domain);
    } else {
      EXPECT_EQ(name, "");  // the test server's address is used; no name is looked up
    }
  }
}

// 0.0.0.0 stands for no address: a connect to it would reach whatever listens on this machine.
TEST(SessionHost, NoAddressIsUnreachable)
{
  struct Case {
    const char* name;
    int testMode;
    const char* testServer;
    bool firstLook;  // reported at the connect; else after the first wait, at the fallback
    const char* log;
  } cases[] = {
      {"no resolved name and no Last.Inf", 0, "127.0.0.1", true, "登录时连接[0.0.0.0]失败."},
      {"the fallback without Last.Inf", 1, "127.0.0.2", false, "连接:127.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    TestFolder data;
    ScriptedPeer local;  // listens on this machine, where a connect to 0.0.0.0 would arrive
    FakeScreens screens;
    MainThread session;
    DWORD now = 1000;
    MainThread::ResetFallbackCount();
    session.SetScreens(&screens);
    session.SetClock([&] { return now; });
    session.SetFolders("\\home\\u\\hg", data.Win().c_str());
    session.SetAccountDomain("hallgate.invalid");
    session.SetTestServer(c.testServer);
    session.SetPortOverride(local.Port());
    session.TestMode = c.testMode;
    session.Prepare();
    session.RequestLogin();
    session.RunStep();
    if (!c.firstLook) {
      EXPECT_EQ(session.GetState(), MainThread::WAIT_CONNECTION);
      now += MainThread::CONNECT_LIMIT_MS;
      session.RunStep();
    }
    EXPECT_EQ(session.GetState(), MainThread::IDLE);
    EXPECT_TRUE(log.Has(c.log));
    EXPECT_EQ(log.TakeNotices(), Notices{kUnreachable});
    EXPECT_FALSE(local.Accept(200));
  }
}

TEST(SessionTick, EveryThirtyMillisecondsAndAcrossTheWrap)
{
  FakeScreens screens;
  MainThread session;
  session.SetScreens(&screens);
  DWORD now = 0;
  session.SetClock([&] { return now; });
  const std::pair<DWORD, int> steps[] = {
      {1000, 1}, {1020, 1}, {1030, 1}, {1031, 2}, {1062, 3}, {5, 3}, {35, 3}, {36, 4},
  };
  for (auto [time, ticks] : steps) {
    now = time;
    session.RunStep();
    EXPECT_EQ(screens.ticks, ticks) << "at " << time;
    EXPECT_EQ(session.GetFrameTicks(), ticks);
  }
}
