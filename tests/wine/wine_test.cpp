#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../core/test_folder.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/process.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;

namespace {

::testing::Environment* const g_prefixRun = ::testing::AddGlobalTestEnvironment(new WinePrefixRun);

// What the process start reported.
struct Report {
  int important;
  std::string text;  // GBK
};
std::mutex g_reportLock;
std::vector<Report> g_reports;
void Capture(int important, const char* text)
{
  std::lock_guard<std::mutex> g(g_reportLock);
  g_reports.push_back({important, text});
}
std::vector<Report> Reports()
{
  std::lock_guard<std::mutex> g(g_reportLock);
  return g_reports;
}
bool Reported(int important, const std::string& part)
{
  for (const Report& r : Reports())
    if (r.important == important && r.text.find(part) != std::string::npos)
      return true;
  return false;
}

// A minimal PE header: "MZ", the PE offset at 0x3C, "PE\0\0" there.
std::string PeHeader(uint32_t offset = 0x40, const char* signature = "PE\0\0")
{
  std::string h(0x80, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  memcpy(&h[0x3C], &offset, 4);
  if (offset + 4 <= h.size())
    memcpy(&h[offset], signature, 4);
  return h;
}

TEST(WindowsProgram, OnlyAnMzHeaderPointingAtPeIsOne)
{
  TestFolder dir;
  std::ifstream elf("/bin/true", std::ios::binary);
  const std::string elfBytes((std::istreambuf_iterator<char>(elf)), {});
  struct Case {
    const char* name;
    std::string content;
    bool windows;
  } cases[] = {
      {"a PE header", PeHeader(), true},
      {"a PE header far into the file", PeHeader(0x78), true},
      {"an MZ header whose offset names another signature", PeHeader(0x40, "PX\0\0"), false},
      {"an MZ header pointing past the end", PeHeader(0x7FFFFFF0), false},
      {"an MZ header pointing at the last bytes", PeHeader(0x7E), false},
      {"a header cut before the PE offset", std::string("MZ\x90\0\x03", 5), false},
      {"a header cut inside the signature", PeHeader().substr(0, 0x42), false},
      {"a Linux program", elfBytes, false},
      {"a shell script", "#!/bin/sh\nexit 3\n", false},
      {"text named like a program", "not a program\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("x.exe", c.content);
    EXPECT_EQ(IsWindowsProgram((dir.Native() + "/x.exe").c_str()), c.windows);
  }
  EXPECT_FALSE(IsWindowsProgram(dir.Native().c_str()));  // a folder
  EXPECT_FALSE(IsWindowsProgram((dir.Native() + "/missing.exe").c_str()));
  EXPECT_FALSE(IsWindowsProgram(nullptr));
  if (WindowsClientBuilt()) {
    EXPECT_TRUE(IsWindowsProgram(HG_WIN_CLIENT));
  }
}

TEST(WindowsProgram, ScriptsAndTextNamedExeAreNotGivenToWine)
{
  TestFolder dir;
  SetProcessReport(dir.Win().c_str(), Capture);
  dir.Write("script.exe", "#!/bin/sh\nexit 3\n");
  chmod((dir.Native() + "/script.exe").c_str(), 0755);
  ProcessHandle p;
  ASSERT_TRUE(StartProcess((dir.Win() + "\\script.exe").c_str(), "", nullptr, &p));
  EXPECT_EQ(WaitProcess(p, 20000), 3);
  dir.Write("text.exe", "not a program\n");
  EXPECT_FALSE(StartProcess((dir.Win() + "\\text.exe").c_str(), "", nullptr, &p));
  EXPECT_FALSE(StartFailureExplained());  // the caller says it failed
  EXPECT_TRUE(Reports().empty());  // Wine never came into it
  SetProcessReport(nullptr, nullptr);
}

TEST(WindowsProgram, WithoutWineANoticeNamesItAndNothingStarts)
{
  TestFolder dir;
  SetProcessReport(dir.Win().c_str(), Capture);
  g_reports.clear();
  dir.Write("game/client.exe", PeHeader());
  fs::create_directories(dir.Native() + "/empty-bin");
  const std::string path = getenv("PATH");
  setenv("PATH", (dir.Native() + "/empty-bin").c_str(), 1);
  ProcessHandle p;
  p.pid = 42;
  const bool started = StartProcess((dir.Win() + "\\game\\client.exe").c_str(), " 1 2 3 4", (dir.Win() + "\\game\\").c_str(), &p);
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_TRUE(StartFailureExplained());  // the notice below is the only one
  EXPECT_EQ(p.pid, 0);
  EXPECT_TRUE(Reported(1, "运行此游戏需要 Wine，请先安装 wine 软件包（如：sudo apt install wine）。"));
  EXPECT_TRUE(Reported(0, "找不到 wine"));
  EXPECT_FALSE(fs::exists(dir.Native() + "/wine"));  // no prefix begun either
  // The next failure is the caller's to report again.
  EXPECT_FALSE(StartProcess((dir.Win() + "\\game\\missing.exe").c_str(), "", nullptr, &p));
  EXPECT_FALSE(StartFailureExplained());
  SetProcessReport(nullptr, nullptr);
}

TEST(WindowsProgram, AThirtyTwoBitGameWhereWineHasNoThirtyTwoBitSideIsToldSo)
{
  TestFolder dir;
  SetProcessReport(dir.Win().c_str(), Capture);
  const std::string path = getenv("PATH");
  const char* given = getenv("WINEPREFIX");
  const std::string prefixBefore = given ? given : "";
  const std::string prefix = dir.Native() + "/prefix";
  // The stand-in Wine comes first; the tools it uses are the system's.
  setenv("PATH", (dir.Native() + "/bin:/usr/bin:/bin").c_str(), 1);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("HALLGATE_WINE_START", HG_DIST_DIR "/hallgate-wine-start.exe", 1);
  // How Wine lays out the prefix it makes: a 64-bit Wine without a 32-bit side gives it an empty
  // syswow64; with one (wine32, or a WoW64 build with no 32-bit unix side) syswow64 holds
  // ntdll.dll; a 32-bit Wine makes no syswow64.
  enum Layout { kNone, kEmptyWow, kFullWow, kThirtyTwo };
  struct Case {
    const char* name;
    uint16_t machine;
    bool fresh;     // the stand-in Wine makes the prefix as it runs; else it is there before
    Layout layout;  // the prefix, once made
    int told;       // how many times the notice is given, all of it by the process's end
  } cases[] = {
      {"32-bit, a 64-bit prefix without a 32-bit side", 0x14C, false, kEmptyWow, 1},
      {"32-bit, a 64-bit prefix with its 32-bit side", 0x14C, false, kFullWow, 0},
      {"32-bit, a 32-bit prefix", 0x14C, false, kThirtyTwo, 0},
      {"64-bit, a 64-bit prefix without a 32-bit side", 0x8664, false, kEmptyWow, 0},
      {"32-bit, first start: Wine makes a prefix without a 32-bit side", 0x14C, true, kEmptyWow, 1},
      {"32-bit, first start: Wine makes a prefix with its 32-bit side", 0x14C, true, kFullWow, 0},
      {"32-bit, first start: Wine makes a 32-bit prefix", 0x14C, true, kThirtyTwo, 0},
      {"32-bit, first start: Wine makes no prefix at all", 0x14C, true, kNone, 0},
      {"64-bit, first start: Wine makes a prefix without a 32-bit side", 0x8664, true, kEmptyWow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(prefix);
    std::string make;
    if (c.layout != kNone)
      make += "mkdir -p \"$WINEPREFIX/drive_c/windows/system32\"\n";
    if (c.layout == kEmptyWow || c.layout == kFullWow)
      make += "mkdir -p \"$WINEPREFIX/drive_c/windows/syswow64\"\n";
    if (c.layout == kFullWow)
      make += "echo MZ > \"$WINEPREFIX/drive_c/windows/syswow64/ntdll.dll\"\n";
    if (c.fresh) {
      // A first start: the prefix appears only once Wine runs, and the game ends at once.
      dir.Write("bin/wine", "#!/bin/sh\n" + make + "exit 0\n");
    } else {
      dir.Write("bin/wine", "#!/bin/sh\nexit 0\n");
      dir.Write("make-prefix", make);
      ASSERT_EQ(system(("WINEPREFIX='" + prefix + "' sh " + dir.Native() + "/make-prefix").c_str()), 0);
    }
    chmod((dir.Native() + "/bin/wine").c_str(), 0755);
    std::string exe = PeHeader();
    memcpy(&exe[0x44], &c.machine, 2);
    dir.Write("game/client.exe", exe);
    {
      std::lock_guard<std::mutex> g(g_reportLock);
      g_reports.clear();
    }
    ProcessHandle p;
    ASSERT_TRUE(StartProcess((dir.Win() + "\\game\\client.exe").c_str(), " 1 2 3 4", nullptr, &p));
    EXPECT_EQ(WaitProcess(p, 20000), 0);
    int told = 0;
    for (const Report& r : Reports())
      told += r.important == 1 && r.text.find("这个游戏是 32 位的 Windows 程序") != std::string::npos;
    EXPECT_EQ(told, c.told);
  }
  setenv("PATH", path.c_str(), 1);
  if (given)
    setenv("WINEPREFIX", prefixBefore.c_str(), 1);
  else
    unsetenv("WINEPREFIX");
  unsetenv("HALLGATE_WINE_START");
  SetProcessReport(nullptr, nullptr);
}

// The Windows sample client, started through Wine, appends what it got to a record file.
struct WinRecord {
  std::string commandLine, cwd, codePage;  // as the client saw them (GBK)
};

class WineStartTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!WineInstalled() || !WindowsClientBuilt())
      GTEST_SKIP() << "needs wine and the Windows sample client (mingw-w64)";
    // A folder with a Chinese name and a blank; the client as unpacked, not marked executable.
    m_work = m_dir.Native() + "/" + std::string(u8"游戏 目录");
    fs::create_directories(m_work);
    fs::copy_file(HG_WIN_CLIENT, m_work + "/DemoClient.exe");
    chmod((m_work + "/DemoClient.exe").c_str(), 0644);
    ASSERT_TRUE(WinPathFromNative(m_work, m_workWin));
    m_records = m_dir.Native() + "/records.txt";
    setenv("HALLGATE_STANDIN_LOG", m_records.c_str(), 1);
    setenv("HALLGATE_STANDIN_EXIT", "0", 1);
    setenv("HALLGATE_STANDIN_CODE", "7", 1);
    setenv("HALLGATE_WINE_START", HG_DIST_DIR "/hallgate-wine-start.exe", 1);
    // The first test makes the prefix in the run's user data folder; the log folder is another.
    fs::create_directories(Home());
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_DATA_HOME", (WinePrefixRun::Folder() + "/data").c_str(), 1);
    fs::create_directories(LogFolder());
    std::string logWin;
    ASSERT_TRUE(WinPathFromNative(LogFolder(), logWin));
    SetProcessReport(logWin.c_str(), Capture);
    std::lock_guard<std::mutex> g(g_reportLock);
    g_reports.clear();
  }
  void TearDown() override
  {
    SetProcessReport(nullptr, nullptr);
    for (const char* v : {"HALLGATE_STANDIN_LOG", "HALLGATE_STANDIN_EXIT", "HALLGATE_STANDIN_CODE", "HALLGATE_WINE_START"})
      unsetenv(v);
    setenv("WINEPREFIX", Prefix().c_str(), 1);
  }
  static std::string Home() { return WinePrefixRun::Folder() + "/home"; }
  static std::string LogFolder() { return WinePrefixRun::Folder() + "/logs"; }
  static std::string Prefix() { return WinePrefixRun::Folder() + "/data/VantorGames/ZXHallGate/wine"; }
  std::string ClientWin() const { return m_workWin + "\\DemoClient.exe"; }
  // Wine's name for the work folder: the Z: drive is the root.
  std::string WorkAsWindowsSees() const
  {
    std::string p = "Z:" + m_work;
    for (char& c : p)
      if (c == '/')
        c = '\\';
    return Utf8ToGbk(p);
  }
  std::vector<WinRecord> Records() const
  {
    std::vector<WinRecord> out;
    std::string all = m_dir.Read("records.txt");
    size_t at = 0;
    for (size_t end; (end = all.find("\nend\n", at)) != std::string::npos; at = end + 5) {
      std::string rec = all.substr(at, end - at + 1);
      auto field = [&](const std::string& name) {
        size_t b = rec.find("\n" + name + "=");
        if (b == std::string::npos)
          return std::string();
        b += name.size() + 2;
        return rec.substr(b, rec.find('\n', b) - b);
      };
      rec = "\n" + rec;
      out.push_back({field("cmdline"), field("cwd"), field("acp")});
    }
    return out;
  }

  TestFolder m_dir;
  std::string m_work, m_workWin, m_records;
};

TEST_F(WineStartTest, FirstStartMakesOurPrefixAndTheClientGetsTheCommandLineByteForByte)
{
  unsetenv("WINEPREFIX");  // ours, one per user, whichever program's log folder it is
  const std::string lines[] = {
      " 100001 16777343 5001 200001",           // a game's launch values, led by a blank
      "(0) (白鹭游戏) (abc)",                   // the self-service program's
      "  runs   of blanks  ",                   // kept as they are
      " \"quoted arg\" a\\\"b c\\\\ \"\" end",  // quotes and backslashes, not re-quoted
      " 礬傾 ——·「」",                          // trail bytes 0x5C and 'A', punctuation
  };
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(GbkToUtf8(lines[i]));
    ProcessHandle p;
    ASSERT_TRUE(StartProcess(ClientWin().c_str(), lines[i].c_str(), (m_workWin + "\\").c_str(), &p));
    EXPECT_EQ(WaitProcess(p, 90000), 7);  // its exit code is seen
    auto records = Records();
    ASSERT_EQ(records.size(), i + 1);
    EXPECT_EQ(records[i].commandLine, lines[i]);
    EXPECT_EQ(records[i].cwd, WorkAsWindowsSees());
    EXPECT_EQ(records[i].codePage, "936");
  }
  EXPECT_TRUE(fs::exists(Prefix() + "/drive_c"));
  EXPECT_TRUE(fs::exists(LogFolder() + "/wine.log"));
  EXPECT_FALSE(fs::exists(LogFolder() + "/wine"));
  EXPECT_FALSE(fs::exists(Home() + "/.wine"));
  EXPECT_TRUE(Reported(0, "正在准备 Wine 环境"));
  EXPECT_TRUE(Reported(0, "通过 Wine 启动 Windows 程序"));
}

