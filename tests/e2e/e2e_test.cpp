// The whole lobby as a person uses it: the program folder, the development server and the demo
// web site on loopback, real clicks and keys through xdotool, one walk from a saved login through
// the hall, a game started, a game installed and started, a character created and a refused
// version. Each step says what it is; a failure names the step it happened in.
#include "tests/lobby/lobby_gui_util.h"
#include "tests/lobby/hall_screen_util.h"

#include <cstring>
#include <map>

#include "base/log.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/engine.h"
#include "engine/warn_msg_layer.h"
#include "lobby/protocol/addition_packet.h"
#include "lobby/protocol/protocol.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/screens.h"
#include "media/pic_manager.h"
#include "platform/image_codec.h"
#include "platform/path.h"
#include "platform/text.h"

using namespace lobbytest;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<BYTE>;

constexpr int kTreeX = 1, kTreeY = 275;  // the game tree's place in the hall

// A helper process whose output goes to a file; ended by its pid.
struct Helper {
  pid_t pid = 0;
  std::string log;
  Helper(const std::string& dir, const std::string& command, const std::string& logFile) : log(logFile)
  {
    std::string out = Shell("cd '" + dir + "' && { " + command + " > '" + logFile + "' 2>&1 & echo $!; }");
    pid = pid_t(atoi(out.c_str()));
  }
  ~Helper()
  {
    if (pid > 0)
      kill(pid, SIGTERM);
  }
  std::string Text() const
  {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }
};

// A saved account in its legacy form: the password with the halves of each byte exchanged.
void WriteSavedAccount(const std::string& folder, const std::string& account, const std::string& password)
{
  std::vector<char> record(1124, 0);
  memcpy(record.data() + 34, account.data(), account.size());
  for (size_t i = 0; i < password.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(password[i]);
    record[51 + i] = char((c << 4 | c >> 4) & 0xFF);
  }
  fs::create_directories(folder);
  std::ofstream(folder + "/Account.bin", std::ios::binary).write(record.data(), std::streamsize(record.size()));
}

std::string SavedAccountName(const std::string& folder)
{
  std::ifstream in(folder + "/Account.bin", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  return all.size() == 1124 ? std::string(all.c_str() + 34) : std::string();
}

// Where the lobby puts things that depend on text measures: the same layers built here with the
// program folder's skin and the same fonts, laid out the same way.
struct DialogPlaces {
  POINT okButton{0, 0};   // the message box's "确定" for a given text, window coordinates
  POINT nicknameField{0, 0};
};

DialogPlaces MeasureCreateDialog(const std::string& askText, const Pairs& pairs)
{
  DialogPlaces places;
  BYTE form[4096];
  AdditionPairs map(pairs.begin(), pairs.end());
  if (!WriteAddtionPacket(form, sizeof form, "ZX_AccountInfo", map))
    return places;
  const int formLen = ReadWord(form + 1);
  static PicManager* pics = nullptr;
  static HFONT font14 = CreateFontA(14, "宋体"), font16 = CreateFontA(16, "宋体");
  std::string here = fs::current_path().string();
  if (chdir(HG_DIST_DIR) != 0)
    return places;
  if (!pics) {
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
    pics = new PicManager();
    pics->InitManager();
    pics->ReadPicIdx("LoginScript\\PicIdx.Bin", 0);
    pics->ReadAniIdx("LoginScript\\AniIdx.Bin", 0, 0, 0);
  }
  EngineHost& host = GetEngineHost();
  host.present = [](HWND, const BYTE*, int, int, int, const RECT&) {};
  host.getClientRect = [](HWND, RECT* rc) {
    *rc = RECT{0, 0, 600, 400};
    return true;
  };
  HWND fake = reinterpret_cast<HWND>(uintptr_t(0x600));
  {
    BackLayer root;
    root.CreateMain(600, 400, fake, pics);
    EngineInit(fake, &root, pics, EngineProfile::Lobby);
    SetClientSize(600, 400);
    WarnMsgLayer box;
    const WORD ids[9] = {256, 257, 258, 259, 260, 261, 262, 263, 264};
    box.Create(ids, 15, 0xFFFFFF00, font14);
    box.SetParentRef(&root);
    box.Show(askText.c_str(), 0xFFFFFF00, font14, 80, 0);
    root.ShowModal(&box, &root);
    ButtonLayer* ok = box.Button(0);
    places.okButton = POINT{ok->AbsX() + ok->GetWidth() / 2, ok->AbsY() + ok->GetHeight() / 2};
    root.OnChildNotify(&box, 1, 0);

    lobby::CreateNickNameFrameLayer frame;
    lobby::CreateCharacterEnv env;
    env.font14 = font14;
    env.font16 = font16;
    frame.SetEnv(env);
    if (frame.Create("measure", &root)) {
      frame.ShowForm(form, formLen);
      for (int r = 0; r < frame.GetRowCount(); ++r)
        if (frame.RowKey(r) == "昵称")
          places.nicknameField = POINT{frame.RowField(r)->AbsX() + 40, frame.RowField(r)->AbsY() + 10};
    }
    EngineReset();
  }
  ResetEngineHost();
  (void)!chdir(here.c_str());
  return places;
}

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs this under xvfb-run)";
    for (const char* f : {"HallGate", "QzUpdateControl", "libQzDownCtrl.so", "hallgate-devserver", "site/index.html"})
      ASSERT_TRUE(fs::exists(LobbyRun::Dist() + "/" + f)) << "the program folder lacks " << f;
  }

  static void Step(int n, const char* what) { fprintf(stderr, "[e2e] step %d: %s\n", n, what); }
};

