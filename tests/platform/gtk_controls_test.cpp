// The GTK backend's controls as a user meets them, under Xvfb with real input (xdotool): the
// tree's clicks, double clicks and right clicks become the desktop's notifications in order,
// its images show, its text rectangle holds the text; the popup menu's choice arrives as
// WM_COMMAND; FlashWindow from another thread sets the urgency hint until the window is focused;
// Escape on a message box is its negative answer.
#include <glib.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include "platform/msgbox.h"
#include "platform/dib.h"
#include "platform/path.h"
#include "platform/popup_menu.h"
#include "platform_test_util.h"
#include "tests/common/x11_util.h"

namespace {

using xtest::Shell;
using xtest::WaitWindowTitled;

void Click(int x, int y, int button, int times = 1)
{
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
        std::to_string(times) + " --delay 60 " + std::to_string(button));
}

bool PtIn(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

std::vector<BYTE> Solid(BYTE b, BYTE g, BYTE r)
{
  std::vector<BYTE> px(16 * 16 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = b;
    px[i + 1] = g;
    px[i + 2] = r;
    px[i + 3] = 255;
  }
  return px;
}

class GtkTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!getenv("DISPLAY"))
      GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
    ASSERT_TRUE(PlatformInit());
    static bool registered = RegisterWindowClass("GtkControls", RecordingProc, 0);
    ASSERT_TRUE(registered);
    Recorder::Get().Clear();
  }

  // Runs driver on its own thread while this one runs the message loop under a lock.
  void Drive(HWND hwnd, const std::function<void()>& driver)
  {
    CriticalSection cs;
    Recorder::Get().loopLock = &cs;
    std::thread t([&] {
      driver();
      PostMessageA(hwnd, WM_STOP, 0, 0);
    });
    RunMessageLoop(&cs, {});
    t.join();
    Recorder::Get().loopLock = nullptr;
  }
};

// Waits until the recorder holds n entries; returns them.
std::vector<Seen> WaitSeen(size_t n)
{
  WaitFor([n] { return Recorder::Get().Peek().size() >= n; }, 5000);
  return Recorder::Get().Take();
}

}  // namespace

