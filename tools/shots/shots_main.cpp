// hallgate-shots: the lobby on the null backend, logged in by itself, for frame comparisons.
//
// Run in a program folder with HALLGATE_FRAME_DUMP naming a folder and a saved account whose
// password is kept: once the login dialog has been filled from the saved account, it presses
// Enter as the player would; once the hall shows, it waits a moment and closes the window. Every
// frame the lobby presents is in the dump folder (the login dialog's at 600 x 400, then the
// hall's at the desktop's work area). Exit code 0 when the hall was reached, else 1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/back_layer.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/login_frame.h"
#include "lobby/screens/screens.h"
#include "lobby/shell/startup.h"
#include "platform/cmdline.h"
#include "platform/lock.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window.h"

namespace {

std::atomic<bool> g_reachedHall{false};

// Polls what (under the session's lock once the session exists) until it holds or ms pass.
bool WaitUntil(const std::function<bool()>& what, int ms)
{
  for (int waited = 0; waited < ms; waited += 100) {
    bool done = false;
    if (lobby::g_pMainThread) {
      CriticalSectionGuard guard(lobby::g_pMainThread->GetLock());
      done = what();
    }
    if (done)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void Drive()
{
  HWND window = nullptr;
  auto ready = [&] {
    window = lobby::g_pMainThread->GetMainWindow();
    return window && lobby::g_pLoginFrame && !lobby::g_pLoginFrame->GetAccountText().empty() &&
           !lobby::g_pLoginFrame->GetPasswordText().empty();
  };
  if (!WaitUntil(ready, 20000)) {
    fprintf(stderr, "hallgate-shots: the login dialog was not filled from a saved account.\n");
    if (window)
      PostMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the dialog as it settles
  // The frames so far show the login dialog untouched: their count goes beside them.
  std::error_code ec;
  int frames = 0;
  for (const auto& e : std::filesystem::directory_iterator(getenv("HALLGATE_FRAME_DUMP"), ec))
    frames += e.path().filename().string().rfind("frame-", 0) == 0 && e.path().extension() == ".png";
  std::ofstream(std::filesystem::path(getenv("HALLGATE_FRAME_DUMP")) / "login-frames") << frames << "\n";
  PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
  auto inHall = [] { return lobby::g_pBackLayer && lobby::g_pBackLayer->GetFrameLayer() == lobby::g_pHallFrame; };
  if (WaitUntil(inHall, 20000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the card and the avatar drawn
    g_reachedHall = true;
  } else {
    fprintf(stderr, "hallgate-shots: the hall did not show (see the lobby's log).\n");
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv)
{
  SetProcessArgs(argc, argv);
  if (!getenv("HALLGATE_FRAME_DUMP")) {
    fprintf(stderr, "hallgate-shots: set HALLGATE_FRAME_DUMP to the folder for the frames.\n");
    return 2;
  }
  setenv("HALLGATE_BACKEND", "null", 1);
  if (!PlatformInit()) {
    fprintf(stderr, "hallgate-shots: the null backend did not start.\n");
    return 1;
  }
  std::thread driver(Drive);
  lobby::RunLobby();
  driver.join();
  ExitProcess(g_reachedHall ? 0 : 1);
}
