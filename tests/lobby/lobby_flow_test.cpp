// The lobby's window procedure and screens in one process without a display: the real start-up,
// first size, login dialog and session against the development server, with the window's
// messages dispatched by the test under the session's lock and every box recorded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../shell/shell_test_util.h"
#include "base/log.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/text_layer.h"
#include "engine/warn_msg_layer.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/help_self.h"
#include "lobby/screens/lobby_screens.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/shell/lobby_window.h"
#include "lobby/shell/site_config.h"
#include "lobby/shell/startup.h"
#include "platform/clipboard.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/window.h"

using namespace lobby;
namespace fs = std::filesystem;

namespace {

// A window message without its window: the one lobby window is always the target, so the handle is
// dropped. Used for the session's posts in WatchedScreens as well as for the engine's posts in
// Lobby.
struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The session's view of the screens, watched: the label's texts in order and the messages it
// posts (kept for the test to dispatch).
class WatchedScreens : public LobbyScreens {
public:
  // The text is copied into the list before the base class draws it. The inner block lets go of
  // m_lock before the base call, so this mutex is not held while the lobby's own code runs.
  void SetInfoText(const char* text) override
  {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_texts.push_back(text);
    }
    LobbyScreens::SetInfoText(text);
  }
  // Does not call the base class: the message is kept and true reported as if it had been posted.
  // A session's outcome therefore does not change the screen by itself; tests that need the
  // reaction pass the message to Send by hand.
  bool PostToWindow(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_posts.push_back({msg, wParam, lParam});
    return true;
  }
  // Returns a copy, so a test can compare the list while the session thread may still be adding to
  // it.
  std::vector<std::string> Texts()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_texts;
  }
  std::vector<Posted> Posts()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_posts;
  }
  // Called after Fill and just before the login command, so that Texts() holds that attempt alone
  // and can be compared as a whole list.
  void Clear()
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_texts.clear();
    m_posts.clear();
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_texts;
  std::vector<Posted> m_posts;
};

// Polls every 20 ms and returns false once ms has passed. The condition is tried before the clock
// is looked at, so one that already holds costs no sleep. No lock is taken here: a condition takes
// its own for the moment of reading, which leaves the session free to go on between polls.
bool WaitFor(const std::function<bool()>& done, int ms = 15000)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One lobby for the whole program: start-up is once per process.
class Lobby : public ::testing::Environment {
public:
  void SetUp() override
  {
    folder = std::make_unique<TempProgramFolder>();
    // The program folder is put together from links to the built directories, with real files
    // beside them for what the test writes itself. The site folder is left out.
    for (const auto& e : fs::directory_iterator(HG_DIST_DIR))
      if (e.is_directory() && e.path().filename() != "site")
        fs::create_directory_symlink(e.path(), folder->Prog() + "/" + e.path().filename().string());
    fs::copy_file(std::string(HG_DIST_DIR) + "/SitInfo.xml", folder->Prog() + "/SitInfo.xml");
    fs::create_directories(folder->Prog() + "/devdata");
    fs::copy_file(HG_SOURCE_DIR "/tools/devserver/sample/accounts.txt", folder->Prog() + "/devdata/accounts.txt");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server is started. The u8 literal makes it UTF-8, while the plain literals in this program
    // count two bytes for a Chinese character. The two lines written here are the two entries the
    // login test expects in the game list.
    std::ofstream(folder->Prog() + "/devdata/games.txt")
        << reinterpret_cast<const char*>(u8"1|青枫游戏||127.0.0.1|0\n0|斗地主(128)|games\\Sample\\SampleClient.exe|127.0.0.1|5001\n");
    // Forked before PrepareLobby and CreateLobbyWindow, so the child starts without the lobby's
    // window or session.
    server = fork();
    if (server == 0) {
      std::string data = folder->Prog() + "/devdata", ports = folder->Prog() + "/ports";
      execl(HG_DIST_DIR "/hallgate-devserver", "hallgate-devserver", "--quiet", "--data", data.c_str(), "--port-file",
            ports.c_str(), nullptr);
      // Reached only when execl fails. _exit leaves at once without running the exit handlers
      // copied from the test process; the parent then notices through the port file that never
      // appears.
      _exit(121);
    }
    // A file that exists may still be empty, so its size counts as the sign that the server has
    // written its ports. The existence test comes first because file_size throws for a missing
    // file.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder->Prog() + "/ports") && fs::file_size(folder->Prog() + "/ports") > 0; }));

    // Stands in for the message box: nothing waits for a player, the text and caption are copied,
    // and the current answer is returned. One answer serves each box until a test changes it.
    SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      std::lock_guard<std::mutex> g(boxLock);
      boxes.push_back({text, caption});
      return answer;
    });
    // The engine's own posts (a button's command) wait here for the test to dispatch them.
    GetEngineHost().postMessage = [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
      std::lock_guard<std::mutex> g(boxLock);
      enginePosts.push_back({msg, wParam, lParam});
      return true;
    };
    // Reports a key as GetKeyState does, with the high bit set while it is down. Shift is the one
    // key that can be down here, and the tests hold it by setting the flag.
    GetEngineHost().getKeyState = [this](int key) -> short { return key == VK_SHIFT && shift ? short(0x8000) : 0; };
    // Set before PrepareLobby, which needs a desktop to start on. The size comes back in the
    // display mode line that the first test looks for in the log.
    SetHeadlessDesktop(1280, 1024, 32);
    ASSERT_TRUE(PrepareLobby());
    // The first frame presented: whole, and while the window was being made, before it was
    // shown (not by the session thread's first tick after it).
    const std::thread::id maker = std::this_thread::get_id();
    // Wraps the present function found in the host: the capture is evaluated before the
    // assignment, so the lambda keeps the former function and passes each frame on to it. It has
    // to be in place before CreateLobbyWindow, or the first frame would go by unseen.
    GetEngineHost().present = [this, maker, present = GetEngineHost().present](HWND w, const BYTE* px, int stride,
                                                                               int width, int height, const RECT& rc) {
      // exchange returns the old value, so just the first frame is judged and later ones leave the
      // result alone. It passes if the thread that runs SetUp presents it, CreateLobbyWindow has
      // not yet returned, and the rectangle covers the whole 600 x 400 login.
      if (!firstPresented.exchange(true))
        firstFrameBeforeShown = std::this_thread::get_id() == maker && !windowMade && rc.left == 0 && rc.top == 0 &&
                                rc.right == 600 && rc.bottom == 400;
      present(w, px, stride, width, height, rc);
    };
    hwnd = CreateLobbyWindow();
    windowMade = true;
    ASSERT_NE(hwnd, nullptr);
    // As the message loop does: from now on notices wait in the queue.
    LogSetDirectNotice(false);
    // The session may already be running on its own thread, so its screens are swapped under its
    // lock. From here on its label texts and posts go through the watched object.
    CriticalSectionGuard g(g_pMainThread->GetLock());
    g_pMainThread->SetScreens(&screens);
  }
  void TearDown() override
  {
    // The session is stopped first, while the hooks, the screens and the server it works with are
    // still there. The pointer is null when start-up failed before the session was made.
    if (g_pMainThread)
      g_pMainThread->Stop(true);
    SetMessageBoxHook(nullptr);
    ResetEngineHost();
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    // Released last, after the session and the server that work in the folder have ended.
    folder.reset();
  }

  std::unique_ptr<TempProgramFolder> folder;
  pid_t server = 0;
  HWND hwnd = nullptr;
  WatchedScreens screens;
  // Guards boxes and enginePosts. It is held for a push or a take and not while LobbyWindowProc
  // runs: the hooks take it again from inside that call, and a std::mutex cannot be locked twice
  // by one thread.
  std::mutex boxLock;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::deque<Posted> enginePosts;
  // What the box hook returns. A test that changes it puts IDOK back for those that follow.
  int answer = IDOK;
  bool shift = false;
  std::atomic<bool> windowMade{false}, firstPresented{false};
  bool firstFrameBeforeShown = false;
};

