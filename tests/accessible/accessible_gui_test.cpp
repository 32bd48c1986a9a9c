// The lobby's screens and the updater's window as a screen reader finds them: the programs on a
// session bus of the test's own, their accessible objects read through AT-SPI, typed into and
// pressed as a person using one would.
#include "tests/lobby/lobby_gui_util.h"

#include <algorithm>

using namespace lobbytest;

namespace {

// A private session bus and the accessibility bus it starts. Nothing of it is shared with
// other programs on the machine or the display: the bus and what it starts have a home and
// runtime folder of their own and no display (an accessibility bus with a display announces
// itself on the display's root window, where every program on it would find it, or find a
// stale one), and the programs are told the accessibility bus's address outright.
class PrivateBus {
public:
  PrivateBus()
  {
    char tmpl[] = "/tmp/hg-a11y-XXXXXX";
    m_home = mkdtemp(tmpl);
    std::string out = Shell("env -u DISPLAY HOME=" + m_home + " XDG_RUNTIME_DIR=" + m_home +
                            " dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
    std::istringstream in(out);
    in >> m_address >> m_pid;
    if (m_address.empty())
      return;
    // Asking for its address starts it.
    std::string reply = Shell("DBUS_SESSION_BUS_ADDRESS=" + m_address +
                              " dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus "
                              "org.a11y.Bus.GetAddress 2>/dev/null");
    std::istringstream r(reply);
    r >> m_a11y;
  }
  ~PrivateBus()
  {
    // What the bus started (the accessibility bus's launcher, its bus, the registry) outlives
    // it: each is found by the bus address it was given, and ended by its id.
    for (pid_t pid : Started())
      kill(pid, SIGTERM);
    if (m_pid > 0)
      kill(m_pid, SIGTERM);
    std::error_code ec;
    fs::remove_all(m_home, ec);
  }
  bool Up() const { return !m_address.empty() && m_pid > 0 && m_a11y.rfind("unix:", 0) == 0; }
  // The environment of a program on these buses (the toolkit's bridge left on).
  std::vector<std::string> Env() const
  {
    return {"DBUS_SESSION_BUS_ADDRESS=" + m_address, "AT_SPI_BUS_ADDRESS=" + m_a11y, "NO_AT_BRIDGE=0"};
  }
  // The same as a command's prefix.
  std::string Prefix() const
  {
    std::string p;
    for (const std::string& e : Env())
      p += e + " ";
    return p;
  }

  // The dump script's output (UTF-8), one object a line.
  std::vector<std::string> Run(const std::string& args) const
  {
    std::istringstream in(Shell(Prefix() + "/usr/bin/python3 " HG_ACCESSIBLE_DUMP " " + args + " 2>&1"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    return lines;
  }

private:
  std::vector<pid_t> Started() const
  {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos || atoi(name.c_str()) == m_pid)
        continue;
      std::ifstream in(e.path() / "environ", std::ios::binary);
      std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (env.find(m_address) != std::string::npos)
        pids.push_back(pid_t(atoi(name.c_str())));
    }
    return pids;
  }

  std::string m_home;
  std::string m_address;
  std::string m_a11y;
  pid_t m_pid = 0;
};

std::vector<std::string> Fields(const std::string& line)
{
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string s; std::getline(in, s, '\t');)
    f.push_back(s);
  return f;
}

// The first object of that role and name: its states and its text= / value= fields, or empty.
std::string Find(const std::vector<std::string>& dump, const std::string& role, const std::string& name)
{
  for (const std::string& l : dump) {
    auto f = Fields(l);
    if (f.size() >= 4 && f[1] == role && f[2] == name)
      return l;
  }
  return "";
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// A watch writing into file is still listening (it writes "end" when its time is up).
bool Running(const std::string& file)
{
  const auto lines = ReadLines(file);
  return std::find(lines.begin(), lines.end(), "end") == lines.end();
}

bool HasState(const std::string& line, const std::string& state)
{
  auto f = Fields(line);
  if (f.size() < 4)
    return false;
  std::istringstream in(f[3]);
  for (std::string s; std::getline(in, s, ',');)
    if (s == state)
      return true;
  return false;
}

std::string Joined(const std::vector<std::string>& lines)
{
  std::string all;
  for (const std::string& l : lines)
    all += l + "\n";
  return all;
}

class AccessibleGui : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_EQ(system("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1"), 0)
        << "no pyatspi for the system's python3 (scripts/deps installs it)";
    ASSERT_TRUE(m_bus.Up());
  }

