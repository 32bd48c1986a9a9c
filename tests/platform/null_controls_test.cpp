// The tree control, the web view and the popup menu on the null backend: the same items,
// selection, expansion and notifications in the same order as on the desktop, a web view that
// keeps a history, and menus whose choice arrives as WM_COMMAND through the message loop.
#include "platform/msgbox.h"
#include "platform/popup_menu.h"
#include "platform/web_view.h"
#include "platform_test_util.h"

namespace {

HWND MakeWindow()
{
  static bool registered = RegisterWindowClass("NullControls", RecordingProc, 0);
  EXPECT_TRUE(registered);
  return CreateMainWindow("NullControls", "", 0, 0, 400, 300);
}

std::vector<BYTE> Solid(BYTE b, BYTE g, BYTE r) {
  std::vector<BYTE> px(16 * 16 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = b;
    px[i + 1] = g;
    px[i + 2] = r;
    px[i + 3] = 255;
  }
  return px;
}

// A, with x(3) and y(5) under it, and B with z under it: the game list's shape.
struct Fixture {
  HWND main = nullptr, tree = nullptr;
  HTREEITEM a = nullptr, x = nullptr, y = nullptr, b = nullptr, z = nullptr;

  Fixture()
  {
    main = MakeWindow();
    tree = CreateTreeView(main, 77, 1, 20, 200, 180);
    a = TreeViewInsertItem(tree, nullptr, "A", 2, 2, 100);
    x = TreeViewInsertItem(tree, a, "x(3)", 3, 3, 101);
    y = TreeViewInsertItem(tree, a, "y(5)", 4, 4, 102);
    b = TreeViewInsertItem(tree, nullptr, "B", 5, 5, 103);
    z = TreeViewInsertItem(tree, b, "z", 6, 6, 104);
    Recorder::Get().Clear();
  }
  ~Fixture() { DestroyWindow(main); }
};

std::vector<int> Codes(const std::vector<Seen>& seen)
{
  std::vector<int> out;
  for (auto& s : seen)
    out.push_back(s.code);
  return out;
}

}  // namespace

TEST(NullTree, ItemsKeepTextImagesAndDataAndWalkInOrder)
{
  Fixture f;
  ASSERT_NE(f.tree, nullptr);
  EXPECT_EQ(TreeViewAddImage(f.tree, Solid(0, 0, 255).data()), 0);
  EXPECT_EQ(TreeViewAddImage(f.tree, Solid(0, 255, 0).data()), 1);
  EXPECT_EQ(TreeViewAddImage(f.tree, nullptr), -1);

  EXPECT_EQ(TreeViewGetRoot(f.tree), f.a);
  EXPECT_EQ(TreeViewGetChild(f.tree, f.a), f.x);
  EXPECT_EQ(TreeViewGetNextSibling(f.tree, f.x), f.y);
  EXPECT_EQ(TreeViewGetNextSibling(f.tree, f.y), nullptr);
  EXPECT_EQ(TreeViewGetNextSibling(f.tree, f.a), f.b);
  EXPECT_EQ(TreeViewGetChild(f.tree, f.x), nullptr);
  EXPECT_EQ(TreeViewGetItemData(f.tree, f.y), 102);
  EXPECT_EQ(TreeViewGetItemImage(f.tree, f.z), 6);
  std::string text;
  ASSERT_TRUE(TreeViewGetItemText(f.tree, f.x, &text));
  EXPECT_EQ(text, "x(3)");
  // The group's count is appended after its games are in, as the hall does.
  ASSERT_TRUE(TreeViewSetItemText(f.tree, f.a, "A(8)(共10)"));
  ASSERT_TRUE(TreeViewGetItemText(f.tree, f.a, &text));
  EXPECT_EQ(text, "A(8)(共10)");

  // Nothing is expanded until asked; an item without children cannot be.
  EXPECT_FALSE(TreeViewIsExpanded(f.tree, f.a));
  EXPECT_TRUE(TreeViewExpand(f.tree, f.a));
  EXPECT_TRUE(TreeViewIsExpanded(f.tree, f.a));
  EXPECT_FALSE(TreeViewExpand(f.tree, f.x));

  // Deleting every item sends nothing and leaves the old handles dead; the images stay.
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.x));
  Recorder::Get().Clear();
  ASSERT_TRUE(TreeViewDeleteAllItems(f.tree));
  EXPECT_TRUE(Recorder::Get().Take().empty());
  EXPECT_EQ(TreeViewGetRoot(f.tree), nullptr);
  EXPECT_EQ(TreeViewGetSelection(f.tree), nullptr);
  EXPECT_EQ(TreeViewGetItemData(f.tree, f.x), 0);
  EXPECT_FALSE(TreeViewGetItemText(f.tree, f.x, &text));
  EXPECT_EQ(TreeViewInsertItem(f.tree, f.a, "orphan", 0, 0, 0), nullptr);
  EXPECT_EQ(TreeViewAddImage(f.tree, Solid(1, 2, 3).data()), 2);
  TreeViewClearImages(f.tree);
  EXPECT_EQ(TreeViewAddImage(f.tree, Solid(1, 2, 3).data()), 0);
}