TEST_F(GtkTest, TreeTurnsRealClicksIntoNotificationsInOrder)
{
  Watchdog dog(90);
  HWND main = CreateMainWindow("GtkControls", "GtkTree", 100, 100, 400, 300);
  ASSERT_NE(main, nullptr);
  HWND tree = CreateTreeView(main, 77, 10, 10, 220, 260);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(TreeViewAddImage(tree, Solid(0, 0, 255).data()), 0);  // red
  ASSERT_EQ(TreeViewAddImage(tree, Solid(0, 255, 0).data()), 1);  // green
  HTREEITEM a = TreeViewInsertItem(tree, nullptr, "游戏大厅", 0, 0, 100);
  HTREEITEM x = TreeViewInsertItem(tree, a, "斗地主(3)", 1, 1, 101);
  HTREEITEM y = TreeViewInsertItem(tree, a, "y(5)", 1, 1, 102);
  HTREEITEM b = TreeViewInsertItem(tree, nullptr, "B", 0, 0, 103);
  HTREEITEM z = TreeViewInsertItem(tree, b, "z", 1, 1, 104);
  ASSERT_TRUE(TreeViewExpand(tree, a));
  Recorder& r = Recorder::Get();

  Drive(main, [&] {
    RECT rx{}, ry{};
    ASSERT_TRUE(WaitFor([&] {
      return OnUi(main, [&] { return TreeViewGetItemTextRect(tree, x, &rx) && TreeViewGetItemTextRect(tree, y, &ry); });
    }));
    RECT treeRc{};
    ASSERT_TRUE(OnUi(main, [&] { return GetWindowRect(tree, &treeRc); }));
    EXPECT_GT(rx.right - rx.left, 20);  // holds the text: wider than the narrow "y(5)"'s
    EXPECT_GT(rx.right - rx.left, ry.right - ry.left);
    EXPECT_GT(ry.top, rx.top);
    EXPECT_EQ(rx.left, ry.left);
    auto at = [&](const RECT& rc) { return POINT{treeRc.left + (rc.left + rc.right) / 2, treeRc.top + (rc.top + rc.bottom) / 2}; };

    // The images show left of the text: x's is green.
    std::ostringstream crop;
    crop << "import -window root -depth 8 -crop 30x1+" << treeRc.left + rx.left - 30 << "+" << at(rx).y << " txt:- 2>/dev/null";
    EXPECT_NE(Shell(crop.str()).find("#00FF00"), std::string::npos) << Shell(crop.str());

    // A click on x's text selects it.
    POINT px = at(rx);
    Click(px.x, px.y, 1);
    auto seen = WaitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, TVN_SELCHANGED);
    EXPECT_EQ(seen[0].itemNew, x);
    EXPECT_EQ(seen[0].dataNew, 101);
    EXPECT_TRUE(seen[0].lockHeld);  // dispatched through the loop's wrapper

    // A right click on y selects it, then is the control's NM_RCLICK; the view shows y selected.
    POINT py = at(ry);
    Click(py.x, py.y, 3);
    seen = WaitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, TVN_SELCHANGED);
    EXPECT_EQ(seen[0].itemNew, y);
    EXPECT_EQ(seen[1].code, NM_RCLICK);
    EXPECT_EQ(OnUi(main, [&] { return TreeViewGetSelection(tree); }), y);

    // A double click on y: selected, then NM_DBLCLK, with the pointer on the selection's text.
    OnUi(main, [&] { TreeViewSelectItem(tree, x); });
    OnUi(main, [] {});
    r.Take();
    Click(py.x, py.y, 1, 2);
    seen = WaitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, TVN_SELCHANGED);
    EXPECT_EQ(seen[0].itemOld, x);
    EXPECT_EQ(seen[0].itemNew, y);
    EXPECT_EQ(seen[1].code, NM_DBLCLK);
    auto pointerOnSelectedText = [&] {
      return OnUi(main, [&] {
        POINT pt;
        RECT rc;
        return GetCursorPos(&pt) && ScreenToClient(tree, &pt) &&
               TreeViewGetItemTextRect(tree, TreeViewGetSelection(tree), &rc) && PtIn(rc, pt);
      });
    };
    EXPECT_TRUE(pointerOnSelectedText());

    // Right of the text, the double click still reaches the parent, but not on the text.
    Click(treeRc.left + ry.right + 30, py.y, 1, 2);
    seen = WaitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, NM_DBLCLK);
    EXPECT_FALSE(pointerOnSelectedText());

    // A double click on the closed group B opens it.
    RECT rb{};
    ASSERT_TRUE(OnUi(main, [&] { return TreeViewGetItemTextRect(tree, b, &rb); }));
    POINT pb = at(rb);
    Click(pb.x, pb.y, 1, 2);
    seen = WaitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].itemNew, b);
    EXPECT_EQ(seen[1].code, NM_DBLCLK);
    EXPECT_TRUE(WaitFor([&] { return OnUi(main, [&] { return TreeViewIsExpanded(tree, b); }); }));
    RECT rz{};
    EXPECT_TRUE(WaitFor([&] { return OnUi(main, [&] { return TreeViewGetItemTextRect(tree, z, &rz); }); }));

    // Selecting by call notifies once (the view's own change is not a second one).
    OnUi(main, [&] { TreeViewSelectItem(tree, z); });
    OnUi(main, [] {});
    seen = r.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].itemNew, z);
    EXPECT_EQ(seen[0].dataNew, 104);

    // A click on a's open/close button closes it; the selection it hides moves to it, once.
    OnUi(main, [&] { TreeViewSelectItem(tree, x); });
    r.Take();
    RECT ra{};
    ASSERT_TRUE(OnUi(main, [&] { return TreeViewGetItemTextRect(tree, a, &ra); }));
    Click(treeRc.left + ra.left - 30, at(ra).y, 1);
    EXPECT_TRUE(WaitFor([&] { return !OnUi(main, [&] { return TreeViewIsExpanded(tree, a); }); }));
    EXPECT_FALSE(OnUi(main, [&] { return TreeViewGetItemTextRect(tree, x, &rx); }));
    OnUi(main, [] {});
    seen = r.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].itemOld, x);
    EXPECT_EQ(seen[0].itemNew, a);
    EXPECT_EQ(OnUi(main, [&] { return TreeViewGetSelection(tree); }), a);

    // Emptied: nothing is sent for the lost selection.
    OnUi(main, [&] { TreeViewDeleteAllItems(tree); });
    OnUi(main, [] {});
    EXPECT_TRUE(r.Take().empty());
  });
  DestroyWindow(main);
}

