#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cmdline.h"
#include "platform/gbk.h"
#include "platform/path.h"
#include "test_folder.h"

namespace {

// "表" is 0xB1 0xED, "\u8868"; "誠"-like trail bytes: "能" is 0xC4 0xDC; "功" 0xB9 0xA6.
// "表" has no 0x5C trail, but "倈" (0x82 0x5C) and "豹" (0xB1 0xAA) etc. do; build them by bytes.
const std::string kTrail5C = "\x82\x5C";   // a character whose trail byte is '\'
const std::string kTrailA = "\x81\x41";    // a character whose trail byte is 'A'

TEST(Gbk, CaseMappingStepsOverTrailBytes)
{
  std::string s = "AbC" + kTrailA + "Z" + kTrail5C + "q";
  std::string lower = s, upper = s;
  GbkToLower(lower);
  GbkToUpper(upper);
  EXPECT_EQ(lower, "abc" + kTrailA + "z" + kTrail5C + "q");
  EXPECT_EQ(upper, "ABC" + kTrailA + "Z" + kTrail5C + "Q");

  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  GbkToLower(buf.data());
  EXPECT_EQ(std::string(buf.data()), lower);

  EXPECT_EQ(GbkCompareNoCase("ab" + kTrailA, "AB" + kTrailA), 0);
  EXPECT_NE(GbkCompareNoCase("ab\x81\x41", "ab\x81\x61"), 0);  // trail bytes compare exactly
}

TEST(Gbk, FindCharNeverMatchesATrailByte)
{
  std::string s = "a" + kTrail5C + "b\\c" + kTrail5C;
  const char* first = GbkFindChar(s.c_str(), '\\');
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first - s.c_str(), 4);
  const char* last = GbkFindLastChar(s.c_str(), '\\');
  EXPECT_EQ(last, first);
  EXPECT_EQ(GbkFindChar(kTrail5C.c_str(), '\\'), nullptr);
}

TEST(Gbk, CutLengthKeepsWholeCharacters)
{
  std::string s = "ab" + kTrailA + "c";
  EXPECT_EQ(GbkCutLength(s.c_str(), 3), 2u);
  EXPECT_EQ(GbkCutLength(s.c_str(), 4), 4u);
  EXPECT_EQ(GbkCutLength(s.c_str(), 5), 5u);
}

TEST(Gbk, RoundTripToUtf8)
{
  // The literal is GBK at run time.
  std::string gbk = "青游登录大厅" + kTrail5C + kTrailA + "x";
  std::string utf8, back;
  ASSERT_TRUE(GbkToUtf8(gbk, utf8));
  EXPECT_EQ(utf8.substr(0, 18), u8"青游登录大厅");
  ASSERT_TRUE(Utf8ToGbk(utf8, back));
  EXPECT_EQ(back, gbk);
}

TEST(Gbk, TextThatDoesNotConvertIsReported)
{
  std::string out;
  EXPECT_FALSE(GbkToUtf8(std::string("ab\x81"), out));   // a lead byte without its trail
  EXPECT_FALSE(GbkToUtf8(std::string("a\x80"), out));    // not a character of its own
  EXPECT_FALSE(Utf8ToGbk(std::string("a\xC3\x28"), out));  // not UTF-8
  EXPECT_EQ(GbkToUtf8(std::string("a\x81")), "a?");
}

// Every character a Linux user can have converts, GBK's own with their GBK bytes; the others
// as GB18030's four-byte characters, which the double-byte rules step over whole.
const std::string kO = "\x81\x30\x8B\x32";       // ö
const std::string kGrin = "\x94\x39\xFC\x36";    // 😀

