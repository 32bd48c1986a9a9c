// The lobby's login screen driven as a person would: real clicks at the dialog's places, real
// typing, the development server answering on loopback, message boxes answered by keys.
#include "lobby_gui_util.h"
#include "hall_screen_util.h"

#include "build_settings.h"

#include <algorithm>
#include <cstring>

#include "media/surface.h"
#include "platform/path.h"

using namespace lobbytest;

namespace {

// Places in the dialog (client coordinates): the middle of each control.
constexpr int kPasswordX = 202, kPasswordY = 212;
constexpr int kRegisterX = 141, kRegisterY = 78;
constexpr int kGetPasswordX = 244, kGetPasswordY = 78;
constexpr int kCloseX = 572, kCloseY = 14;

class LobbyGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(fs::exists(LobbyRun::Dist() + "/HallGate"));
  }

  // Account and password typed into the two fields, then Enter.
  static void LogIn(LobbyRun& run, const std::string& account, const std::string& password)
  {
    run.LogIn(account, password);
  }
};

// The screenshot of the window, as a Surface.
bool GrabWindow(const std::string& window, const std::string& root, Surface& out)
{
  std::string file = root + "/shot.png";
  Shell("import -window " + window + " " + file);
  return LoadSurface(file, out, false);
}

// Compares the three low bytes separately and ignores the top one. A channel may differ by up to
// 6: 0x80 and 0x86 are near, 0x80 and 0x87 are not.
bool Near(DWORD a, DWORD b)
{
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 6)
      return false;
  return true;
}

}  // namespace

TEST_F(LobbyGui, LoginScreenShowsTheSkinsBackgroundAndTheAnnouncementPage)
{
  LobbyRun run;
  run.StartWebSite();
  std::string win = run.Start();
  ASSERT_FALSE(win.empty());
  int x, y, w, h;
  ASSERT_TRUE(WindowPosition(win, &x, &y, &w, &h));
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 400);

  Surface background;
  ASSERT_TRUE(LoadSurface(LobbyRun::Dist() + "/LOGINPACK/mZXHallGate.jpg", background, true));
  ASSERT_EQ(background.Width(), 600);

  // The page loads meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Surface shot;
  ASSERT_TRUE(GrabWindow(win, run.Root(), shot));
  Shell("cp " + run.Root() + "/shot.png /tmp/lobby-login.png");
  ASSERT_EQ(shot.Width(), 600);
  ASSERT_EQ(shot.Height(), 400);
  // Places no control covers show the background picture itself.
  const POINT bare[] = {{5, 150}, {8, 395}, {330, 60}, {590, 200}, {200, 350}, {30, 250}, {300, 250}, {250, 5}};
  for (POINT p : bare)
    EXPECT_TRUE(Near(shot.GetPixel(p.x, p.y), background.GetPixel(p.x, p.y)))
        << "at " << p.x << "," << p.y << std::hex << " screen " << shot.GetPixel(p.x, p.y) << " picture "
        << background.GetPixel(p.x, p.y);
  // Over the page window the announcement page is drawn, not the picture's empty frame.
  int differing = 0;
  for (int py = 100; py < 370; py += 10)
    for (int px = 346; px < 576; px += 10)
      differing += !Near(shot.GetPixel(px, py), background.GetPixel(px, py));
  EXPECT_GT(differing, 50) << "the announcement page is not shown";
}

