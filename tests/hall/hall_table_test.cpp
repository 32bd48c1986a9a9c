// The hall's pure pieces, as tables: button places, the user card, the tree's texts, help
// addresses, launch command lines and the updater's groups.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "lobby/screens/game_tree.h"
#include "lobby/screens/hall_frame.h"
#include "platform/gbk.h"

using namespace lobby;

namespace {

// GBK from the test's UTF-8 literals (the tests compile like the program, so "…" is GBK
// already; u8"…" is not).
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// Builds one zeroed list record with only the given fields set, so defaulted arguments leave an
// empty path and zero numbers. The kind is narrowed to a byte.
GameListItem Record(int kind, const char* name, const char* path = "", DWORD addr = 0, DWORD param = 0)
{
  GameListItem item{};
  item.byId = PROTOCOL_SERVERLIST_ITEM;
  // strncpy writes no terminator when the text fills the field, so readers of these records must
  // stop at the field's size themselves.
  strncpy(item.szName, name, sizeof item.szName);
  strncpy(item.szPath, path, sizeof item.szPath);
  item.byKind = BYTE(kind);
  item.dwServerAddr = addr;
  item.dwParam = param;
  return item;
}

}  // namespace

TEST(HallLayout, FiveSlotsAcrossTheWidth)
{
  struct Case {
    int width;
    int back, forward, recharge, service, help;
  };
  // The rows fit slot = (width - 260) / 5 in whole numbers and a first x of 190 + slot / 2. For
  // 1024 that is 764 / 5 = 152 and 190 + 76 = 266; for 200 it is -12 and 190 - 6 = 184. Narrow
  // widths are not clamped.
  const Case cases[] = {
      {1024, 266, 418, 570, 722, 874},  // slot 152, x0 266
      {760, 240, 340, 440, 540, 640},   // slot 100: the buttons touch
      {500, 214, 262, 310, 358, 406},   // slot 48: they overlap
      {200, 184, 172, 160, 148, 136},   // slot -12: they walk left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto at = HallButtonPositions(c.width);
    EXPECT_EQ(at[BTN_BACK].x, c.back);
    EXPECT_EQ(at[BTN_FORWARD].x, c.forward);
    EXPECT_EQ(at[BTN_RECHARGE].x, c.recharge);
    EXPECT_EQ(at[BTN_SERVICE].x, c.service);
    EXPECT_EQ(at[BTN_HELP].x, c.help);
    for (HallButton b : {BTN_BACK, BTN_FORWARD, BTN_RECHARGE, BTN_SERVICE, BTN_HELP})
      EXPECT_EQ(at[b].y, 0);
    // These two keep a fixed distance from the right edge, while the self-service button below
    // stays at the same point for every width.
    EXPECT_EQ(at[BTN_MINIMISE].x, c.width - 76);
    EXPECT_EQ(at[BTN_CLOSE].x, c.width - 40);
    EXPECT_EQ(at[BTN_MINIMISE].y, 2);
    EXPECT_EQ(at[BTN_SELF_SERVICE].x, 128);
    EXPECT_EQ(at[BTN_SELF_SERVICE].y, 85);
  }
}

TEST(HallLayout, ButtonsInMemberOrderWithTheirCommands)
{
  // Both arrays are indexed by HallButton value, so a new or moved button must change them at the
  // same position. Command and animation differ only for the first two entries.
  const int commands[] = {2000, 2002, 10, 6, 2, 1, 18, 9};
  const WORD animations[] = {14, 4, 10, 6, 2, 1, 18, 9};
  for (int i = 0; i < HALL_BUTTON_COUNT; ++i) {
    EXPECT_EQ(kHallButtons[i].command, commands[i]);
    EXPECT_EQ(kHallButtons[i].animation, animations[i]);
  }
  EXPECT_EQ(std::string(kHallButtons[BTN_HELP].name), G(u8"帮助按钮"));
  EXPECT_EQ(std::string(kHallButtons[BTN_FORWARD].name), G(u8"前进按钮"));
}

