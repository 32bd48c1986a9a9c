// The folder of one test binary's run in the build folder, for its Wine prefixes: made by the
// first Windows program a test starts (or by a suite that prepares prefixes in each state), each
// one's programs ended and the folder removed with the run.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline bool WineInstalled() { return system("command -v wine >/dev/null 2>&1") == 0; }
inline bool WindowsClientBuilt() { return std::filesystem::exists(HG_WIN_CLIENT); }

class WinePrefixRun : public ::testing::Environment {
public:
  static std::string Folder() { return std::string(HG_BINARY_DIR) + "/tests/wine-prefix-" + std::to_string(getpid()); }
  void SetUp() override
  {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no Mono or Gecko installer
    setenv("WINEDEBUG", "-all", 1);
  }
  void TearDown() override
  {
    // Wine's server stays a few seconds after its last program; end it before the folder goes.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Folder(), ec))
      if (e.path().filename() == "dosdevices") {
        const std::string env = "WINEPREFIX='" + e.path().parent_path().string() + "' ";
        (void)system((env + "wineserver -k >/dev/null 2>&1; " + env + "wineserver -w >/dev/null 2>&1").c_str());
      }
    std::filesystem::remove_all(Folder(), ec);
  }
};
