// The session against the development account server: the in-process server core for most
// cases, the program itself once.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>
#include "lobby/protocol/addition_packet.h"
#include "platform/process.h"
#include "tests/net/loopback.h"
#include "tests/session/session_fixture.h"
#include "tools/devserver/devserver.h"

namespace {

using Bytes = std::vector<BYTE>;
// HG_SOURCE_DIR is a string literal from the build, so the path is joined at compile time and the
// tests find the sample set from any working folder.
const char kSample[] = HG_SOURCE_DIR "/tools/devserver/sample";

// The server core on its own thread; its log lines are kept for the test to read.
class ServerThread {
public:
  // Ports and data folder are overwritten whatever the caller passed; only the other options
  // count. The server listens before its thread starts, so both port numbers can be used as soon
  // as the constructor returns.
  explicit ServerThread(DevServerOptions options = {})
  {
    // Port 0 lets the system pick a free port, so several servers can run side by side in one
    // test.
    options.loginPort = 0;
    options.createPort = 0;
    options.dataFolder = kSample;
    m_server = std::make_unique<DevServer>(options);
    // Set before LoadData so that nothing logged from there on is missed. Once the thread runs,
    // lines arrive on it while the test reads them, hence the lock.
    m_server->SetLog([this](const std::string& line) {
      std::lock_guard<std::mutex> g(m_lock);
      m_lines.push_back(line);
    });
    std::string error;
    // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
    // does not allow.
    EXPECT_TRUE(m_server->LoadData(error)) << error;
    EXPECT_TRUE(m_server->Listen(error)) << error;
    m_thread = std::thread([this] { m_server->Run(m_stop); });
  }
  // The join must come before the members go, as the thread uses the server, the flag and the log
  // lines. Destroying a thread that is still joinable would also end the whole test program.
  ~ServerThread()
  {
    m_stop = true;
    m_thread.join();
  }
  int LoginPort() const { return m_server->LoginPort(); }
  int CreatePort() const { return m_server->CreatePort(); }
  // Counts lines, not occurrences: a line that holds the text twice adds one. The count covers the
  // server's whole life, so it adds up over several logins.
  int Count(const std::string& text)
  {
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const std::string& line : m_lines)
      n += line.find(text) != std::string::npos;
    return n;
  }

private:
  std::unique_ptr<DevServer> m_server;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

class SessionServer : public ::testing::Test {
protected:
  void SetUp() override
  {
    // No port is given here; Login sets it once a server runs. The clock reads the fixture's field
    // on each call, so a test moves the session's time by changing now.
    PrepareTestSession(session, folder, data, screens, [this] { return now; }, "http://127.0.0.1:58887");
  }
  // Steps the session on the test's own thread and looks at the condition after each step. The
  // session's clock stands still meanwhile, so none of its time limits can run out here.
  template <typename F>
  bool StepUntil(F done)
  {
    return WaitFor([&] {
      session.RunStep();
      return done();
    });
  }
  // Logs in as account/password and runs until the session is idle again.
  void Login(int port, const char* account, const char* password)
  {
    session.SetPortOverride(port);
    screens.account = account;
    screens.password = password;
    session.RequestLogin();
    session.RunStep();
    // A refused login ends in IDLE as well. Coming back from here means only that the attempt is
    // over, and the caller must check how it went.
    ASSERT_TRUE(StepUntil([&] { return session.GetState() == MainThread::IDLE; }));
  }

