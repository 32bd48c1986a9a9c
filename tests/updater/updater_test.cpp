// The updater without a window: its command line, the progress display's numbers, the proxy
// file, loading the component, and the worker's rounds against a scripted component.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "tests/downctrl/test_support.h"
#include "updater/command_line.h"
#include "updater/main_thread.h"
#include "updater/progress.h"

using namespace updater;

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WinForm;
using testsupport::WriteText;

namespace {

// A notice box: caption "注意：", the log line (after its prefix) as the text.
bool IsNotice(const std::string& box, const std::string& text)
{
  const std::string caption = "注意：";
  // The text between caption and line, such as the log prefix, is not compared. The size test
  // comes first because box.size() - text.size() would wrap around for a short box and compare
  // would then throw.
  return box.rfind(caption, 0) == 0 && box.size() >= caption.size() + text.size() &&
         box.compare(box.size() - text.size(), text.size(), text) == 0;
}

TEST(UpdaterCommandLine, GroupsAfterTheProgramName)
{
  struct Case {
    const char* line;
    bool ok;
    const char* error;  // part of the notice
    const char* package;
  } cases[] = {
      {"\\a\\QzUpdateControl.exe (1.2.3.4) (80) (pkg) (\\d) (run.exe/-x/) (done)", true, "", "pkg"},
      {"\\a\\QzUpdateControl (1.2.3.4) (80) (pkg) (\\d) () (done)", false, "命令行查找\"exe\"错误", ""},
      {"\\A\\QZUPDATECONTROL.EXE (1.2.3.4) (80) (pkg) (\\d) () (done)", false, "命令行查找\"exe\"错误", ""},
      {"\\a\\u.exe (1.2.3.4) (80) (pkg) (\\d) ()", false, "参数数目错误", ""},
      {"\\a\\u.exe (1) (2) (pkg) (4) (5) (6) (7)", false, "参数数目错误", ""},
      {"\\a\\u.exe(1)(2)((a(b)c))(4)(5)(6)", true, "", "(a(b)c)"},
      {"\\a\\u.exe (1) (2) (a(b)c) (4) (5) (6)", true, "", "a(b)c"},
      {"(x) (y) \\a\\u.exe (1) (2) (p) (4) (5) (6)", true, "", "p"},  // groups before ".exe" do not count
      {"\\a\\u.exe junk (1) (2) (p) (4) (5) (6) \t", true, "", "p"},  // only blanks after the first group
      // A field that breaks out of its group: the lobby's install line with a bracketed path.
      {"\\a\\u.exe (1.2.3.4) (58887) (Gomoku) (x) (HallGate) (\\p\\Gomoku) (x) (HallGate) () (ok)", false,
       "参数数目错误", ""},
      {"\\a\\u.exe (1) (2) (p) (4) (5) (6))", false, "括号不成对", ""},
      {"\\a\\u.exe (1) (2) (p) (4) (5) (6", false, "括号不成对", ""},
      {"\\a\\u.exe (1) (2) (p(q) (4) (5) (6)", false, "括号不成对", ""},
      {"\\a\\u.exe ) (1) (2) (p) (4) (5) (6)", false, "括号不成对", ""},
      {"\\a\\u.exe (1) more (2) (p) (4) (5) (6)", false, "多余的文字", ""},
      {"\\a\\u.exe (1) (2) (p) (4) (5) (6) tail", false, "多余的文字", ""},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed;
    std::string error;
    EXPECT_EQ(ParseUpdateCommandLine(c.line, parsed, error), c.ok) << c.line;
    if (c.ok) {
      EXPECT_STREQ(parsed.cmd.szText[PARAM_PACKAGE], c.package) << c.line;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// What the lobby forms comes back field for field, whatever its folders hold: empty groups,
// paired brackets, Chinese text (GBK, and GB18030's four-byte forms, whose bytes are never a
// bracket), blanks and tabs.
TEST(UpdaterCommandLine, TheLobbysOwnLinesComeBackWhole)
{
  const std::string four = "\x81\x30\x81\x30\x95\x32\x82\x36";  // two four-byte characters
  const std::vector<std::string> folders = {"\\opt\\hallgate", "\\home\\ann\\hallgate (1)", "\\home\\ann\\((x)(y))",
                                            "\\home\\游戏\\大厅", "\\home\\" + four + " (2)", "\\a\\b  c\td"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    struct Line {
      std::vector<std::string> groups;
    };
    const Line lines[] = {
        // The self-update and a game's install.
        {{"127.0.0.1", "58887", "ZXHallGate", folder, folder + "\\HallGate.exe", "成功下载QZGAME登录客户端！"}},
        {{"192.0.2.7", "58887", "Gomoku", folder + "\\games\\Gomoku", "", "成功下载，请重新双击游戏图标激活游戏！"}},
        {{"", "", "", "", "", ""}},
    };
    for (const Line& l : lines) {
      std::string text = folder + "\\QzUpdateControl.exe";
      for (const std::string& g : l.groups)
        text += " (" + g + ")";
      ParsedCommandLine parsed;
      std::string error;
      ASSERT_TRUE(ParseUpdateCommandLine(text.c_str(), parsed, error)) << error << " " << text;
      EXPECT_EQ(parsed.groups, l.groups);
    }
  }
}

TEST(UpdaterCommandLine, FieldsAndLengthLimits)
{
  ParsedCommandLine parsed;
  std::string error;
  ASSERT_TRUE(ParseUpdateCommandLine("\\p\\u.exe (192.0.2.7) (58887) (游戏) (\\home\\游戏) (g.exe/-s/) (成功下载！)", parsed, error));
  EXPECT_EQ(parsed.line[0], ' ');
  EXPECT_EQ(parsed.cmd.dwServerAddr, 0x070200C0u);
  EXPECT_EQ(parsed.cmd.nPort, 58887);
  EXPECT_STREQ(parsed.cmd.szText[PARAM_DEST_FOLDER], "\\home\\游戏");
  EXPECT_STREQ(parsed.cmd.szText[PARAM_COMPLETION], "g.exe/-s/");
  EXPECT_STREQ(parsed.cmd.szText[PARAM_FINAL_TEXT], "成功下载！");

  // 259 characters fit a field; 260 are refused with a notice, never cut.
  for (int len : {259, 260}) {
    std::string line = "\\p\\u.exe (1) (2) (p) (" + std::string(size_t(len), 'd') + ") () (t)";
    bool ok = ParseUpdateCommandLine(line.c_str(), parsed, error);
    EXPECT_EQ(ok, len == 259) << len;
    if (ok) {
      EXPECT_EQ(strlen(parsed.cmd.szText[PARAM_DEST_FOLDER]), 259u);
    } else {
      EXPECT_NE(error.find("第4组参数过长"), std::string::npos) << error;
    }
  }
  // A seventh group is refused whatever its length.
  std::string line = "\\p\\u.exe (1) (2) (p) (d) () (t) (" + std::string(400, 'x') + ")";
  EXPECT_FALSE(ParseUpdateCommandLine(line.c_str(), parsed, error));
}

TEST(UpdaterCommandLine, AddressAndPortConversions)
{
  // The parts replace the bytes of 0x7F000001 from the lowest up, and a part that is not given
  // leaves its byte alone: "10" changes 01 to 0A, and "10.20" also puts 0x14 into the second byte.
  // A part above 255 keeps its low eight bits, so 256 becomes 0. Text without digits leaves the
  // whole default.
  struct {
    const char* text;
    DWORD value;
  } addrs[] = {{"192.0.2.7", 0x070200C0},  {"127.0.0.1", 0x0100007F}, {"", 0x7F000001},
               {"10", 0x7F00000A},         {"10.20", 0x7F00140A},     {"256.1.1.1", 0x01010100},
               {"abc", 0x7F000001}};
  for (auto& a : addrs) EXPECT_EQ(ParseServerAddress(a.text), a.value) << a.text;
  // The leading number counts, as with atoi: blanks before it and text after it are ignored, and
  // no digits give 0. The sign survives, so no port range is enforced here.
  struct {
    const char* text;
    int value;
  } ports[] = {{"58887", 58887}, {"-5", -5}, {"port", 0}, {"", 0}, {" 80x", 80}};
  for (auto& p : ports) EXPECT_EQ(ParsePort(p.text), p.value) << p.text;
}

TEST(UpdaterCommandLine, CompletionCommandSplit)
{
  // The first slash ends the file and the second ends the parameters; whatever follows is the
  // directory, later slashes included, as in "\\dir/sub". Without a second slash the parameters
  // run to the end. Backslashes do not split.
  struct {
    const char* cmd;
    const char* file;
    const char* params;
    const char* dir;
  } cases[] = {{"game.exe/-start/", "game.exe", "-start", ""},
               {"game.exe", "game.exe", "", ""},
               {"\\p\\HallGate.exe", "\\p\\HallGate.exe", "", ""},
               {"a.exe/-x -y/\\dir/sub", "a.exe", "-x -y", "\\dir/sub"},
               {"a.exe/-x", "a.exe", "-x", ""},
               {"", "", "", ""}};
  for (auto& c : cases) {
    std::string f, p, d;
    SplitCompletionCommand(c.cmd, f, p, d);
    EXPECT_EQ(f, c.file) << c.cmd;
    EXPECT_EQ(p, c.params) << c.cmd;
    EXPECT_EQ(d, c.dir) << c.cmd;
  }
}

TEST(UpdaterProgress, TextFormsAndBarPosition)
{
  // The done count picks the form for both numbers, and its limits are strict: at exactly 1000
  // there are no commas, even in the total of 20000, while 1001 groups both. In the same way
  // 1000000 gets one comma and 1000001 gets two.
  struct {
    int p, d, t;
    const char* text;
  } texts[] = {
      {5, 1000, 20000, "完成5%[1000,共20000]。"},
      {5, 1001, 20000, "完成5%[1,001,共20,000]。"},
      {50, 1000000, 2000000, "完成50%[1000,000,共2000,000]。"},
      {50, 1000001, 2000000, "完成50%[1,000,001,共2,000,000]。"},
      {99, 12345678, 12400000, "完成99%[12,345,678,共12,400,000]。"},
      {0, 0, 0, "完成0%[0,共0]。"},
  };
  for (auto& c : texts) EXPECT_EQ(FormatProgressText(c.p, c.d, c.t), c.text) << c.d;
  // The positions lie on a line from -287 that climbs 324 over 100 percent: 50 gives -287 + 162 =
  // -125, and 99 gives 33.76, rounded to 34. Above 100 the bar stays at 37, also for 2000000000,
  // whose product with 324 would not fit an int. The error value -1 is not raised to 0.
  struct {
    int p, x;
  } bars[] = {{0, -287}, {50, -125}, {99, 34}, {100, 37}, {-1, -290}, {1000, 37}, {2000000000, 37}};
  for (auto& b : bars) EXPECT_EQ(ProgressBarX(b.p), b.x) << b.p;
}

// ---- MainThread: the proxy file, loading the component, the worker's rounds ----

class UpdaterMainThread : public ::testing::Test {
protected:
  void SetUp() override
  {
    LogResetForTests();
    LogSetFolder(WinForm(m_tmp.Path()).c_str(), LogProfile::Updater);
    LogOpen(0, false);
    // Caption and text are joined into one string, the form IsNotice takes apart, and no window
    // opens. The hook holds this fixture's address, so TearDown has to remove it before the
    // fixture dies.
    SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      m_boxes.push_back(std::string(caption) + text);
      return 1;
    });
    // The program folder lies one level below the temporary folder; the log and the ProxyInfo.Bin
    // of these tests lie in its parent.
    m_mt.m_strFolder = WinForm(m_tmp / "prog");
    m_mt.m_dwSettleMs = 0;
    MakeDirsNative(m_tmp / "prog");
  }
  void TearDown() override
  {
    SetMessageBoxHook({});
    LogResetForTests();
  }
  static void MakeDirsNative(const std::string& p) { downctrl::MakeDirs(p); }
  std::string Log() { return ReadText(m_tmp / "LOG0.TXT"); }

  TempDir m_tmp;
  MainThread m_mt;
  std::vector<std::string> m_boxes;
};

TEST_F(UpdaterMainThread, ProxyFileMustBeExactly112Bytes)
{
  m_mt.ReadProxyInfo();
  EXPECT_NE(Log().find("无法打开代理设置文件."), std::string::npos);

  // The filler byte is not zero, so anything copied from a refused file would show in m_ProxyInfo.
  // A file of 100 bytes gets the same message as one that is too long.
  for (size_t size : {100u, 113u, 0u}) {
    WriteText(m_tmp / "ProxyInfo.Bin", std::string(size, '\x07'));
    m_mt.ReadProxyInfo();
    EXPECT_NE(Log().find("Error!代理服务器设置文件过大!"), std::string::npos) << size;
    for (BYTE b : m_mt.m_ProxyInfo) ASSERT_EQ(b, 0) << size;  // left as it was
  }
  // The kind of proxy stands at byte 4 and its host name at byte 16. The block starts out as
  // zeros, so the nine characters copied without a terminator still end in one.
  std::string block(112, '\0');
  block[4] = 2;
  memcpy(&block[16], "proxy.lan", 9);
  WriteText(m_tmp / "ProxyInfo.Bin", block);
  m_mt.ReadProxyInfo();
  EXPECT_NE(Log().find("读取了代理服务器信息：代理类型2."), std::string::npos);
  EXPECT_EQ(memcmp(m_mt.m_ProxyInfo, block.data(), 112), 0);
}

// Puts a test component (from the build) into the program folder as libQzDownCtrl.so.
void InstallComponent(const std::string& progFolder, const char* variant)
{
  std::string src = std::string(HG_BINARY_DIR) + "/tests/updater/" + variant + "/libQzDownCtrl.so";
  // symlink fails when the name is already there, so a test that changes the component has to
  // unlink the first one.
  ASSERT_EQ(symlink(src.c_str(), (progFolder + "/libQzDownCtrl.so").c_str()), 0) << src;
}

TEST_F(UpdaterMainThread, LoadDownCtrlFailures)
{
  EXPECT_FALSE(m_mt.LoadDownCtrl());
  EXPECT_NE(Log().find("载入dll失败(126)"), std::string::npos) << Log();

  // TestAdd is never called, but a component without it is refused.
  InstallComponent(m_tmp / "prog", "notestadd");
  EXPECT_FALSE(m_mt.LoadDownCtrl());
  // One box for both failures so far: the first attempt found no component, the second found one
  // without TestAdd.
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(IsNotice(m_boxes[0], "无法载入下载控件，下载/更新无法进行！")) << m_boxes[0];
  EXPECT_EQ(m_mt.m_hDownCtrl, nullptr);
  unlink((m_tmp / "prog/libQzDownCtrl.so").c_str());

  // A refusal of the parameters is shown with the component's own text.
  InstallComponent(m_tmp / "prog", "scripted");
  WriteText(m_tmp / "script", "refuse 参数不对\n");
  setenv("QZ_SCRIPT", (m_tmp / "script").c_str(), 1);
  EXPECT_FALSE(m_mt.StartDownload());
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_TRUE(IsNotice(m_boxes[1], "参数不对")) << m_boxes[1];
  EXPECT_TRUE(m_mt.m_bRefused);  // a refusal, not a broken component
  EXPECT_NE(Log().find("初始化线程失败！"), std::string::npos);
  // Without a Run pointer there is nothing for a worker round to poll.
  EXPECT_EQ(m_mt.m_pRun, nullptr);
}

TEST_F(UpdaterMainThread, LoadDownCtrlHandsOverTheParameters)
{
  InstallComponent(m_tmp / "prog", "scripted");
  WriteText(m_tmp / "script", "0 0 0 -\n");
  setenv("QZ_SCRIPT", (m_tmp / "script").c_str(), 1);
  setenv("QZ_RECORD", (m_tmp / "record").c_str(), 1);
  std::string block(112, '\0');
  block[4] = 1;
  memcpy(&block[16], "10.0.0.9", 8);
  WriteText(m_tmp / "ProxyInfo.Bin", block);
  ParsedCommandLine parsed;
  std::string error;
  ASSERT_TRUE(ParseUpdateCommandLine("\\p\\u.exe (192.0.2.7) (58887) (游戏) (\\g\\游戏) (g.exe/-s/) (好了)", parsed, error));
  // The command has to be set before loading, because LoadDownCtrl passes it to the component. It
  // also picks up the proxy file without a separate ReadProxyInfo call here: the last two recorded
  // lines are the kind at byte 4 and the host at byte 16.
  m_mt.SetCommand(parsed.cmd);
  ASSERT_TRUE(m_mt.LoadDownCtrl());
  EXPECT_EQ(ReadText(m_tmp / "record"), "070200c0\n58887\n游戏\n\\g\\游戏\ng.exe/-s/\n好了\n1\n10.0.0.9\n");
  EXPECT_TRUE(m_boxes.empty());
}

// ---- The worker's rounds against a scripted component in this process ----

struct Step {
  int percent;
  const char* text;  // null: none
};
// The script is global because FakeRun and FakeInfo are handed over as plain function pointers and
// cannot capture the fixture. Play resets it.
std::vector<Step> g_script;
size_t g_step = 0, g_runCalls = 0;
const Step* g_cur = nullptr;

int32_t FakeRun(int32_t* done, int32_t* total)
{
  ++g_runCalls;
  // The last step repeats once the script has run out, so a single step can serve ten rounds. The
  // script must not be empty, since size() - 1 would wrap around. FakeInfo then answers with the
  // text of this same step.
  g_cur = &g_script[std::min(g_step++, g_script.size() - 1)];
  *done = g_cur->percent * 10;
  *total = 1000;
  return g_cur->percent;
}
const char* FakeInfo() { return g_cur ? g_cur->text : nullptr; }

struct FakeView : DownloadView {
  std::vector<std::pair<int, std::string>> shown;
  int ticks = 0;
  DWORD idle = 0;  // what the layers say of the coming ticks
  DWORD skipped = 0;
  void ShowProgress(int p, int, int, const char* s) override { shown.push_back({p, s ? s : "<none>"}); }
  void Tick() override { ++ticks; }
  DWORD TicksUntilChange() override { return idle; }
  void SkipTicks(DWORD n) override { skipped += n; }
};

class UpdaterWorker : public UpdaterMainThread {
protected:
  void Play(std::vector<Step> script, const char* completion, int rounds)
  {
    g_script = std::move(script);
    g_step = g_runCalls = 0;
    g_cur = nullptr;
    m_mt.m_pRun = FakeRun;
    m_mt.m_pGetErrorInfo = FakeInfo;
    m_mt.m_pView = &m_view;
    strcpy(m_mt.m_szCompletion, completion);
    m_mt.m_Exit = [this](int code) { m_exits.push_back(code); };
    m_mt.m_ShellOpen = [this](const char* f, const char* p, const char* d) {
      m_started.push_back(std::string(f) + "|" + p + "|" + d);
      return true;
    };
    m_mt.m_Flash = [this](HWND) { ++m_flashes; };
    m_mt.m_Notify = [this](HWND, const char* summary, const char* body, bool raise) {
      // What the player has seen by then: the boxes shown and the programs started.
      m_notices.push_back(std::string(summary) + "|" + body + "|" + (raise ? "raise" : "-") + "|" +
                          std::to_string(m_boxes.size()) + std::to_string(m_started.size()));
    };
    m_mt.m_LauncherProgress = [this](int percent) { m_launcher.push_back(percent); };
    for (int i = 0; i < rounds && m_exits.empty(); ++i) m_mt.WorkerRound();
  }
  FakeView m_view;
  std::vector<int> m_exits;
  std::vector<std::string> m_started;
  int m_flashes = 0;
  std::vector<std::string> m_notices;
  std::vector<int> m_launcher;
};

// The pause after SetDownParams no longer holds the window: LoadDownCtrl returns at once, the
// worker's rounds draw meanwhile, and Run is first called when the 1000 ms are over.
TEST_F(UpdaterMainThread, TheSettlePauseRunsOnTheWorkerAfterTheFirstFrames)
{
  InstallComponent(m_tmp / "prog", "scripted");
  WriteText(m_tmp / "script", "0 0 0 -\n");
  setenv("QZ_SCRIPT", (m_tmp / "script").c_str(), 1);
  DWORD now = 7000;
  m_mt.m_Clock = [&] { return now; };
  m_mt.m_dwSettleMs = 1000;
  FakeView view;
  view.idle = 0xFFFFFFFFu;  // a still window: only the Part's tick every 50 ms and the pause
  m_mt.m_pView = &view;
  m_mt.m_dwLastTick = now - 100;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_mt.LoadDownCtrl());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  // Its rounds from here on are counted (the library's own script may hold earlier steps).
  g_script = {{40, "正在下载"}};
  g_step = g_runCalls = 0;
  g_cur = nullptr;
  m_mt.m_pRun = FakeRun;
  m_mt.m_pGetErrorInfo = FakeInfo;
  const DWORD loaded = now;
  m_mt.WorkerRound();  // the first frame
  EXPECT_EQ(view.ticks, 1);
  EXPECT_EQ(m_mt.NextWait(), 1000u);
  for (DWORD later : {60u, 400u, 999u}) {
    now = loaded + later;
    m_mt.WorkerRound();
    EXPECT_EQ(g_runCalls, 0u) << "polled " << later << " ms after SetDownParams";
    EXPECT_EQ(m_mt.NextWait(), 1000 - later);
  }
  EXPECT_EQ(view.ticks, 4);
  EXPECT_TRUE(view.shown.empty());
  now = loaded + 1000;
  m_mt.WorkerRound();
  EXPECT_EQ(g_runCalls, 1u);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0], (std::pair<int, std::string>{40, "正在下载"}));
}

