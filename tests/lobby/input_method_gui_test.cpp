// The lobby under the locales of its players and every input method the toolkit may pick on X11:
// the login drawn, typed text reaching the login request, the hall drawn. The ibus daemon runs
// on a session bus of the test's own, with a small engine of the test's (ibus_test_engine.py)
// that composes Chinese and tells where the program put its caret.
#include "lobby_gui_util.h"

#include "hall_screen_util.h"

#include <array>
#include <cctype>
#include <memory>

using namespace lobbytest;

namespace {

// The accounts: a VIP player of Latin name, and one whose name an input method composes.
constexpr const char* kAccounts = u8"vipuser|vip888888|0|100002|200002|5|9|12|50000|贵宾\n"
                                  u8"中文ab|123456|0|100003|200003|4|1|7|100|中文玩家\n";

// The account field's text box on the login (client coordinates).
constexpr int kFieldLeft = 96, kFieldTop = 140, kFieldRight = 314, kFieldBottom = 176;

enum class Im { Default, Simple, Xim, Ibus, Fcitx };

// An input method's daemon on a session bus of its own: ibus with the test engine as its
// global engine, or fcitx5 with its keyboard (Latin text as typed).
class ImDaemon {
public:
  bool Start(const std::string& root, Im kind)
  {
    m_kind = kind;
    m_root = root + (kind == Im::Ibus ? "/ibus" : "/fcitx");
    fs::create_directories(m_root + "/config");
    m_places = m_root + "/places";
    std::string address = Shell("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
    std::istringstream in(address);
    std::string bus, pid;
    in >> bus >> pid;
    if (bus.empty() || pid.empty())
      return false;
    m_busPid = atoi(pid.c_str());
    m_env = {"DBUS_SESSION_BUS_ADDRESS=" + bus, "XDG_CONFIG_HOME=" + m_root + "/config", "GSETTINGS_BACKEND=memory"};
    if (kind == Im::Fcitx) {
      m_daemon = Spawn(m_root, {"/usr/bin/fcitx5", "--disable=notificationitem,kimpanel"}, m_env, m_root + "/daemon.log");
      return WaitFor([&] {
        return Shell("env DBUS_SESSION_BUS_ADDRESS='" + bus +
                     "' gdbus call --session --dest org.freedesktop.DBus --object-path / --method "
                     "org.freedesktop.DBus.NameHasOwner org.fcitx.Fcitx5 2>/dev/null")
                   .find("true") != std::string::npos;
      }, 10000);
    }
    m_daemon = Spawn(m_root, {"/usr/bin/ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--cache=none"},
                     m_env, m_root + "/daemon.log");
    // The daemon writes the address its clients use; the lobby is given it outright.
    if (!WaitFor([&] { return !ClientAddress().empty(); }, 10000))
      return false;
    m_engine = Spawn(m_root, {"/usr/bin/python3", HG_SOURCE_DIR "/tests/lobby/ibus_test_engine.py", m_places}, m_env,
                     m_root + "/engine.log");
    return WaitFor([&] { return !ReadLines(m_places).empty() && ReadLines(m_places)[0] == "ready"; }, 10000);
  }
  // Ends the daemon and its engine, as a crash would.
  void Kill()
  {
    for (pid_t* p : {&m_engine, &m_daemon})
      if (*p > 0) {
        kill(*p, SIGKILL);
        waitpid(*p, nullptr, 0);
        *p = 0;
      }
  }
  ~ImDaemon()
  {
    Kill();
    if (m_busPid > 0)
      kill(m_busPid, SIGKILL);
  }
  std::string ClientAddress() const
  {
    std::error_code ec;
    if (!fs::exists(m_root + "/config/ibus/bus", ec))
      return {};
    for (const auto& e : fs::directory_iterator(m_root + "/config/ibus/bus", ec))
      for (const std::string& line : ReadLines(e.path().string()))
        if (line.rfind("IBUS_ADDRESS=", 0) == 0)
          return line;
    return {};
  }
  // What the lobby needs to reach the daemon.
  std::vector<std::string> ClientEnv() const
  {
    std::vector<std::string> env = m_env;
    if (m_kind == Im::Ibus)
      env.push_back(ClientAddress());
    return env;
  }
  // The caret places the engine was given (screen coordinates), oldest first.
  std::vector<std::array<int, 4>> Places() const
  {
    std::vector<std::array<int, 4>> out;
    for (const std::string& line : ReadLines(m_places)) {
      std::array<int, 4> p{};
      if (sscanf(line.c_str(), "%d %d %d %d", &p[0], &p[1], &p[2], &p[3]) == 4)
        out.push_back(p);
    }
    return out;
  }

private:
  Im m_kind = Im::Ibus;
  std::string m_root, m_places;
  std::vector<std::string> m_env;
  pid_t m_daemon = 0, m_engine = 0, m_busPid = 0;
};

bool Installed(Im kind)
{
  if (!fs::exists("/usr/bin/dbus-daemon"))
    return false;
  return kind == Im::Ibus ? fs::exists("/usr/bin/ibus-daemon") : fs::exists("/usr/bin/fcitx5");
}

struct ImCase {
  const char* name;
  Im im;
};
const ImCase kInputMethods[] = {{"the toolkit's default", Im::Default},
                                {"gtk-im-context-simple", Im::Simple},
                                {"xim", Im::Xim},
                                {"ibus", Im::Ibus},
                                {"fcitx", Im::Fcitx}};

class LobbyInLocale : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(fs::exists(LobbyRun::Dist() + "/HallGate"));
    ASSERT_TRUE(LoadPicture(LobbyRun::Dist() + "/LOGINPACK/mZXHallGate.jpg", m_background));
    ASSERT_TRUE(LoadSkinPicture(LobbyRun::Dist() + "/LoginScript/Hall/TopBar.png", m_topBar));
    const std::string data = m_run.Root() + "/accounts";
    fs::create_directories(data);
    std::ofstream(data + "/accounts.txt") << kAccounts;
    std::ofstream(data + "/games.txt") << U8("1|青枫游戏||127.0.0.1|0\n");
    m_run.StartServer({"--data", data});
  }
  void TearDown() override
  {
    if (HasFailure()) {
      auto lines = ReadLines(m_run.LogFile());
      for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
        printf("lobby log: %s\n", GbkToUtf8(lines[i]).c_str());
    }
  }

