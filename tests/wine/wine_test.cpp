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

// No display: the clients' windows and Wine's own (its prefix being made) would take the focus
// on the display the GUI tests share while they type.
class Headless : public ::testing::Environment {
public:
  void SetUp() override
  {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};
::testing::Environment* const g_headless = ::testing::AddGlobalTestEnvironment(new Headless);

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

namespace {

// Wine's own 32-bit loader is there (wine32 on Debian, the i686 package elsewhere).
bool WineRunsThirtyTwoBit()
{
  return fs::exists("/usr/lib/wine/wine") || fs::exists("/usr/lib/i386-linux-gnu/wine/i386-windows/ntdll.dll") ||
         fs::exists("/usr/lib/wine/i386-windows/ntdll.dll");
}

const std::string kAskForWine32 = "这个游戏是 32 位的 Windows 程序，而已安装的 Wine 只能运行 64 位程序";

StartStatus WaitStart(const ProcessHandle& p)
{
  WaitProcess(p, 180000);
  return GetStartStatus(p);
}

}  // namespace

// Prefixes in each state, made once per run: one as Wine with its 32-bit side makes it, and one
// without that side as the 64-bit-only Wine leaves it (an empty syswow64).
class WinePrefixTable : public WineStartTest {
protected:
  static std::string Full() { return WinePrefixRun::Folder() + "/full"; }
  static std::string Without() { return WinePrefixRun::Folder() + "/without32"; }
  static void SetUpTestSuite()
  {
    if (!WineInstalled() || !WindowsClientBuilt() || !fs::exists(HG_WIN_CLIENT32) || !WineRunsThirtyTwoBit())
      return;
    const std::string env = "WINEPREFIX='" + Full() + "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
    ASSERT_EQ(system((env + "wine wineboot -i >/dev/null 2>&1; " + env + "wineserver -w").c_str()), 0);
    ASSERT_TRUE(fs::exists(Full() + "/drive_c/windows/syswow64/ntdll.dll"));
    ASSERT_EQ(system(("cp -al '" + Full() + "' '" + Without() + "'").c_str()), 0);
    for (const auto& e : fs::directory_iterator(Without() + "/drive_c/windows/syswow64"))
      fs::remove_all(e.path());
  }
  void SetUp() override
  {
    WineStartTest::SetUp();
    if (IsSkipped())
      return;
    if (!fs::exists(HG_WIN_CLIENT32) || !WineRunsThirtyTwoBit())
      GTEST_SKIP() << "needs Wine's 32-bit side (wine32:i386) and the 32-bit sample client (i686 mingw-w64)";
    fs::copy_file(HG_WIN_CLIENT32, m_work + "/DemoClient32.exe");
    // Debian's `wine` without wine32: a 32-bit program gets the 64-bit loader's answer; the
    // rest runs on the 64-bit loader, and a prefix it makes has no 32-bit side.
    m_dir.Write("no32/wine", R"sh(#!/bin/sh
for a in "$@"; do
  if [ -f "$a" ]; then
    at=$(od -An -tu4 -j60 -N4 "$a" 2>/dev/null | tr -d ' ')
    if [ -n "$at" ] && [ "$(od -An -tx1 -j$((at + 4)) -N2 "$a" | tr -d ' ')" = 4c01 ]; then
      echo "Application could not be started, or no application associated with the specified file."
      echo "ShellExecuteEx failed: File not found."
      exit 1
    fi
  fi
done
fresh=; [ -d "$WINEPREFIX" ] || fresh=1
WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@"
code=$?
if [ -n "$fresh" ]; then WINEPREFIX="$WINEPREFIX" wineserver -w; rm -rf "$WINEPREFIX"/drive_c/windows/syswow64/*; fi
exit $code
)sh");
    chmod((m_dir.Native() + "/no32/wine").c_str(), 0755);
    m_path = getenv("PATH");
  }
  void TearDown() override
  {
    setenv("PATH", m_path.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    WineStartTest::TearDown();
  }
  std::string m_path;
};

TEST_F(WinePrefixTable, ThePrefixFollowsTheWineItRunsWith)
{
  enum PrefixState { kFull, kWithout, kNone };
  struct Case {
    const char* name;
    bool thirtyTwoBit;   // the client
    PrefixState prefix;  // before the start
    bool wine32;         // Wine has its 32-bit side
    bool runs;
    const char* told;    // part of the failure's reason, or of the notice of a kept prefix
    bool kept;           // the old prefix is kept beside a new one
    bool fullAfter;      // the prefix has its 32-bit side afterwards
  } cases[] = {
      {"32-bit, full prefix, Wine with wine32", true, kFull, true, true, nullptr, false, true},
      {"32-bit, prefix without 32-bit side, Wine with wine32: a new prefix, the old kept", true, kWithout, true,
       true, "原来的 Wine 环境没有删除", true, true},
      {"32-bit, no prefix, Wine with wine32", true, kNone, true, true, nullptr, false, true},
      {"64-bit, full prefix, Wine with wine32", false, kFull, true, true, nullptr, false, true},
      {"64-bit, prefix without 32-bit side, Wine with wine32: the 64-bit loader", false, kWithout, true, true,
       nullptr, false, false},
      {"64-bit, no prefix, Wine with wine32", false, kNone, true, true, nullptr, false, true},
      {"32-bit, full prefix, Wine without wine32", true, kFull, false, false, kAskForWine32.c_str(), false, true},
      {"32-bit, prefix without 32-bit side, Wine without wine32", true, kWithout, false, false,
       kAskForWine32.c_str(), false, false},
      {"32-bit, no prefix, Wine without wine32", true, kNone, false, false, kAskForWine32.c_str(), false, false},
      {"64-bit, full prefix, Wine without wine32", false, kFull, false, true, nullptr, false, true},
      {"64-bit, prefix without 32-bit side, Wine without wine32", false, kWithout, false, true, nullptr, false,
       false},
      {"64-bit, no prefix, Wine without wine32", false, kNone, false, true, nullptr, false, false},
  };
  unsetenv("WINEPREFIX");
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = m_dir.Native() + "/row" + std::to_string(++row);
    const std::string prefix = data + "/VantorGames/ZXHallGate/wine";
    fs::create_directories(fs::path(prefix).parent_path());
    if (c.prefix != kNone)
      ASSERT_EQ(system(("cp -al '" + (c.prefix == kFull ? Full() : Without()) + "' '" + prefix + "'").c_str()), 0);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("PATH", ((c.wine32 ? "" : m_dir.Native() + "/no32:") + m_path).c_str(), 1);
    {
      std::lock_guard<std::mutex> g(g_reportLock);
      g_reports.clear();
    }
    const size_t before = Records().size();
    ProcessHandle p;
    const std::string client = m_workWin + (c.thirtyTwoBit ? "\\DemoClient32.exe" : "\\DemoClient.exe");
    ASSERT_TRUE(StartProcess(client.c_str(), " 1 2 3 4", m_workWin.c_str(), &p));
    const StartStatus status = WaitStart(p);
    EXPECT_EQ(Records().size(), before + (c.runs ? 1 : 0));
    if (c.runs) {
      EXPECT_EQ(status.phase, StartPhase::kEnded) << GbkToUtf8(status.reason);
      EXPECT_EQ(WaitProcess(p, 0), 7);
      if (Records().size() == before + 1)
        EXPECT_EQ(Records().back().commandLine, " 1 2 3 4");
    } else {
      EXPECT_EQ(status.phase, StartPhase::kFailed);
      EXPECT_NE(status.reason.find(c.told), std::string::npos) << GbkToUtf8(status.reason);
    }
    int kept = 0;
    for (const auto& e : fs::directory_iterator(fs::path(prefix).parent_path()))
      if (e.path().filename().string().rfind("wine.64bit-only-", 0) == 0) {
        ++kept;
        EXPECT_TRUE(fs::exists(e.path() / "drive_c/windows/syswow64"));  // the player's, as it was
        EXPECT_TRUE(fs::is_empty(e.path() / "drive_c/windows/syswow64"));
      }
    EXPECT_EQ(kept, c.kept ? 1 : 0);
    if (c.kept)
      EXPECT_TRUE(Reported(1, c.told));
    if (c.runs || c.prefix != kNone)
      EXPECT_EQ(fs::exists(prefix + "/drive_c/windows/syswow64/ntdll.dll"), c.fullAfter);
    EXPECT_FALSE(fs::exists(prefix + ".new"));
  }

  // The player installs wine32 after a 64-bit-only Wine made the prefix: the next 32-bit start
  // works, nothing else to do.
  setenv("PATH", m_path.c_str(), 1);
  ProcessHandle p;
  ASSERT_TRUE(StartProcess((m_workWin + "\\DemoClient32.exe").c_str(), " 5", m_workWin.c_str(), &p));
  EXPECT_EQ(WaitStart(p).phase, StartPhase::kEnded);
  EXPECT_EQ(Records().back().commandLine, " 5");
}

TEST_F(WineStartTest, LongCommandLinesPassWholeAndTooLongOnesAreRefusedWithTheReason)
{
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  struct Case {
    const char* name;
    size_t size;
    bool starts;
  } cases[] = {
      {"past what a doubled form could carry", 20000, true},
      {"near the longest a Windows program takes", 32000, true},
      {"longer than a Windows program takes", 32767, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line(c.size, 'a');
    line[0] = ' ';
    {
      std::lock_guard<std::mutex> g(g_reportLock);
      g_reports.clear();
    }
    ProcessHandle p;
    const bool started = StartProcess(ClientWin().c_str(), line.c_str(), m_workWin.c_str(), &p);
    EXPECT_EQ(started, c.starts);
    if (started) {
      EXPECT_EQ(WaitProcess(p, 90000), 7);
      ASSERT_FALSE(Records().empty());
      EXPECT_EQ(Records().back().commandLine, line);
    } else {
      EXPECT_TRUE(StartFailureExplained());
      EXPECT_TRUE(Reported(1, "超过了 Windows 程序命令行最多 32767 个字符的限制"));
    }
  }
}

TEST_F(WineStartTest, AStartWineFailsIsToldWithTheReason)
{
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  std::ifstream in(HG_WIN_CLIENT, std::ios::binary);
  const std::string client((std::istreambuf_iterator<char>(in)), {});
  std::string lower = client;
  for (char& ch : lower)
    ch = char(tolower(static_cast<unsigned char>(ch)));
  std::string missingDll = client;
  const size_t at = lower.find("user32.dll");
  ASSERT_NE(at, std::string::npos);
  missingDll.replace(at, 10, "NOSUCH.dll");
  struct Case {
    const char* name;
    std::string program;
    const char* reason;
  } cases[] = {
      {"a DLL it imports is nowhere", missingDll, "程序需要的 DLL 文件找不到"},
      {"a program cut after its headers", client.substr(0, 1024), "不是有效的 Windows 程序"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.Write(std::string(u8"游戏 目录") + "/Broken.exe", c.program);
    ProcessHandle p;
    ASSERT_TRUE(StartProcess((m_workWin + "\\Broken.exe").c_str(), " 1 2 3 4", m_workWin.c_str(), &p));
    WaitProcess(p, 90000);
    const StartStatus status = GetStartStatus(p);
    EXPECT_EQ(status.phase, StartPhase::kFailed);
    EXPECT_NE(status.reason.find(c.reason), std::string::npos) << GbkToUtf8(status.reason);
    EXPECT_EQ(status.log, Utf8ToGbk(LogFolder() + "/wine.log"));
  }
  EXPECT_TRUE(Records().empty());
}

TEST_F(WineStartTest, EndingAWindowsGameEndsItsWineToo)
{
  setenv("WINEPREFIX", Prefix().c_str(), 1);
  setenv("HALLGATE_STANDIN_EXIT", "600000", 1);
  ProcessHandle p;
  ASSERT_TRUE(StartProcess(ClientWin().c_str(), " 1 2 3 4", m_workWin.c_str(), &p));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (Records().empty() && std::chrono::steady_clock::now() < until)
    usleep(100000);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_TRUE(EndProcess(p));
  EXPECT_FALSE(ProcessIsRunning(p));
  // Nothing started from this test's folder is left (the client is Wine's child, not ours).
  const std::string folder = fs::path(m_dir.Native()).filename().string();
  // (The first character in brackets: the shell that runs pgrep does not match itself.)
  EXPECT_NE(system(("pgrep -f '[" + folder.substr(0, 1) + "]" + folder.substr(1) + "' >/dev/null").c_str()), 0);
}