TEST_F(GtkTest, PopupMenuChoiceArrivesAsACommand)
{
  Watchdog dog(60);
  HWND main = CreateMainWindow("GtkControls", "GtkMenu", 100, 100, 400, 300);
  ASSERT_NE(main, nullptr);
  const PopupMenuItem items[] = {{40003, "进入游戏"}, {40004, "下载安装"}};
  Recorder& r = Recorder::Get();
  Drive(main, [&] {
    // By a real click on the second item: the menu opens below and right of the pointer.
    Shell("xdotool mousemove 200 200");
    OnUi(main, [&] { TrackPopupMenu(main, items, 2); });
    EXPECT_EQ(OnUi(main, [] { return GetOpenPopupMenuItemCount(); }), 2);
    bool chosen = WaitFor([&] {
      Shell("xdotool mousemove 230 200 mousemove 230 " + std::to_string(200 + 12 + 25) + " click 1");
      return !r.Peek().empty();
    }, 8000);
    ASSERT_TRUE(chosen);
    auto seen = r.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, UINT(WM_COMMAND));
    EXPECT_EQ(seen[0].code, 40004);
    EXPECT_TRUE(seen[0].lockHeld);
    EXPECT_TRUE(WaitFor([&] { return OnUi(main, [] { return GetOpenPopupMenuItemCount(); }) == 0; }));

    // As a test chooses.
    OnUi(main, [&] { TrackPopupMenu(main, items, 2); });
    EXPECT_TRUE(OnUi(main, [] { return ChooseOpenPopupMenuItem(40003); }));
    seen = WaitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 40003);

    // Dismissed with Escape: nothing arrives.
    Shell("xdotool mousemove 200 200");
    OnUi(main, [&] { TrackPopupMenu(main, items, 2); });
    EXPECT_TRUE(WaitFor([&] {
      Shell("xdotool key Escape");
      return OnUi(main, [] { return GetOpenPopupMenuItemCount(); }) == 0;
    }, 8000));
    OnUi(main, [] {});
    EXPECT_TRUE(r.Take().empty());
  });
  DestroyWindow(main);
}

TEST_F(GtkTest, EscapeOnAMessageBoxIsItsNegativeAnswer)
{
  Watchdog dog(60);
  HWND main = CreateMainWindow("GtkControls", "GtkBoxes", 100, 100, 400, 300);
  ASSERT_NE(main, nullptr);
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK},
               {MB_RETRYCANCEL | MB_ICONQUESTION, IDCANCEL}};
  Drive(main, [&] {
    for (const Case& c : cases) {
      const std::string caption = "box" + std::to_string(c.type);
      int answer = 0;
      std::thread asker([&] { answer = MessageBoxA(main, "question", caption.c_str(), c.type); });
      std::string box = WaitWindowTitled(caption, 15);
      EXPECT_FALSE(box.empty()) << caption;
      if (!box.empty())
        Shell("xdotool windowfocus --sync " + box + " key Escape");
      asker.join();
      EXPECT_EQ(answer, c.answer) << std::hex << c.type;
    }
  });
  DestroyWindow(main);
}