constexpr DWORD DownloadView_kNever = 0xFFFFFFFFu;
int32_t WaitNever(int32_t) { return 0; }
void WakeNothing() {}

// How long the worker waits after a round: until the window's next change or, while the
// component is polled, in the component's own wait; a component without one is polled on the
// short period it always was.
TEST_F(UpdaterWorker, TheWorkerWaitsForTheNextThingToDo)
{
  DWORD now = 10000;
  m_mt.m_Clock = [&] { return now; };
  m_view.idle = DownloadView_kNever;
  Play({{10, "下载中"}}, "", 1);  // ticks at 10000
  EXPECT_EQ(m_mt.NextWait(), 5u);
  m_mt.m_pWaitWork = WaitNever;
  m_mt.m_pWakeWork = WakeNothing;
  EXPECT_EQ(m_mt.NextWait(), 1000u);  // the component waits; at most a second
  m_view.idle = 0;  // something is dirty: the next tick, more than 50 ms after the last
  now += 20;
  EXPECT_EQ(m_mt.NextWait(), 31u);
  m_view.idle = 5;
  EXPECT_EQ(m_mt.NextWait(), 6 * 50 + 1 - 20u);

  // Waking late: the ticks that change nothing are counted in, never more than the view said.
  int ticks = m_view.ticks;
  now += 6 * 50;
  m_mt.WorkerRound();
  EXPECT_EQ(m_view.ticks, ticks + 1);
  EXPECT_EQ(m_view.skipped, 5u);
}

