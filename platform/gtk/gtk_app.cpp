// The toolkit's start, the message loop, posting and quitting. The loop is GLib's main loop on
// the default context; without a display (tests) the same loop runs without GTK.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/ui_requests.h"
#include "platform/msgbox_backend.h"

int ShowGtkMessageBox(HWND owner, const char* text, const char* caption, UINT type);

namespace {

struct Posted {
  HWND hwnd;
  gtkplat::Msg msg;
};

bool g_initTried = false;
bool g_display = false;

std::mutex g_postLock;
std::deque<Posted> g_posted;
bool g_drainScheduled = false;

// UI thread only.
GMainLoop* g_loop = nullptr;
bool g_quitPending = false;
int g_quitCode = 0;
CriticalSection* g_loopLock = nullptr;
const std::function<void()>* g_beforeDispatch = nullptr;
int g_dispatchDepth = 0;

gboolean DrainPosted(gpointer);

void ScheduleDrainLocked()
{
  if (g_drainScheduled || g_posted.empty())
    return;
  g_drainScheduled = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, DrainPosted, nullptr, nullptr);
}

void ScheduleDrain()
{
  std::lock_guard<std::mutex> g(g_postLock);
  ScheduleDrainLocked();
}

// One posted message per call, so each gets its own dispatch (and its own notice).
gboolean DrainPosted(gpointer)
{
  Posted p;
  {
    std::lock_guard<std::mutex> g(g_postLock);
    if (g_posted.empty() || ServingUiRequest()) {
      // Messages kept during a served request wait for its end (the end handler reschedules).
      g_drainScheduled = false;
      return G_SOURCE_REMOVE;
    }
    p = g_posted.front();
    g_posted.pop_front();
  }
  if (p.hwnd && p.hwnd->alive)
    gtkplat::DispatchEvent(p.hwnd, &p.msg, 1);
  std::lock_guard<std::mutex> g(g_postLock);
  if (g_posted.empty()) {
    g_drainScheduled = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool PlatformInit()
{
  if (g_initTried)
    return g_display;
  g_initTried = true;
  // The programs format their texts themselves: the C library stays in the "C" locale except for
  // the character type, which the toolkit needs in UTF-8 to name windows and to talk to input
  // methods (the user's own locale when it is UTF-8).
  gtk_disable_setlocale();
  const char* ctype = setlocale(LC_CTYPE, "");
  if (!ctype || !(strstr(ctype, "UTF-8") || strstr(ctype, "utf8") || strstr(ctype, "UTF8") || strstr(ctype, "utf-8")))
    setlocale(LC_CTYPE, "C.UTF-8");
  g_display = gtk_init_check(nullptr, nullptr);
  // A display that is named but refuses the connection for a moment (a busy X server's
  // listening queue) gets a few more tries before the program gives up.
  for (int i = 0; !g_display && getenv("DISPLAY") && *getenv("DISPLAY") && i < 5; ++i) {
    g_usleep(200000);
    g_display = gtk_init_check(nullptr, nullptr);
  }
  SetUiRequestEndHandler(ScheduleDrain);
  if (g_display) {
    UiThreadAttach(true);
    SetMessageBoxBackend(ShowGtkMessageBox);
  }
  return g_display;
}

namespace gtkplat {

bool HasDisplay() { return g_display; }

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd || !hwnd->alive || !hwnd->proc)
    return 0;
  ++g_dispatchDepth;
  LRESULT r = hwnd->proc(hwnd, msg, wParam, lParam);
  --g_dispatchDepth;
  return r;
}

void DispatchEvent(HWND hwnd, const Msg* msgs, int count)
{
  if (!hwnd || !hwnd->alive)
    return;
  // Outside the loop, and inside a dispatch (a message box's nested loop), messages go straight
  // to the procedure: the lock is either not in use yet or already held by this thread.
  if (!g_loop || g_dispatchDepth > 0) {
    for (int i = 0; i < count; ++i)
      CallProc(hwnd, msgs[i].msg, msgs[i].wParam, msgs[i].lParam);
    return;
  }
  // During a box shown for another thread, that thread may hold the lock: keep the messages.
  if (ServingUiRequest()) {
    std::lock_guard<std::mutex> g(g_postLock);
    for (int i = 0; i < count; ++i)
      g_posted.push_back({hwnd, msgs[i]});
    return;
  }
  CriticalSection* lock = g_loopLock;
  if (lock)
    lock->EnterOnUiThread();
  ++g_dispatchDepth;
  if (g_beforeDispatch && *g_beforeDispatch)
    (*g_beforeDispatch)();
  for (int i = 0; i < count; ++i)
    if (hwnd->alive && hwnd->proc)
      hwnd->proc(hwnd, msgs[i].msg, msgs[i].wParam, msgs[i].lParam);
  --g_dispatchDepth;
  if (lock)
    lock->Leave();
}

}  // namespace gtkplat

bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd)
    return false;
  std::lock_guard<std::mutex> g(g_postLock);
  g_posted.push_back({hwnd, {msg, wParam, lParam}});
  ScheduleDrainLocked();
  return true;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  return gtkplat::CallProc(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
  g_quitCode = exitCode;
  g_quitPending = true;
  if (g_loop)
    g_main_loop_quit(g_loop);
}

int RunMessageLoop(CriticalSection* lock, const std::function<void()>& beforeDispatch)
{
  if (g_loop)
    return -1;  // one loop at a time
  UiThreadLoopStarted();
  g_loopLock = lock;
  g_beforeDispatch = &beforeDispatch;
  if (!g_quitPending) {
    g_loop = g_main_loop_new(nullptr, FALSE);
    ScheduleDrain();
    g_main_loop_run(g_loop);
    g_main_loop_unref(g_loop);
    g_loop = nullptr;
  }
  g_loopLock = nullptr;
  g_beforeDispatch = nullptr;
  g_quitPending = false;
  UiThreadLoopEnded();
  return g_quitCode;
}