TEST(NullTree, SelectingNotifiesOnceWithBothItemsAndTheirData)
{
  Fixture f;
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.b));
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.b));  // no change: nothing sent
  // Selecting a hidden item opens its parent first.
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.y));
  EXPECT_TRUE(TreeViewIsExpanded(f.tree, f.a));
  ASSERT_TRUE(TreeViewSelectItem(f.tree, nullptr));
  auto seen = Recorder::Get().Take();
  ASSERT_EQ(seen.size(), 3u);
  for (auto& s : seen) {
    EXPECT_EQ(s.msg, UINT(WM_NOTIFY));
    EXPECT_EQ(s.code, TVN_SELCHANGED);
  }
  EXPECT_EQ(seen[0].itemOld, nullptr);
  EXPECT_EQ(seen[0].itemNew, f.b);
  EXPECT_EQ(seen[0].dataNew, 103);
  EXPECT_EQ(seen[1].itemOld, f.b);
  EXPECT_EQ(seen[1].dataOld, 103);
  EXPECT_EQ(seen[1].itemNew, f.y);
  EXPECT_EQ(seen[1].dataNew, 102);
  EXPECT_EQ(seen[2].itemNew, nullptr);
  EXPECT_EQ(TreeViewGetSelection(f.tree), nullptr);
}

TEST(NullTree, ClicksActAsOnTheDesktop)
{
  // Rows of 18 pixels: with A open, A is row 0, x 1, y 2, B 3. Text starts at 38 + 19 per level.
  Fixture f;
  ASSERT_TRUE(TreeViewExpand(f.tree, f.a));
  Recorder& r = Recorder::Get();
  struct Case {
    const char* what;
    int x, y, button;
    bool dbl;
    std::vector<int> codes;  // notifications, in order
    HTREEITEM selected;      // afterwards
  };
  const std::vector<Case> cases = {
    {"a click on x's text selects it", 70, 18 + 9, 1, false, {TVN_SELCHANGED}, f.x},
    {"a right click on y selects it, then NM_RCLICK", 70, 36 + 9, 3, false, {TVN_SELCHANGED, NM_RCLICK}, f.y},
    {"a right click on nothing is still the control's", 70, 170, 3, false, {NM_RCLICK}, f.y},
    {"a click on nothing changes nothing", 70, 170, 1, false, {}, f.y},
    {"a click on x's text selects it again", 70, 18 + 9, 1, false, {TVN_SELCHANGED}, f.x},
    {"a double click on y selects it, then NM_DBLCLK", 70, 36 + 9, 1, true, {TVN_SELCHANGED, NM_DBLCLK}, f.y},
    {"a double click on B opens it", 40, 54 + 9, 1, true, {TVN_SELCHANGED, NM_DBLCLK}, f.b},
    {"a click on A's button closes it; the selection stays on B", 8, 9, 1, false, {}, f.b},
    {"a double click on the selected B closes it", 40, 18 + 9, 1, true, {NM_DBLCLK}, f.b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.Clear();
    EXPECT_TRUE(TreeViewClickAt(f.tree, c.x, c.y, c.button, c.dbl));
    EXPECT_EQ(Codes(r.Take()), c.codes);
    EXPECT_EQ(TreeViewGetSelection(f.tree), c.selected);
  }
  EXPECT_FALSE(TreeViewIsExpanded(f.tree, f.a));
  EXPECT_FALSE(TreeViewIsExpanded(f.tree, f.b));

  // Closing the group that holds the selection moves the selection to the group.
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.x));
  r.Clear();
  EXPECT_TRUE(TreeViewClickAt(f.tree, 8, 9, 1, false));
  auto seen = r.Take();
  ASSERT_EQ(Codes(seen), std::vector<int>{TVN_SELCHANGED});
  EXPECT_EQ(seen[0].itemOld, f.x);
  EXPECT_EQ(seen[0].itemNew, f.a);

  // A parent that answers NM_DBLCLK itself keeps the group as it is.
  r.dblclkAnswer = 1;
  EXPECT_TRUE(TreeViewClickAt(f.tree, 40, 9, 1, true));
  r.dblclkAnswer = 0;
  EXPECT_FALSE(TreeViewIsExpanded(f.tree, f.a));
}