Lobby* g_lobby = nullptr;
// Initialised before main, so the environment is known when the tests start and SetUp runs ahead
// of the first one. GoogleTest owns the object and deletes it; g_lobby is a plain pointer to it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(g_lobby = new Lobby);

// Dispatches as the message loop does: under the session's lock, then whatever the engine
// posted meanwhile.
void Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
  // Held over the message and what it sets off, so the session thread cannot step in between.
  // boxLock is taken inside this lock, and that order has to stay the same wherever both are
  // needed.
  CriticalSectionGuard g(g_pMainThread->GetLock());
  LobbyWindowProc(g_lobby->hwnd, msg, wParam, lParam);
  // Takes the posts oldest first until none is left, including those added by a message dispatched
  // in this loop. A button's command has thus run by the time Send returns, and a test can look at
  // its effect on the next line.
  for (;;) {
    Posted p;
    {
      std::lock_guard<std::mutex> l(g_lobby->boxLock);
      if (g_lobby->enginePosts.empty())
        break;
      // Copied out and removed before the call, because the window procedure may add to the queue
      // while it handles this message.
      p = g_lobby->enginePosts.front();
      g_lobby->enginePosts.pop_front();
    }
    LobbyWindowProc(g_lobby->hwnd, p.msg, p.wParam, p.lParam);
  }
}

// Takes client coordinates, x in the low word and y in the high one. The move comes first, as with
// a real pointer, so the control under it is known before the button goes down.
void Click(POINT at)
{
  LPARAM l = MAKELPARAM(at.x, at.y);
  Send(WM_MOUSEMOVE, 0, l);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, l);
  Send(WM_LBUTTONUP, 0, l);
}

// Sends the key-down alone. A test that needs the character a real key would also bring sends
// WM_CHAR itself.
void Key(int vk) { Send(WM_KEYDOWN, WPARAM(vk), MakeKeyLParam(0, false, false)); }