TEST(UserCard, LinesAndColours)
{
  struct Case {
    WORD grade;
    WORD medals;
    LONG bank;
    const char* nick;
    const char* gradeLine;
    COLORREF colour;
  };
  // Grades 0 and 1 share the ordinary line and the grey. From 2 on the level shown is the grade
  // minus 2, so 7 reads as level 5. Medals reach the top of a WORD and the bank both ends of its
  // sign, because they print differently: medals unsigned, bank signed.
  const Case cases[] = {
      {0, 3, 1500, u8"小明", u8"普通用户", 0x404040},
      {1, 0, 0, u8"abc", u8"普通用户", 0x404040},
      {2, 12, -5, u8"老王", u8"VIP 0 级", 0x2F03BD},
      {7, 65535, 2147483647, u8"至尊", u8"VIP 5 级", 0x2F03BD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    UserInfo user{};
    user.wGrade = c.grade;
    user.wMedals = c.medals;
    user.lBank = c.bank;
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the copy.
    strncpy(user.szNickName, G(c.nick).c_str(), sizeof user.szNickName);
    const UserCardText card = FormatUserCard(user);
    EXPECT_EQ(card.lines[0], G(c.nick));
    EXPECT_EQ(card.lines[1], G(u8"银行：") + std::to_string(c.bank));
    EXPECT_EQ(card.lines[2], G(u8"奖牌：") + std::to_string(c.medals));
    EXPECT_EQ(card.lines[3], G(c.gradeLine));
    EXPECT_EQ(card.colour, c.colour);
  }
}

TEST(UserCard, BalanceAboveTheSignedRangeShowsNegativeAndNameStopsAtItsField)
{
  UserInfo user{};
  // Low byte first, these bytes are 0xB2D05E00. Read as a signed LONG that is 3000000000 -
  // 4294967296 = -1294967296, the text expected below.
  const BYTE bank[4] = {0x00, 0x5E, 0xD0, 0xB2};  // 3000000000 as the record carries it
  memcpy(&user.lBank, bank, 4);
  memset(user.szNickName, 'n', sizeof user.szNickName);  // no zero inside the field
  const UserCardText card = FormatUserCard(user);
  EXPECT_EQ(card.lines[1], G(u8"银行：-1294967296"));
  EXPECT_EQ(card.lines[0], std::string(sizeof user.szNickName, 'n'));
}

TEST(UserCard, AvatarPartsFromTheFirstThreeBytes)
{
  // Only an avatar value that is zero as a whole gets the default 2, 0, 0. The parts are otherwise
  // the first three bytes in memory order, and the fourth is dropped.
  EXPECT_EQ(AvatarParts(0), (std::array<BYTE, 3>{2, 0, 0}));
  const BYTE bytes[4] = {5, 1, 3, 9};
  DWORD avatar;
  memcpy(&avatar, bytes, 4);
  EXPECT_EQ(AvatarParts(avatar), (std::array<BYTE, 3>{5, 1, 3}));
  EXPECT_EQ(AvatarParts(0x01000000), (std::array<BYTE, 3>{0, 0, 0}));  // not 0: kept as it is
}

TEST(GameTreeText, OnlineCounts)
{
  struct Case {
    const char* name;
    int count;
  };
  // The last '(' decides and needs a ')' after it: "a(1)b(7)" gives 7, but "a(5)b(" gives 0 and
  // does not fall back to the 5. Digits are read up to the first other character, and a number too
  // large for an int stops at the int maximum.
  const Case cases[] = {
      {"x(3)", 3},        {"x(12a)", 12},      {"x(abc)", 0},     {"x(12", 0},  {"x", 0},
      {"a(1)b(7)", 7},    {"a(5)b(", 0},       {"(4)", 4},        {"x()", 0},   {"x(99999999999)", 2147483647},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameOnlineCount(c.name), c.count) << c.name;
  // A ')' or '(' that is the trail byte of a double-byte character is none.
  EXPECT_EQ(GameOnlineCount(G(u8"斗地主(128)")), 128);
}

namespace {

// Flattens a plan to "parent:text" strings, so one comparison checks order, nesting and labels.
// The parent is an index into the plan's entries, -1 for the top level.
std::vector<std::string> Texts(const GameTreePlan& plan)
{
  std::vector<std::string> out;
  for (const GameTreeEntry& e : plan.entries)
    out.push_back(std::to_string(e.parent) + ":" + e.text);
  return out;
}

}  // namespace

TEST(GameTreeText, GroupsSumsAndTotal)
{
  const GameListItem list[] = {Record(1, "A"), Record(0, "x(3)"), Record(0, "y(5)"),
                               Record(1, "B"), Record(0, "z"),    Record(0, "w(2)")};
  GameTreePlan plan = PlanGameTree(list, 6);
  // A sums 3 + 5 = 8 and B sums 0 + 2 = 2, as "z" carries no count. The total of 10 is appended to
  // the first group alone.
  EXPECT_EQ(Texts(plan), (std::vector<std::string>{"-1:" + G(u8"A(8)(共10)"), "0:x(3)", "0:y(5)", "-1:B(2)", "3:z",
                                                   "3:w(2)"}));
  EXPECT_EQ(plan.firstGroup, 0);
  EXPECT_EQ(plan.expanded, (std::vector<int>{0, 3}));
  for (size_t i = 0; i < 6; ++i) {
    // Entries point into the caller's list instead of copying it, so the list must outlive the
    // plan.
    EXPECT_EQ(plan.entries[i].record, &list[i]);
    EXPECT_EQ(plan.entries[i].image, int(i) + 2);
  }
}

TEST(GameTreeText, GamesBeforeAnyGroupCountForTheNextGroup)
{
  const GameListItem list[] = {Record(0, "p(4)"), Record(1, "A"), Record(0, "x(3)"), Record(1, "B"),
                               Record(1, "C"),    Record(0, "q(1)")};
  GameTreePlan plan = PlanGameTree(list, 6);
  // The 4 of "p" is carried into A, 4 + 3 = 7, though "p" itself stays at the top level. B follows
  // with no games and shows 0, so the carried count is used once. The total is 7 + 0 + 1 = 8.
  EXPECT_EQ(Texts(plan), (std::vector<std::string>{"-1:p(4)", "-1:" + G(u8"A(7)(共8)"), "1:x(3)", "-1:B(0)",
                                                   "-1:C(1)", "4:q(1)"}));
  EXPECT_EQ(plan.firstGroup, 1);
}

TEST(GameTreeText, NoGroupsNoCountsNoSelection)
{
  const GameListItem list[] = {Record(0, "x(3)"), Record(0, "y(5)"), Record(7, "odd(9)")};
  GameTreePlan plan = PlanGameTree(list, 3);
  EXPECT_EQ(Texts(plan), (std::vector<std::string>{"-1:x(3)", "-1:y(5)"}));  // kind 7 gets no item
  // Without a group there is no entry to carry the total, and -1 stands for no first group.
  EXPECT_EQ(plan.firstGroup, -1);
  EXPECT_TRUE(plan.expanded.empty());
  EXPECT_TRUE(PlanGameTree(nullptr, 0).entries.empty());
}

TEST(GameTreeText, NamesEndAtTheirField)
{
  GameListItem item = Record(0, "");
  memset(item.szName, 'a', sizeof item.szName);  // no zero: the text stops at the field's end
  memset(item.szPath, 'b', sizeof item.szPath);
  GameTreePlan plan = PlanGameTree(&item, 1);
  ASSERT_EQ(plan.entries.size(), 1u);
  EXPECT_EQ(plan.entries[0].text, std::string(31, 'a'));
  EXPECT_EQ(RecordPath(item), std::string(31, 'b'));
}

TEST(HelpPage, Addresses)
{
  struct Case {
    const char* path;
    const char* address;
    bool web;
  };
  // A name ending in client.exe, in either case, becomes a lower-case page name, and arguments
  // after it are ignored. Other paths come back as the address itself, with http and https ones
  // lowered. Only those two schemes count as web, and only with something after the slashes.
  const Case cases[] = {
      {"games\\ddz\\ddzclient.exe", "http://help.example/ddz_Help.html", true},
      {"games\\mj\\MJClient.exe", "http://help.example/mj_Help.html", true},
      {"Games\\Sample\\SampleClient.exe -x", "http://help.example/sample_Help.html", true},
      {"ddzclient.exe", "ddz_Help.html", false},  // no '\': the page name alone
      {"http://WWW.Site.example/", "http://www.site.example/", true},
      {"games\\x\\x.exe", "games\\x\\x.exe", false},
      {"file:///etc/passwd", "file:///etc/passwd", false},
      {"javascript:alert(1)", "javascript:alert(1)", false},
      {"HTTPS://a.example/", "https://a.example/", true},
      {"http://", "http://", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string address = HelpAddressFor(Record(0, "g", c.path), "http://help.example/");
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(IsWebAddress(address), c.web);
  }
  // The base without its trailing slash gives the same page.
  EXPECT_EQ(HelpAddressFor(Record(0, "g", "a\\mjclient.exe"), "http://help.example"), "http://help.example/mj_Help.html");
}

// Selecting a demo game shows its help page: the demo site (as the program folder serves it)
// has one for every game of the development server's list.
TEST(HelpPage, EveryDemoGameHasItsPageOnTheDemoSite)
{
  std::ifstream list(HG_SOURCE_DIR "/tools/devserver/sample/games.txt");
  ASSERT_TRUE(list) << "no demo game list";
  int games = 0;
  // A game line starts with '0' and has its fields split by '|'; the path is the third field,
  // between the second and third bars.
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] != '0')
      continue;  // comments and groups
    size_t first = line.find('|'), second = line.find('|', first + 1), third = line.find('|', second + 1);
    ASSERT_NE(third, std::string::npos) << line;
    const std::string path = line.substr(second + 1, third - second - 1);
    SCOPED_TRACE(path);
    std::string address = HelpAddressFor(Record(0, "g", path.c_str()), "http://help.example/");
    // rfind from position 0 is a starts-with test. It must hold before the substr below, which
    // drops exactly the 20 characters of that base.
    ASSERT_EQ(address.rfind("http://help.example/", 0), 0u) << address;
    const std::string page = HG_DIST_DIR "/site/help/" + address.substr(20);
    EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
    ++games;
  }
  // Keeps the test from passing on a list in which no game line was found.
  EXPECT_GE(games, 5);
}

