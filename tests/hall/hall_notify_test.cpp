// The tree's notifications on the headless tree control: a double click counts only on the
// selected item's text, a right click anywhere on its row (the control selects the row it hits
// first); the menu carries 40003 and 40004, and the keyboard opens it at the selected row.
#include <gtest/gtest.h>

#include <cstring>

#include "lobby/screens/game_tree.h"
#include "lobby/screens/screens.h"
#include "platform/popup_menu.h"
#include "platform/window.h"
#include "tests/session/session_fixture.h"

namespace {

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, msg, wParam, lParam); }

GameListItem Record(int kind, const char* name, const char* path)
{
  GameListItem item{};
  item.byId = PROTOCOL_SERVERLIST_ITEM;
  strncpy(item.szName, name, sizeof item.szName);
  strncpy(item.szPath, path, sizeof item.szPath);
  item.byKind = BYTE(kind);
  return item;
}

class TreeNotifyTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(RegisterWindowClass("HallNotifyOwner", OwnerProc, 0));
    m_owner = CreateMainWindow("HallNotifyOwner", "t", 0, 0, 800, 600);
    ASSERT_NE(m_owner, nullptr);
    g_hGameTree = CreateTreeView(m_owner, kGameTreeId, kGameTreeX, kGameTreeY, kGameTreeWidth, 300);
    ASSERT_NE(g_hGameTree, nullptr);
    FillGameTreeFrom(g_hGameTree, GameIcons(), m_list, 3, "\\nowhere", false);
    m_game = TreeViewGetChild(g_hGameTree, TreeViewGetRoot(g_hGameTree));
    ASSERT_TRUE(TreeViewSelectItem(g_hGameTree, m_game));
    ASSERT_TRUE(TreeViewGetItemTextRect(g_hGameTree, m_game, &m_text));
    m_log.TakeNotices();
  }
  void TearDown() override
  {
    g_hGameTree = nullptr;
    DestroyWindow(m_owner);
  }
  // The pointer at a point of the tree's client area, then the notification.
  void Notify(int code, int x, int y)
  {
    POINT pt{x, y};
    ClientToScreen(g_hGameTree, &pt);
    SetHeadlessCursorPos(pt.x, pt.y);
    NMHDR header{g_hGameTree, uintptr_t(kGameTreeId), code};
    OnGameTreeNotify(m_owner, &header);
  }

  LogCapture m_log;
  HWND m_owner = nullptr;
  const GameListItem m_list[3] = {Record(1, "A", ""), Record(0, "x(1)", "games\\x\\xclient.exe"),
                                  Record(0, "y(未启动)", "games\\y\\y.exe")};
  HTREEITEM m_game = nullptr;
  RECT m_text{};
};

}  // namespace

TEST_F(TreeNotifyTest, RightClickOnTheSelectedRowOrTheMenuKeyShowsTheGameMenu)
{
  const int midY = (m_text.top + m_text.bottom) / 2;
  Notify(NM_RCLICK, m_text.left + 2, m_text.bottom + 4);  // the next row, not selected
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
  Notify(NM_RCLICK, m_text.left + 2, 299);  // below every row
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
  for (int x : {m_text.left - 8, m_text.right + 6}) {  // the icon, the row's empty end
    Notify(NM_RCLICK, x, midY);
    EXPECT_EQ(GetOpenPopupMenuItemCount(), 2) << x;
    ChooseOpenPopupMenuItem(IDM_ENTER_GAME);
  }
  // The menu key: no pointer involved.
  SetHeadlessCursorPos(0, 0);
  OnGameTreeContextMenu(m_owner);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 2);
  ChooseOpenPopupMenuItem(IDM_ENTER_GAME);

  Notify(NM_RCLICK, m_text.left + 2, midY);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 2);
  // Its items are 40003 and 40004 (the choice reaches the owner as a posted WM_COMMAND).
  EXPECT_TRUE(ChooseOpenPopupMenuItem(IDM_INSTALL_GAME));
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
  Notify(NM_RCLICK, m_text.right - 1, midY);
  EXPECT_TRUE(ChooseOpenPopupMenuItem(IDM_ENTER_GAME));
}

TEST_F(TreeNotifyTest, DoubleClickLaunchesOnlyFromTheSelectedText)
{
  HTREEITEM stopped = TreeViewGetNextSibling(g_hGameTree, m_game);
  ASSERT_TRUE(TreeViewSelectItem(g_hGameTree, stopped));
  RECT rc;
  ASSERT_TRUE(TreeViewGetItemTextRect(g_hGameTree, stopped, &rc));
  const int midY = (rc.top + rc.bottom) / 2;
  Notify(NM_DBLCLK, rc.left - 8, midY);
  Notify(NM_DBLCLK, (m_text.left + m_text.right) / 2, (m_text.top + m_text.bottom) / 2);  // not selected
  EXPECT_TRUE(m_log.TakeNotices().empty());
  // On the text: the launch runs (and refuses the stopped server).
  Notify(NM_DBLCLK, rc.left + 1, midY);
  EXPECT_EQ(m_log.TakeNotices(), Notices{"该服务器未启动，无法激活和安装客户端！"});
}

TEST_F(TreeNotifyTest, OtherTreesAndMissingRecordsAreOnlyLogged)
{
  NMTREEVIEW nm{};
  nm.hdr = NMHDR{g_hGameTree, uintptr_t(kGameTreeId), TVN_SELCHANGED};
  OnGameTreeNotify(m_owner, &nm.hdr);
  EXPECT_TRUE(m_log.Has("pbackitem = NULL，激活树链接失败！"));
  // A notification from another control is not the tree's.
  NMHDR other{m_owner, 7, NM_RCLICK};
  POINT pt{m_text.left + 2, (m_text.top + m_text.bottom) / 2};
  ClientToScreen(g_hGameTree, &pt);
  SetHeadlessCursorPos(pt.x, pt.y);
  OnGameTreeNotify(m_owner, &other);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
}