// At GDK_SCALE=2 the window is twice the size in the screen's pixels and shows the skin's
// pictures drawn at twice the size, pixel for pixel; clicks and keys at the controls' places
// reach the same controls as at scale 1.
TEST_F(LobbyGui, AtScaleTwoTheLoginShowsItsDevicePixelsAndInputReachesTheSameControls)
{
  LobbyRun run;
  run.StartServer();
  run.scale = 2;
  std::string win = run.Start(8000, {"GDK_SCALE=2"});
  ASSERT_FALSE(win.empty());
  int x, y, w, h;
  ASSERT_TRUE(WindowPosition(win, &x, &y, &w, &h));
  EXPECT_EQ(w, 1200);
  EXPECT_EQ(h, 800);

  Surface twin;
  ASSERT_TRUE(LoadSurface(LobbyRun::Dist() + "/LOGINPACK/mZXHallGate@2x.jpg", twin, true));
  ASSERT_EQ(twin.Width(), 1200);
  Surface shot;
  ASSERT_TRUE(WaitFor([&] { return GrabWindow(win, run.Root(), shot) && shot.Width() == 1200; }, 5000));
  Shell("cp " + run.Root() + "/shot.png /tmp/lobby-login-2x.png");
  // Around each place no control covers, every device pixel is the twin's.
  const POINT bare[] = {{5, 150}, {8, 395}, {330, 60}, {590, 200}, {200, 350}, {30, 250}, {300, 250}, {250, 5}};
  int same = 0, all = 0;
  for (POINT p : bare)
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const int px = std::clamp(2 * p.x + dx, 0, 1199), py = std::clamp(2 * p.y + dy, 0, 799);
        same += Near(shot.GetPixel(px, py), twin.GetPixel(px, py));
        ++all;
      }
  EXPECT_GE(same, all * 98 / 100) << same << " of " << all << " device pixels are the twin picture's";

  // The account field, Tab to the password field, Enter: the login goes out as at scale 1.
  run.LogIn("player01", "123456");
  EXPECT_TRUE(run.WaitLogged("接收游戏列表完成！")) << "the clicks and keys at scale 2 did not log in";
}

