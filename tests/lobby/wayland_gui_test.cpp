// The lobby on a Wayland desktop: weston nested in the test's X display (its X11 backend, so
// xdotool's input reaches it and a screenshot of the X screen shows its output), HallGate as a
// Wayland client of it, the development server on the test-mode port. Weston places windows
// itself and tells no client where: the login is found on the screen by its picture.
#include "lobby_gui_util.h"

#include "hall_screen_util.h"

#include "build_settings.h"

#include <sys/stat.h>

#include <cstring>

#include "media/surface.h"
#include "platform/path.h"

using namespace lobbytest;

namespace {

// The output is smaller than the X screen: the X pointer enters weston's window from outside,
// which weston needs before it follows the pointer.
constexpr int kOutputW = 1200, kOutputH = 960;
constexpr int kLoginW = 600, kLoginH = 400;
// Client places: the login's account field, its drag band and its minimise button; the hall's
// close button (from the right edge) and its tree column.
constexpr int kBandX = 300, kBandY = 20;
constexpr int kLoginMinimiseX = 528, kLoginMinimiseY = 14;
constexpr int kCloseFromRight = 40 - 10, kCloseY = 2 + 8;
constexpr int kTreeTop = 275, kFirstRowY = 12, kFirstRowTextX = 70;

struct Shot {
  Surface s;
  bool Grab(const std::string& folder)
  {
    std::string file = folder + "/screen.png";
    Shell("import -window root '" + file + "' 2>/dev/null");
    return LoadSurface(file, s, false) && s.Width() >= kOutputW && s.Height() >= kOutputH;
  }
  DWORD At(int x, int y) const { return s.GetPixel(x, y) & 0xFFFFFF; }
};

bool Near(DWORD a, DWORD b, int tolerance = 6)
{
  for (int k = 0; k < 24; k += 8)
    if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > tolerance)
      return false;
  return true;
}

