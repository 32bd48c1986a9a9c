// Notices once the message loop runs: one queued notice per message, in a box owned by the main
// window and without the time stamp; from the 101st waiting notice on they are shown at once.
#include <cstring>

#include "lobby/shell/startup.h"
#include "platform/window.h"
#include "shell_test_util.h"

using namespace lobby;

namespace {

std::vector<size_t> g_boxesSeen;  // boxes shown before each message reached the procedure
BoxRecorder* g_recorder = nullptr;

LRESULT NoticeTestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_USER + 1) {
    g_boxesSeen.push_back(g_recorder->Count());
    if (g_boxesSeen.size() == 1) {
      LogPrint(1, "first");
      LogPrint(1, "second");
      LogPrint(1, "third");
    }
    if (g_boxesSeen.size() == 5)
      PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(LobbyNotices, QueuedNoticesAreShownOnePerMessage)
{
  Watchdog dog(20);
  TempProgramFolder tmp;
  BoxRecorder boxes;
  g_recorder = &boxes;
  g_boxesSeen.clear();
  ASSERT_TRUE(PrepareLobby());
  LogUpdatePrefix();  // as the session thread does: lines now start with "HH:MM:SS:"
  ASSERT_TRUE(RegisterWindowClass("NoticeTest", NoticeTestProc, 0));
  HWND hwnd = CreateMainWindow("NoticeTest", "", 0, 0, 100, 100);
  ASSERT_NE(hwnd, nullptr);
  g_pMainThread->SetMainWindow(hwnd);
  for (int i = 0; i < 5; ++i)
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
  EXPECT_EQ(RunLobbyMessageLoop(), 0);

  EXPECT_EQ(g_boxesSeen, (std::vector<size_t>{0, 1, 2, 3, 3}));
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  const char* texts[] = {"first", "second", "third"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[i].caption, "请注意：");
    EXPECT_EQ(shown[i].text, texts[i]);
    EXPECT_EQ(shown[i].owner, hwnd);
    EXPECT_NE(shown[i].type & MB_ICONINFORMATION, 0u);
  }
  DestroyWindow(hwnd);
  PostQuitMessage(0);
  RunMessageLoop(nullptr, {});  // takes the quit message the destruction left
  g_recorder = nullptr;
}

TEST(LobbyNotices, ThePrefixIsCutOff)
{
  TempProgramFolder tmp;
  BoxRecorder boxes;
  ASSERT_TRUE(PrepareLobby());
  LogSetDirectNotice(false);
  // Before the session runs the prefix is "QZGAME: ", eight characters; later the nine of
  // the time stamp. Either way the text is shown whole.
  struct Case {
    bool timeStamped;
    const char* text;
  } cases[] = {{false, ""}, {false, "x"}, {false, "中文提示"}, {true, "x"}, {true, "中文提示"}};
  for (const Case& c : cases) {
    if (c.timeStamped)
      LogUpdatePrefix();
    LogPrint(1, "%s", c.text);
    ShowOneQueuedNotice();
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, c.text);
  }
  ShowOneQueuedNotice();  // nothing waits: no box
  EXPECT_EQ(boxes.Count(), 5u);
}

TEST(LobbyNotices, MoreThanAHundredWaitingSwitchesToDirectBoxes)
{
  TempProgramFolder tmp;
  BoxRecorder boxes;
  ASSERT_TRUE(PrepareLobby());
  LogUpdatePrefix();
  LogSetDirectNotice(false);
  for (int i = 0; i < 101; ++i)
    LogPrint(1, "waiting %d", i);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(LogDirectNotice());
  LogPrint(1, "overflow");
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "注意：");
  // A direct box shows the whole line, time stamp included.
  EXPECT_EQ(shown[0].text.size(), 9 + strlen("overflow"));
  EXPECT_EQ(shown[0].text.substr(9), "overflow");
  EXPECT_TRUE(LogDirectNotice());
  // The waiting ones are still shown by the loop, oldest first.
  ShowOneQueuedNotice();
  EXPECT_EQ(boxes.Boxes().back().text, "waiting 0");
}
