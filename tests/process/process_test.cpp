#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "../core/test_folder.h"
#include "platform/gbk.h"
#include "platform/process.h"
#include "standin_log.h"

namespace {

// Runs from another folder for the length of a test.
class InFolder {
public:
  explicit InFolder(const std::string& native) : m_old(std::filesystem::current_path()) { std::filesystem::current_path(native); }
  ~InFolder() { std::filesystem::current_path(m_old); }

private:
  std::filesystem::path m_old;
};

using ProcessTest = StandInTest;

TEST_F(ProcessTest, ChildGetsTheWindowsCommandLineSplitAndItsWorkingFolder)
{
  m_dir.Write(std::string("work/") + u8"中文目录" + "/keep", "");  // native names are UTF-8
  // A program named relative to the current folder, as the lobby names game clients; the
  // working folder ends in a backslash, as the lobby forms it.
  InFolder in(HG_DIST_DIR);
  const std::string folder = m_dir.Win() + "\\work\\中文目录\\";
  // "礬" ends in the byte 0x5C and "傾" in 'A': neither may be read as a backslash or a letter.
  const char* commandLine = " 12 -5 \"with  blank\" \"say \\\"hi\\\"\" 中文\\路径 \"礬\" 傾A a\\\\\"b c\"";
  ProcessHandle child;
  ASSERT_TRUE(StartProcess("games\\Sample\\SampleGame.exe", commandLine, folder.c_str(), &child));
  EXPECT_GT(child.pid, 0);
  EXPECT_EQ(WaitProcess(child, 20000), 0);

  auto records = ReadStandInLog(m_log);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].program, "SampleGame");
  EXPECT_EQ(records[0].cwd, m_dir.Native() + "/work/" + std::string(u8"中文目录"));
  // Split by the GBK rules, handed over in UTF-8.
  const std::vector<std::string> expected = {"12", "-5", "with  blank", "say \"hi\"", u8"中文\\路径", u8"礬", u8"傾A", "a\\b c"};
  EXPECT_EQ(records[0].args, expected);
}