  LogCapture log;
  TestFolder folder;
  std::string data;
  FakeScreens screens;
  // Declared after the screens and the log, so it is destroyed before them: it keeps a pointer to
  // the screens.
  MainThread session;
  DWORD now = 7000000;
};

// Returns the bytes from the offset up to the first zero, with no conversion. In a record the name
// starts at byte 1 and the path at byte 32.
std::string Gbk(const GameListItem& item, size_t offset)
{
  return reinterpret_cast<const char*>(&item) + offset;
}

// The create-character request as the lobby's dialog sends it, and the server's answer text.
bool CreateCharacter(int port, const AdditionPairs& items, std::string& answer)
{
  AdditionPairs pairs = items;
  std::string password = pairs["PWD"];
  // Zeroed and one byte longer than the longest password, 30 bytes, because the scrambled text is
  // read back below as a zero-terminated string.
  BYTE scrambled[31] = {};
  memcpy(scrambled, password.data(), password.size());
  ScrambleBytes(scrambled, password.size());
  pairs["PWD"] = reinterpret_cast<const char*>(scrambled);
  pairs["SIT"] = DEFAULT_SITE_NAME;
  BYTE request[4096];
  if (!WriteAddtionPacket(request, sizeof request, "Add_ZXAccountInfo", pairs))
    return false;
  CClientSocket client(MsgLength, 65536);
  // Connecting does not wait for the peer; the socket can send only once it reports itself
  // writable.
  if (!client.Connect("127.0.0.1", port) || !WaitFor([&] { return client.IsWritable(); }) || !client.SendMsg(request, 0))
    return false;
  BYTE* reply = nullptr;
  if (!WaitFor([&] { return (reply = client.ReceiveMsg()) != nullptr; }) || reply[0] != PROTOCOL_UPDATE_INFO ||
      client.GetMsgLen() != UPDATE_INFO_SIZE)
    return false;
  // True means that an answer came, not that the character was made. The text says which: empty
  // for success, otherwise the reason for the refusal.
  answer = reinterpret_cast<const char*>(reply + 2);
  return true;
}

}  // namespace

TEST_F(SessionServer, LoginListAndRefreshWithReconnect)
{
  ServerThread server;
  screens.savePassword = true;
  Login(server.LoginPort(), "player01", "123456");
  EXPECT_TRUE(log.TakeNotices().empty());
  EXPECT_EQ(screens.infos, (std::vector<std::string>{"稍候，登录连接中……", "登录成功，正在下载游戏列表...", "接收游戏列表完成！"}));
  EXPECT_EQ(screens.CountPosts(WM_HG_GAMELIST_COMPLETE), 1);
  EXPECT_EQ(screens.invalidations, 1);
  EXPECT_EQ(session.GetLaunchValue1(), 100001u);
  EXPECT_EQ(session.GetLaunchValue2(), 200001u);
  const UserInfo* user = session.GetUserInfo();
  EXPECT_EQ(user->wMedals, 3);
  EXPECT_EQ(user->dwAvatar, 5u);
  EXPECT_EQ(user->lBank, 12000);
  EXPECT_STREQ(user->szNickName, "小青");

  const auto& list = session.GetGameList();
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(Gbk(list[8], 32), "games\\WinDemo\\DemoClient.exe");  // the Windows demo game, last
  EXPECT_EQ(Gbk(list[0], 1), "青枫游戏");
  // The session puts the home address given in SetUp into the path of the first record.
  EXPECT_EQ(Gbk(list[0], 32), "http://127.0.0.1:58887");
  EXPECT_EQ(Gbk(list[2], 1), "斗地主(128)");
  EXPECT_EQ(Gbk(list[2], 32), "games\\Sample\\SampleClient.exe");
  EXPECT_EQ(list[2].byKind, 0);
  EXPECT_EQ(list[2].dwParam, 5001u);

  DWORD local = 0;
  ASSERT_TRUE(SocketLocalHostAddress(&local));
  EXPECT_EQ(folder.Read("data/Last.Inf"), SocketAddressText(local));
  EXPECT_EQ(folder.Read("data/Account.bin").size(), 1124u);
  EXPECT_TRUE(log.Has("连接:127.0.0.1," + std::to_string(server.LoginPort())));
  EXPECT_FALSE(log.Has("123456"));  // the password shows in neither log
  EXPECT_EQ(server.Count("123456"), 0);

  // Five minutes later the list is fetched again on a new connection, without a login.
  const GameListItem* shownBefore = list.data();
  // The refresh is due only when more than the period has passed; at exactly the period nothing
  // would happen yet, hence the extra millisecond.
  now += MainThread::REFRESH_PERIOD_MS + 1;
  ASSERT_TRUE(StepUntil([&] { return screens.CountPosts(WM_HG_GAMELIST_COMPLETE) == 2; }));
  EXPECT_TRUE(log.Has("网络连接断开,刷新游戏列表重新连接！"));
  EXPECT_EQ(server.Count("login: kind"), 1);
  EXPECT_EQ(server.Count("game-list request"), 2);
  EXPECT_NE(session.GetGameList().data(), shownBefore);  // the other buffer
  EXPECT_EQ(session.GetGameList().size(), 9u);
  EXPECT_TRUE(log.TakeNotices().empty());
}