// Hands over the recorded boxes and leaves none. Tests also call it before an action, with the
// result ignored, so that what they count afterwards belongs to that action.
std::vector<std::pair<std::string, std::string>> TakeBoxes()
{
  std::lock_guard<std::mutex> g(g_lobby->boxLock);
  auto b = std::move(g_lobby->boxes);
  // A moved-from vector has no promised content; clear makes it empty for certain.
  g_lobby->boxes.clear();
  return b;
}

// A reading of one moment: the lock is released on return, and the session may move on before the
// caller looks at the value.
int SessionState()
{
  CriticalSectionGuard g(g_pMainThread->GetLock());
  return g_pMainThread->GetState();
}

// Sets both texts directly, without key messages, so it works wherever the focus is. The lock
// keeps the session thread from seeing one field changed and the other not.
void Fill(const char* account, const char* password)
{
  CriticalSectionGuard g(g_pMainThread->GetLock());
  g_pLoginFrame->AccountField()->SetText(account);
  g_pLoginFrame->PasswordField()->SetText(password);
}

// Waits until the session is idle again and drops the notices of that attempt.
void SettleSession()
{
  EXPECT_TRUE(WaitFor([] { return SessionState() == MainThread::IDLE; }));
  // Notices wait in a queue since SetUp turned direct notices off. Emptying it here keeps a later
  // test from taking this attempt's notice for its own.
  std::string line;
  while (LogTakeNotice(line)) {
  }
}

// Looks for the bytes of text within a single line. Nothing here empties the log between tests, so
// a hit may stem from an earlier one, and expecting no hit speaks for the whole run up to that
// point.
bool Logged(const std::string& text)
{
  for (const std::string& line : ReadLines(g_lobby->folder->Data() + "/VantorGames/ZXHallGate/LOG0.TXT"))
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// The centre of the layer's rectangle, as a point for Click. Halves are cut off: edges 10 and 21
// give 15.
POINT Middle(BaseLayer* l)
{
  const RECT& r = l->Rect();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

// Looks at what SetUp left behind and sends no message itself. The label's first text and the
// focus on the account field hold only until other tests log in or press keys, so this one stands
// first.
TEST(LobbyFlow, FirstSizeBuildsTheLoginScreenInPlace)
{
  CriticalSectionGuard g(g_pMainThread->GetLock());
  ASSERT_NE(g_pBackLayer, nullptr);
  EXPECT_EQ(g_pBackLayer->GetFrameLayer(), g_pLoginFrame);
  EXPECT_STREQ(g_pLoginFrame->GetName(), "ZX棋牌登录框架");
  EXPECT_STREQ(g_pHallFrame->GetName(), "ZX棋牌大厅框架");
  EXPECT_STREQ(g_pCreateNickNameFrame->GetName(), "ZX棋牌创建游戏角色");
  EXPECT_NE(g_pTipLayer, nullptr);
  EXPECT_NE(g_pWarnMsgLayer, nullptr);
  EXPECT_EQ(g_pLoginFrame->GetWidth(), 600);
  EXPECT_EQ(g_pLoginFrame->GetHeight(), 400);

  struct Place {
    const char* name;
    POINT pos;
  } places[] = {{"背景", {0, 0}},           {"最小化按钮", {518, 0}},   {"关闭窗口按钮", {554, 0}},
                {"登录按钮", {84, 280}},    {"网站首页按钮", {302, 63}}, {"购买金币按钮", {409, 63}},
                {"注册按钮", {93, 63}},     {"取密码按钮", {196, 63}},  {"保存密码按钮", {111, 237}},
                {"信息字符串", {24, 104}},  {"账号输入框", {102, 148}}, {"密码输入框", {102, 202}}};
  const auto& kids = g_pLoginFrame->Children();
  // An ASSERT because the loop below uses one index for both lists; with unequal lengths it would
  // run past the end of places. The order of the children is part of what is checked.
  ASSERT_EQ(kids.size(), std::size(places));
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_STREQ(kids[i]->GetName(), places[i].name) << i;
    EXPECT_EQ(kids[i]->X(), places[i].pos.x) << places[i].name;
    EXPECT_EQ(kids[i]->Y(), places[i].pos.y) << places[i].name;
  }
  EXPECT_EQ(g_pLoginFrame->InfoLabel()->GetText(), "如果您还没有注册账号，请立即注册。");
  EXPECT_EQ(g_Engine.focus, g_pLoginFrame->AccountField());

  RECT rc;
  ASSERT_TRUE(GetClientRect(g_hBrowserHost, &rc));
  EXPECT_EQ(rc.right, 235);
  EXPECT_EQ(rc.bottom, 276);
  EXPECT_TRUE(Logged("Check Display Mode GDI (1280 x 1024)"));
  EXPECT_TRUE(Logged("SetClientSize(600,400)"));
}

TEST(LobbyFlow, TheFirstFrameIsPresentedWholeBeforeTheWindowIsShown)
{
  // The answer was recorded by the present wrapper during SetUp. By now the window exists, so the
  // moment itself can no longer be watched.
  EXPECT_TRUE(g_lobby->firstFrameBeforeShown);
}

TEST(LobbyFlow, LengthsAreCheckedBeforeTheSessionIsAsked)
{
  // The limits are 2 to 16 bytes for the account and 6 to 16 for the password. The rows sit on
  // both sides of each: 1 and 2, 5 and 6, 16 and 17. The empty account with a 20-byte password is
  // called too short, which shows that shortness is checked before length.
  struct Case {
    const char* account;
    const char* password;
    const char* box;  // nullptr: the login is requested
  } cases[] = {
      {"a", "123456", "用户名或密码太短！"},
      {"ab", "12345", "用户名或密码太短！"},
      {"", "12345678901234567890", "用户名或密码太短！"},
      {"player01player01x", "123456", "用户名或密码太长！"},
      {"ab", "12345678901234567", "用户名或密码太长！"},
      {"中国象棋中国象棋中", "123456", "用户名或密码太长！"},  // 18 bytes
      {"ab", "123456", nullptr},
      {"中国象棋中国象棋", "123456", nullptr},  // 16 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Fill(c.account, c.password);
    TakeBoxes();
    // Command 0 is the login button's. The login starts, or the box is shown, before Send returns.
    Send(WM_COMMAND, 0);
    auto boxes = TakeBoxes();
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].first, c.box);
      EXPECT_EQ(boxes[0].second, "Error");
      EXPECT_EQ(SessionState(), MainThread::IDLE);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NE(SessionState(), MainThread::IDLE);
      // The attempt has to end before the next row, which relies on an idle session when it checks
      // that nothing was asked.
      SettleSession();
    }
  }
}

