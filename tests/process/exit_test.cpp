// Both programs end the process at once when their loop is over: the session or worker thread
// may still run, so no static object or library is torn down under it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/test_folder.h"
#include "platform/window.h"

namespace {

// Runs program headless in a working folder that is gone, so its start ends at once with a
// message (written to standard error) and a failure status. Returns the exit code.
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
    EXPECT_EQ(RunWithoutWorkingFolder(program, probe, dir.Native()), 1);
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

namespace {

// Runs program headless in folder with the arguments; its exit code, and what it wrote to
// standard error (where a headless box goes) in err.
int RunHeadless(const std::string& program, const std::string& folder, const std::vector<std::string>& args,
                std::string& err)
{
  const std::string errFile = folder + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(120);
    setenv("HALLGATE_BACKEND", "null", 1);
    setenv("XDG_DATA_HOME", (folder + "/.data").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("HALLGATE_COMMAND_LINE");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream f(errFile, std::ios::binary);
  err.assign(std::istreambuf_iterator<char>(f), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A start that cannot go on shows its box and ends with a failure status, for both programs.
TEST(ProgramEnd, AFailedStartShowsItsBoxAndFails)
{
  const std::string lobby = std::string(HG_DIST_DIR) + "/HallGate";
  const std::string updater = std::string(HG_DIST_DIR) + "/QzUpdateControl";
  if (!std::filesystem::exists(lobby) || !std::filesystem::exists(updater))
    GTEST_SKIP() << "the programs are not built";
  struct Case {
    const char* what;
    const std::string* program;
    const char* picIndex;  // written as LoginScript/PicIdx.Bin when not null
    const char* brokenPicture;  // when not null: the program folder's skin, with this file spoilt
    std::vector<std::string> args;
    const char* box;  // part of standard error (UTF-8)
  };
  const Case cases[] = {
      {"a picture index cut short", &lobby, "\x18\x01", nullptr, {}, u8"[注意：] 图片索引LoginScript/PicIdx.Bin的"},
      {"no picture index", &lobby, nullptr, nullptr, {}, u8"[注意：]"},
      // The frame only logs this one; the player still gets a box with the reason.
      {"a button picture the login frame needs", &lobby, nullptr, "LoginScript/Btn/BuyGold_0.png", {},
       u8"[错误] 登录大厅初始化失败！可能缺少文件或需要重新安装。\n\nError!无法载入"},
      {"no pictures of its own", &updater, nullptr, nullptr, {"(127.0.0.1)", "(1)", "(p)", "(d)", "()", "(t)"},
       u8"下载程序初始化失败！可能缺少文件或需要重新安装。"},
      {"a group too many", &updater, nullptr, nullptr, {"(127.0.0.1)", "(1)", "(p)", "(d)", "()", "(t)", "(x)"},
       u8"参数数目错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder dir;
    if (c.picIndex)
      dir.Write("LoginScript/PicIdx.Bin", c.picIndex);
    if (c.brokenPicture) {
      for (const char* part : {"SitInfo.xml", "LoginScript", "Public", "LOGINPACK", u8"动画脚本"})
        std::filesystem::copy(std::string(HG_DIST_DIR) + "/" + part, dir.Native() + "/" + part,
                              std::filesystem::copy_options::recursive);
      ASSERT_TRUE(std::filesystem::exists(dir.Native() + "/" + c.brokenPicture));
      dir.Write(c.brokenPicture, "not a picture");
    }
    std::string err;
    EXPECT_EQ(RunHeadless(*c.program, dir.Native(), c.args, err), 1) << err;
    EXPECT_NE(err.find(c.box), std::string::npos) << err;
    if (c.brokenPicture) {  // the file named as on this system (the index keeps names lower-cased)
      std::string lower = err, name = c.brokenPicture;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char b) { return char(std::tolower(b)); });
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char b) { return char(std::tolower(b)); });
      EXPECT_NE(lower.find(name), std::string::npos) << err;
    }
  }
}

// Neither program leaves a core file with a typed password in it, nor lets another process of
// the user read its memory; what they start keeps the player's core limit (a game that crashes
// under Wine may still leave its core).
TEST(ProgramEnd, CoreDumpsAreOffOnceThePlatformIsUp)
{
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit before {}, after {};
    if (getrlimit(RLIMIT_CORE, &before) != 0)
      _exit(3);
    before.rlim_cur = before.rlim_max;  // a limit above zero, as a player may have set it
    if (before.rlim_cur == 0)
      _exit(6);
    if (setrlimit(RLIMIT_CORE, &before) != 0)
      _exit(3);
    setenv("HALLGATE_BACKEND", "null", 1);
    if (!PlatformInit())
      _exit(2);
    if (prctl(PR_GET_DUMPABLE) != 0)
      _exit(4);
    _exit(getrlimit(RLIMIT_CORE, &after) == 0 && after.rlim_cur == before.rlim_cur ? 0 : 5);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 6)
    GTEST_SKIP() << "core files are forbidden here (hard limit 0): nothing to keep";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no platform, 4: still dumpable, 5: the core limit changed";
}
