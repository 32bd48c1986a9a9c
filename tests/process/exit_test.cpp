// Both programs end the process at once when their loop is over: the session or worker thread
// may still run, so no static object or library is torn down under it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../core/test_folder.h"

namespace {

// Runs program headless in a working folder that is gone, so its start ends at once with a
// message (written to standard error) and exit code 0. Returns the exit code.
int RunWithoutWorkingFolder(const std::string& program, const std::string& probe, const std::string& home)
{
  TestFolder dir;
  const std::string gone = dir.Native() + "/gone";
  std::filesystem::create_directory(gone);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0)
      _exit(120);
    setenv("HALLGATE_BACKEND", "null", 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("LD_PRELOAD", HG_EXIT_PROBE_LIB, 1);
    setenv("HG_EXIT_PROBE", probe.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProgramEnd, NothingIsTornDownAtTheEnd)
{
  for (const char* name : {"HallGate", "QzUpdateControl"}) {
    SCOPED_TRACE(name);
    const std::string program = std::string(HG_DIST_DIR) + "/" + name;
    if (!std::filesystem::exists(program))
      GTEST_SKIP() << program << " is not built";
    TestFolder dir;
    const std::string probe = dir.Native() + "/ended-with-teardown";
    EXPECT_EQ(RunWithoutWorkingFolder(program, probe, dir.Native()), 0);
    EXPECT_FALSE(std::filesystem::exists(probe));
  }
}

// The probe itself: a program that returns from main leaves its mark.
TEST(ProgramEnd, TheProbeSeesAReturnFromMain)
{
  TestFolder dir;
  const std::string probe = dir.Native() + "/ended-with-teardown";
  EXPECT_EQ(RunWithoutWorkingFolder("/bin/true", probe, dir.Native()), 0);
  EXPECT_TRUE(std::filesystem::exists(probe));
}

}  // namespace