// Weston with its desktop shell (a panel at the top), in a runtime folder of its own. Its
// output is kOutputW x kOutputH pixels of the X screen at any scale (of the output's logical
// size times its scale).
class Weston {
public:
  bool Start(int scale = 1)
  {
    char tmpl[] = "/tmp/hg-weston-XXXXXX";  // mkdtemp makes it 0700, as a runtime folder must be
    if (!mkdtemp(tmpl))
      return false;
    m_runtime = tmpl;
    m_pid = Spawn(m_runtime, {"/usr/bin/weston", "--backend=x11-backend.so", "--width=" + std::to_string(kOutputW / scale),
                              "--height=" + std::to_string(kOutputH / scale), "--scale=" + std::to_string(scale),
                              "--socket=" + Socket(), "--idle-time=0"},
                  {"XDG_RUNTIME_DIR=" + m_runtime}, m_runtime + "/weston.log");
    if (!WaitFor([&] { return fs::exists(m_runtime + "/" + Socket()); }, 15000))
      return false;
    // Weston moves its pointer by the X pointer's steps: from outside its window into it, then
    // to both far corners (where weston's pointer stops at the output's edge), after which the
    // two agree; it rests on the bare desktop (on the panel it would raise a tooltip).
    const POINT path[] = {{kOutputW + 40, kOutputH + 40}, {kOutputW - 10, kOutputH - 10}, {0, 0},
                          {kOutputW - 1, kOutputH - 1}, {0, 0}, {kOutputW / 2, kOutputH - 5}};
    for (POINT to : path) {
      Shell("xdotool mousemove --sync " + std::to_string(to.x) + " " + std::to_string(to.y));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  ~Weston()
  {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      if (!WaitFor([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 3000)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
    }
    std::error_code ec;
    if (!m_runtime.empty())
      fs::remove_all(m_runtime, ec);
  }
  std::string Socket() const { return "wayland-hg"; }
  std::vector<std::string> ClientEnv() const
  {
    return {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + Socket(), "XDG_RUNTIME_DIR=" + m_runtime};
  }

  // The panel's height: the dark rows at the top of the output, over the lighter wallpaper.
  static int PanelHeight(const Shot& shot)
  {
    DWORD top = shot.At(kOutputW / 2, 2);
    int y = 0;
    while (y < 200 && Near(shot.At(kOutputW / 2, y), top, 24))
      ++y;
    return y < 200 ? y : 0;
  }

private:
  std::string m_runtime;
  pid_t m_pid = 0;
};

// The login dialog's top-left corner on the screen: where the places no control covers show
// the dialog's background picture (at scale, its twin drawn at that many times the size).
bool FindLogin(const Shot& shot, const Surface& background, int* x, int* y, int scale = 1)
{
  static const POINT kBare[] = {{5, 150}, {8, 395}, {330, 60}, {590, 200}, {200, 350}, {30, 250}, {300, 250}, {250, 5}};
  for (int oy = 0; oy + kLoginH * scale <= kOutputH; oy += scale)
    for (int ox = 0; ox + kLoginW * scale <= kOutputW; ox += scale) {
      bool all = true;
      for (POINT p : kBare)
        if (!Near(shot.At(ox + p.x * scale + scale - 1, oy + p.y * scale + scale - 1),
                  background.GetPixel(p.x * scale + scale - 1, p.y * scale + scale - 1) & 0xFFFFFF)) {
          all = false;
          break;
        }
      if (all) {
        *x = ox;
        *y = oy;
        return true;
      }
    }
  return false;
}

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Types player01's account and password into the login at (x, y), without sending them.
void TypeAccount(int x, int y, int scale = 1)
{
  Shell("xdotool mousemove --sync " + At(x + kAccountX * scale, y + kAccountY * scale) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Shell("xdotool type --delay 60 player01");
  Shell("xdotool key --delay 60 Tab");
  Shell("xdotool type --delay 60 123456");
}

class WaylandGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display to nest weston in (the suite runs these under xvfb-run)";
    if (!fs::exists("/usr/bin/weston"))
      GTEST_SKIP() << "weston is not installed (scripts/deps installs it)";
    ASSERT_TRUE(fs::exists(LobbyRun::Dist() + "/HallGate"));
    std::string bgWin;
    ASSERT_TRUE(WinPathFromNative(LobbyRun::Dist() + "/LOGINPACK/mZXHallGate.jpg", bgWin));
    std::vector<char> bgPath(bgWin.begin(), bgWin.end());
    bgPath.push_back(0);
    ASSERT_EQ(m_background.LoadFromFile(bgPath.data(), true), 0);
    if (OutputScale() > 1) {
      // The dialog's background as it shows at that scale: its twin, pixel for pixel.
      ASSERT_TRUE(WinPathFromNative(LobbyRun::Dist() + "/LOGINPACK/mZXHallGate@2x.jpg", bgWin));
      std::vector<char> twinPath(bgWin.begin(), bgWin.end());
      twinPath.push_back(0);
      ASSERT_EQ(m_background.LoadFromFile(twinPath.data(), true), 0);
    }
    ASSERT_TRUE(m_weston.Start(OutputScale())) << "weston did not start";
    // The wallpaper and the panel are drawn by the shell's own client, and weston fades its
    // output in: their colours are taken once two shots agree.
    Shot shot;
    ASSERT_TRUE(WaitFor([&] {
      Shot later;
      if (!shot.Grab(m_folder.Root()) || Weston::PanelHeight(shot) == 0)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return later.Grab(m_folder.Root()) && later.At(kOutputW / 2, 2) == shot.At(kOutputW / 2, 2) &&
             later.At(kOutputW - 20, kOutputH - 20) == shot.At(kOutputW - 20, kOutputH - 20);
    }, 15000)) << "weston's shell shows no steady panel";
    m_panel = Weston::PanelHeight(shot);
    m_panelColour = shot.At(kOutputW / 2, 2);
    m_desktop = shot.At(kOutputW - 20, kOutputH - 20);
  }

  virtual int OutputScale() const { return 1; }

  // Waits for the login on the screen; false when it does not show.
  bool WaitLogin(LobbyRun& run, int* x, int* y, int ms = 20000)
  {
    Shot shot;
    return WaitFor([&] { return shot.Grab(run.Root()) && FindLogin(shot, m_background, x, y, OutputScale()); }, ms);
  }

  LobbyRun m_folder;  // a folder for the shell's screenshots
  Weston m_weston;
  Surface m_background;
  int m_panel = 0;
  DWORD m_panelColour = 0, m_desktop = 0;
};

}  // namespace

TEST_F(WaylandGui, TheLoginDragsAndLogsInTheHallCoversTheWorkAreaAndItsMenuAndCloseButtonWork)
{
  LobbyRun run;
  run.StartServer();
  run.StartWebSite();
  std::string wire = run.Root() + "/wayland.log";
  std::vector<std::string> env = m_weston.ClientEnv();
  env.push_back("WAYLAND_DEBUG=1");
  run.Launch(env, wire);

  int lx = 0, ly = 0;
  ASSERT_TRUE(WaitLogin(run, &lx, &ly)) << "the login dialog does not show on the Wayland desktop";
  Shell("cp " + run.Root() + "/screen.png " + HG_BINARY_DIR "/tests/wayland-login.png");
  auto wireHas = [&](const std::string& request) {
    std::ifstream in(wire);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return log.find(request) != std::string::npos;
  };
  // Its name for the shell is the desktop entry's id.
  EXPECT_TRUE(wireHas(std::string("set_app_id(\"") + HALLGATE_APP_ID + "\")")) << "the application id is not " HALLGATE_APP_ID;

  // The drag band moves the window through the compositor. The compositor's move starts where
  // the pointer is when the lobby asks for it: the pointer stays put until it has asked.
  Shell("xdotool mousemove --sync " + At(lx + kBandX, ly + kBandY) + " mousedown 1");
  bool asked = WaitFor([&] { return wireHas(".move(wl_seat"); }, 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  for (int step = 1; step <= 8; ++step) {
    Shell("xdotool mousemove --sync " + At(lx + kBandX - 10 * step, ly + kBandY + 12 * step));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  Shell("xdotool mouseup 1");
  ASSERT_TRUE(asked) << "a press on the drag band asked the compositor for no move";
  int nx = 0, ny = 0;
  ASSERT_TRUE(WaitFor([&] {
    Shot shot;
    return shot.Grab(run.Root()) && FindLogin(shot, m_background, &nx, &ny) && (nx != lx || ny != ly);
  }, 5000)) << "the drag band did not move the login";
  EXPECT_NEAR(nx - lx, -80, 4);
  EXPECT_NEAR(ny - ly, 96, 4);

  // A login as a player types it.
  TypeAccount(nx, ny);
  Shell("xdotool key --delay 60 Return");
  ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！", 15000)) << "no login through the Wayland window";

  // The hall is laid out in the work area: the output less the panel.
  const int workH = kOutputH - m_panel;
  char size[64];
  snprintf(size, sizeof size, "SetClientSize(%d,%d)", kOutputW, workH);
  EXPECT_TRUE(run.WaitLogged(size, 5000)) << "the hall's size is not the work area's: panel " << m_panel;
  // The hall once it is drawn: the desktop covered down to its lower corners, nothing of the
  // login left, and the tree's first row the same in two shots (a loaded machine draws late).
  const int rx = 1 + kFirstRowTextX, ry = m_panel + kTreeTop + kFirstRowY;
  Shot hall;
  bool covered = false, drawn = false;
  WaitFor([&] {
    Shot again;
    int lx2, ly2;
    covered = hall.Grab(run.Root()) && !Near(hall.At(kOutputW - 20, kOutputH - 20), m_desktop, 2) &&
              !Near(hall.At(20, kOutputH - 20), m_desktop, 2);
    drawn = covered && !FindLogin(hall, m_background, &lx2, &ly2);
    if (!drawn)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return again.Grab(run.Root()) && again.At(rx + 30, ry + 12) == hall.At(rx + 30, ry + 12);
  }, 10000);
  ASSERT_TRUE(covered) << "the hall leaves the desktop showing in its lower corners";
  ASSERT_TRUE(drawn) << "the login still shows over the hall";
  Shell("cp " + run.Root() + "/screen.png " + HG_BINARY_DIR "/tests/wayland-hall.png");
  // The panel stays free.
  EXPECT_TRUE(Near(hall.At(kOutputW / 2, 2), m_panelColour, 24)) << "the hall covers the panel";

  // A right click on the selected item's text opens its menu at the pointer: the tree's rule
  // and the menu's place come from positions in the window alone.
  Shell("xdotool mousemove --sync " + At(rx, ry) + " click 3");
  Shot menu;
  ASSERT_TRUE(WaitFor([&] { return menu.Grab(run.Root()) && !Near(menu.At(rx + 30, ry + 12), hall.At(rx + 30, ry + 12)); },
                      5000))
      << "no menu at the pointer";
  Shell("cp " + run.Root() + "/screen.png " + HG_BINARY_DIR "/tests/wayland-menu.png");
  // It closes without a choice.
  Shell("xdotool key Escape");
  ASSERT_TRUE(WaitFor([&] { return menu.Grab(run.Root()) && Near(menu.At(rx + 30, ry + 12), hall.At(rx + 30, ry + 12)); },
                      5000));

  // The close button lies at the hall's right edge, on the screen, and closes the lobby.
  Shell("xdotool mousemove --sync " + At(kOutputW - kCloseFromRight, m_panel + kCloseY) + " click 1");
  EXPECT_EQ(run.Wait(8000), 0) << "the hall's close button did not end the lobby";
}

TEST_F(WaylandGui, ALoginMinimisedWhileTheListComesIsAHallOverTheWorkAreaWhenItComesBack)
{
  // A compositor draws a minimised window no more, and the toolkit lays out only what is
  // drawn: the hall must take its size from the compositor's answer all the same, not from the
  // login's 600 x 400.
  LobbyRun run;
  run.StartServer({"--list-delay", "1500"});
  run.StartWebSite();
  run.Launch(m_weston.ClientEnv());
  int lx = 0, ly = 0;
  ASSERT_TRUE(WaitLogin(run, &lx, &ly)) << "the login dialog does not show on the Wayland desktop";
  TypeAccount(lx, ly);
  Shell("xdotool key --delay 60 Return mousemove --sync " + At(lx + kLoginMinimiseX, ly + kLoginMinimiseY) +
        " click 1");
  int gone;
  ASSERT_TRUE(WaitFor([&] {
    Shot shot;
    return shot.Grab(run.Root()) && !FindLogin(shot, m_background, &gone, &gone);
  }, 5000)) << "the login did not minimise";
  ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！", 15000)) << "no login through the Wayland window";
  char size[64];
  snprintf(size, sizeof size, "SetClientSize(%d,%d)", kOutputW, kOutputH - m_panel);
  EXPECT_TRUE(run.WaitLogged(size, 5000)) << "the minimised hall was not laid out in the work area";

  // Back through weston's window switcher: its close button is at the right edge.
  Shell("xdotool keydown super key Tab keyup super");
  ASSERT_TRUE(WaitFor([&] {
    Shot shot;
    return shot.Grab(run.Root()) && !Near(shot.At(kOutputW - 20, kOutputH - 20), m_desktop, 2);
  }, 5000)) << "the hall did not come back";
  Shell("xdotool mousemove --sync " + At(kOutputW - kCloseFromRight, m_panel + kCloseY) + " click 1");
  EXPECT_EQ(run.Wait(8000), 0) << "the hall's close button is not at the work area's right edge";
}

// An output of scale 2: the lobby draws at the output's pixels (the login shows its twin
// pictures pixel for pixel), and clicks and keys at twice the logical places log in and close
// the hall as at scale 1.
class WaylandScaleGui : public WaylandGui {
protected:
  int OutputScale() const override { return 2; }
};

TEST_F(WaylandScaleGui, AtOutputScaleTwoTheLoginShowsItsDevicePixelsAndItsControlsTakeInput)
{
  LobbyRun run;
  run.StartServer();
  run.StartWebSite();
  run.Launch(m_weston.ClientEnv());
  int lx = 0, ly = 0;
  ASSERT_TRUE(WaitLogin(run, &lx, &ly)) << "the login does not show its twin pictures at output scale 2";
  Shell("cp " + run.Root() + "/screen.png " + HG_BINARY_DIR "/tests/wayland-login-2x.png");
  TypeAccount(lx, ly, 2);
  Shell("xdotool key --delay 60 Return");
  ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！", 15000)) << "no login through the Wayland window at scale 2";
  // The hall takes the work area in logical pixels: the output's less the panel's.
  char size[64];
  snprintf(size, sizeof size, "SetClientSize(%d,%d)", kOutputW / 2, (kOutputH - m_panel) / 2);
  EXPECT_TRUE(run.WaitLogged(size, 5000)) << "the hall's size is not the work area's: panel " << m_panel;
  Shot hall;
  ASSERT_TRUE(WaitFor([&] {
    return hall.Grab(run.Root()) && !Near(hall.At(kOutputW - 20, kOutputH - 20), m_desktop, 2);
  }, 10000)) << "the hall does not cover the output";
  Shell("cp " + run.Root() + "/screen.png " + HG_BINARY_DIR "/tests/wayland-hall-2x.png");
  Shell("xdotool mousemove --sync " + At(kOutputW - 2 * kCloseFromRight, m_panel + 2 * kCloseY) + " click 1");
  EXPECT_EQ(run.Wait(8000), 0) << "the hall's close button at scale 2 did not end the lobby";
}

TEST_F(WaylandGui, UnderAChineseLocaleTheLoginIsDrawnTakesTypedTextAndTheHallIsDrawn)
{
  // The toolkit's own input method for the locale on Wayland (the compositor's text input).
  Screen topBar;
  ASSERT_TRUE(LoadSkinPicture(LobbyRun::Dist() + "/LoginScript/Hall/TopBar.png", topBar));
  LobbyRun run;
  run.StartServer();
  std::vector<std::string> env = m_weston.ClientEnv();
  env.insert(env.end(), {"LANG=zh_CN.UTF-8", "LC_ALL=zh_CN.UTF-8"});
  run.Launch(env);
  int lx = 0, ly = 0;
  ASSERT_TRUE(WaitLogin(run, &lx, &ly)) << "the login dialog is not drawn on the Wayland desktop";
  Shell("xdotool mousemove --sync " + At(lx + kAccountX, ly + kAccountY) + " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Shell("xdotool type --delay 60 vipuser");
  Shell("xdotool key --delay 60 Tab");
  Shell("xdotool type --delay 60 vip888888");
  Shell("xdotool key --delay 60 Return");
  ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！", 15000)) << "no login with the typed account";
  // The hall's top bar and user card below the panel.
  Screen hall;
  EXPECT_TRUE(WaitFor([&] { return GrabScreen(run.Root(), hall) && HallFrameDrawnAt(hall, topBar, 0, m_panel); }, 10000))
      << "the hall's top bar or user card is not drawn";
}