// Where the keyboard is: a drawn control by its layer name, the page, or nothing.
std::string KeyboardAt()
{
  CriticalSectionGuard g(g_pMainThread->GetLock());
  // The page is a window of its own and holds the window focus. The drawn controls share the
  // lobby's window, and g_Engine.focus alone tells them apart, so the page is asked about first.
  if (g_hBrowserHost && GetFocus() == g_hBrowserHost)
    return "page";
  return g_Engine.focus ? g_Engine.focus->GetName() : "none";
}

TEST(LobbyFlow, TabWalksEveryControlOfTheLoginScreenBothWaysAndSpaceOrEnterPressesThem)
{
  // The Tab ring as it should be, starting at the account field where the walk begins. The page is
  // one stop in it, between the last link button and the caption buttons.
  const std::vector<std::string> order = {"账号输入框", "密码输入框", "保存密码按钮", "登录按钮",   "注册按钮",     "取密码按钮",
                                          "网站首页按钮", "购买金币按钮", "page",     "最小化按钮", "关闭窗口按钮"};
  const size_t n = order.size();
  EditInputLayer* account = g_pLoginFrame->AccountField();
  EditInputLayer* password = g_pLoginFrame->PasswordField();
  Fill("player01", "123456");
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    g_pLoginFrame->FocusAccountField();
  }
  for (size_t i = 1; i <= n; ++i) {
    Key(VK_TAB);
    // With 11 stops, Tab 1 lands on index 1 and Tab 11 on 11 % 11 = 0, back at the account field.
    EXPECT_EQ(KeyboardAt(), order[i % n]) << "Tab " << i;
  }
  g_lobby->shift = true;
  for (size_t i = 1; i <= n; ++i) {
    Key(VK_TAB);
    // Counts backwards without going below zero: the first step gives (22 - 1) % 11 = 10, the
    // close button, the third gives 8, the page, and the eleventh 0.
    EXPECT_EQ(KeyboardAt(), order[(2 * n - i) % n]) << "Shift+Tab " << i;
  }
  g_lobby->shift = false;
  EXPECT_EQ(KeyboardAt(), order[0]);
  // F6 goes from pane to pane: the dialog's controls, the page, the caption buttons.
  for (const char* pane : {"page", "最小化按钮", "账号输入框"}) {
    Key(VK_F6);
    EXPECT_EQ(KeyboardAt(), pane);
  }

  // Tab into a field selects its whole text, so typing replaces it.
  Key(VK_TAB);
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    ASSERT_EQ(g_Engine.focus, password);
    // Anchor at 0 and caret at 6 mean that the whole of "123456" is selected. The first character
    // typed below replaces it and the other five follow on.
    EXPECT_EQ(password->Anchor(), 0);
    EXPECT_EQ(password->Caret(), 6);
  }
  for (const char* c = "654321"; *c; ++c)
    Send(WM_CHAR, WPARAM(*c), 0);
  EXPECT_EQ(g_pLoginFrame->GetPasswordText(), "654321");

  // Space and Enter on the focused box tick and untick it; each key once.
  Key(VK_TAB);
  ASSERT_EQ(KeyboardAt(), "保存密码按钮");
  const bool before = g_pLoginFrame->IsSavePasswordChecked();
  Key(VK_SPACE);
  // A real Space brings a key-down and a character. Were both to act on the box, it would be
  // ticked and unticked again, and the check below would find it unchanged.
  Send(WM_CHAR, ' ', 0);
  EXPECT_NE(g_pLoginFrame->IsSavePasswordChecked(), before);
  Key(VK_RETURN);
  EXPECT_EQ(g_pLoginFrame->IsSavePasswordChecked(), before);
  // Enter on the login button is a click on it: too short here, so the box shows it arrived.
  Fill("a", "");
  Key(VK_TAB);
  ASSERT_EQ(KeyboardAt(), "登录按钮");
  TakeBoxes();
  Key(VK_RETURN);
  auto pressed = TakeBoxes();
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].first, "用户名或密码太短！");
  Fill("", "");
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    g_pLoginFrame->FocusAccountField();
    EXPECT_EQ(g_Engine.focus, account);
  }

  // Enter in either field is the login button: too short here, so the box shows it arrived.
  for (EditInputLayer* field : {account, password}) {
    Fill("a", "");
    {
      CriticalSectionGuard g(g_pMainThread->GetLock());
      SetFocusLayer(field);
    }
    TakeBoxes();
    Key(VK_RETURN);
    auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << field->GetName();
    EXPECT_EQ(boxes[0].first, "用户名或密码太短！");
  }
}