TEST_F(LobbyGui, TabAndShiftTabWalkTheDialogAndEnterLogsIn)
{
  struct Case {
    const char* name;
    std::function<void(LobbyRun&)> type;
  } cases[] = {
      {"Tab from the account", [](LobbyRun& r) { LogIn(r, "player01", "123456"); }},
      {"Shift+Tab from the password",
       [](LobbyRun& r) {
         r.Click(kPasswordX, kPasswordY);
         r.Type("123456");
         r.Key("shift+Tab");
         r.Type("player01");
         r.Key("Return");
       }},
      {"Shift+Tab from the account goes round to the close button, Tab comes back and selects",
       [](LobbyRun& r) {
         r.Click(kAccountX, kAccountY);
         r.Type("Z");
         r.Key("shift+Tab");
         r.Key("Tab");
         r.Type("player01");  // over the selected "Z"
         r.Key("Tab");
         r.Type("123456");
         r.Key("Return");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LobbyRun run;
    run.StartServer();
    ASSERT_FALSE(run.Start().empty());
    c.type(run);
    EXPECT_TRUE(run.WaitLogged("接收游戏列表完成！")) << "no login with player01 / 123456";
  }
}

TEST_F(LobbyGui, TooShortAndTooLongInputIsRefusedWithABoxAndNothingIsSent)
{
  LobbyRun run;
  run.StartServer();
  ASSERT_FALSE(run.Start().empty());
  LogIn(run, "a", "123456");
  EXPECT_TRUE(Answer("Error", "Return")) << "no box for a one-byte account";
  run.Click(kAccountX, kAccountY);
  // Only the account is replaced. The password field still holds 123456 from the first attempt,
  // which leaves the account's length as the one thing to refuse.
  run.Key("ctrl+a BackSpace");
  run.Type("player01player01x");  // 17 bytes
  run.Key("Return");
  EXPECT_TRUE(Answer("Error", "Return")) << "no box for a 17-byte account";
  // Something that must not happen cannot be waited for, so a wrongly started login gets a moment
  // to reach the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.Logged("稍候，登录连接中……"));
  // Logged matches the end of a line by default; this text may stand anywhere in a line, hence the
  // search through all of them.
  for (const std::string& line : ReadLines(run.LogFile()))
    EXPECT_EQ(line.find("连接:"), std::string::npos) << line;
  EXPECT_TRUE(run.Running());
}

TEST_F(LobbyGui, ARefusedLoginShowsTheServersReason)
{
  LobbyRun run;
  run.StartServer();
  ASSERT_FALSE(run.Start().empty());
  LogIn(run, "frozen", "123456");
  // The box title goes to the X side and is UTF-8, while the log text in the next check stays GBK.
  EXPECT_TRUE(Answer(U8("请注意："), "Return"));
  EXPECT_TRUE(run.Logged("frozen：该账号已被冻结，请与客服联系。"));
  EXPECT_TRUE(run.Running());
}

TEST_F(LobbyGui, EscapeClosesOnlyWhileTheSessionIsIdle)
{
  LobbyRun run;
  run.StartServer({"--silent-login"});
  ASSERT_FALSE(run.Start().empty());
  LogIn(run, "player01", "123456");
  // Escape must arrive when the login is under way. Pressed earlier, it would meet an idle session
  // and close the lobby.
  ASSERT_TRUE(run.WaitLogged("OK!"));
  run.Key("Escape");
  // Wait gives -1 while the process is still alive, so here -1 after one second is the wanted
  // result.
  EXPECT_EQ(run.Wait(1000), -1) << "Escape ended the lobby during a login";
  // The server never answers: after its time limit the session reports and goes idle.
  EXPECT_TRUE(Answer(U8("请注意："), "Return"));
  run.Key("Escape");
  EXPECT_EQ(run.Wait(10000), 0);
}

TEST_F(LobbyGui, ClosingTheWindowDuringALoginEndsTheLobbyCleanly)
{
  LobbyRun run;
  run.StartServer({"--silent-login"});
  ASSERT_FALSE(run.Start().empty());
  LogIn(run, "player01", "123456");
  ASSERT_TRUE(run.WaitLogged("OK!"));
  run.Click(kCloseX, kCloseY);
  // Zero rules out three things at once: a hang gives -1, an end by a signal gives 128 plus its
  // number, and an error exit gives its own code.
  EXPECT_EQ(run.Wait(10000), 0);
}

TEST_F(LobbyGui, TheTopBandDragsTheWindowAndTheCloseButtonStillCloses)
{
  LobbyRun run;
  std::string win = run.Start();
  ASSERT_FALSE(win.empty());
  int x0, y0;
  ASSERT_TRUE(WindowPosition(win, &x0, &y0));
  // Click presses and releases at one place, so the drag is spelled out. The pointer goes from
  // (200, 20) over (260, 50) to (300, 70) in the window, a total of 100 right and 50 down.
  Shell("xdotool mousemove --sync " + std::to_string(x0 + 200) + " " + std::to_string(y0 + 20) +
        " mousedown 1 sleep 0.2 mousemove --sync " + std::to_string(x0 + 260) + " " + std::to_string(y0 + 50) +
        " sleep 0.2 mousemove --sync " + std::to_string(x0 + 300) + " " + std::to_string(y0 + 70) +
        " sleep 0.3 mouseup 1");
  // Set beforehand so that the failure message has values to print even if the position is never
  // read.
  int x1 = x0, y1 = y0;
  EXPECT_TRUE(WaitFor([&] { return WindowPosition(win, &x1, &y1) && x1 == x0 + 100 && y1 == y0 + 50; }, 3000))
      << "moved from " << x0 << "," << y0 << " to " << x1 << "," << y1;
  EXPECT_TRUE(run.Running());
  // Click asks for the window's position each time, so the same client coordinates hold after the
  // move.
  run.Click(kCloseX, kCloseY);
  EXPECT_EQ(run.Wait(10000), 0);
}

TEST_F(LobbyGui, RefusedVersionAsksAndStartsTheUpdaterWithItsParameterText)
{
  LobbyRun run;
  fs::copy_file(LobbyRun::Dist() + "/HelpSelf/QzUserHelpSelf", run.Prog() + "/QzUpdateControl");
  run.StartServer();
  ASSERT_FALSE(run.Start(0).empty());

  // No: nothing starts and the lobby stays.
  LogIn(run, "oldclient", "123456");
  // The two boxes come one after the other, and the question appears once the first is answered.
  ASSERT_TRUE(Answer(U8("登录失败"), "Return"));
  ASSERT_TRUE(Answer(U8("是否现在升级？"), "alt+n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(ReadStandIns(run.StandInLog()).empty());
  EXPECT_TRUE(run.Running());

  // Yes: the updater gets the exact text and the lobby ends with 0.
  run.Click(kAccountX + 60, kAccountY);
  // The fields still hold oldclient and its password, so Enter alone repeats the refused login.
  run.Key("Return");
  ASSERT_TRUE(Answer(U8("登录失败"), "Return"));
  ASSERT_TRUE(Answer(U8("是否现在升级？"), "Return"));
  EXPECT_EQ(run.Wait(10000), 0);
  // The updater is a process of its own and may write its record after the lobby has ended.
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(run.StandInLog()).size() == 1; }));
  std::string prog;
  ASSERT_TRUE(WinPathFromNative(run.Prog(), prog));
  std::string expected = "(127.0.0.1) (58887) (ZXHallGate) (" + prog + ") (" + prog +
                         "\\HallGate.exe) (成功下载QZGAME登录客户端！)";
  auto records = ReadStandIns(run.StandInLog());
  EXPECT_EQ(JoinedGbk(records[0]), expected);
  // The closing full stop is part of the logged line; without it the text would not match the
  // line's end.
  EXPECT_TRUE(run.Logged("自动更新程序激活参数：" + expected + "."));
}

TEST_F(LobbyGui, RegisterAndGetPasswordStartTheSelfServiceProgramOnceAtATime)
{
  LobbyRun run;
  ASSERT_FALSE(run.Start(60000).empty());
  run.Click(kAccountX, kAccountY);
  run.Type("abc");

  run.Click(kRegisterX, kRegisterY);
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(run.StandInLog()).size() == 1; }));
  auto first = ReadStandIns(run.StandInLog())[0];
  // The demo site's public name is not one of the two known brands.
  EXPECT_EQ(JoinedGbk(first), "(1) (青游) (abc)");
  EXPECT_EQ(fs::path(first.cwd).filename(), "HelpSelf");
  EXPECT_TRUE(run.Logged("参数：[(1) (青游) (abc)]激活自服务程序成功！"));

  // While it runs, a second press is refused with a box.
  run.Click(kGetPasswordX, kGetPasswordY);
  EXPECT_TRUE(Answer(U8("请注意："), "Return"));
  EXPECT_TRUE(run.Logged("您已经激活了自服务程序!"));
  EXPECT_EQ(ReadStandIns(run.StandInLog()).size(), 1u);

  // Once it has ended, the next press starts it again.
  for (const std::string& line : ReadLines(run.StandInLog()))
    if (line.rfind("pid=", 0) == 0)
      kill(atoi(line.c_str() + 4), SIGTERM);
  // Gives the lobby time to see that the program has ended before the next press.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Click(kGetPasswordX, kGetPasswordY);
  ASSERT_TRUE(WaitFor([&] { return ReadStandIns(run.StandInLog()).size() == 2; }));
  // The first parameter tells the buttons apart, 1 for register and 2 for get-password; the typed
  // account goes along with both.
  EXPECT_EQ(JoinedGbk(ReadStandIns(run.StandInLog())[1]), "(2) (青游) (abc)");
}