TEST(Launch, CommandLinesAndUpdaterGroups)
{
  auto addr = [](BYTE a, BYTE b, BYTE c, BYTE d) {
    const BYTE bytes[4] = {a, b, c, d};
    DWORD v;
    memcpy(&v, bytes, 4);
    return v;
  };
  EXPECT_EQ(FormatLaunchCommandLine(11, addr(127, 0, 0, 1), 5001, 22), " 11 16777343 5001 22");
  // The numbers print as signed: a last part of 200 sets the top bit, so 0xC800000A shows as
  // -939524086. The leading space belongs to the command line.
  EXPECT_EQ(FormatLaunchCommandLine(0, addr(10, 0, 0, 200), 7, 0), " 0 -939524086 7 0");
  EXPECT_EQ(FormatLaunchCommandLine(0xFFFFFFFF, 0, 0xFFFFFFFE, 0x80000000), " -1 0 -2 -2147483648");
  EXPECT_EQ(DottedAddress(addr(192, 168, 1, 200)), "192.168.1.200");
  // The updater gets six bracketed groups, and the empty fifth one still takes its place.
  EXPECT_EQ(FormatUpdaterParameters(addr(127, 0, 0, 1), "Gomoku", "\\opt\\hg\\games\\Gomoku"),
            G(u8"(127.0.0.1) (58887) (Gomoku) (\\opt\\hg\\games\\Gomoku) () (成功下载，请重新双击游戏图标激活游戏！)"));
  EXPECT_EQ(ClientFolderOf("\\opt\\hg\\games\\Gomoku\\GomokuClient.exe"), "\\opt\\hg\\games\\Gomoku");
  EXPECT_EQ(FolderNameOf("\\opt\\hg\\games\\Gomoku"), "Gomoku");
  // Without a '\' there is no folder name, so the result is empty, not the whole text.
  EXPECT_EQ(FolderNameOf("games"), "");
  // A '\' that is the trail byte of a double-byte character does not cut the folder.
  const std::string odd = G(u8"\\hg\\表\\x.exe");  // 表 is 0xB1 0x5C in GBK
  EXPECT_EQ(ClientFolderOf(odd), G(u8"\\hg\\表"));
  // A plain byte search would take the final 0x5C for a separator here and return an empty name.
  EXPECT_EQ(FolderNameOf(G(u8"\\hg\\表")), G(u8"表"));
}