TEST(LobbyFlow, TheSavePasswordBoxAndTheSavedAccount)
{
  CheckButtonLayer* box = g_pLoginFrame->SavePasswordBox();
  bool before;
  {
    // The guard ends with this block, before Click takes the lock for its own messages.
    CriticalSectionGuard g(g_pMainThread->GetLock());
    before = box->IsChecked();
  }
  Click(Middle(box));
  EXPECT_NE(box->IsChecked(), before);
  Click(Middle(box));
  EXPECT_EQ(box->IsChecked(), before);

  CriticalSectionGuard g(g_pMainThread->GetLock());
  g_pLoginFrame->SetSavePasswordChecked(false);
  // An empty account counts as nothing saved: the result is false and the box stays unticked, yet
  // the password is still put in its field. With an account the result is true and the box becomes
  // ticked.
  EXPECT_FALSE(g_pLoginFrame->LoadSavedAccount("", "secret1"));
  EXPECT_EQ(g_pLoginFrame->GetAccountText(), "");
  EXPECT_EQ(g_pLoginFrame->GetPasswordText(), "secret1");
  EXPECT_FALSE(g_pLoginFrame->IsSavePasswordChecked());
  EXPECT_TRUE(g_pLoginFrame->LoadSavedAccount("player01", "secret1"));
  EXPECT_TRUE(g_pLoginFrame->IsSavePasswordChecked());
  // Seven characters in "secret1", seven stars shown.
  EXPECT_EQ(g_pLoginFrame->PasswordField()->DisplayText(), "*******");
  g_pLoginFrame->SetSavePasswordChecked(false);
}

TEST(LobbyFlow, ASuccessfulLoginReportsInTheLabelAndPostsTheListMessage)
{
  Fill("player01", "123456");
  g_lobby->screens.Clear();
  Send(WM_COMMAND, 0);
  // The list message is the sign that the login is through, and the texts are compared after it.
  // Since the message stays in screens, the window does not act on it and the login screen remains
  // for the next tests.
  ASSERT_TRUE(WaitFor([] {
    for (const Posted& p : g_lobby->screens.Posts())
      if (p.msg == WM_HG_GAMELIST_COMPLETE)
        return true;
    return false;
  }));
  std::vector<std::string> expected = {"稍候，登录连接中……", "登录成功，正在下载游戏列表...", "接收游戏列表完成！"};
  EXPECT_EQ(g_lobby->screens.Texts(), expected);
  CriticalSectionGuard g(g_pMainThread->GetLock());
  EXPECT_EQ(g_pLoginFrame->InfoLabel()->GetText(), "接收游戏列表完成！");
  EXPECT_EQ(g_pMainThread->GetGameList().size(), 2u);
}

TEST(LobbyFlow, AnAttemptThatEndsWithoutLoginLeavesTheLabelIdle)
{
  // Refused with a reason, a wrong password, a refused version, an incomplete account.
  for (auto [account, password] : std::vector<std::pair<const char*, const char*>>{
           {"frozen", "123456"}, {"player01", "wrong1"}, {"oldclient", "123456"}, {"renamer", "123456"}}) {
    SCOPED_TRACE(account);
    Fill(account, password);
    g_lobby->screens.Clear();
    Send(WM_COMMAND, 0);
    // Waits for the attempt to end, so the idle text has its turn before the list is compared and
    // the next account finds a free session.
    SettleSession();
    // The label shows the same two texts for each of the four accounts; the reason for the refusal
    // does not appear in it.
    std::vector<std::string> expected = {"稍候，登录连接中……", kLoginIdleInfoText};
    EXPECT_EQ(g_lobby->screens.Texts(), expected);
    CriticalSectionGuard g(g_pMainThread->GetLock());
    EXPECT_EQ(g_pLoginFrame->InfoLabel()->GetText(), kLoginIdleInfoText);
  }
  TakeBoxes();
}