  // Starts the lobby in the locale with the input method; a fresh log each time.
  void StartLobby(const std::string& locale, Im im, const ImDaemon* daemon, int scale = 1)
  {
    m_run.Stop();
    std::error_code ec;
    fs::remove(m_run.LogFile(), ec);
    std::vector<std::string> env{"LANG=" + locale, "LC_ALL=" + locale};
    m_run.scale = scale;
    if (scale != 1)
      env.push_back("GDK_SCALE=" + std::to_string(scale));
    if (im == Im::Simple)
      env.push_back("GTK_IM_MODULE=gtk-im-context-simple");
    else if (im == Im::Xim)
      env.push_back("GTK_IM_MODULE=xim");
    else if (im == Im::Ibus)
      env.push_back("GTK_IM_MODULE=ibus");
    else if (im == Im::Fcitx)
      env.push_back("GTK_IM_MODULE=fcitx");
    if (daemon)
      for (const std::string& e : daemon->ClientEnv())
        env.push_back(e);
    // The pointer off the field: a click moves it there and waits for it to arrive.
    Shell("xdotool mousemove 1 1");
    ASSERT_FALSE(m_run.Start(8000, env).empty()) << "no login window";
    ASSERT_TRUE(WindowPosition(m_run.Window(), &m_x, &m_y));
  }

  // The login as drawn on the screen, waited for a little (a loaded machine draws late).
  bool LoginDrawn(Screen& shot)
  {
    return WaitFor([&] { return GrabScreen(m_run.Root(), shot) && LoginDrawnAt(shot, m_background, m_x, m_y); }, 5000);
  }
  // The account field's first characters (right of where the caret stands in an empty field,
  // left of where it stands after the text typed here).
  std::vector<DWORD> TypedText(const Screen& shot) const
  {
    std::vector<DWORD> px;
    for (int y = m_y + 146; y < m_y + 170; ++y)
      for (int x = m_x + 106; x < m_x + 140; ++x)
        px.push_back(shot.At(x, y));
    return px;
  }
  // A window of another program over the whole login for a moment: what it covered is drawn
  // again when it goes.
  void CoverLogin()
  {
    Shell("/usr/bin/python3 -c \"import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, GLib; "
          "w = Gtk.Window(type=Gtk.WindowType.POPUP); w.move(" + std::to_string(m_x) + ", " + std::to_string(m_y) +
          "); w.resize(600, 400); w.show_all(); GLib.timeout_add(500, Gtk.main_quit); Gtk.main()\" 2>/dev/null");
  }
  // The hall after a login: laid out over the screen, its top bar and user card drawn.
  void ExpectHall()
  {
    ASSERT_TRUE(m_run.WaitLogged("接收游戏列表完成！", 15000)) << "no login";
    ASSERT_TRUE(m_run.WaitLogged("SetClientSize(1280,1024)")) << "the hall did not take the screen";
    Screen shot;
    EXPECT_TRUE(WaitFor([&] { return GrabScreen(m_run.Root(), shot) && HallFrameDrawnAt(shot, m_topBar, 0, 0); }, 8000))
        << "the hall's top bar or user card is not on the screen";
  }

  LobbyRun m_run;
  Screen m_background, m_topBar;
  int m_x = 0, m_y = 0;
};

