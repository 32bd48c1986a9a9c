/*
 * Runs the log against a folder of the test's own and checks what reaches the disk and what
 * reaches the user as a message box. The log's state is global to the process, so the fixture
 * resets it before and after each test, points it at the folder and replaces the message box with
 * a hook that records into m_boxes. Tests then open the log, print and read the files back. Where
 * the log is expected to end the process, the call runs in a child, which has to pass its box text
 * back through a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "platform/gbk.h"
#include "platform/msgbox.h"
#include "test_folder.h"

namespace {

struct Box {
  std::string text, caption;
};

class LogTest : public ::testing::Test {
protected:
  // The reset comes first so that the folder set next isn't lost with the state of an earlier
  // test.
  void SetUp() override
  {
    LogResetForTests();
    LogSetFolder(m_dir.Win().c_str());
    SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      m_boxes.push_back({text, caption});
      return IDOK;
    });
  }
  void TearDown() override
  {
    // The hook holds this, so it must go before the fixture is destroyed.
    SetMessageBoxHook(nullptr);
    LogResetForTests();
  }
  // A final line feed adds no empty line: "a\nb\n" gives two entries, so the sizes checked below
  // are counts of written lines.
  std::vector<std::string> Lines(const std::string& file) const
  {
    std::istringstream in(m_dir.Read(file));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    return lines;
  }

  TestFolder m_dir;
  std::vector<Box> m_boxes;
};

TEST_F(LogTest, FirstFileStartsWithItsHeaderAndLinesCarryThePrefix)
{
  ASSERT_TRUE(LogOpen(0, false));
  LogPrint(0, "LOG系统开始工作！");
  LogPrint(0, "%s=%d", "n", 7);
  auto lines = Lines("LOG0.TXT");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "创建新文件LOG0.TXT,上一日志文件已满！");
  EXPECT_EQ(lines[1], "QZGAME: LOG系统开始工作！");
  EXPECT_EQ(lines[2], "QZGAME: n=7");
  LogUpdatePrefix();
  LogPrint(0, "later");
  lines = Lines("LOG0.TXT");
  const std::string& l = lines.back();
  // Eight characters of time, a colon and the five of "later" make 14. The digits are checked by
  // position because the time itself differs on each run.
  ASSERT_EQ(l.size(), 14u) << l;
  for (int i : {0, 1, 3, 4, 6, 7})
    EXPECT_TRUE(isdigit((unsigned char)l[i])) << l;
  EXPECT_EQ(l[2], ':');
  EXPECT_EQ(l[5], ':');
  EXPECT_EQ(l.substr(8), ":later");
}

TEST_F(LogTest, RollsOverAfter36001Lines)
{
  ASSERT_TRUE(LogOpen(0, false));
  for (int i = 0; i < 36001; ++i)
    LogPrint(0, "%d", i);
  EXPECT_EQ(Lines("LOG0.TXT").size(), 36002u);  // header + 36001 lines
  // This line triggers the change of file. The old file gets a closing line, 36002 + 1 = 36003,
  // and the new one holds its header and this line.
  LogPrint(0, "next");
  auto old = Lines("LOG0.TXT");
  ASSERT_EQ(old.size(), 36003u);
  EXPECT_EQ(old.back(), "创建新文件LOG1.TXT,这一日志文件已满！");
  auto fresh = Lines("LOG1.TXT");
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0], "创建新文件LOG1.TXT,上一日志文件已满！");
  EXPECT_EQ(fresh[1], "QZGAME: next");
}

TEST_F(LogTest, AFileHeldByAnotherWriterSendsTheLogToTheNextName)
{
  m_dir.Write("LOG0.TXT", "kept\n");
  int fd = open((m_dir.Native() + "/LOG0.TXT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to the open file, not to the process, so this descriptor shuts out the
  // log's own open although both are in one process.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(LogOpen(0, false));
  LogPrint(0, "x");
  EXPECT_EQ(m_dir.Read("LOG0.TXT"), "kept\n");  // the other writer's file is untouched
  EXPECT_EQ(Lines("LOG0_.TXT").size(), 2u);
  close(fd);
}

// A start keeps the files of the run before it, one run deep, where only their user reads them.
TEST_F(LogTest, TheRunBeforeIsKeptOneRunDeep)
{
  // Literals here are GBK at run time, while names on the disk are UTF-8.
  const std::string kept = GbkToUtf8("上次运行");
  auto mode = [this](const std::string& rel) {
    struct stat st {};
    EXPECT_EQ(stat((m_dir.Native() + "/" + rel).c_str(), &st), 0) << rel;
    return st.st_mode & 07777;
  };
  // Three names that count as log files, one in lower case and one with the underscore of a taken
  // name, then two that only resemble them and must stay.
  m_dir.Write("LOG0.TXT", "run 2\n");
  m_dir.Write("log1.txt", "run 2, second file\n");
  m_dir.Write("LOG0_.TXT", "run 2, taken name\n");
  m_dir.Write("wine.log", "wine\n");
  m_dir.Write("LOGBOOK.TXT", "not a log of ours\n");
  m_dir.Write(kept + "/LOG0.TXT", "run 1\n");
  m_dir.Write(kept + "/LOG7.TXT", "run 1 too\n");
  m_dir.Write(kept + "/notes.txt", "the player's\n");
  // Modes looser than the expected ones, so that the checks for 0600 and 0700 below prove that
  // they were tightened.
  chmod((m_dir.Native() + "/LOG0.TXT").c_str(), 0644);
  chmod((m_dir.Native() + "/" + kept).c_str(), 0755);

  ASSERT_TRUE(LogOpen(0, false));
  LogPrint(0, "run 3");
  EXPECT_EQ(m_dir.Read(kept + "/LOG0.TXT"), "run 2\n");
  EXPECT_EQ(m_dir.Read(kept + "/log1.txt"), "run 2, second file\n");
  EXPECT_EQ(m_dir.Read(kept + "/LOG0_.TXT"), "run 2, taken name\n");
  // The older run's log is dropped even though no new file has its name, while the player's notes
  // beside it stay.
  EXPECT_FALSE(std::filesystem::exists(m_dir.Native() + "/" + kept + "/LOG7.TXT"));
  EXPECT_EQ(m_dir.Read(kept + "/notes.txt"), "the player's\n");
  EXPECT_EQ(m_dir.Read("wine.log"), "wine\n");
  EXPECT_EQ(m_dir.Read("LOGBOOK.TXT"), "not a log of ours\n");
  EXPECT_FALSE(std::filesystem::exists(m_dir.Native() + "/log1.txt"));
  EXPECT_EQ(mode("LOG0.TXT"), 0600u);
  EXPECT_EQ(mode(kept), 0700u);
  EXPECT_EQ(mode(kept + "/LOG0.TXT"), 0600u);

  // Opening again in the same run keeps nothing more; the next start keeps this run.
  ASSERT_TRUE(LogOpen(0, false));
  EXPECT_EQ(m_dir.Read(kept + "/LOG0.TXT"), "run 2\n");
  LogPrint(0, "run 3 again");
  // The reset stands in for a new process: the same call that kept nothing a moment ago now moves
  // the files.
  LogResetForTests();
  ASSERT_TRUE(LogOpen(0, false));
  EXPECT_NE(m_dir.Read(kept + "/LOG0.TXT").find("run 3 again"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(m_dir.Native() + "/" + kept + "/log1.txt"));
}

TEST_F(LogTest, FilesOfARunStillWritingStayWhereTheyAre)
{
  m_dir.Write("LOG0.TXT", "running\n");
  m_dir.Write("LOG1.TXT", "running too\n");
  // Only LOG1.TXT is locked, yet LOG0.TXT has to stay too: one file in use holds back the whole
  // move, and the folder for the kept run isn't even created.
  int fd = open((m_dir.Native() + "/LOG1.TXT").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(LogOpen(0, false));
  EXPECT_EQ(m_dir.Read("LOG1.TXT"), "running too\n");
  EXPECT_FALSE(std::filesystem::exists(m_dir.Native() + "/" + GbkToUtf8("上次运行")));
  close(fd);
}

TEST_F(LogTest, NoFileAfterTenNamesEndsTheProcess)
{
  LogSetFolder((m_dir.Win() + "\\missing").c_str());
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(LogOpen(0, false), ::testing::ExitedWithCode(254), "");
}

// The box names the folder and why nothing can be written there: a home the user may not
// write into, a read-only disk.
TEST_F(LogTest, NoFileTellsTheFolderAndTheReason)
{
  const std::string home = m_dir.Native() + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  // Lets a child that has given up root pass through the test's folder to reach home.
  chmod(m_dir.Native().c_str(), 0755);
  struct Case {
    const char* what;
    bool readOnlyDisk;
    const char* reason;
  };
  const Case cases[] = {
      {"a home without the right to write", false, u8"原因：没有在上级文件夹中创建文件夹的权限"},
      {"a read-only disk", true, u8"原因：磁盘是只读的"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnlyDisk && geteuid() != 0)
      continue;  // a read-only mount of its own needs root
    // For the read-only disk the mode does allow writing, so that the mount alone can be the
    // reason reported.
    chmod(home.c_str(), c.readOnlyDisk ? 0755 : 0555);
    const std::string boxFile = m_dir.Native() + "/box.txt";
    // Removes the text of the case before, which could otherwise pass for this one's.
    unlink(boxFile.c_str());
    const std::string folder = m_dir.Win() + "\\home\\VantorGames\\ZXHallGate";
    // Everything in the braces runs in the child. The box file is opened first, while the child
    // still has the right to create it, and its descriptor is static so that the hook can use it
    // without a capture. Set-up failures exit with 3, 4 or 5, so they can't be taken for the
    // expected 254.
    EXPECT_EXIT(
        {
          static int fd = open(boxFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          SetMessageBoxHook([](HWND, const char* text, const char* caption, UINT) {
            std::string line = std::string(caption) + "|" + text;
            if (write(fd, line.data(), line.size()) < 0) _exit(3);
            return IDOK;
          });
          if (c.readOnlyDisk) {
            // A mount namespace of the child's own, made private so that nothing spreads to the
            // system's mounts. The bind and the read-only remount are separate steps because a
            // first bind ignores the read-only flag. In the other case root gives up its rights,
            // since permission bits don't stop root; the group goes first, as the right to change
            // it is lost with the user id.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, home.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
              _exit(4);
          } else if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
            _exit(5);
          }
          LogSetFolder(folder.c_str());
          LogOpen(0, false);
        },
        ::testing::ExitedWithCode(254), "");
    std::string box = GbkToUtf8(m_dir.Read("box.txt"));
    // rfind from position 0 tests the beginning of the text only; the caption stands before the
    // bar.
    EXPECT_EQ(box.rfind(u8"错误：|无法创建日志文件！程序结束！\n\n日志文件夹：" + home + "/VantorGames/ZXHallGate\n", 0), 0u)
        << box;
    EXPECT_NE(box.find(c.reason), std::string::npos) << box;
  }
  chmod(home.c_str(), 0755);
}

TEST_F(LogTest, NoticesQueueUntilMoreThanAHundredWait)
{
  ASSERT_TRUE(LogOpen(0, false));
  LogPrint(1, "shown at once while starting");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, "注意：");
  EXPECT_EQ(m_boxes[0].text, "QZGAME: shown at once while starting");

  LogSetDirectNotice(false);
  // Queues n0 to n100, which is 101 notices: more than a hundred wait only once the last is in, so
  // none of these is shown.
  for (int i = 0; i < 101; ++i)
    LogPrint(1, "n%d", i);
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_FALSE(LogDirectNotice());
  LogPrint(1, "overflow");  // 101 waiting: from now on every notice is shown at once
  EXPECT_TRUE(LogDirectNotice());
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1].text, "QZGAME: overflow");
  std::string first;
  ASSERT_TRUE(LogTakeNotice(first));
  EXPECT_EQ(first, "QZGAME: n0");
  // Taking n0 leaves 100 waiting, which is no longer more than a hundred, but the log doesn't go
  // back to queueing by itself.
  LogPrint(1, "still direct");
  EXPECT_EQ(m_boxes.size(), 3u);
}

// Atomic because the hook runs on whichever thread prints the notice.
std::atomic<int> g_wakes{0};

TEST_F(LogTest, AQueuedNoticeFromAnyThreadWakesTheUi)
{
  ASSERT_TRUE(LogOpen(0, false));
  g_wakes = 0;
  LogSetNoticeWake([] { ++g_wakes; });
  LogPrint(1, "shown at once: nothing to wake for");
  LogSetDirectNotice(false);
  LogPrint(0, "a plain line");
  // Neither a notice shown at once nor a plain line wakes the UI; only a queued notice does.
  EXPECT_EQ(g_wakes, 0);
  std::thread([] { LogPrint(1, "from a waiter thread"); }).join();
  EXPECT_EQ(g_wakes, 1);
  EXPECT_TRUE(LogNoticePending());
  LogResetForTests();
  LogPrint(1, "after a reset the hook is gone");
  EXPECT_EQ(g_wakes, 1);
}

TEST_F(LogTest, TheUpdatersCopyShowsEveryNoticeAtOnce)
{
  // Replaces the profile that SetUp chose. With this one, asking for queued notices has no effect:
  // "a" still gets its box, and "b" gets none because it is a plain line.
  LogSetFolder(m_dir.Win().c_str(), LogProfile::Updater);
  ASSERT_TRUE(LogOpen(0, false));
  LogSetDirectNotice(false);
  LogPrint(1, "a");
  LogPrint(0, "b");
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_FALSE(LogNoticePending());
}

TEST_F(LogTest, LongLinesAreCutAt1024Characters)
{
  ASSERT_TRUE(LogOpen(0, false));
  std::string big(3000, 'x');
  LogPrint(0, "%s", big.c_str());
  auto lines = Lines("LOG0.TXT");
  ASSERT_EQ(lines.size(), 2u);
  // The 8 characters of the prefix come on top of the 1024. The other 1976 are dropped, not
  // carried over to another line, hence two lines with the header.
  EXPECT_EQ(lines[1].size(), 8u + 1024u);
}

}  // namespace