TEST(Gbk, EscapeControlsKeepsWholeCharactersOnly)
{
  struct Case {
    const char* what;
    std::string in, out, outKeepingLineFeeds;
  };
  const Case cases[] = {
      {"plain text", "ab c" + kTrailA, "ab c" + kTrailA, "ab c" + kTrailA},
      {"CR/LF cannot start a line", "x\r\nLOG forged", "x\\x0D\\x0ALOG forged", "x\\x0D\nLOG forged"},
      {"terminal sequences", "\x1b[2J\x07\x7f\t", "\\x1B[2J\\x07\\x7F\\x09", "\\x1B[2J\\x07\\x7F\\x09"},
      {"a trail byte that is '\\' stays", kTrail5C + "\\", kTrail5C + "\\", kTrail5C + "\\"},
      // The lead byte is escaped on its own, so it never takes the escape's '\' as its trail.
      {"a lead byte before a control byte", "\xB1\n", "\\xB1\\x0A", "\\xB1\n"},
      {"a lead byte at the end", "a\xB1", "a\\xB1", "a\\xB1"},
      {"bytes that start nothing", "\x80\xFF", "\\x80\\xFF", "\\x80\\xFF"},
      {"a four-byte character and half of one", kO + "\x81\x30", kO + "\\x810", kO + "\\x810"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkEscapeControls(c.in), c.out) << c.what;
    EXPECT_EQ(GbkEscapeControls(c.in, true), c.outKeepingLineFeeds) << c.what;
  }
}

