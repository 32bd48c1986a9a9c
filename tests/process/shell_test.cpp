#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "../core/test_folder.h"
#include "platform/process.h"
#include "standin_log.h"

namespace {

const std::string kStandIn = std::string(HG_DIST_DIR) + "/games/Sample/SampleGame";

// A desktop whose default browser and text viewer is the sample game stand-in. It must be in
// place before anything in the process asks GIO for applications, hence a static object.
struct FakeDesktop {
  TestFolder dir;
  FakeDesktop()
  {
    dir.Write("data/applications/hg-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=HallGate test handler\n"
              "Exec=\"" + kStandIn + "\" %u\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/plain;\n");
    dir.Write("config/mimeapps.list",
              "[Default Applications]\n"
              "x-scheme-handler/http=hg-test-handler.desktop\n"
              "x-scheme-handler/https=hg-test-handler.desktop\n"
              "text/plain=hg-test-handler.desktop\n");
    setenv("XDG_DATA_HOME", (dir.Native() + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.Native() + "/config").c_str(), 1);
  }
};
FakeDesktop g_desktop;

using ShellTest = StandInTest;

TEST_F(ShellTest, WebAddressesOpenInTheDefaultBrowser)
{
  ASSERT_TRUE(OpenUrl("http://127.0.0.1:9/page?a=1&b=2"));
  ASSERT_TRUE(ShellExecuteA(nullptr, "open", "HTTPS://127.0.0.1:9/x", nullptr, nullptr));
  auto records = WaitForStandIns(m_log, 2);
  ASSERT_EQ(records.size(), 2u);
  // Two launches may finish in either order.
  std::vector<std::string> seen = {records[0].args.at(0), records[1].args.at(0)};
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen[0], "HTTPS://127.0.0.1:9/x");
  EXPECT_EQ(seen[1], "http://127.0.0.1:9/page?a=1&b=2");
  EXPECT_EQ(ZombiesAfterAWhile(), 0);
  // An address nothing handles is reported.
  EXPECT_FALSE(OpenUrl("hg-no-such-scheme://x"));
  EXPECT_FALSE(OpenUrl(""));
}

TEST_F(ShellTest, ProgramsStartWithParametersInTheirFolder)
{
  std::string folder;
  WinPathFromNative(std::string(HG_DIST_DIR) + "/games/Sample", folder);
  // runas starts the program like open; a relative name is found in the folder.
  ASSERT_TRUE(ShellExecuteA(nullptr, "runas", "SampleGame.exe", "(1) (白鹭游戏) ()", folder.c_str()));
  auto records = WaitForStandIns(m_log, 1);
  ASSERT_EQ(records.size(), 1u);
  const std::vector<std::string> expected = {"(1)", u8"(白鹭游戏)", "()"};
  EXPECT_EQ(records[0].args, expected);
  EXPECT_EQ(ZombiesAfterAWhile(), 0);
  EXPECT_EQ(std::filesystem::path(records[0].cwd), std::filesystem::canonical(std::string(HG_DIST_DIR) + "/games/Sample"));
}

TEST_F(ShellTest, OtherFilesOpenWithTheirApplication)
{
  m_dir.Write("readme.txt", "hello\n");
  ASSERT_TRUE(ShellExecuteA(nullptr, nullptr, "readme.txt", nullptr, m_dir.Win().c_str()));
  auto records = WaitForStandIns(m_log, 1);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].args.size(), 1u);
  // GIO hands a local file over as a path or as a file address, depending on the application.
  const std::string path = m_dir.Native() + "/readme.txt";
  EXPECT_TRUE(records[0].args[0] == path || records[0].args[0] == "file://" + path) << records[0].args[0];
}

TEST_F(ShellTest, RefusesUnknownVerbsAndMissingFiles)
{
  std::string program;
  WinPathFromNative(kStandIn, program);
  EXPECT_FALSE(ShellExecuteA(nullptr, "explore", program.c_str(), nullptr, nullptr));
  EXPECT_FALSE(ShellExecuteA(nullptr, "open", "NoSuchProgram.exe", nullptr, m_dir.Win().c_str()));
  EXPECT_FALSE(ShellExecuteA(nullptr, "open", "", nullptr, nullptr));
  EXPECT_FALSE(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr));
  // A program whose working folder is missing does not start.
  EXPECT_FALSE(ShellExecuteA(nullptr, "open", program.c_str(), "", (m_dir.Win() + "\\gone").c_str()));
  EXPECT_TRUE(ReadStandInLog(m_log).empty());
}

}  // namespace
