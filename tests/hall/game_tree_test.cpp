// FillGameTreeFrom on the platform's tree control (the headless backend): items, images, data,
// expansion and the first fill's selection with its notification.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "lobby/screens/game_tree.h"
#include "platform/gbk.h"
#include "platform/tree_model.h"  // the image list as the control holds it
#include "platform/window.h"
#include "tests/core/test_folder.h"

using namespace lobby;

namespace {

std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// Kind 1 makes a heading or group at the top level and kind 0 a game. The fields not set here stay
// zero.
GameListItem Record(int kind, const char* name, const char* path = "")
{
  GameListItem item{};
  item.byId = PROTOCOL_SERVERLIST_ITEM;
  strncpy(item.szName, name, sizeof item.szName);
  strncpy(item.szPath, path, sizeof item.szPath);
  item.byKind = BYTE(kind);
  return item;
}

// The lParamNew of each TVN_SELCHANGED, in order of arrival. It is global because the window
// procedure has no access to the fixture.
std::vector<LPARAM> g_selections;

// The tree sends its notifications to its parent, so the owner window's procedure is where a
// selection can be observed.
LRESULT TreeOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_NOTIFY) {
    auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TVN_SELCHANGED)
      g_selections.push_back(reinterpret_cast<const NMTREEVIEW*>(header)->lParamNew);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class GameTreeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // SetUp runs again for each test, so registering the same class name a second time must
    // succeed too.
    ASSERT_TRUE(RegisterWindowClass("HallTreeOwner", TreeOwnerProc, 0));
    m_owner = CreateMainWindow("HallTreeOwner", "t", 0, 0, 800, 600);
    ASSERT_NE(m_owner, nullptr);
    m_tree = CreateTreeView(m_owner, kGameTreeId, kGameTreeX, kGameTreeY, kGameTreeWidth, 600 - kGameTreeY);
    ASSERT_NE(m_tree, nullptr);
    g_selections.clear();
    // Distinct one-colour icons, so the tests can tell which went where.
    for (auto [icon, colour] : {std::pair{&m_icons.icon101, 0x01}, {&m_icons.icon102, 0x02},
                                {&m_icons.icon103, 0x03}, {&m_icons.icon104, 0x04}})
      icon->assign(16 * 16 * 4, BYTE(colour));
  }
  // Runs even when an assertion in SetUp failed, hence the null check. The tree is a child window
  // and goes with its owner.
  void TearDown() override
  {
    if (m_owner)
      DestroyWindow(m_owner);
  }
  // "text|image|parent's text" per item, depth first.
  std::vector<std::string> Items()
  {
    // Walks two levels, top items and their children, which is as deep as a fill nests records.
    // The two-space indent marks a child in the expected lists.
    std::vector<std::string> out;
    for (HTREEITEM top = TreeViewGetRoot(m_tree); top; top = TreeViewGetNextSibling(m_tree, top)) {
      out.push_back(Describe(top, ""));
      for (HTREEITEM c = TreeViewGetChild(m_tree, top); c; c = TreeViewGetNextSibling(m_tree, c))
        out.push_back(Describe(c, "  "));
    }
    return out;
  }
  std::string Describe(HTREEITEM item, const char* indent)
  {
    std::string text;
    TreeViewGetItemText(m_tree, item, &text);
    return indent + text + "|" + std::to_string(TreeViewGetItemImage(m_tree, item));
  }

  HWND m_owner = nullptr;
  HWND m_tree = nullptr;
  GameIcons m_icons;
};

}  // namespace

// Bracketed numbers are summed per group: Home has 3 + 5 = 8, and B has 0 + 2 = 2 because z
// carries no number. The first heading also shows the total, 8 + 2 = 10. A record's image index is
// its position plus 2, so Home is 2 and w, the sixth record, is 7.
TEST_F(GameTreeTest, FirstFillBuildsSelectsAndNotifies)
{
  const GameListItem list[] = {Record(1, "Home", "http://www.example/"), Record(0, "x(3)", "games\\none\\x.exe"),
                               Record(0, "y(5)", "games\\none\\X.EXE"), Record(1, "B"),
                               Record(0, "z", "games\\none\\z.exe"), Record(0, "w(2)", "games\\none\\w.exe")};
  FillGameTreeFrom(m_tree, m_icons, list, 6, "\\nowhere", true);
  EXPECT_EQ(Items(), (std::vector<std::string>{G(u8"Home(8)(共10)|2"), "  x(3)|3", "  y(5)|4", "B(2)|5", "  z|6",
                                               "  w(2)|7"}));
  HTREEITEM home = TreeViewGetRoot(m_tree);
  HTREEITEM b = TreeViewGetNextSibling(m_tree, home);
  EXPECT_TRUE(TreeViewIsExpanded(m_tree, home));
  EXPECT_TRUE(TreeViewIsExpanded(m_tree, b));
  EXPECT_EQ(TreeViewGetSelection(m_tree), home);
  // An item's data is the address of its record, not a copy, so the array must outlive the use of
  // that data. Exactly one notification is expected.
  EXPECT_EQ(g_selections, (std::vector<LPARAM>{LPARAM(&list[0])}));
  EXPECT_EQ(TreeViewGetItemData(m_tree, TreeViewGetChild(m_tree, b)), LPARAM(&list[4]));

  // The image list: 101, 102, 103 for the first record, 104 for groups, 102 for games whose
  // program has no icon.
  std::vector<int> images;
  // Two fixed images and one for each of the six records make eight; x.exe and X.EXE do not share
  // one.
  for (int i = 0; i < 8; ++i) {
    const BYTE* px = TreeImage(m_tree, i);
    ASSERT_NE(px, nullptr) << i;
    images.push_back(px[0]);
  }
  EXPECT_EQ(images, (std::vector<int>{1, 2, 3, 2, 2, 4, 2, 2}));
  EXPECT_EQ(TreeImage(m_tree, 8), nullptr);
}