TEST_F(LobbyGui, ASavedPasswordFillsTheDialogAtTheNextStart)
{
  LobbyRun run;
  run.StartServer();
  ASSERT_FALSE(run.Start().empty());
  // Ticked before logging in, since the choice has to be in place when the login is made.
  run.Click(111 + 46, 237 + 10);  // the save-password box
  LogIn(run, "player01", "123456");
  ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！"));
  // Stop kills the process, so no closing code runs: the account must already be on disk when the
  // game list has arrived.
  run.Stop();

  // The next start fills both fields from the saved account: Enter alone logs in.
  fs::remove(run.LogFile());
  // With the old log removed, the waits below can match only lines of this start. The data folder
  // and the server are the same as before.
  ASSERT_FALSE(run.Start().empty());
  // The session reads the saved account once it has the key that seals the password.
  ASSERT_TRUE(run.WaitLogged("保存密码所用的密钥", 15000, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.Key("Return");
  // Kept in a variable so that a failure can print the log, without its many reading lines and
  // turned into UTF-8.
  bool in = run.WaitLogged("接收游戏列表完成！");
  std::string log;
  for (const std::string& line : ReadLines(run.LogFile()))
    if (line.find("读入第") == std::string::npos)
      log += line + "\n";
  EXPECT_TRUE(in) << GbkToUtf8(log);
}

TEST_F(LobbyGui, ARefusedVersionUpdatesTheLobbyFromTheDemoSiteAndTheNewOneComesUp)
{
  LobbyRun run;
  // The updater and its component as the program folder has them (copies: the update
  // replaces them).
  for (const char* f : {"QzUpdateControl", "libQzDownCtrl.so"})
    fs::copy_file(LobbyRun::Dist() + "/" + f, run.Prog() + "/" + f);
  run.StartServer();
  run.StartWebSite();
  ASSERT_FALSE(run.Start(0).empty());
  LogIn(run, "oldclient", "123456");
  ASSERT_TRUE(Answer(U8("登录失败"), "Return"));
  ASSERT_TRUE(Answer(U8("是否现在升级？"), "Return"));
  EXPECT_EQ(run.Wait(10000), 0);

  // The updater installs the signed lobby package over the program folder and starts the new
  // lobby, whose login window comes up.
  std::string lobby;
  pid_t pid = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : FindWindows(U8("青游登录大厅"))) {
      pid = atoi(Shell("xdotool getwindowpid " + id + " 2>/dev/null").c_str());
      if (pid > 0) {
        lobby = id;
        return true;
      }
    }
    return false;
  }, 60000)) << "no new lobby came up";
  std::error_code ec;
  EXPECT_EQ(fs::canonical("/proc/" + std::to_string(pid) + "/exe", ec), fs::canonical(run.Prog() + "/HallGate"))
      << "the lobby that came up is not the installed one";
  auto version = ReadLines(run.Prog() + "/.hgpackage");
  EXPECT_EQ(version, (std::vector<std::string>{"package ZXHallGate", "version 2"}));
  for (const std::string& id : FindWindows(U8("ZXGame版本控制")))
    kill(atoi(Shell("xdotool getwindowpid " + id + " 2>/dev/null").c_str()), SIGKILL);
  kill(pid, SIGKILL);
}

