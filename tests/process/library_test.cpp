/*
 * Loads plugins by Windows path and by bare name, calls an export, and checks that a missing
 * export, a missing file and an unloadable file give different error codes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../core/test_folder.h"
#include "platform/process.h"

namespace {

std::string PluginFolderWin()
{
  std::string w;
  WinPathFromNative(HG_PLUGIN_DIR, w);
  return w;
}

TEST(Library, LoadsByItsWindowsNameAndFindsExports)
{
  void* lib = LoadLibraryA((PluginFolderWin() + "\\TestPlugin.dll").c_str());
  ASSERT_NE(lib, nullptr) << LibraryErrorText();
  using Add = int (*)(int, int);
  auto add = reinterpret_cast<Add>(GetProcAddress(lib, "TestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);

  EXPECT_EQ(GetProcAddress(lib, "SetDownParams"), nullptr);
  EXPECT_EQ(LibraryErrorCode(), 127);
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST(Library, BareNameComesFromTheCurrentFolder)
{
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(HG_PLUGIN_DIR);
  // The case differs from the name used with the full path above, so the lookup must ignore it.
  void* lib = LoadLibraryA("testplugin.DLL");
  // Restored before the assertion, which returns on failure and would leave later tests in the
  // plugin folder.
  std::filesystem::current_path(old);
  ASSERT_NE(lib, nullptr) << LibraryErrorText();
  EXPECT_NE(GetProcAddress(lib, "TestAdd"), nullptr);
  FreeLibrary(lib);
}

TEST(Library, FailuresCarryTheWindowsCodeAndAText)
{
  TestFolder dir;
  EXPECT_EQ(LoadLibraryA((dir.Win() + "\\QzDownCtrl.dll").c_str()), nullptr);
  EXPECT_EQ(LibraryErrorCode(), 126);
  EXPECT_FALSE(LibraryErrorText().empty());

  // Broken.dll maps to this file, so it is found but cannot load: 193, not 126.
  dir.Write("libBroken.so", "not a library");
  EXPECT_EQ(LoadLibraryA((dir.Win() + "\\Broken.dll").c_str()), nullptr);
  EXPECT_EQ(LibraryErrorCode(), 193);
  EXPECT_FALSE(LibraryErrorText().empty());

  EXPECT_EQ(GetProcAddress(nullptr, "TestAdd"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