TEST_F(UpdaterWorker, TheDisplayChangesOnlyWithTheText)
{
  // The step at 20 has a new percentage but the old text, so nothing is drawn. The step without
  // text does not make the worker forget the last one either: 40 still counts as unchanged.
  Play({{10, "下载中"}, {20, "下载中"}, {30, nullptr}, {40, "下载中"}, {50, "快好了"}}, "", 5);
  ASSERT_EQ(m_view.shown.size(), 2u);
  EXPECT_EQ(m_view.shown[0], (std::pair<int, std::string>{10, "下载中"}));
  EXPECT_EQ(m_view.shown[1], (std::pair<int, std::string>{50, "快好了"}));
  EXPECT_TRUE(m_exits.empty());
}

TEST_F(UpdaterWorker, HundredWithoutTextDoesNotFinish)
{
  Play({{100, nullptr}}, "game.exe", 10);
  EXPECT_FALSE(m_mt.m_bFinished);
  EXPECT_TRUE(m_exits.empty());
  EXPECT_TRUE(m_started.empty());
  EXPECT_EQ(g_runCalls, 10u);
}

TEST_F(UpdaterWorker, ANegativeResultIsShownAndEndsWithCodeOne)
{
  Play({{30, "下载中"}, {-1, "下载中断"}}, "game.exe", 10);
  ASSERT_EQ(m_exits, std::vector<int>{1});
  EXPECT_EQ(m_view.shown.back(), (std::pair<int, std::string>{-1, "下载中断"}));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_TRUE(IsNotice(m_boxes[0], "下载中断")) << m_boxes[0];
  EXPECT_TRUE(m_started.empty());
}