class InputMethodGui : public LobbyInLocale, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(InputMethodGui, TheLoginIsDrawnTakesTypedTextAndTheHallIsDrawnWithEveryInputMethod)
{
  const std::string locale = GetParam();
  for (const ImCase& c : kInputMethods) {
    SCOPED_TRACE(locale + " with " + c.name);
    std::unique_ptr<ImDaemon> daemon;
    if (c.im == Im::Ibus || c.im == Im::Fcitx) {
      if (!Installed(c.im)) {
        ADD_FAILURE() << c.name << " is not installed (scripts/deps installs it)";
        continue;
      }
      daemon = std::make_unique<ImDaemon>();
      ASSERT_TRUE(daemon->Start(m_run.Root(), c.im)) << "the " << c.name << " daemon did not start";
    }
    StartLobby(locale, c.im, daemon.get());
    Screen before, after;
    ASSERT_TRUE(LoginDrawn(before)) << "the login dialog is not drawn";

    m_run.Click(kAccountX, kAccountY);
    if (c.im == Im::Ibus) {
      // Composed, committed with Space, then Latin letters the engine lets through.
      m_run.Type("zhongwen");
      m_run.Key("space");
      m_run.Type("ab");
    } else {
      m_run.Type("vipuser");
    }
    // What was typed shows in the field at once, and again after the login was covered.
    EXPECT_TRUE(WaitFor([&] { return GrabScreen(m_run.Root(), after) && TypedText(after) != TypedText(before); }, 3000))
        << "the typed text does not show";
    EXPECT_TRUE(LoginDrawnAt(after, m_background, m_x, m_y));
    CoverLogin();
    Screen exposed;
    EXPECT_TRUE(WaitFor([&] {
      return GrabScreen(m_run.Root(), exposed) && LoginDrawnAt(exposed, m_background, m_x, m_y) &&
             TypedText(exposed) == TypedText(after);
    }, 3000)) << "the login is not drawn again after a window over it went";
    m_run.Key("Tab");
    m_run.Type(c.im == Im::Ibus ? "123456" : "vip888888");
    m_run.Key("Return");
    ExpectHall();
    if (c.im == Im::Ibus) {
      // The candidates were placed at the caret: each place the engine had while the account
      // was typed lies in the account field on the screen.
      auto places = daemon->Places();
      int inField = 0;
      for (const auto& p : places)
        inField += p[0] >= m_x + kFieldLeft && p[0] < m_x + kFieldRight && p[1] >= m_y + kFieldTop - 4 &&
                   p[1] + p[3] <= m_y + kFieldBottom + 4;
      EXPECT_GE(inField, 3) << "the input method's window is not put at the caret (" << places.size() << " places)";
    }
    if (HasFailure())
      Shell("cp " + m_run.Root() + "/screen.png " HG_BINARY_DIR "/tests/input-method-failure.png");
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, InputMethodGui, ::testing::Values("C.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

TEST_F(LobbyInLocale, AnInputMethodThatDiesLeavesTheFieldsWorking)
{
  if (!Installed(Im::Ibus))
    GTEST_SKIP() << "ibus is not installed (scripts/deps installs it)";
  ImDaemon ibus;
  ASSERT_TRUE(ibus.Start(m_run.Root(), Im::Ibus));
  StartLobby("zh_CN.UTF-8", Im::Ibus, &ibus);
  Screen shot;
  ASSERT_TRUE(LoginDrawn(shot));
  m_run.Click(kAccountX, kAccountY);
  m_run.Type("vip");
  ibus.Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  m_run.Type("user");
  m_run.Key("Tab");
  m_run.Type("vip888888");
  m_run.Key("Return");
  ExpectHall();
}

TEST_F(LobbyInLocale, ALocaleThatIsNotInstalledOrNotUtf8StillShowsTheLobby)
{
  // Neither the missing locale nor GB18030 may reach the toolkit's character type: the lobby
  // keeps its own texts and logs in as under C.
  for (const char* locale : {"xx_YY.UTF-8", "zh_CN.GB18030"}) {
    SCOPED_TRACE(locale);
    StartLobby(locale, Im::Default, nullptr);
    Screen shot;
    ASSERT_TRUE(LoginDrawn(shot)) << "the login dialog is not drawn";
    m_run.LogIn("vipuser", "vip888888");
    ExpectHall();
  }
}

TEST_F(LobbyInLocale, AtScaleTwoTheInputMethodsWindowIsAtTheCaret)
{
  if (!Installed(Im::Ibus))
    GTEST_SKIP() << "ibus is not installed (scripts/deps installs it)";
  ImDaemon ibus;
  ASSERT_TRUE(ibus.Start(m_run.Root(), Im::Ibus));
  StartLobby("zh_CN.UTF-8", Im::Ibus, &ibus, 2);
  m_run.Click(kAccountX, kAccountY);
  m_run.Type("zhongwen");
  m_run.Key("space");
  m_run.Type("ab");
  // The engine is told screen pixels: the field's place at twice its logical size from the
  // window's corner (the caret's logical place, translated to the top level, then scaled).
  int inField = 0;
  for (const auto& p : ibus.Places())
    inField += p[0] >= m_x + 2 * kFieldLeft && p[0] < m_x + 2 * kFieldRight && p[1] >= m_y + 2 * (kFieldTop - 4) &&
               p[1] + p[3] <= m_y + 2 * (kFieldBottom + 4);
  EXPECT_GE(inField, 3) << "the input method's window is not put at the caret at scale 2";
  m_run.Key("Tab");
  m_run.Type("123456");
  m_run.Key("Return");
  ASSERT_TRUE(m_run.WaitLogged("接收游戏列表完成！", 15000)) << "no login";
}