TEST_F(WineStartTest, ItsLifeIsTheTrackedProcessAndTheShellStartsItToo)
{
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  setenv("HALLGATE_STANDIN_EXIT", "2500", 1);
  ProcessHandle p;
  ASSERT_TRUE(StartProcess(ClientWin().c_str(), " 1 2 3 4", m_workWin.c_str(), &p));
  EXPECT_EQ(WaitProcess(p, 1000), -1);
  EXPECT_TRUE(ProcessIsRunning(p));
  EXPECT_EQ(WaitProcess(p, 90000), 7);
  EXPECT_FALSE(ProcessIsRunning(p));
  EXPECT_FALSE(Reported(0, "正在准备 Wine 环境"));  // made already

  // The updater's completion command: the shell's "open" of a program in its folder. As the
  // Windows shell does, it puts the program's name in front of the parameters (a program reads
  // its first argument after that name).
  setenv("HALLGATE_STANDIN_EXIT", "0", 1);
  const std::string name = "\"" + WorkAsWindowsSees() + "\\DemoClient.exe\"";
  const std::pair<const char*, std::string> shellCases[] = {{"(a b) (中文)", name + " (a b) (中文)"}, {"", name}};
  for (const auto& [parameters, expected] : shellCases) {
    const size_t before = Records().size();
    ASSERT_TRUE(ShellExecuteA(nullptr, "open", "DemoClient.exe", parameters, m_workWin.c_str()));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Records().size() == before && std::chrono::steady_clock::now() < until)
      usleep(50000);
    auto records = Records();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.back().commandLine, expected);
    EXPECT_EQ(records.back().cwd, WorkAsWindowsSees());
  }
}