TEST_F(GtkTest, FlashWindowFromAWorkerSetsTheUrgencyHintUntilFocused)
{
  Watchdog dog(60);
  HWND flashed = CreateMainWindow("GtkControls", "FlashMe", 100, 100, 200, 100);
  HWND other = CreateMainWindow("GtkControls", "FocusOther", 400, 100, 200, 100);
  ASSERT_NE(flashed, nullptr);
  ASSERT_NE(other, nullptr);
  auto urgent = [](const std::string& id) {
    return Shell("xprop -id " + id + " WM_HINTS").find("urgency hint bit is set") != std::string::npos;
  };
  Drive(flashed, [&] {
    std::string id = WaitWindowTitled("FlashMe", 20);
    ASSERT_FALSE(id.empty());
    OnUi(flashed, [&] { SetFocus(other); });
    std::thread worker([&] { FlashWindow(flashed); });  // as the updater's worker does
    worker.join();
    EXPECT_TRUE(WaitFor([&] { return urgent(id); }, 5000)) << Shell("xprop -id " + id + " WM_HINTS");
    // Seen: focusing the window clears it.
    OnUi(flashed, [&] { SetFocus(flashed); });
    EXPECT_TRUE(WaitFor([&] { return !urgent(id); }, 5000));
  });
  DestroyWindow(other);
  DestroyWindow(flashed);
}

TEST_F(GtkTest, FileIconsComeFromTheDesktopTheme)
{
  // A program (this test) and a text file have icons; a missing file has none.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string win;
  ASSERT_TRUE(WinPathFromNative(self, win));
  std::vector<BYTE> icon(16 * 16 * 4, 0);
  ASSERT_TRUE(GetFileIcon16(win.c_str(), icon.data()));
  int opaque = 0;
  for (size_t i = 3; i < icon.size(); i += 4)
    opaque += icon[i] != 0;
  EXPECT_GT(opaque, 16);  // a picture, not an empty square
  EXPECT_FALSE(GetFileIcon16((win + "-missing").c_str(), icon.data()));
}

// Run by the test below in a program of its own, under the locale it names: the toolkit's own
// texts in the messages' language, the character type UTF-8, the C library's other categories
// (numbers, the system's error texts) as in "C".
TEST(GtkLocale, InTheEnvironmentsLocale)
{
  const char* expected = getenv("HG_EXPECT_CANCEL");
  if (!expected)
    GTEST_SKIP() << "run by TheToolkitsTextsFollowTheMessagesLanguage";
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ASSERT_TRUE(PlatformInit());
  EXPECT_STREQ(g_dgettext("gtk30", "_Cancel"), expected);
  const std::string ctype = setlocale(LC_CTYPE, nullptr);
  EXPECT_TRUE(ctype.find("UTF-8") != std::string::npos || ctype.find("utf8") != std::string::npos) << ctype;
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  char number[32];
  snprintf(number, sizeof number, "%.2f", 1234.5);
  EXPECT_STREQ(number, "1234.50");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(GtkLocale, TheToolkitsTextsFollowTheMessagesLanguage)
{
  if (getenv("HG_EXPECT_CANCEL"))
    GTEST_SKIP();
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (the suite runs these under xvfb-run)";
  const std::string chinese = reinterpret_cast<const char*>(u8"取消(_C)");
  const struct {
    const char* locale;
    std::string cancel;
  } cases[] = {{"zh_CN.UTF-8", chinese}, {"zh_TW.UTF-8", chinese}, {"zh_CN.GB18030", chinese},
               {"xx_YY.UTF-8", "_Cancel"}, {"C.UTF-8", "_Cancel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    std::string out = Shell(std::string("env LANGUAGE= LC_ALL=") + c.locale + " HG_EXPECT_CANCEL='" + c.cancel +
                            "' /proc/" + std::to_string(getpid()) +
                            "/exe --gtest_filter=GtkLocale.InTheEnvironmentsLocale 2>&1; echo status=$?");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  }
}