TEST(LobbyFlow, KeysWaitWhileTheSessionWorks)
{
  Fill("player01", "123456");
  Send(WM_COMMAND, 0);
  // The keys below prove something only while the login is under way, so the test stops here if
  // the session is already idle.
  ASSERT_NE(SessionState(), MainThread::IDLE);
  const std::string before = KeyboardAt();
  Send(WM_CHAR, 'x', 0);
  Send(WM_KEYDOWN, VK_ESCAPE, 0);
  // Nor does the focus move, by Tab, F6 or the page handing it on.
  Key(VK_TAB);
  Key(VK_F6);
  Send(WM_NEXTDLGCTL, 0, 0);
  EXPECT_TRUE(IsWindow(g_lobby->hwnd));
  EXPECT_EQ(g_pLoginFrame->GetAccountText(), "player01");
  EXPECT_EQ(KeyboardAt(), before);
  SettleSession();
}

TEST(LobbyFlow, WebAddressesOnlyAndUnknownCommandsLogged)
{
  SiteItem* site = CurrentSite();
  ASSERT_NE(site, nullptr);
  // CurrentSite gives the lobby's live settings. The copy is written back after the loop, or later
  // tests would run with the last bad address.
  SiteItem saved = *site;
  const char* bad[] = {"file:///etc/passwd", "javascript:alert(1)", "", "http://"};
  for (const char* address : bad) {
    site->m_strBuyUrl = address;
    Send(WM_COMMAND, 3);
    // The address stands in brackets in the log line, so even the empty one has a text of its own
    // to look for, "[]".
    EXPECT_TRUE(Logged(std::string("网页地址不是http或https地址，不打开：[") + address + "]")) << address;
    NavigateBrowser(address);
  }
  *site = saved;
  Send(WM_COMMAND, 12345);
  EXPECT_TRUE(Logged("CommandID = 12345."));
  // 2024 and 2025 are the engine's own notifications: nothing, no log line.
  Send(WM_COMMAND, 2024);
  // The full stop closes the number, so a line about a longer number that starts with 2024 would
  // not match.
  EXPECT_FALSE(Logged("CommandID = 2024."));
}

TEST(LobbyFlow, WithoutABrowserThePageAddressIsShownAndCopiedWhenAsked)
{
  // This desktop has no browser for http (the suite's machines have none): commands 3, 7, 9
  // and 18 show the address they could not open and put it on the clipboard when the player
  // answers yes; no leaves the clipboard as it was.
  SiteItem* site = CurrentSite();
  ASSERT_NE(site, nullptr);
  SiteItem saved = *site;
  site->m_strBuyUrl = "http://127.0.0.1:58887/buy/";
  site->m_strOfficeUrl = "http://127.0.0.1:58887/";
  struct Case {
    int command;
    std::string address;
  } cases[] = {{3, site->m_strBuyUrl},
               {7, site->m_strOfficeUrl},
               {9, "http://" HALLGATE_HELP_HOST "/help.htm"},
               {18, "http://" HALLGATE_HELP_HOST "/servicecenter.htm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(CopyTextToClipboard(g_lobby->hwnd, "the player's own text"));
    std::string clip;
    // No comes first: it expects the player's text to be still on the clipboard, and the yes that
    // follows replaces it. The other way round, the no case would find the address there.
    for (int answer : {IDNO, IDYES}) {
      g_lobby->answer = answer;
      TakeBoxes();
      Send(WM_COMMAND, WPARAM(c.command));
      auto boxes = TakeBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].first.find(c.address), std::string::npos) << GbkToUtf8(boxes[0].first);
      EXPECT_TRUE(GetClipboardTextGbk(g_lobby->hwnd, clip));
      EXPECT_EQ(clip, answer == IDYES ? c.address : "the player's own text");
    }
  }
  g_lobby->answer = IDOK;
  *site = saved;
}

TEST(LobbyFlow, TheDragBandIsTheTopLeftOfTheLoginScreen)
{
  CriticalSectionGuard g(g_pMainThread->GetLock());
  EXPECT_TRUE(InDragBand(200, 20));
  // The last point inside: the band ends before x = 510 and before y = 60, as the two checks below
  // show.
  EXPECT_TRUE(InDragBand(509, 59));
  EXPECT_FALSE(InDragBand(510, 20));  // the caption buttons' corner
  EXPECT_FALSE(InDragBand(200, 60));
  g_pLoginFrame->SetVisible(false);
  EXPECT_FALSE(InDragBand(200, 20));  // the hall moves by its own rules
  // Made visible again before the guard is released, so no other holder of the lock sees the login
  // hidden.
  g_pLoginFrame->SetVisible(true);
}

