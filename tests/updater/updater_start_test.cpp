// The updater's start before its window: the working folder it depends on and the log's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/personality.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/msgbox.h"
#include "platform/path.h"
#include "tests/core/test_folder.h"
#include "updater/updater_app.h"

namespace {

// Boxes are recorded instead of shown: "caption|text" of the last one.
std::string g_box;

void RecordBoxes()
{
  SetMessageBoxHook([](HWND, const char* text, const char* caption, UINT) {
    g_box = std::string(caption) + "|" + text;
    return IDOK;
  });
}

// Without a working folder the component and the pictures would be looked for at the root of
// the file system: the updater ends with the lobby's text instead, before anything else.
TEST(UpdaterStart, WithoutAWorkingFolderItEndsWithTheText)
{
  TestFolder dir;
  const std::string gone = dir.Native() + "/gone";
  std::filesystem::create_directory(gone);
  EXPECT_EXIT(
      {
        alarm(20);
        RecordBoxes();
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0)
          _exit(3);
        int code = updater::RunUpdater();
        _exit(code == 1 && g_box == "错误|无法获取当前目录！" ? 0 : 1);  // a failed start fails
      },
      ::testing::ExitedWithCode(0), "");
}

// The log goes to the user's application data whatever version the kernel reports (an old
// kernel reports 2.6); only without application data does it stay in the working folder.
TEST(UpdaterStart, LogFolderIsTheUsersWhateverTheKernel)
{
  struct Case {
    const char* name;
    bool oldKernel;
    bool appData;
  } cases[] = {
      {"this kernel", false, true},
      {"a kernel reporting 2.6", true, true},
      {"no application data", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    std::filesystem::create_directory(dir.Native() + "/data");
    EXPECT_EXIT(
        {
          if (c.oldKernel && personality(PER_LINUX | UNAME26) == -1)
            _exit(3);
          RecordBoxes();
          if (c.appData) {
            setenv("XDG_DATA_HOME", (dir.Native() + "/data").c_str(), 1);
          } else {
            unsetenv("XDG_DATA_HOME");
            unsetenv("HOME");
          }
          std::string work = dir.Win() + "\\work";
          std::string folder = updater::ChooseLogFolder(work);
          // Both folders are the user's alone.
          auto mode = [](const std::string& path) {
            struct stat st {};
            return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
          };
          bool ok = c.appData ? folder == dir.Win() + "\\data\\QzGame\\UpdateControl" &&
                                    std::filesystem::is_directory(dir.Native() + "/data/QzGame/UpdateControl") &&
                                    mode(dir.Native() + "/data/QzGame") == 0700 &&
                                    mode(dir.Native() + "/data/QzGame/UpdateControl") == 0700 && g_box.empty()
                              : folder == work && g_box == "Error|SHGetFolderPath无法获取文件路径，改为使用当前目录。";
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