// p(4) comes before any group, so it stands at the top level, yet its 4 is counted into C, the
// first heading; q(abc) adds nothing. Image indexes start at 2 again, since the second fill
// replaces the old images.
TEST_F(GameTreeTest, LaterFillsReplaceEverythingAndSelectNothing)
{
  const GameListItem first[] = {Record(1, "A"), Record(0, "x(1)", "a\\x.exe")};
  FillGameTreeFrom(m_tree, m_icons, first, 2, "\\nowhere", true);
  // Drops the first fill's notification, so the empty list checked below also shows that removing
  // the old items reported no selection.
  g_selections.clear();
  const GameListItem second[] = {Record(0, "p(4)", "a\\p.exe"), Record(1, "C"), Record(0, "q(abc)", "a\\q.exe")};
  FillGameTreeFrom(m_tree, m_icons, second, 3, "\\nowhere", false);
  EXPECT_EQ(Items(), (std::vector<std::string>{"p(4)|2", G(u8"C(4)(共4)|3"), "  q(abc)|4"}));
  EXPECT_EQ(TreeViewGetSelection(m_tree), nullptr);
  EXPECT_TRUE(g_selections.empty());

  // A null list with count 0 is valid even as a first fill: it empties the tree, and there is no
  // item to select.
  FillGameTreeFrom(m_tree, m_icons, nullptr, 0, "\\nowhere", true);
  EXPECT_TRUE(Items().empty());
}

namespace {

std::vector<std::string> g_iconQuestions;

// Stands in for the desktop. The value 7 differs from the fixture's icons 1 to 4, so a 7 in the
// image list means the desktop was asked and its answer used.
bool RecordIconQuestion(const char* nativePath, BYTE* bgra)
{
  g_iconQuestions.push_back(nativePath);
  memset(bgra, 0x07, 16 * 16 * 4);
  return true;
}

}  // namespace

// The desktop is asked for the icons of accepted paths only: a refused one (out of the folder,
// through a link, an address) shows "no program" and reveals nothing of what lies outside. A
// bracket inside the folder is a name like any other.
TEST(ShownTextTest, ControlsAndBrokenCharactersAreEscaped)
{
  // An escaped byte becomes a backslash, x and two upper-case hex digits. In the last case the
  // bracket is 0x28, below the GBK trail byte range that starts at 0x40, so 0x81 stands alone and
  // is escaped while the bracket stays.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"games\\" "\xD6\xD0", "games\\" "\xD6\xD0"},  // a whole GBK character stays
      {"a\r\nb\x1B[2J", "a\\x0D\\x0Ab\\x1B[2J"},
      {"d\x81" "(e)", "d\\x81(e)"},  // a lead byte without its trail is no character
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownText(c.in), c.out) << c.in;
}

TEST_F(GameTreeTest, RefusedPathsAreNeverShownToTheDesktop)
{
  TestFolder folder;
  // The "up" and "link" records both lead to this existing file, so their plain icon comes from
  // the refusal and not from an absent program.
  folder.Write("outside/x.exe", "x");
  folder.Write("prog/games/T/TClient.exe", "t");
  // The link's own path lies inside the program folder; only resolving it shows that it leads out.
  std::filesystem::create_symlink(folder.Native() + "/outside", folder.Native() + "/prog/games/Link");
  const std::string prog = folder.Win() + "\\prog";
  const GameListItem list[] = {Record(1, "Home", "http://www.example/"), Record(0, "ok", "games\\T\\TClient.exe"),
                               Record(0, "up", "..\\outside\\x.exe"),  Record(0, "link", "games\\Link\\x.exe"),
                               Record(0, "br", "games\\T) (x\\y.exe"),  Record(0, "web", "http://evil/x.exe")};
  g_iconQuestions.clear();
  SetHeadlessFileIcons(RecordIconQuestion);
  FillGameTreeFrom(m_tree, m_icons, list, 6, prog, false);
  // The hook is global, so it is taken out right after the fill and cannot answer for later tests.
  SetHeadlessFileIcons(nullptr);
  std::vector<int> images;
  for (int i = 0; i < 8; ++i)
    images.push_back(TreeImage(m_tree, i) ? TreeImage(m_tree, i)[0] : -1);
  // After the two fixed images come Home (3), ok (7), up (2), link (2), br (7) and web (2).
  EXPECT_EQ(images, (std::vector<int>{1, 2, 3, 7, 2, 2, 7, 2}));
  // Must stop the test on a mismatch, because the next checks index both entries.
  ASSERT_EQ(g_iconQuestions.size(), 2u);
  EXPECT_EQ(g_iconQuestions[0], std::filesystem::canonical(folder.Native() + "/prog/games/T/TClient.exe").string());
  // y.exe is never created, and canonical throws for a path that does not exist, so only the games
  // folder is resolved and the rest is appended.
  EXPECT_EQ(g_iconQuestions[1], std::filesystem::canonical(folder.Native() + "/prog/games").string() + "/T) (x/y.exe");
}