TEST(NullTree, EnterAndTheMenuKeyAreTheParentsOtherKeysAreNot)
{
  Fixture f;
  ASSERT_TRUE(TreeViewSelectItem(f.tree, f.b));
  Recorder& r = Recorder::Get();
  r.Clear();
  EXPECT_TRUE(TreeViewKeyDown(f.tree, VK_RETURN));
  EXPECT_TRUE(TreeViewKeyDown(f.tree, VK_SPACE));
  EXPECT_EQ(Codes(r.Take()), std::vector<int>{NM_RETURN});
  // The menu key asks the parent for the control's menu, as from the keyboard (lParam -1).
  EXPECT_TRUE(TreeViewKeyDown(f.tree, VK_APPS));
  auto seen = r.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, UINT(WM_CONTEXTMENU));
  EXPECT_EQ(seen[0].code, -1);
  EXPECT_EQ(seen[0].dataOld, LPARAM(f.tree));
  EXPECT_EQ(TreeViewGetSelection(f.tree), f.b);
  EXPECT_FALSE(TreeViewIsExpanded(f.tree, f.b));  // Enter does not open a group either
}

TEST(NullTree, TheTextRectangleHoldsTheTextOfAShownItemOnly)
{
  Fixture f;
  RECT ra, rx, rb;
  ASSERT_TRUE(TreeViewGetItemTextRect(f.tree, f.a, &ra));
  EXPECT_FALSE(TreeViewGetItemTextRect(f.tree, f.x, &rx));  // inside a closed group
  ASSERT_TRUE(TreeViewGetItemTextRect(f.tree, f.b, &rb));
  EXPECT_EQ(ra.top, 0);
  EXPECT_EQ(rb.top, 18);
  ASSERT_TRUE(TreeViewExpand(f.tree, f.a));
  ASSERT_TRUE(TreeViewGetItemTextRect(f.tree, f.x, &rx));
  ASSERT_TRUE(TreeViewGetItemTextRect(f.tree, f.b, &rb));
  EXPECT_EQ(rx.top, 18);
  EXPECT_EQ(rb.top, 54);
  EXPECT_GT(rx.left, ra.left);  // one level in
  EXPECT_GT(rx.right - rx.left, ra.right - ra.left);  // "x(3)" is wider than "A"
  // The text rectangle is where a click selects the item; the image left of it is not text.
  EXPECT_TRUE(TreeViewClickAt(f.tree, (rx.left + rx.right) / 2, (rx.top + rx.bottom) / 2, 1, false));
  EXPECT_EQ(TreeViewGetSelection(f.tree), f.x);
  // The pointer is left where the click was, as a parent that checks it on NM_DBLCLK expects.
  POINT pt;
  ASSERT_TRUE(GetCursorPos(&pt) && ScreenToClient(f.tree, &pt));
  EXPECT_TRUE(pt.x >= rx.left && pt.x < rx.right && pt.y >= rx.top && pt.y < rx.bottom);

  // Rows below the control's height are not shown.
  HTREEITEM last = nullptr;
  for (int i = 0; i < 12; ++i)
    last = TreeViewInsertItem(f.tree, nullptr, "more", 0, 0, 0);
  RECT rl;
  EXPECT_FALSE(TreeViewGetItemTextRect(f.tree, last, &rl));
  ShowWindow(f.tree, SW_HIDE);
  EXPECT_FALSE(TreeViewGetItemTextRect(f.tree, f.a, &ra));
}