TEST(LobbyFlow, AccountIncompleteAndCharacterCreatedSwitchTheScreens)
{
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_INCOMPLETE, 0);
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    EXPECT_EQ(g_pBackLayer->GetFrameLayer(), g_pCreateNickNameFrame);
    EXPECT_TRUE(g_pCreateNickNameFrame->IsVisible());
    EXPECT_FALSE(g_pLoginFrame->IsVisible());
    EXPECT_FALSE(g_pHallFrame->IsVisible());
    EXPECT_TRUE(InDragBand(200, 20));
  }
  // The merge's notice is still open when the merge succeeds: the player reads it first, and
  // the success box follows once its OK has closed it.
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    g_pWarnMsgLayer->Show("merging", 0xFF000000, g_hFont14, 40, 0);
    g_pBackLayer->ShowModal(g_pWarnMsgLayer, g_pBackLayer);
  }
  TakeBoxes();
  Send(WM_HG_CHARACTER_CREATED);
  // One more ordinary message through the window procedure: the success box must not come at the
  // next occasion either, as long as the notice is open.
  Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(TakeBoxes().empty()) << "the success box came over the unread notice";
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    EXPECT_EQ(g_pBackLayer->GetModalSlot(), static_cast<BaseLayer*>(g_pWarnMsgLayer));
    EXPECT_TRUE(g_pWarnMsgLayer->IsVisible());
    EXPECT_EQ(g_pBackLayer->GetFrameLayer(), g_pCreateNickNameFrame);
  }
  // Goes through the notice's own button. Send dispatches what the click posts, so the notice is
  // closed and the success box recorded when Click returns.
  Click(Middle(g_pWarnMsgLayer->Button(0)));
  {
    CriticalSectionGuard g(g_pMainThread->GetLock());
    EXPECT_TRUE(g_pBackLayer->SlotEmpty(SLOT_MODAL));
  }
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "成功创建了游戏角色，请重新登录。");
  EXPECT_EQ(boxes[0].second, "成功");
  CriticalSectionGuard g(g_pMainThread->GetLock());
  EXPECT_EQ(g_pBackLayer->GetFrameLayer(), g_pLoginFrame);
  EXPECT_TRUE(g_pLoginFrame->IsVisible());
  EXPECT_EQ(g_Engine.focus, g_pLoginFrame->AccountField());
}

TEST(LobbyFlow, EscapeWithTheCreateCharacterNoticeOpenClosesItAndNeverTheLobby)
{
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_INCOMPLETE, 0);
  // The notice has the focus; or the focus was left outside it (on the screen's close button).
  for (bool outside : {false, true}) {
    SCOPED_TRACE(outside ? "focus outside the notice" : "focus on the notice");
    {
      CriticalSectionGuard g(g_pMainThread->GetLock());
      g_pCreateNickNameFrame->ShowInWindowMessage("验证通过！");
      // The tick is run by hand under the same lock, so the notice is up before Escape is sent and
      // the test does not depend on when the regular tick comes.
      g_pBackLayer->OnTick();
      if (outside)
        SetFocusLayer(g_pCreateNickNameFrame->CloseButton());
    }
    Key(VK_ESCAPE);
    CriticalSectionGuard g(g_pMainThread->GetLock());
    EXPECT_TRUE(IsWindow(g_lobby->hwnd)) << "Escape ended the lobby";
    EXPECT_TRUE(g_pBackLayer->SlotEmpty(SLOT_MODAL));
    EXPECT_EQ(g_pBackLayer->GetFrameLayer(), g_pCreateNickNameFrame);
  }
  // With no notice open the lobby goes straight back to the login screen, which the later tests
  // expect; the success box is then dropped.
  Send(WM_HG_CHARACTER_CREATED);
  TakeBoxes();
}

TEST(LobbyFlow, RefusedVersionAnsweredNoStartsNothing)
{
  g_lobby->answer = IDNO;
  TakeBoxes();
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_VERSION, LPARAM(0x0100007F));
  g_lobby->answer = IDOK;
  auto boxes = TakeBoxes();
  // The first box tells of the wrong version and the second asks about the update. Both get IDNO,
  // but only the second is a question.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first, "版本错误！");
  EXPECT_EQ(boxes[0].second, "登录失败");
  EXPECT_EQ(boxes[1].first, "登录客户端版本太低，无法登录，是否现在升级？");
  EXPECT_EQ(boxes[1].second, "是否现在升级？");
  EXPECT_FALSE(Logged("自动更新程序激活参数"));
  EXPECT_TRUE(IsWindow(g_lobby->hwnd));
}

// A folder in a text for the player reads as on this system ("/usr/lib/hallgate"), nowhere a
// '\' of the Windows form.
static void ExpectPathShownAsOnThisSystem(const std::string& line, const std::string& winFolder)
{
  std::string native;
  ASSERT_TRUE(NativePath(winFolder.c_str(), native));
  // The native path is UTF-8 and the notice GBK, so the path is converted before it is looked for.
  EXPECT_NE(line.find(Utf8ToGbk(native)), std::string::npos) << GbkToUtf8(line);
  // Searches by whole characters. The second byte of a GBK character can have the value of '\', so
  // a plain byte search could report one where the text has none.
  EXPECT_EQ(GbkFindChar(line.c_str(), '\\'), nullptr) << GbkToUtf8(line);
}