TEST_F(SessionServer, RefusedLogins)
{
  ServerThread server;
  Login(server.LoginPort(), "oldclient", "123456");
  auto posts = screens.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].msg, WM_HG_LOGIN_REFUSED);
  EXPECT_EQ(posts[0].wParam, LOGIN_REFUSED_VERSION);
  EXPECT_EQ(DWORD(posts[0].lParam), SocketLoopbackAddress());
  EXPECT_TRUE(log.TakeNotices().empty());

  Login(server.LoginPort(), "newbie", "123456");
  posts = screens.Posts();
  // The screens keep their posts from one login to the next, so the second refusal is at index 1.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].wParam, LOGIN_REFUSED_INCOMPLETE);
  ASSERT_EQ(screens.forms, 1);
  std::string command;
  AdditionPairs form;
  ASSERT_TRUE(ReadAddtionPacket(screens.form.data(), int(screens.form.size()), command, form));
  EXPECT_EQ(form, (AdditionPairs{{"说明：", "欢迎来到青枫游戏，请先创建游戏角色。"}, {"昵称", ""}}));

  Login(server.LoginPort(), "frozen", "123456");
  Login(server.LoginPort(), "player01", "wrong-password");
  // Taking the notices empties the queue. These two being the whole list also shows that the
  // incomplete account before them raised none.
  EXPECT_EQ(log.TakeNotices(), (Notices{"frozen：该账号已被冻结，请与客服联系。", "player01：账号或密码错误！"}));
  EXPECT_EQ(session.GetListsCompleted(), 0);
  EXPECT_FALSE(session.IsLoggedIn());
}

TEST_F(SessionServer, CreatedCharactersLastForTheRun)
{
  ServerThread server;
  std::string answer;
  // The refused attempts come first and must leave no trace: the same two accounts are then
  // created with success on the same server.
  ASSERT_TRUE(CreateCharacter(server.CreatePort(), {{"ACCOUNT", "newbie"}, {"PWD", "bad"}, {"昵称", "新人"}}, answer));
  EXPECT_EQ(answer, "账号或密码错误，无法创建角色。");
  ASSERT_TRUE(CreateCharacter(server.CreatePort(), {{"ACCOUNT", "renamer"}, {"PWD", "123456"}, {"账号", "player01"}, {"昵称", "x1"}}, answer));
  EXPECT_EQ(answer, "账号“player01”已被使用，请换一个。");
  ASSERT_TRUE(CreateCharacter(server.CreatePort(), {{"ACCOUNT", "newbie"}, {"PWD", "123456"}, {"昵称", "新人"}}, answer));
  EXPECT_EQ(answer, "");
  ASSERT_TRUE(CreateCharacter(server.CreatePort(), {{"ACCOUNT", "renamer"}, {"PWD", "123456"}, {"账号", "renamed"}, {"昵称", "改名"}}, answer));
  EXPECT_EQ(answer, "");

  Login(server.LoginPort(), "newbie", "123456");
  EXPECT_EQ(session.GetListsCompleted(), 1);
  EXPECT_STREQ(session.GetUserInfo()->szNickName, "新人");
  // The account now logs in under the name chosen in the request, no longer as renamer.
  Login(server.LoginPort(), "renamed", "123456");
  EXPECT_STREQ(session.GetUserInfo()->szNickName, "改名");
  EXPECT_TRUE(log.TakeNotices().empty());
}

TEST_F(SessionServer, SplitWritesAndADelayedList)
{
  DevServerOptions options;
  options.splitWrites = true;
  ServerThread split(options);
  Login(split.LoginPort(), "player01", "123456");
  EXPECT_EQ(session.GetGameList().size(), 9u);

  options = {};
  // The delay is real time while the session's clock stands still, so what it must stay below is
  // the wait of StepUntil.
  options.listDelayMs = 400;  // the session waits up to 20 s of its own clock
  ServerThread slow(options);
  session.SetPortOverride(slow.LoginPort());
  Login(slow.LoginPort(), "player01", "123456");
  // One session served both logins, so the list from the first server is counted too.
  EXPECT_EQ(session.GetListsCompleted(), 2);
}