TEST_F(LobbyGui, TheWindowsClassIsTheDesktopEntrysId)
{
  // The shell matches the window to the desktop entry by it (icon, grouping with the launcher).
  LobbyRun run;
  std::string win = run.Start();
  ASSERT_FALSE(win.empty());
  EXPECT_EQ(Shell("xprop -id " + win + " WM_CLASS"),
            std::string("WM_CLASS(STRING) = \"") + HALLGATE_APP_ID + "\", \"" + HALLGATE_APP_ID + "\"\n");
}

namespace {

// The login dialog's information label (from (24, 104), one line of the 14-pixel font) as shown.
std::vector<DWORD> InfoLabelPixels(LobbyRun& run)
{
  Surface shot;
  std::vector<DWORD> out;
  if (!GrabWindow(run.Window(), run.Root(), shot))
    return out;
  for (int y = 100; y < 124; ++y)
    for (int x = 20; x < 330; ++x)
      out.push_back(shot.GetPixel(x, y));
  return out;
}

}  // namespace

TEST_F(LobbyGui, TheCreateCharacterFormIsFinishedByKeysAndEscapeOnItsNoticeKeepsTheLobby)
{
  LobbyRun run;
  run.StartServer();
  ASSERT_FALSE(run.Start().empty());
  // No mouse at all: the window has the keyboard, the account field the focus.
  run.Type("renamer");
  run.Key("Tab");
  run.Type("123456");
  run.Key("Return");
  ASSERT_TRUE(run.WaitLogged("WarnMsg消息：验证通过！您在青枫游戏中的账号信息不足，需要填写信息重新创建角色。", 10000, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Escape on the drawn notice closes it, not the lobby.
  run.Key("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.Running()) << "Escape on the notice ended the lobby";
  // The rows in their order, the account (its old name) and the nickname (empty), then submit
  // and close. Shift+Tab from the nickname comes back to the account with its name selected.
  run.Key("Tab shift+Tab");
  run.Type("renamer7");
  // A mistake first: the nickname left empty, Space on submit, the check's notice closed by
  // Enter.
  run.Key("Tab Tab space");
  bool pressed = run.WaitLogged("WarnMsg消息：“昵称”字数太少，请重新填写。", 5000, true);
  EXPECT_FALSE(run.Logged("WarnMsg消息：“账号”", true)) << "the account was not replaced";
  ASSERT_TRUE(pressed) << "Space did not press submit";
  run.Key("Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The focus is back on submit: Shift+Tab to the nickname, Tab and Enter send.
  run.Key("shift+Tab");
  run.Type("xiaofeng");
  run.Key("Tab Return");
  ASSERT_TRUE(Answer(U8("成功"), "Return", 20000)) << "no success box";
  EXPECT_TRUE(run.Logged("创建游戏角色成功。"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The login dialog again, with the new name: Escape there ends the lobby as it always has.
  run.Key("Escape");
  EXPECT_EQ(run.Wait(5000), 0);
}

TEST_F(LobbyGui, AfterARefusedLoginOrTheMergeTheDialogIsIdleAndClosesAgain)
{
  LobbyRun run;
  run.StartServer();
  run.StartWebSite();
  ASSERT_FALSE(run.Start().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the page comes in
  const std::vector<DWORD> idle = InfoLabelPixels(run);
  ASSERT_FALSE(idle.empty());

  // A login refused with the server's reason: the label says what it said before the attempt.
  LogIn(run, "frozen", "123456");
  ASSERT_TRUE(Answer(U8("请注意："), "Return"));
  EXPECT_TRUE(WaitFor([&] { return InfoLabelPixels(run) == idle; }, 3000)) << "the label still says it is connecting";

  // The merge: its drawn notice is read first, the success box comes once the notice's OK has
  // closed it; then the label is idle, and the close button closes.
  run.Click(kAccountX, kAccountY);
  run.Key("ctrl+a");
  run.Type("newbie");
  run.Key("Tab");
  run.Key("ctrl+a");
  run.Type("123456");
  run.Key("Return");
  ASSERT_TRUE(run.WaitLogged("创建游戏角色成功。", 20000)) << "no merge";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(FindWindows(U8("成功")).empty()) << "the success box came over the unread notice";
  // The notice's dark band, left of where the success box comes.
  auto noticeDrawn = [&] {
    Surface shot;
    if (!GrabWindow(run.Window(), run.Root(), shot))
      return true;
    int dark = 0, all = 0;
    for (int y = 170; y < 240; y += 2)
      for (int x = 60; x < 150; x += 2, ++all) {
        DWORD p = shot.GetPixel(x, y);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 90)
          ++dark;
      }
    return dark * 4 > all;
  };
  EXPECT_TRUE(noticeDrawn()) << "the merge's notice is not drawn";
  // The notice's one button lies on the window's middle line below its text: try down that line
  // (a click on the notice beside its button does nothing).
  bool closed = false;
  for (int y = 190; y < 370 && !closed; y += 6) {
    run.Click(296, y);
    closed = !WaitWindow(U8("成功"), 250).empty();
  }
  ASSERT_TRUE(closed) << "the notice's OK brought no success box";
  // While the success box is up the closed notice is no longer drawn under it.
  EXPECT_TRUE(WaitFor([&] { return !noticeDrawn(); }, 2000)) << "the closed notice still shows under the success box";
  ASSERT_TRUE(Answer(U8("成功"), "Return", 5000)) << "no success box";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(WaitFor([&] { return InfoLabelPixels(run) == idle; }, 3000)) << "the label is not idle after the merge";
  run.Click(kCloseX, kCloseY);
  EXPECT_EQ(run.Wait(5000), 0) << "the window did not close after the merge";
}