TEST_F(UpdaterWorker, CompletionCommandIsStartedThenCodeZero)
{
  struct {
    const char* completion;
    const char* started;
  } cases[] = {{"game.exe/-start/", "game.exe|-start|"}, {"\\p\\HallGate.exe", "\\p\\HallGate.exe||"}};
  for (auto& c : cases) {
    m_exits.clear();
    m_started.clear();
    // Both rows share one MainThread, and a finished one would not ask the component again.
    m_mt.m_bFinished = false;
    m_mt.m_szLastText[0] = 0;
    Play({{90, "下载中"}, {100, "完成"}}, c.completion, 10);
    EXPECT_EQ(m_exits, std::vector<int>{0});
    EXPECT_EQ(m_started, std::vector<std::string>{c.started});
    EXPECT_NE(Log().find("自动激活："), std::string::npos);
  }
}

TEST_F(UpdaterWorker, EmptyCompletionKeepsTheWindowAndStopsPolling)
{
  Play({{100, "完成"}}, "", 10);
  EXPECT_TRUE(m_mt.m_bFinished);
  EXPECT_TRUE(m_exits.empty());
  EXPECT_EQ(m_flashes, 1);
  EXPECT_EQ(g_runCalls, 1u);  // finished: the component is not asked again
}

// The end of a job is told to the desktop once, with the game's name (the lobby's own package
// as the lobby's update) and the component's last text, before the failure's box and before a
// completion program starts; a click raises the window only when the window stays. The
// launcher shows each new percentage and nothing once the job has ended.
TEST_F(UpdaterWorker, TheDesktopIsToldHowTheJobEnded)
{
  struct {
    const char* package;
    std::vector<Step> script;
    const char* completion;
    std::string notice;
    std::vector<int> launcher;
  } cases[] = {
      {"Gomoku", {{10, "下载中"}, {10, "下载中"}, {55, "正在安装"}, {100, "请重新双击"}}, "", "Gomoku 安装完成|请重新双击|raise|00",
       {10, 55, -1}},
      {"Gomoku", {{30, "下载中"}, {-1, "下载中断"}}, "game.exe", "Gomoku 安装失败|下载中断|raise|00", {30, -1}},
      {"Gomoku", {{100, "完成"}}, "game.exe", "Gomoku 安装完成|完成|-|00", {-1}},
      {"ZXHallGate", {{100, "成功下载"}}, "\\p\\HallGate.exe", "青枫游戏大厅 更新完成|成功下载|-|00", {-1}},
      {"ZXHallGate", {{-1, "校验失败"}}, "\\p\\HallGate.exe", "青枫游戏大厅 更新失败|校验失败|raise|00", {-1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.notice);
    m_exits.clear();
    m_started.clear();
    m_boxes.clear();
    m_notices.clear();
    m_launcher.clear();
    m_mt.m_bFinished = false;
    m_mt.m_szLastText[0] = 0;
    strcpy(m_mt.m_szPackage, c.package);
    Play(c.script, c.completion, 10);
    EXPECT_EQ(m_notices, std::vector<std::string>{c.notice});
    EXPECT_EQ(m_launcher, c.launcher);
  }
}

TEST_F(UpdaterWorker, TicksEvery50MsAndSurvivesAClockGoingBack)
{
  Play({{0, nullptr}}, "", 1);
  int before = m_view.ticks;
  // Moving the last tick back by 60 stands in for 60 ms going by, so the test does not have to
  // sleep.
  m_mt.m_dwLastTick -= 60;
  m_mt.WorkerRound();
  EXPECT_EQ(m_view.ticks, before + 1);
  m_mt.WorkerRound();
  EXPECT_EQ(m_view.ticks, before + 1);  // not again within 50 ms
  m_mt.m_dwLastTick += 100000;          // "last" lies in the future: the clock went back
  m_mt.WorkerRound();
  EXPECT_EQ(m_view.ticks, before + 1);
  // This ticks only if the round before set m_dwLastTick back to the present; otherwise it would
  // still lie 99940 ms ahead.
  m_mt.m_dwLastTick -= 60;
  m_mt.WorkerRound();
  EXPECT_EQ(m_view.ticks, before + 2);
}

int32_t g_busy = 0;
int32_t FakeBusy() { return g_busy; }

// A close while the component installs waits: the window says so, the component is polled on,
// and the process ends with the install's outcome (0 installed, 1 rolled back), starting nothing.
TEST_F(UpdaterWorker, ACloseDuringAnInstallWaitsForItsOutcome)
{
  struct Case {
    std::vector<Step> after;
    int code;
  } cases[] = {{{{99, "正在安装…"}, {100, "完成"}}, 0}, {{{99, "正在安装…"}, {-1, "安装失败，已恢复原有文件"}}, 1}};
  for (const Case& c : cases) {
    m_exits.clear();
    m_boxes.clear();
    m_view.shown.clear();
    m_mt.m_bClosing = m_mt.m_bFinished = false;
    m_mt.m_szLastText[0] = 0;
    m_mt.m_pInstallBusy = FakeBusy;
    g_busy = 0;
    Play({{40, "正在下载…"}}, "game.exe", 1);
    EXPECT_TRUE(m_mt.RequestClose()) << "a download closes at once";
    g_busy = 1;
    EXPECT_FALSE(m_mt.RequestClose());
    EXPECT_FALSE(m_mt.RequestClose());  // asking again changes nothing
    ASSERT_FALSE(m_view.shown.empty());
    EXPECT_EQ(m_view.shown.back(), (std::pair<int, std::string>{40, "正在安装，请稍候…"}));
    // Play starts its script from the front, so the download step comes first again. It leaves
    // m_bClosing alone, and so the rounds run with the close still pending.
    std::vector<Step> steps{{40, "正在下载…"}};
    steps.insert(steps.end(), c.after.begin(), c.after.end());
    Play(steps, "game.exe", 10);
    EXPECT_EQ(m_exits, std::vector<int>{c.code});
    EXPECT_TRUE(m_started.empty());
    EXPECT_TRUE(m_boxes.empty()) << "the player asked to close: no box";
    EXPECT_EQ(m_view.shown.back().second, "正在安装，请稍候…");  // kept while waiting
  }
  m_mt.m_pInstallBusy = nullptr;
}

// A close during the download lets the window go at once; the worker may still get the section
// once before the process ends. That round must not poll: a Run that finished the download
// would start an install step, and the process's end would cut it off half-way.
TEST_F(UpdaterWorker, OnceTheWindowIsGoneNoRoundPollsTheComponent)
{
  m_mt.m_pInstallBusy = FakeBusy;
  g_busy = 0;
  Play({{40, "正在下载…"}}, "game.exe", 1);
  ASSERT_EQ(g_runCalls, 1u);
  EXPECT_TRUE(m_mt.RequestClose());
  m_mt.WindowDestroyed();
  int ticks = m_view.ticks;
  // Finding no exit code after these rounds shows that ending the process is not left to a worker
  // round here.
  for (int i = 0; i < 3; ++i) m_mt.WorkerRound();
  EXPECT_EQ(g_runCalls, 1u);
  EXPECT_EQ(m_view.ticks, ticks);  // nor draws into the window that is gone
  EXPECT_TRUE(m_exits.empty());
  m_mt.m_pInstallBusy = nullptr;
}

}  // namespace

// The updater shows a drawn window and drives the component: no web view, no secrets.
TEST(UpdaterProgramFile, LinksNeitherTheWebViewNorTheSecretStore)
{
  FILE* p = popen("readelf -d " HG_DIST_DIR "/QzUpdateControl 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  ASSERT_NE(out.find("[libgtk-3"), std::string::npos) << out;
  for (const char* lib : {"webkit", "javascriptcore", "soup", "secret", "sodium", "curl", "archive"})
    EXPECT_EQ(out.find(std::string("[lib") + lib), std::string::npos) << lib << "\n" << out;
}