TEST_F(WineStartTest, WithoutTheStarterWineFormsTheLineFromTheSameArguments)
{
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  setenv("HALLGATE_WINE_START", "/nonexistent/hallgate-wine-start.exe", 1);
  ProcessHandle p;
  ASSERT_TRUE(StartProcess(ClientWin().c_str(), " 12 \"中文 x\"", m_workWin.c_str(), &p));
  EXPECT_EQ(WaitProcess(p, 90000), 7);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  // Led by the program's path, then the arguments quoted again as Wine does.
  const std::string tail = " 12 \"中文 x\"";
  ASSERT_GT(records[0].commandLine.size(), tail.size());
  EXPECT_EQ(records[0].commandLine.substr(records[0].commandLine.size() - tail.size()), tail);
  EXPECT_NE(records[0].commandLine.find("DemoClient.exe"), std::string::npos);
  EXPECT_TRUE(Reported(0, "未找到 hallgate-wine-start.exe"));
  // The player is told once what is missing.
  ASSERT_TRUE(StartProcess(ClientWin().c_str(), " 1", m_workWin.c_str(), &p));
  EXPECT_EQ(WaitProcess(p, 90000), 7);
  int notices = 0;
  for (const Report& r : Reports())
    notices += r.important && r.text.find("缺少 hallgate-wine-start.exe") != std::string::npos;
  EXPECT_EQ(notices, 1);
}

}  // namespace