TEST(NullTree, NotificationsComeThroughTheLoopUnderItsLock)
{
  Watchdog dog(20);
  Fixture f;
  CriticalSection cs;
  Recorder& r = Recorder::Get();
  r.loopLock = &cs;
  std::function<void()> click = [&] { TreeViewClickAt(f.tree, 40, 18 + 9, 1, false); };
  PostMessageA(f.main, WM_RUN, 0, reinterpret_cast<LPARAM>(&click));
  PostMessageA(f.main, WM_STOP, 0, 0);
  int calls = 0;
  EXPECT_EQ(RunMessageLoop(&cs, [&] { ++calls; }), 0);
  r.loopLock = nullptr;
  auto seen = r.Take();
  ASSERT_EQ(Codes(seen), std::vector<int>{TVN_SELCHANGED});
  EXPECT_TRUE(seen[0].lockHeld);
  EXPECT_EQ(seen[0].itemNew, f.b);
  EXPECT_GE(calls, 2);
}

// The user clicks the tree while a box asked for by another thread is open. That thread holds
// the lock, so the notification waits for the box to end and then comes under the lock; when
// the tree was emptied meanwhile, it names items that are gone and is dropped.
TEST(NullTree, ANotificationDuringABoxOfAnotherThreadWaitsForTheBox)
{
  Watchdog dog(20);
  Fixture f;
  CriticalSection cs;
  Recorder& r = Recorder::Get();
  r.loopLock = &cs;
  struct Case {
    const char* what;
    int y;          // the row clicked: A at 9, B at 18 + 9 (A closed)
    bool emptied;   // the tree is emptied before the box ends
  };
  for (const Case& c : {Case{"B clicked", 18 + 9, false}, Case{"A clicked, then the tree emptied", 9, true}}) {
    SCOPED_TRACE(c.what);
    size_t seenDuringBox = 99;
    SetMessageBoxHook([&](HWND, const char*, const char*, UINT) {
      EXPECT_TRUE(TreeViewClickAt(f.tree, 40, c.y, 1, false));
      if (c.emptied)
        TreeViewDeleteAllItems(f.tree);
      seenDuringBox = r.Peek().size();
      return IDOK;
    });
    std::thread worker;
    std::function<void()> start = [&] {
      worker = std::thread([&] {
        cs.Enter();
        EXPECT_EQ(MessageBoxA(f.main, "text", "caption", MB_OK), IDOK);
        cs.Leave();
        PostMessageA(f.main, WM_STOP, 0, 0);
      });
    };
    PostMessageA(f.main, WM_RUN, 0, reinterpret_cast<LPARAM>(&start));
    EXPECT_EQ(RunMessageLoop(&cs, {}), 0);
    worker.join();
    SetMessageBoxHook(nullptr);
    auto seen = r.Take();
    EXPECT_EQ(seenDuringBox, 0u);
    if (c.emptied) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_EQ(Codes(seen), std::vector<int>{TVN_SELCHANGED});
      EXPECT_TRUE(seen[0].lockHeld);
      EXPECT_EQ(seen[0].itemNew, f.b);
      EXPECT_EQ(seen[0].dataNew, 103);
    }
  }
  r.loopLock = nullptr;
}