// Lines of the sample game list: kind, name, path, address, number.
std::vector<std::vector<std::string>> SampleGames()
{
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : ReadLines(LobbyRun::Dist() + "/devserver/games.txt")) {
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '|');)
      f.push_back(part);
    if (f.size() >= 5)
      out.push_back(f);
  }
  return out;
}

TEST_F(EndToEnd, FromASavedLoginThroughTheHallToANewCharacterAndARefusedVersion)
{
  LobbyRun run;
  // The lobby installs into its own games folder: the sample game copied in (a client outside the
  // program folder is refused), the rest empty.
  fs::remove(run.Prog() + "/games");
  fs::create_directories(run.Prog() + "/games");
  fs::copy(LobbyRun::Dist() + "/games/Sample", run.Prog() + "/games/Sample", fs::copy_options::recursive);
  for (const char* f : {"QzUpdateControl", "libQzDownCtrl.so"})
    fs::create_symlink(LobbyRun::Dist() + "/" + f, run.Prog() + "/" + f);
  const std::string userData = run.Data() + "/VantorGames/ZXHallGate";
  WriteSavedAccount(userData, "player01", "123456");

  Helper server(LobbyRun::Dist(), "./hallgate-devserver --port-file '" + run.Root() + "/ports'", run.Root() + "/server.log");
  Helper site(LobbyRun::Dist(), "exec python3 -m http.server 58887 --bind 127.0.0.1 --directory site",
              run.Root() + "/site.log");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(run.Root() + "/ports") && fs::file_size(run.Root() + "/ports") > 0; }))
      << "the development server did not start";
  // What the run leaves behind is kept beside the test for a look after a failure.
  struct KeepLogs {
    LobbyRun& run;
    ~KeepLogs()
    {
      const std::string to = std::string(HG_BINARY_DIR) + "/tests/e2e-";
      std::error_code ec;
      for (const char* f : {"server.log", "site.log", "standins.log"})
        fs::copy_file(run.Root() + "/" + f, to + f, fs::copy_options::overwrite_existing, ec);
      fs::copy_file(run.LogFile(), to + "lobby-LOG0.TXT", fs::copy_options::overwrite_existing, ec);
      fs::copy_file(run.Data() + "/QzGame/UpdateControl/LOG0.TXT", to + "updater-LOG0.TXT",
                    fs::copy_options::overwrite_existing, ec);
      run.Stop();
      EndProcessesIn(run.Root());
    }
  } keep{run};

  std::string window;
  {
    Step(1, "log in with the saved password");
    SCOPED_TRACE("step 1: log in with the saved password");
    // Started clients stay a moment and end by themselves, so they never cover the lobby.
    window = run.Start(1500);
    ASSERT_FALSE(window.empty()) << "no lobby window";
    int x, y, w, h;
    ASSERT_TRUE(WindowPosition(window, &x, &y, &w, &h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
    ASSERT_TRUE(run.WaitLogged("读取密码成功！")) << "the saved account was not read";
    run.Key("Return");
    ASSERT_TRUE(WaitFor([&] { return server.Has("account player01"); })) << server.Text();
    ASSERT_TRUE(run.WaitLogged("接收游戏列表完成！", 15000)) << "no game list";

    Step(2, "the hall");
    SCOPED_TRACE("step 2: the hall");
    ASSERT_TRUE(WaitFor([&] { return WindowPosition(window, &x, &y, &w, &h) && w > 600 && h > 400; }))
        << "the window did not grow to the work area: " << w << "x" << h;
    EXPECT_FALSE(FindWindows(U8("青游登录大厅")).empty()) << "the title changed";
  }

  // The rows of the tree are found by keyboard: the first one clicked, then down the list, each
  // group opened; the lobby's log and the web site's log tell which record got selected.
  // The n-th row whose record has this client path: a help page is requested from the site for a
  // path that names one, else the lobby logs that it shows none.
  auto selectGame = [&](const std::string& path, int occurrence) -> bool {
    std::string lower = path;
    for (char& c : lower)
      c = char(tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("client.exe");
    std::string marker;
    if (at != std::string::npos) {
      std::string page = lower.substr(0, at) + "_Help.html";
      marker = "GET /help/" + page.substr(page.rfind('\\') + 1);
    } else {
      marker = "帮助页地址不是http或https地址，不打开：" + lower;
    }
    auto seen = [&] {
      int n = 0;
      if (at != std::string::npos) {
        const std::string text = site.Text();
        for (size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p + 1))
          ++n;
      } else {
        for (const std::string& line : ReadLines(run.LogFile()))
          n += line.find(marker) != std::string::npos;
      }
      return n;
    };
    run.Click(kTreeX + 60, kTreeY + 8);
    run.Key("Home");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int wanted = seen() + occurrence;
    for (int i = 0; i < 16; ++i) {
      run.Key("asterisk");
      run.Key("Down");
      if (WaitFor([&] { return seen() >= wanted; }, 500))
        return true;
    }
    return false;
  };
  auto doubleClickSelected = [&]() -> bool {
    Screen s;
    int wx = 0, wy = 0;
    if (!GrabScreen(run.Root(), s) || !WindowPosition(window, &wx, &wy))
      return false;
    int tx = 0, ty = 0;
    std::error_code ec;
    fs::copy_file(run.Root() + "/screen.png", std::string(HG_BINARY_DIR) + "/tests/e2e-last-screen.png",
                  fs::copy_options::overwrite_existing, ec);
    if (!SelectedRow(s, wx + kTreeX, wy + kTreeY, s.h, &tx, &ty))
      return false;
    fprintf(stderr, "[e2e] double click at %d,%d\n", tx, ty);
    Shell("xdotool mousemove --sync " + std::to_string(tx) + " " + std::to_string(ty) + " click --repeat 2 --delay 80 1");
    return true;
  };

  const auto games = SampleGames();
  std::string installedPath, installedName, missingPath, missingName, missingNumber;
  std::string helpGame, helpGet;
  int installedOccurrence = 0;
  std::map<std::string, int> pathCount;
  for (const auto& g : games) {
    if (g[0] != "0")
      continue;
    ++pathCount[g[2]];
    std::string native = g[2];
    for (char& c : native)
      if (c == '\\')
        c = '/';
    if (native.size() > 4 && native.compare(native.size() - 4, 4, ".exe") == 0)
      native.resize(native.size() - 4);
    const bool present = fs::exists(run.Prog() + "/" + native);
    if (present && installedPath.empty() && g[1].find("未启动") == std::string::npos) {
      installedPath = g[2], installedName = g[1], installedOccurrence = pathCount[g[2]];
    }
    std::string folder = native.substr(0, native.rfind('/'));
    folder = folder.substr(folder.rfind('/') + 1);
    if (!present && missingPath.empty() && g[1].find("未启动") == std::string::npos &&
        fs::exists(LobbyRun::Dist() + "/site/" + folder + ".tar.gz"))
      missingPath = g[2], missingName = g[1], missingNumber = g[4];
    std::string lower = g[2];
    for (char& c : lower)
      c = char(tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("client.exe");
    if (helpGame.empty() && at != std::string::npos) {
      std::string page = lower.substr(0, at) + "_Help.html";
      helpGame = g[2];
      helpGet = "GET /help/" + page.substr(page.rfind('\\') + 1);
    }
  }

  {
    Step(3, "select a game: its help page is shown");
    SCOPED_TRACE("step 3: select a game (help page shown)");
    ASSERT_FALSE(helpGame.empty()) << "no game of the sample list has a help page (a client path ending in client.exe)";
    ASSERT_TRUE(selectGame(helpGame, 1)) << "the help page was not requested: " << helpGet << "\n" << site.Text();
  }
  {
    Step(4, "start an installed game: its command line");
    SCOPED_TRACE("step 4: start an installed game (command line checked)");
    ASSERT_FALSE(installedPath.empty()) << "no installed game in the sample list";
    ASSERT_TRUE(selectGame(installedPath, installedOccurrence)) << "could not select " << installedName;
    ASSERT_TRUE(doubleClickSelected()) << "the selected row was not found on the screen";
    ASSERT_TRUE(WaitFor([&] { return !ReadStandIns(run.StandInLog()).empty(); })) << "no game client started";
    auto records = ReadStandIns(run.StandInLog());
    // Launch value 1, the server address as stored (127.0.0.1 read as a little-endian number),
    // the record's number, launch value 2.
    std::string number;
    for (const auto& g : games)
      if (g[2] == installedPath && g[1] == installedName)
        number = g[4];
    EXPECT_EQ(JoinedGbk(records.back()), "100001 16777343 " + number + " 200001");
    EXPECT_NE(records.back().cwd.find("/games/"), std::string::npos) << records.back().cwd;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the client's window goes
  }
  {
    Step(5, "install a game that is not installed");
    SCOPED_TRACE("step 5: install a game that is not installed (updater and component)");
    ASSERT_FALSE(missingPath.empty()) << "no game of the sample list is missing here and packed on the site";
    const size_t started = ReadStandIns(run.StandInLog()).size();
    ASSERT_TRUE(selectGame(missingPath, 1)) << "could not select " << missingName;
    ASSERT_TRUE(doubleClickSelected()) << "the selected row was not found on the screen";
    ASSERT_TRUE(Answer(U8("安装提醒"), "Return")) << "no install question";
    std::string native = missingPath;
    for (char& c : native)
      if (c == '\\')
        c = '/';
    native.resize(native.size() - 4);
    const std::string client = run.Prog() + "/" + native;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(client); }, 60000)) << "the package did not arrive: " << client;
    EXPECT_TRUE(site.Has(".tar.gz.sig") || site.Has(".manifest.sig")) << "the signature was not fetched\n" << site.Text();
    // The updater got the install's parameter text, checked the package and said it is done.
    std::string prog, folder = native.substr(0, native.rfind('/'));
    ASSERT_TRUE(WinPathFromNative(run.Prog() + "/" + folder, prog));
    const std::string package = folder.substr(folder.rfind('/') + 1);
    const std::string done = "成功下载，请重新双击游戏图标激活游戏！";
    EXPECT_TRUE(run.Logged("安装程序激活参数：(127.0.0.1) (58887) (" + package + ") (" + prog + ") () (" + done + ")."));
    const std::string updaterLog = run.Data() + "/QzGame/UpdateControl/LOG0.TXT";
    auto updaterSaid = [&](const std::string& text) {
      for (const std::string& line : ReadLines(updaterLog))
        if (line.find(text) != std::string::npos)
          return true;
      return false;
    };
    EXPECT_TRUE(WaitFor([&] { return updaterSaid(done); })) << "the updater did not finish";
    EXPECT_TRUE(updaterSaid("正在校验…")) << "the package was not verified";
    EXPECT_EQ(ReadStandIns(run.StandInLog()).size(), started) << "the updater started something";

    Step(6, "start the installed game");
    SCOPED_TRACE("step 6: start the game just installed");
    ASSERT_TRUE(selectGame(missingPath, 1)) << "could not select " << missingName;
    ASSERT_TRUE(doubleClickSelected());
    ASSERT_TRUE(WaitFor([&] { return ReadStandIns(run.StandInLog()).size() == started + 1; }, 15000))
        << "the installed client did not start";
    auto records = ReadStandIns(run.StandInLog());
    EXPECT_EQ(JoinedGbk(records.back()), "100001 16777343 " + missingNumber + " 200001");
  }
  run.Stop();
  EndProcessesIn(run.Root());  // the updater keeps its window up until closed

  // The second run: the updater is replaced by a stand-in that records its command line.
  fs::remove(run.Prog() + "/QzUpdateControl");
  fs::copy_file(LobbyRun::Dist() + "/HelpSelf/QzUserHelpSelf", run.Prog() + "/QzUpdateControl");
  {
    Step(7, "log in with an account that needs a character");
    SCOPED_TRACE("step 7: create a character");
    window = run.Start(1500);
    ASSERT_FALSE(window.empty()) << "no lobby window";
    ASSERT_TRUE(run.WaitLogged("读取密码成功！"));
    run.Click(kAccountX, kAccountY);
    run.Key("ctrl+a");
    run.Type("renamer");
    run.Key("Tab");
    run.Key("ctrl+a");
    run.Type("123456");
    run.Key("Return");
    const std::string ask = "验证通过！您在青枫游戏中的账号信息不足，需要填写信息重新创建角色。";
    ASSERT_TRUE(run.WaitLogged("WarnMsg消息：" + ask)) << "the form was not shown";
    int x, y, w, h;
    ASSERT_TRUE(WindowPosition(window, &x, &y, &w, &h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);

    // The same form as the server's, measured here.
    Pairs form = {{"说明：", "您的账号名称不合规定，请换一个账号名称并填写昵称。"}, {"账号", "renamer"}, {"昵称", ""}};
    DialogPlaces places = MeasureCreateDialog(ask, form);
    run.Click(places.okButton.x, places.okButton.y);
    // The focus is in the first row (账号, given as renamer).
    run.Key("ctrl+a");
    run.Type("newrenamer");
    run.Click(places.nicknameField.x, places.nicknameField.y);
    run.Type("xiaoqing");
    run.Key("Return");
    ASSERT_TRUE(Answer(U8("成功"), "Return", 20000)) << "no success box\n" << server.Text();
    EXPECT_TRUE(server.Has("character created for newrenamer")) << server.Text();
    ASSERT_TRUE(WaitFor([&] { return SavedAccountName(userData) == "newrenamer"; }))
        << "the saved account holds " << SavedAccountName(userData);
    // Back at the login dialog: its gold login button where the form had its panel.
    auto gold = [](DWORD p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 130 && (p & 0xFF) < 120; };
    ASSERT_TRUE(WaitFor([&] {
      Screen s;
      int wx = 0, wy = 0;
      return GrabScreen(run.Root(), s) && WindowPosition(window, &wx, &wy) && gold(s.At(wx + 195, wy + 299));
    })) << "the login dialog did not come back";
  }
  {
    Step(8, "log in with an account whose version is refused");
    SCOPED_TRACE("step 8: a refused version starts the updater");
    run.Click(kAccountX, kAccountY);
    run.Key("ctrl+a");
    run.Type("oldclient");
    run.Key("Tab");
    run.Key("ctrl+a");
    run.Type("123456");
    run.Key("Return");
    ASSERT_TRUE(Answer(U8("登录失败"), "Return")) << "no version box";
    ASSERT_TRUE(Answer(U8("是否现在升级？"), "Return")) << "no update question";
    EXPECT_EQ(run.Wait(10000), 0);
    std::string prog;
    ASSERT_TRUE(WinPathFromNative(run.Prog(), prog));
    const std::string expected =
        "(127.0.0.1) (58887) (ZXHallGate) (" + prog + ") (" + prog + "\\HallGate.exe) (成功下载QZGAME登录客户端！)";
    ASSERT_TRUE(WaitFor([&] {
      auto r = ReadStandIns(run.StandInLog());
      return !r.empty() && JoinedGbk(r.back()) == expected;
    })) << "the updater did not get: " << expected;
  }
}

}  // namespace