TEST_F(ProcessTest, ArgumentsGoOverInUtf8AndTheEnvironmentUnchanged)
{
  setenv("HG_NATIVE", u8"ö中€", 1);
  struct Case {
    const char* name;
    std::string argument;  // GBK, as the code above forms it
    std::string seen;      // what the child gets
  } cases[] = {
      {"GBK text", "中文游戏", u8"中文游戏"},
      {"a four-byte character", "\x81\x30\x8B\x32", u8"ö"},
      {"the euro sign", "\xA2\xE3", u8"€"},
      {"bytes that do not convert go as they are", "a\x80\xFF", "a\x80\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = m_dir.Native() + "/seen";  // a plain ASCII argument
    std::string commandLine = "-c \"printf '%s|%s' \\\"$0\\\" \\\"$HG_NATIVE\\\" > \\\"$1\\\"\" \"" + c.argument + "\" " + out;
    ProcessHandle sh;
    ASSERT_TRUE(StartProcess("\\bin\\sh", commandLine.c_str(), nullptr, &sh));
    ASSERT_EQ(WaitProcess(sh, 20000), 0);
    EXPECT_EQ(m_dir.Read("seen"), c.seen + "|" + u8"ö中€");
  }
  unsetenv("HG_NATIVE");
}

TEST_F(ProcessTest, TheExactCommandLineComesAlongForAProgramOfOurs)
{
  // The child reads it back from its environment: blanks, quotes and Chinese exactly as formed,
  // and a variable of the same name inherited from our own environment is replaced.
  setenv("HALLGATE_COMMAND_LINE", "stale", 1);
  const std::string out = m_dir.Native() + "/line";
  const std::string commandLine = "-c \"printf '%s' \\\"$HALLGATE_COMMAND_LINE\\\" > \\\"$0\\\"\" " + out + "  (a  b) \"(游戏)\"";
  ProcessHandle sh;
  ASSERT_TRUE(StartProcess("\\bin\\sh", commandLine.c_str(), nullptr, &sh));
  ASSERT_EQ(WaitProcess(sh, 20000), 0);
  EXPECT_EQ(m_dir.Read("line"), GbkToUtf8(commandLine));
  unsetenv("HALLGATE_COMMAND_LINE");
}

TEST_F(ProcessTest, ExitCodesAndRunningState)
{
  ProcessHandle sh;
  ASSERT_TRUE(StartProcess("\\bin\\sh", "-c \"exit 7\"", nullptr, &sh));
  EXPECT_EQ(WaitProcess(sh, 20000), 7);
  EXPECT_FALSE(ProcessIsRunning(sh));
  EXPECT_EQ(WaitProcess(sh, 0), 7);  // asked again after the end

  ProcessHandle killed;
  ASSERT_TRUE(StartProcess("\\bin\\sh", "-c \"kill -9 $$\"", "", &killed));
  EXPECT_EQ(WaitProcess(killed, 20000), 128 + SIGKILL);

  ProcessHandle sleeper;
  ASSERT_TRUE(StartProcess("\\bin\\sleep", "30", nullptr, &sleeper));
  EXPECT_TRUE(ProcessIsRunning(sleeper));
  EXPECT_EQ(WaitProcess(sleeper, 50), -1);
  ASSERT_EQ(kill(sleeper.pid, SIGTERM), 0);
  EXPECT_EQ(WaitProcess(sleeper, 20000), 128 + SIGTERM);
  EXPECT_FALSE(ProcessIsRunning(sleeper));
  // Reaped: no zombie is left behind under that number.
  EXPECT_EQ(kill(sleeper.pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, ChildrenAreReapedWithoutBeingAskedFor)
{
  ProcessHandle child;
  ASSERT_TRUE(StartProcess("\\bin\\true", "", nullptr, &child));
  // Nobody waits; the child must still vanish from the process table once it has ended.
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = kill(child.pid, 0) == -1 && errno == ESRCH;
    if (!gone)
      usleep(10000);
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(ProcessIsRunning(child));
}

TEST_F(ProcessTest, ChildInheritsNoHandlesButTheStandardOnes)
{
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  auto probe = [](int n) {
    ProcessHandle p;
    std::string cmd = "-c \"test -e /proc/$$/fd/" + std::to_string(n) + "\"";
    if (!StartProcess("\\bin\\sh", cmd.c_str(), nullptr, &p))
      return -2;
    return WaitProcess(p, 20000);
  };
  EXPECT_EQ(probe(2), 0);
  EXPECT_EQ(probe(fd), 1);
  close(fd);
}

TEST_F(ProcessTest, FailuresAreReported)
{
  m_dir.Write("file.txt", "x");
  ProcessHandle p;
  p.pid = 42;
  EXPECT_FALSE(StartProcess((m_dir.Win() + "\\NoSuch.exe").c_str(), "", nullptr, &p));
  EXPECT_EQ(p.pid, 0);  // the handle is cleared
  EXPECT_FALSE(StartProcess(nullptr, "", nullptr, &p));
  EXPECT_FALSE(StartProcess("\\bin\\true", "", (m_dir.Win() + "\\NoFolder").c_str(), &p));
  EXPECT_FALSE(StartProcess("\\bin\\true", "", (m_dir.Win() + "\\file.txt").c_str(), &p));
  // A file that is not a program.
  EXPECT_FALSE(StartProcess((m_dir.Win() + "\\file.txt").c_str(), "", nullptr, &p));
  EXPECT_FALSE(ProcessIsRunning(ProcessHandle()));
  EXPECT_EQ(WaitProcess(ProcessHandle(), 0), -1);
}

TEST(SystemVersion, AnswersSixWhateverTheKernel)
{
  // The kernel's own version, and one that reports itself as 2.6 (as an old kernel would).
  for (bool oldKernel : {false, true}) {
    SCOPED_TRACE(oldKernel ? "kernel reporting 2.6" : "this kernel");
    EXPECT_EXIT(
        {
          if (oldKernel && personality(static_cast<unsigned long>(PER_LINUX) | UNAME26) == -1)
            _exit(2);
          int major = -1;
          int minor = -1;
          GetSystemVersion(&major, &minor);
          _exit(major == 6 && minor == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(ExitProcessTest, EndsAtOnceWithTheCodeAndFlushedOutput)
{
  TestFolder dir;
  const std::string file = dir.Native() + "/out.txt";
  EXPECT_EXIT(
      {
        FILE* f = fopen(file.c_str(), "w");
        fputs("buffered", f);  // not flushed by hand
        ExitProcess(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(dir.Read("out.txt"), "buffered");
}

}  // namespace