TEST(NullWebView, KeepsAHistoryAndLoadsOnlyWebAddresses)
{
  HWND main = MakeWindow();
  HWND host = CreateChildWindow(main, 260, 10, 300, 200);
  HWEBVIEW view = WebViewCreate(host);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(WebViewGetAddress(view), "");
  EXPECT_FALSE(WebViewGoBack(view));

  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "about:blank", "ftp://host/x", "http://",
                           "https:///path", "http://a b/", "", "HTTPX://host/", "\\\\server\\share"};
  for (const char* a : refused)
    EXPECT_FALSE(WebViewNavigate(view, a)) << a;
  EXPECT_EQ(WebViewGetAddress(view), "");

  ASSERT_TRUE(WebViewNavigate(view, "http://127.0.0.1/one.html"));
  ASSERT_TRUE(WebViewNavigate(view, "HTTPS://example.test/游戏/ddz_Help.html"));
  EXPECT_EQ(WebViewGetAddress(view), "HTTPS://example.test/游戏/ddz_Help.html");  // GBK in, GBK out
  ASSERT_TRUE(WebViewGoBack(view));
  EXPECT_EQ(WebViewGetAddress(view), "http://127.0.0.1/one.html");
  EXPECT_FALSE(WebViewGoBack(view));
  ASSERT_TRUE(WebViewGoForward(view));
  EXPECT_FALSE(WebViewGoForward(view));
  ASSERT_TRUE(WebViewGoBack(view));
  // A new page drops the pages ahead.
  ASSERT_TRUE(WebViewNavigate(view, "http://127.0.0.1/three.html"));
  EXPECT_FALSE(WebViewGoForward(view));
  EXPECT_FALSE(WebViewNavigate(view, "file:///etc/passwd"));
  EXPECT_EQ(WebViewGetAddress(view), "http://127.0.0.1/three.html");

  // Its host gone, the view does nothing, quietly, as on the desktop.
  DestroyWindow(host);
  WebViewNavigate(view, "http://127.0.0.1/four.html");
  EXPECT_FALSE(WebViewGoBack(view));
  EXPECT_EQ(WebViewGetAddress(view), "");
  WebViewDestroy(view);

  // A view that could not be made: every call is silent.
  EXPECT_EQ(WebViewCreate(nullptr), nullptr);
  EXPECT_FALSE(WebViewNavigate(nullptr, "http://127.0.0.1/"));
  EXPECT_FALSE(WebViewGoBack(nullptr));
  EXPECT_FALSE(WebViewGoForward(nullptr));
  EXPECT_EQ(WebViewGetAddress(nullptr), "");
  WebViewDestroy(nullptr);
  DestroyWindow(main);
}

TEST(NullPopupMenu, TheChoiceArrivesAsACommandThroughTheLoop)
{
  Watchdog dog(20);
  HWND main = MakeWindow();
  Recorder& r = Recorder::Get();
  r.Clear();
  const PopupMenuItem items[] = {{40003, "进入游戏"}, {40004, "下载安装"}};
  TrackPopupMenu(main, items, 2);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 2);
  EXPECT_FALSE(ChooseOpenPopupMenuItem(40005));
  EXPECT_TRUE(ChooseOpenPopupMenuItem(40004));
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
  EXPECT_FALSE(ChooseOpenPopupMenuItem(40003));  // the menu is gone
  EXPECT_TRUE(r.Peek().empty());                 // posted, not sent
  PostMessageA(main, WM_STOP, 0, 0);
  EXPECT_EQ(RunMessageLoop(nullptr, {}), 0);
  auto seen = r.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, UINT(WM_COMMAND));
  EXPECT_EQ(seen[0].code, 40004);

  // A menu whose owner goes is closed; so is one replaced by another.
  TrackPopupMenu(main, items, 1);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 1);
  TrackPopupMenu(main, items, 2);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 2);
  DestroyWindow(main);
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
  TrackPopupMenu(main, items, 2);  // no owner: no menu
  EXPECT_EQ(GetOpenPopupMenuItemCount(), 0);
}