  // The dump once it has an object of that role and name.
  std::vector<std::string> WaitDump(const std::string& app, const std::string& role, const std::string& name,
                                    int ms = 15000)
  {
    std::vector<std::string> dump;
    WaitFor([&] {
      dump = m_bus.Run("dump " + app);
      return !Find(dump, role, name).empty();
    }, ms);
    return dump;
  }

  PrivateBus m_bus;
};

TEST_F(AccessibleGui, LoginControlsFocusTextAndPressThenTheHallAndItsTree)
{
  LobbyRun run;
  run.StartServer();
  run.Start(8000, m_bus.Env());
  const std::string app = "cn.qingfeng.HallGate";

  // The dialog is laid out once its window has its size: the button is then where it is drawn.
  std::vector<std::string> dump;
  WaitFor([&] {
    dump = m_bus.Run("dump " + app);
    return Has(Find(dump, "push button", U8("登录")), "box=84,280,");
  }, 15000);
  ASSERT_TRUE(Has(Find(dump, "push button", U8("登录")), "box=84,280,")) << Joined(dump);
  EXPECT_TRUE(Has(Find(dump, "frame", U8("青游登录大厅")), "active")) << Joined(dump);
  EXPECT_FALSE(Find(dump, "panel", U8("登录")).empty()) << "the client area is not named by its screen";
  for (const std::string& name : {U8("最小化"), U8("关闭窗口"), U8("网站首页"), U8("购买金币"), U8("注册"), U8("取密码")})
    EXPECT_TRUE(Has(Find(dump, "push button", name), "actions=press"))
        << "push button " << name;
  const std::string check = Find(dump, "check box", U8("保存密码"));
  EXPECT_TRUE(HasState(check, "checkable") && !HasState(check, "checked")) << check;
  const std::string info = Find(dump, "label", U8("如果您还没有注册账号，请立即注册。"));
  EXPECT_FALSE(info.empty()) << Joined(dump);
  const std::string account = Find(dump, "entry", U8("账号"));
  EXPECT_TRUE(HasState(account, "focused") && HasState(account, "editable")) << account;
  EXPECT_FALSE(Find(dump, "password text", U8("密码")).empty()) << Joined(dump);

  // One listener for the whole walk. A program learns of a new listener a moment later, so the
  // walk starts once a first focus event has come through: a Tab there and back.
  const std::string watchFile = run.Root() + "/events.txt", stopFile = run.Root() + "/events.stop";
  Shell(m_bus.Prefix() + "/usr/bin/python3 " HG_ACCESSIBLE_DUMP " watch - 120 " + stopFile + " > " + watchFile + " 2>&1 &");
  ASSERT_TRUE(WaitFor([&] { return Has(Joined(ReadLines(watchFile)), "ready"); }));
  const std::string toPassword = "object:state-changed:focused\t1\tpassword text\t" + U8("密码");
  const std::string toAccount = "object:state-changed:focused\t1\tentry\t" + U8("账号");
  ASSERT_TRUE(WaitFor([&] {
    run.Key("Tab shift+Tab");
    return Has(Joined(ReadLines(watchFile)), toAccount);
  }, 20000)) << Joined(ReadLines(watchFile));
  auto since = [&](size_t from) {
    const std::string all = Joined(ReadLines(watchFile));
    return from < all.size() ? all.substr(from) : std::string();
  };
  const size_t walkStart = Joined(ReadLines(watchFile)).size();

  // Typing is text and caret; Tab and Shift+Tab move the focus between the fields, which the
  // bus is told; the password reads as its masks.
  run.Type("player01");
  run.Key("Tab");
  run.Type("123456");
  run.Key("shift+Tab");
  run.Key("Tab");
  // The walk has ended once the password field holds the focus again after the account field.
  ASSERT_TRUE(WaitFor([&] {
    const std::string seen = since(walkStart);
    const size_t a = seen.find(toAccount);
    return a != std::string::npos && seen.find(toPassword, a) != std::string::npos;
  }, 20000)) << since(walkStart);
  const std::string ev = since(walkStart);
  // What typing inserted, character by character: the account's letters, the password's masks.
  EXPECT_TRUE(Has(ev, "object:text-changed:insert\t7\tentry\t" + U8("账号") + "\t1")) << ev;
  EXPECT_TRUE(Has(ev, "object:text-changed:insert\t5\tpassword text\t" + U8("密码") + "\t*")) << ev;
  EXPECT_TRUE(Has(ev, "object:text-caret-moved\t8\tentry\t" + U8("账号"))) << ev;
  const size_t p1 = ev.find(toPassword), a1 = ev.find(toAccount), p2 = ev.rfind(toPassword);
  EXPECT_TRUE(p1 != std::string::npos && a1 != std::string::npos && p1 < a1 && a1 < p2)
      << "the focus events do not follow Tab, Shift+Tab, Tab:\n" << ev;
  for (const std::string& l : ReadLines(watchFile)) {
    auto f = Fields(l);
    if (f.size() >= 5 && f[2] == "password text") {
      EXPECT_EQ(f[4].find_first_not_of('*'), std::string::npos) << "an event spelled out the password: " << l;
    }
  }

  // The drawn buttons are on the way too: Shift+Tab from the account field to the window's
  // close and minimise buttons and back, then Tab from the password over the check box, the
  // login button and the link buttons. Each takes the focus on the bus by its name and role.
  const size_t buttonsStart = Joined(ReadLines(watchFile)).size();
  run.Key("shift+Tab shift+Tab shift+Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
  const std::vector<std::pair<std::string, std::string>> walk{
      {"entry", U8("账号")},         {"push button", U8("关闭窗口")}, {"push button", U8("最小化")},
      {"push button", U8("关闭窗口")}, {"entry", U8("账号")},         {"password text", U8("密码")},
      {"check box", U8("保存密码")},   {"push button", U8("登录")},     {"push button", U8("注册")},
      {"push button", U8("取密码")},   {"push button", U8("网站首页")}, {"push button", U8("购买金币")}};
  auto walked = [&](std::string* at) {
    const std::string seen = since(buttonsStart);
    size_t from = 0;
    for (const auto& [role, name] : walk) {
      const size_t p = seen.find("object:state-changed:focused\t1\t" + role + "\t" + name + "\t", from);
      if (p == std::string::npos) {
        *at = role + " " + name;
        return false;
      }
      from = p + 1;
    }
    return true;
  };
  std::string missing;
  EXPECT_TRUE(WaitFor([&] { return walked(&missing); }, 20000))
      << "no focus event on " << missing << " in its turn:\n" << since(buttonsStart);
  dump = m_bus.Run("dump " + app);
  EXPECT_TRUE(HasState(Find(dump, "push button", U8("购买金币")), "focused")) << Joined(dump);
  for (const std::string& name : {U8("登录"), U8("注册"), U8("最小化"), U8("关闭窗口")})
    EXPECT_TRUE(HasState(Find(dump, "push button", name), "focusable")) << "push button " << name;
  EXPECT_TRUE(HasState(Find(dump, "check box", U8("保存密码")), "focusable")) << Joined(dump);
  // The ring drawn round the focused button is no control of its own: every object the screen
  // lists has a name.
  {
    bool inLogin = false;
    for (const std::string& l : dump) {
      auto f = Fields(l);
      if (f.size() < 3)
        continue;
      if (f[0] == "3")
        inLogin = f[1] == "panel" && f[2] == U8("登录");
      else if (inLogin && f[0] == "4")
        EXPECT_FALSE(f[2].empty()) << "an unnamed object on the login screen: " << l;
    }
  }
  // On through the page and out of it to the minimise button: the area takes the keyboard back
  // with no control focused yet, and the button that had the focus before the page is not
  // named again on the way.
  const size_t pageStart = Joined(ReadLines(watchFile)).size();
  run.Key("Tab");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  run.Key("Tab");
  EXPECT_TRUE(WaitFor([&] {
    return Has(since(pageStart), "object:state-changed:focused\t1\tpush button\t" + U8("最小化"));
  }, 10000)) << since(pageStart);
  EXPECT_FALSE(Has(since(pageStart), "object:state-changed:focused\t1\tpush button\t" + U8("购买金币") + "\t"))
      << "the focus left for the page was told again on the way back:\n" << since(pageStart);
  run.Key("Tab Tab Tab");  // the close button, the account, the password

  dump = m_bus.Run("dump " + app);
  EXPECT_TRUE(Has(Find(dump, "entry", U8("账号")), "text=player01")) << Joined(dump);
  const std::string password = Find(dump, "password text", U8("密码"));
  EXPECT_TRUE(Has(password, "text=******") && !Has(password, "123456")) << password;
  EXPECT_TRUE(HasState(password, "focused")) << password;

  // The check box's toggle, then the login button's press: the status line announces the login
  // and the hall comes up with its named tree and the user card.
  ASSERT_EQ(m_bus.Run("press " + app + " 'check box' " + U8("保存密码")).size(), 0u);
  EXPECT_TRUE(WaitFor([&] { return HasState(Find(m_bus.Run("dump " + app), "check box", U8("保存密码")), "checked"); },
                      5000));
  const size_t loginStart = Joined(ReadLines(watchFile)).size();
  EXPECT_TRUE(m_bus.Run("press " + app + " 'push button' " + U8("登录")).empty());
  dump = WaitDump(app, "tree table", U8("游戏列表"), 20000);
  ASSERT_FALSE(Find(dump, "tree table", U8("游戏列表")).empty()) << Joined(dump);
  EXPECT_FALSE(Find(dump, "panel", U8("游戏大厅")).empty()) << Joined(dump);
  for (const std::string& line : {U8("小青"), U8("银行：12000"), U8("奖牌：3"), U8("普通用户")})
    EXPECT_FALSE(Find(dump, "label", line).empty()) << line << Joined(dump);
  for (const std::string& name : {U8("自服务"), U8("前进"), U8("后退"), U8("金币充值"), U8("客服中心"), U8("帮助"), U8("最小化"), U8("关闭窗口")})
    EXPECT_FALSE(Find(dump, "push button", name).empty()) << name;
  // The login screen's controls left with it.
  EXPECT_TRUE(Find(dump, "entry", U8("账号")).empty()) << Joined(dump);
  EXPECT_TRUE(WaitFor([&] {
    return Has(since(loginStart), "object:text-changed:insert\t0\tlabel\t" + U8("稍候，登录连接中"));
  }, 5000)) << "the status line did not announce the login:\n" << since(loginStart);

  // The tree has the keyboard; Shift+Tab goes back round to the window's close button. On the
  // way no control of the login screen, gone with it, is named as having the focus.
  ASSERT_TRUE(WaitFor([&] {
    return Has(since(loginStart), "object:state-changed:focused\t1\ttree table\t" + U8("游戏列表"));
  }, 10000)) << since(loginStart);
  const size_t hallStart = Joined(ReadLines(watchFile)).size();
  run.Key("shift+Tab");
  EXPECT_TRUE(WaitFor([&] {
    return Has(since(hallStart), "object:state-changed:focused\t1\tpush button\t" + U8("关闭窗口"));
  }, 10000)) << since(hallStart);
  for (const std::string& gone : {"entry\t" + U8("账号"), "password text\t" + U8("密码"), "push button\t" + U8("登录")})
    EXPECT_FALSE(Has(since(hallStart), "object:state-changed:focused\t1\t" + gone + "\t"))
        << "a control of the login screen took the focus in the hall:\n" << since(hallStart);
  std::ofstream(stopFile) << "";
  EXPECT_TRUE(WaitFor([&] { return !Running(watchFile); }, 10000));
}

TEST_F(AccessibleGui, CreateCharacterNoticeIsReadOutAndItsRowsAreFieldsNamedByTheirLabels)
{
  LobbyRun run;
  run.StartServer();
  run.Start(8000, m_bus.Env());
  const std::string app = "cn.qingfeng.HallGate";
  ASSERT_FALSE(Find(WaitDump(app, "entry", U8("账号")), "entry", U8("账号")).empty());
  run.LogIn("renamer", "123456");
  const std::string notice = U8("验证通过！您在青枫游戏中的账号信息不足，需要填写信息重新创建角色。");
  auto dump = WaitDump(app, "label", notice, 20000);
  ASSERT_FALSE(Find(dump, "panel", U8("创建游戏人物")).empty()) << Joined(dump);
  // The drawn notice is read out, and while it is open only its button can be used.
  EXPECT_TRUE(HasState(Find(dump, "label", notice), "live")) << Joined(dump);
  EXPECT_TRUE(HasState(Find(dump, "push button", U8("确定")), "enabled")) << Joined(dump);
  EXPECT_FALSE(HasState(Find(dump, "push button", U8("提交修改")), "enabled")) << Joined(dump);
  // A press on a control behind it does nothing (the bus answers every press at once, so what
  // tells is that nothing changed).
  m_bus.Run("press " + app + " 'push button' " + U8("提交修改"));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(m_bus.Run("dump " + app), dump) << "a press behind the notice changed the screen";
  EXPECT_FALSE(run.Logged("另一个对话框未关闭", true)) << "the press behind the notice reached the form";
  ASSERT_TRUE(m_bus.Run("press " + app + " 'push button' " + U8("确定")).empty());
  ASSERT_TRUE(WaitFor([&] {
    dump = m_bus.Run("dump " + app);
    return Find(dump, "label", notice).empty();
  })) << "the notice did not close:\n" << Joined(dump);
  EXPECT_TRUE(HasState(Find(dump, "push button", U8("提交修改")), "enabled")) << Joined(dump);
  EXPECT_FALSE(Find(dump, "push button", U8("关闭窗口")).empty()) << Joined(dump);
  // Each row's field is named by its label's text.
  int fields = 0;
  for (const std::string& l : dump) {
    auto f = Fields(l);
    if (f.size() >= 3 && f[1] == "entry") {
      ++fields;
      EXPECT_FALSE(Find(dump, "label", f[2]).empty()) << "field named " << f[2] << " has no such label";
    }
  }
  EXPECT_EQ(fields, 2) << Joined(dump);
}

TEST_F(AccessibleGui, TheUpdatersStatusProgressBarAndCloseButton)
{
  const std::string root = fs::temp_directory_path() / ("hg-acc-updater-" + std::to_string(getpid()));
  fs::create_directories(root + "/prog");
  fs::create_directory_symlink(LobbyRun::Dist() + "/Update", root + "/prog/Update");
  fs::create_symlink(HG_BINARY_DIR "/tests/updater/scripted/libQzDownCtrl.so", root + "/prog/libQzDownCtrl.so");
  // The scripted component stays at 40 % with its status text (GBK, as a component gives it).
  std::ofstream(root + "/script") << "40 4000 10000 正在下载游戏文件\n";
  std::vector<std::string> env = m_bus.Env();
  env.insert(env.end(), {"QZ_SCRIPT=" + root + "/script", "XDG_DATA_HOME=" + root + "/xdg",
                         "ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"});
  pid_t pid = Spawn(root + "/prog",
                    {LobbyRun::Dist() + "/QzUpdateControl", "(127.0.0.1)", "(58887)", "(pkg)", "(\\tmp\\nowhere)", "()",
                     "(下载完成)"},
                    env);
  std::vector<std::string> dump;
  WaitFor([&] {
    dump = m_bus.Run("dump -");
    return Has(Find(dump, "progress bar", U8("下载进度")), "value=40");
  }, 20000);
  EXPECT_TRUE(Has(Find(dump, "progress bar", U8("下载进度")), "value=40")) << Joined(dump);
  EXPECT_FALSE(Find(dump, "frame", U8("ZXGame版本控制")).empty()) << Joined(dump);
  EXPECT_FALSE(Find(dump, "panel", U8("自动下载/升级")).empty()) << Joined(dump);
  EXPECT_TRUE(Has(Find(dump, "push button", U8("关闭")), "actions=press")) << Joined(dump);
  EXPECT_FALSE(Find(dump, "label", U8("(QZGAMES)自动下载/升级 V2.0")).empty()) << Joined(dump);
  EXPECT_TRUE(Has(Find(dump, "label", U8("正在下载游戏文件")), "text=" + U8("正在下载游戏文件"))) << Joined(dump);
  bool progressText = false;
  for (const std::string& l : dump)
    progressText = progressText || (Has(l, "label\t" + U8("完成40%")));
  EXPECT_TRUE(progressText) << Joined(dump);

  // The close button's press ends the program as a click does.
  EXPECT_TRUE(m_bus.Run("press - 'push button' " + U8("关闭")).empty());
  const bool ended = WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10000);
  EXPECT_TRUE(ended) << "the press did not close it";
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