TEST_F(SessionServer, MalformedInputClosesOnlyThatConnection)
{
  ServerThread server;
  Bytes login(LOGIN_REQUEST_SIZE, 0);
  BuildLoginRequest(login.data(), "player01", "123456", DEFAULT_SITE_NAME);
  Bytes unterminated = login;
  // Fills all 31 bytes of the account field, which starts at byte 4, and leaves no zero. Id and
  // length stay right, so only the missing terminator can be refused.
  memset(unterminated.data() + 4, 'a', 31);
  Bytes badCommand(LIST_REQUEST_SIZE, 0);
  BuildListRequest(badCommand.data());
  memcpy(badCommand.data() + 3, "GAMELIST_ASK_NONE", 17);
  // Bytes 1 and 2 of a message hold its length, low byte first. {id, 2, 0} claims 2 bytes, less
  // than the 3 of id and length themselves. {id, 10, 0, 1 to 7} is a whole message of 10 bytes, so
  // it is framed well and fails on its content.
  struct Case {
    const char* name;
    bool createPort;
    Bytes bytes;
  } cases[] = {
      {"unknown id", false, {200, 1, 2}},
      {"length field shorter than its header", false, {PROTOCOL_USER_LOGIN_EX, 2, 0}},
      {"login request of the wrong size", false, {PROTOCOL_USER_LOGIN_EX, 10, 0, 1, 2, 3, 4, 5, 6, 7}},
      {"account field without terminator", false, unterminated},
      {"unknown list command", false, badCommand},
      {"login on the create-character port", true, login},
      {"addition info that does not read", true, {PROTOCOL_ADDITION_INFO, 10, 0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CClientSocket raw(MsgLength, 65536);
    ASSERT_TRUE(raw.Connect("127.0.0.1", c.createPort ? server.CreatePort() : server.LoginPort()));
    ASSERT_TRUE(WaitFor([&] { return raw.IsWritable(); }));
    // The size is passed explicitly because the length field in some of these messages is wrong.
    ASSERT_TRUE(raw.SendMsg(c.bytes.data(), int(c.bytes.size())));
    EXPECT_TRUE(WaitFor([&] {
      // Called for its effect, not its result: reading is how the socket finds out that the server
      // has closed the connection.
      raw.ReceiveMsg();
      return !raw.IsOpen();
    }));
  }
  // Exactly one refusal line for each case, all from the same server, which was not restarted in
  // between.
  EXPECT_EQ(server.Count("refused:"), int(std::size(cases)));
  // The server goes on serving.
  Login(server.LoginPort(), "player01", "123456");
  EXPECT_EQ(session.GetListsCompleted(), 1);
}

TEST_F(SessionServer, TheProgramServesTheSampleSet)
{
  std::string program, portFile = folder.Native() + "/ports";
  ASSERT_TRUE(WinPathFromNative(HG_DIST_DIR "/hallgate-devserver", program));
  // The program picks its own ports and tells them through the file. It also ends by itself, so
  // the test never has to stop it.
  std::string commandLine = "--login-port 0 --create-port 0 --quiet --exit-after 4000 --port-file " + portFile;
  ProcessHandle child;
  ASSERT_TRUE(StartProcess(program.c_str(), commandLine.c_str(), "", &child));
  int loginPort = 0, createPort = 0;
  // Opens the file anew on each try. While it is missing or holds only one number, the read fails
  // and the wait goes on.
  ASSERT_TRUE(WaitFor([&] { return bool(std::ifstream(portFile) >> loginPort >> createPort); }));
  Login(loginPort, "vipuser", "vip888888");
  EXPECT_EQ(session.GetUserInfo()->wGrade, 4);
  EXPECT_EQ(session.GetGameList().size(), 9u);
  // The limit is well above the program's own running time, so a wait that runs out means it did
  // not end by itself.
  EXPECT_EQ(WaitProcess(child, 15000), 0);
}