TEST(LobbyFlow, AProgramFolderTheUserCannotWriteIsNotUpdatedFromHere)
{
  ProgramFolderWritable = [](const char*) { return false; };
  TakeBoxes();
  std::string line;
  while (LogTakeNotice(line)) {
  }
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_VERSION, LPARAM(0x0100007F));
  ProgramFolderWritable = FolderWritable;
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);  // no question whose answer could not be carried out
  EXPECT_EQ(boxes[0].first, "版本错误！");
  ASSERT_TRUE(LogTakeNotice(line));
  EXPECT_NE(line.find("无法自动升级"), std::string::npos) << GbkToUtf8(line);
  ExpectPathShownAsOnThisSystem(line, ProgramFolder);
  EXPECT_FALSE(Logged("自动更新程序激活参数"));
  EXPECT_TRUE(FolderWritable(ProgramFolder.c_str()));
  EXPECT_FALSE(FolderWritable((ProgramFolder + "\\no such folder").c_str()));
}

// The lobby ends once it has started the updater: a program folder whose brackets the updater
// cannot read back from its group is told while the lobby still runs, and nothing is asked.
TEST(LobbyFlow, AProgramFolderTheUpdaterCannotReadBackIsNotUpdated)
{
  const std::string folder = ProgramFolder;
  // The updater gets its values as groups in brackets, as UpdaterParameterText shows, and this
  // name opens a bracket it does not close. The line feed at its end checks in addition how such a
  // character is shown.
  ProgramFolder = folder + "\\hallgate (1\x0A";
  TakeBoxes();
  std::string line;
  while (LogTakeNotice(line)) {
  }
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_VERSION, LPARAM(0x0100007F));
  // Put back before the first ASSERT, so a failure here does not leave the other tests with a
  // folder that does not exist.
  ProgramFolder = folder;
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "版本错误！");
  ASSERT_TRUE(LogTakeNotice(line));
  EXPECT_NE(line.find("括号“(”和“)”不成对"), std::string::npos) << GbkToUtf8(line);
  // The line feed has to appear as the four visible characters \x0A and the separator as '/', so
  // the notice stays on one line and reads like a path of this system.
  EXPECT_NE(line.find(ShownPath(folder) + "/hallgate (1\\x0A"), std::string::npos) << GbkToUtf8(line);
  EXPECT_FALSE(Logged("自动更新程序激活参数"));
  EXPECT_TRUE(IsWindow(g_lobby->hwnd));
}

TEST(LobbyFlow, APackagedLobbyLeavesItsUpdateToThePackageManager)
{
  // Even where the user could write the folder (root), the updater never writes past dpkg.
  std::string marker;
  ASSERT_TRUE(NativePath((ProgramFolder + "\\" + kPackageMarker).c_str(), marker));
  // The marker is an empty file: that it exists is what counts. It is removed right after Send,
  // because with it in place later version refusals would end here too.
  FILE* f = fopen(marker.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  TakeBoxes();
  std::string line;
  while (LogTakeNotice(line)) {
  }
  Send(WM_HG_LOGIN_REFUSED, LOGIN_REFUSED_VERSION, LPARAM(0x0100007F));
  remove(marker.c_str());
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "版本错误！");
  ASSERT_TRUE(LogTakeNotice(line));
  EXPECT_NE(line.find("软件包管理器"), std::string::npos) << GbkToUtf8(line);
  ExpectPathShownAsOnThisSystem(line, ProgramFolder);
  EXPECT_FALSE(Logged("自动更新程序激活参数"));
  EXPECT_TRUE(IsWindow(g_lobby->hwnd));
}

TEST(LobbyShell, UpdaterParameterText)
{
  // The address is read from its lowest byte up: 0x0A01A8C0 gives C0, A8, 01, 0A, which is
  // 192.168.1.10. The folder appears twice, as a group of its own and as the start of the
  // program's path.
  EXPECT_EQ(UpdaterParameters(0x0A01A8C0, "\\opt\\hallgate"),
            "(192.168.1.10) (58887) (ZXHallGate) (\\opt\\hallgate) (\\opt\\hallgate\\HallGate.exe) "
            "(成功下载QZGAME登录客户端！)");
}

TEST(LobbyShell, BackgroundNameAndBrandRules)
{
  // A leading "pack\" in upper or lower case gets "login" put before it, and the rest keeps its
  // spelling. The backslash belongs to the match, so "packs.jpg" stays as it is, and so does a
  // name that already starts with LOGINPACK.
  EXPECT_EQ(LoginBackgroundName("Pack\\Back.JPG"), "loginPack\\Back.JPG");
  EXPECT_EQ(LoginBackgroundName("pack\\x.jpg"), "loginpack\\x.jpg");
  EXPECT_EQ(LoginBackgroundName("LOGINPACK\\mZXHallGate.jpg"), "LOGINPACK\\mZXHallGate.jpg");
  EXPECT_EQ(LoginBackgroundName("packs.jpg"), "packs.jpg");
  // Two names are returned unchanged. Anything else gives the default, and the comparison is
  // exact: a single space at the end is enough to miss.
  EXPECT_STREQ(SelfServiceBrand("白鹭游戏"), "白鹭游戏");
  EXPECT_STREQ(SelfServiceBrand("南屿白鹭游戏"), "南屿白鹭游戏");
  EXPECT_STREQ(SelfServiceBrand("青枫游戏"), "青游");
  EXPECT_STREQ(SelfServiceBrand(""), "青游");
  EXPECT_STREQ(SelfServiceBrand("白鹭游戏 "), "青游");
}