TEST(Gbk, EveryNameConvertsBothWays)
{
  struct Case {
    const char* utf8;
    std::string gbk;
  } cases[] = {
      {u8"青游", "青游"},
      {u8"ö", kO},
      {u8"ç", "\x81\x30\x8A\x34"},
      {u8"ñ", "\x81\x30\x8A\x39"},
      {u8"€", "\xA2\xE3"},  // a pair, never the lone byte 0x80
      {u8"😀", kGrin},
      {u8"/home/jürgen/ça/Niño", "/home/j\xA8\xB9rgen/\x81\x30\x8A\x34" "a/Ni\x81\x30\x8A\x39o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string gbk, utf8;
    ASSERT_TRUE(Utf8ToGbk(c.utf8, gbk));
    EXPECT_EQ(gbk, c.gbk);
    ASSERT_TRUE(GbkToUtf8(gbk, utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(Gbk, FourByteCharactersAreNeverCut)
{
  const std::string s = "a" + kO + "表" + kGrin;  // 1 + 4 + 2 + 4 bytes
  struct Case {
    size_t len, cut;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 5}, {6, 5}, {7, 7}, {8, 7}, {9, 7}, {10, 7}, {11, 11}};
  for (const Case& c : cases)
    EXPECT_EQ(GbkCutLength(s.c_str(), c.len), c.cut) << "len " << c.len;
  EXPECT_EQ(GbkCharLength(s.c_str() + 1, 10), 4u);
  EXPECT_EQ(GbkCharLength(s.c_str() + 5, 6), 2u);
  EXPECT_EQ(GbkCharLength(s.c_str() + 1, 3), 0u);
  // A lone lead+digit pair followed by a plain byte is stepped over as a pair.
  EXPECT_EQ(GbkCharLength("\x81\x30" "a", 3), 2u);
  // The pairs never hold a separator, so the path rules stay as they are.
  std::string upper = "x" + kO + "y";
  GbkToUpper(upper);
  EXPECT_EQ(upper, "X" + kO + "Y");
  const std::string slash = kO + "\\";
  EXPECT_EQ(GbkFindChar(slash.c_str(), '\\'), slash.c_str() + 4);
}

TEST(Path, FoldersNamedWithAnyCharacterWork)
{
  TestFolder dir;
  dir.Write(u8"Jürgen ça Niño €/LoginScript/PicIdx.Bin", "x");
  std::string win;
  ASSERT_TRUE(WinPathFromNative(dir.Native() + u8"/Jürgen ça Niño €", win));
  EXPECT_TRUE(FileExists((win + "\\loginscript\\picidx.bin").c_str()));
  std::string native;
  ASSERT_TRUE(NativePath((win + "\\LoginScript").c_str(), native));
  EXPECT_EQ(native, dir.Native() + u8"/Jürgen ça Niño €/LoginScript");
  // The working directory there, as the programs capture it at start.
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Native() + u8"/Jürgen ça Niño €");
  std::string cwd;
  bool ok = GetCurrentDirectoryWin(cwd);
  std::filesystem::current_path(old);
  ASSERT_TRUE(ok);
  EXPECT_EQ(cwd, win);
}

TEST(Path, ResolvesComponentsWithoutRegardToCase)
{
  TestFolder dir;
  dir.Write("LoginScript/PicIdx.Bin", "x");
  dir.Write(u8"QzGame/表/AccountX.bin", "y");
  std::string native;
  ASSERT_TRUE(NativePath((dir.Win() + "\\loginscript\\PICIDX.BIN").c_str(), native));
  EXPECT_EQ(native, dir.Native() + "/LoginScript/PicIdx.Bin");
  EXPECT_TRUE(FileExists((dir.Win() + "\\qzgame\\表\\ACCOUNTX.BIN").c_str()));
  EXPECT_TRUE(DirExists((dir.Win() + "\\QZGAME").c_str()));
  // A missing component keeps its name; the parts above it are still resolved.
  ASSERT_TRUE(NativePath((dir.Win() + "\\LOGINSCRIPT\\New.txt").c_str(), native));
  EXPECT_EQ(native, dir.Native() + "/LoginScript/New.txt");
}

TEST(Path, TrailByteBackslashIsNotASeparator)
{
  TestFolder dir;
  std::string name = "a" + kTrail5C + "b";
  std::string utf8name;
  ASSERT_TRUE(GbkToUtf8(name, utf8name));
  dir.Write(utf8name, "z");
  std::string native;
  ASSERT_TRUE(NativePath((dir.Win() + "\\" + name).c_str(), native));
  EXPECT_EQ(native, dir.Native() + "/" + utf8name);
  std::string win;
  ASSERT_TRUE(WinPathFromNative(native, win));
  EXPECT_EQ(win, dir.Win() + "\\" + name);
}

// What a player reads: '/' between the names, a trail byte 0x5C kept, a trailing lead byte
// (a cut text) left alone.
TEST(Path, ShownPathsReadAsOnThisSystem)
{
  const std::pair<std::string, std::string> cases[] = {
      {"\\usr\\lib\\hallgate", "/usr/lib/hallgate"},
      {"games\\S(2)\\SampleClient.exe", "games/S(2)/SampleClient.exe"},
      {"\\home\\a" + kTrail5C + "\\x", "/home/a" + kTrail5C + "/x"},
      {"a\\\x81", "a/\x81"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShownPath(c.first), c.second) << c.first;
}

TEST(Path, AtomicWriteKeepsModeAndReplaces)
{
  TestFolder dir;
  std::string f = dir.Win() + "\\Account.bin";
  ASSERT_TRUE(WriteFileAtomic(f.c_str(), "first", 5, 0600));
  ASSERT_TRUE(WriteFileAtomic(f.c_str(), "second", 6, 0600));
  std::vector<char> data;
  ASSERT_TRUE(ReadWholeFile(f.c_str(), data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "second");
  struct stat st;
  ASSERT_EQ(stat((dir.Native() + "/Account.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A folder that does not exist: the write fails and leaves nothing behind.
  EXPECT_FALSE(WriteFileAtomic((dir.Win() + "\\missing\\x.bin").c_str(), "a", 1));
}

TEST(Path, TextLinesLoseTheirCarriageReturn)
{
  TestFolder dir;
  dir.Write("a.txt", "one\r\ntwo\nthree\r\n\r\nend");
  FILE* f = OpenFile((dir.Win() + "\\A.TXT").c_str(), "rt");
  ASSERT_NE(f, nullptr);
  char line[64];
  std::vector<std::string> lines;
  while (ReadTextLine(f, line, sizeof line))
    lines.push_back(line);
  fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three\n", "\n", "end"}));
}

TEST(Path, ProgramAndLibraryNames)
{
  TestFolder dir;
  dir.Write("Tool", "#!/bin/sh\n");
  dir.Write("libQzDownCtrl.so", "");
  std::string native;
  EXPECT_TRUE(ResolveProgram((dir.Win() + "\\tool.exe").c_str(), native));
  EXPECT_EQ(native, dir.Native() + "/Tool");
  EXPECT_FALSE(ResolveProgram((dir.Win() + "\\other.exe").c_str(), native));
  EXPECT_TRUE(ResolveLibrary((dir.Win() + "\\QzDownCtrl.dll").c_str(), native));
  EXPECT_EQ(native, dir.Native() + "/libQzDownCtrl.so");
}

TEST(Path, AppDataFolderFollowsXdg)
{
  TestFolder dir;
  std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", (dir.Native() + "/data").c_str(), 1);
  std::string win;
  EXPECT_TRUE(GetAppDataFolder(win));
  EXPECT_EQ(win, dir.Win() + "\\data");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, HOME decides
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir.Native().c_str(), 1);
  EXPECT_TRUE(GetAppDataFolder(win));
  EXPECT_EQ(win, dir.Win() + "\\.local\\share");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(GetAppDataFolder(win));
  setenv("HOME", home.c_str(), 1);
  if (!saved.empty())
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(CommandLine, SplitsByWindowsRules)
{
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
      {"\"x\\\"y\"", {"x\"y"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"  ", {}},
      {"\"\"", {""}},
      {"(1)(2) (3)", {"(1)(2)", "(3)"}},
      {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
  std::string gbk = "\"" + kTrail5C + "\" x";
  EXPECT_EQ(SplitCommandLine(gbk.c_str()), (std::vector<std::string>{kTrail5C, "x"}));
}

TEST(CommandLine, OwnLineEndsInExeAndJoinsArguments)
{
  char a0[] = "/opt/hg/QzUpdateControl", a1[] = "(1.2.3.4)(80)", a2[] = "(pkg)";
  char* argv[] = {a0, a1, a2};
  SetProcessArgs(3, argv);
  EXPECT_STREQ(GetCommandLineA(), "\\opt\\hg\\QzUpdateControl.exe (1.2.3.4)(80) (pkg)");
}

TEST(CommandLine, OwnArgumentsAreReadAsUtf8)
{
  struct Case {
    const char* name;
    std::string arg;     // as the terminal gives it
    std::string inLine;  // as the command line holds it (GBK)
  } cases[] = {
      {"Chinese folder", u8"(/home/ann/游戏)", "(/home/ann/游戏)"},
      {"final text", u8"(下载完成！)", "(下载完成！)"},
      {"a name outside GBK", u8"(/home/björn)", "(/home/bj" + kO + "rn)"},
      {"bytes that are not UTF-8 are taken as they are", "(\xD3\xCE\xCF\xB7)", "(\xD3\xCE\xCF\xB7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char a0[] = "/opt/hg/QzUpdateControl";
    std::string arg = c.arg;
    char* argv[] = {a0, arg.data()};
    SetProcessArgs(2, argv);
    EXPECT_EQ(std::string(GetCommandLineA()), "\\opt\\hg\\QzUpdateControl.exe " + c.inLine);
  }
}

TEST(CommandLine, AProgramOfOursSeesTheExactTextItsParentFormed)
{
  // Splitting loses runs of blanks and quotes; the parent's text comes along in the environment
  // and is taken when it still splits into the arguments that arrived.
  const std::string formed = "(127.0.0.1) (58887) (ZXHallGate) (\\home\\ann\\my  games) (\\home\\ann\\my  games\\HallGate.exe) (成功下载！)";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // what arrived, UTF-8
    bool exact;
  } cases[] = {
      {"the arguments of that text", {"(127.0.0.1)", "(58887)", "(ZXHallGate)", "(\\home\\ann\\my", "games)",
                                      "(\\home\\ann\\my", u8"games\\HallGate.exe)", u8"(成功下载！)"}, true},
      {"other arguments: the variable is not ours", {"(127.0.0.1)", "(other)"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(kCommandLineVariable, GbkToUtf8(formed).c_str(), 1);
    char a0[] = "/opt/hg/QzUpdateControl";
    std::vector<std::string> args = c.args;
    std::vector<char*> argv = {a0};
    for (std::string& a : args)
      argv.push_back(a.data());
    SetProcessArgs(int(argv.size()), argv.data());
    std::string joined;
    for (const std::string& a : c.args)
      joined += " " + Utf8ToGbk(a);
    EXPECT_EQ(std::string(GetCommandLineA()), "\\opt\\hg\\QzUpdateControl.exe" + (c.exact ? " " + formed : joined));
    EXPECT_EQ(getenv(kCommandLineVariable), nullptr) << "read once, not handed down";
  }
}

}  // namespace
