// The backend's choice, the message loop, posting and quitting. The loop is GLib's main loop on
// the default context for every backend (GTK's events arrive through it too).
#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/backend.h"
#include "platform/process.h"
#include "platform/dispatch.h"
#include "platform/tree_model.h"
#include "platform/ui_thread.h"

namespace {

struct Posted {
  HWND hwnd;
  plat::Msg msg;
  // A notification kept for later: its own copy, and the tree's item generation it belongs to.
  std::shared_ptr<NMTREEVIEW> notify;
  unsigned generation = 0;
};

const PlatformBackend* g_backend = nullptr;
bool g_initTried = false;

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

// A kept notification whose tree lost its items meanwhile names items that are gone.
bool Stale(const Posted& p)
{
  if (!p.notify)
    return false;
  HWND tree = p.notify->hdr.hwndFrom;
  TreeState* t = TreeOf(tree);
  return !t || t->generation != p.generation;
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
    p = std::move(g_posted.front());
    g_posted.pop_front();
  }
  if (p.hwnd && p.hwnd->alive && !Stale(p)) {
    if (p.notify)
      p.msg.lParam = reinterpret_cast<LPARAM>(p.notify.get());
    plat::DispatchEvent(p.hwnd, &p.msg, 1);
  }
  std::lock_guard<std::mutex> g(g_postLock);
  if (g_posted.empty()) {
    g_drainScheduled = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The backend asked for by HALLGATE_BACKEND ("null" runs without a desktop even where there
// is one: headless runs of the programs with HALLGATE_FRAME_DUMP).
bool NullAsked()
{
  const char* b = getenv("HALLGATE_BACKEND");
  return b && strcmp(b, "null") == 0;
}

}  // namespace

const PlatformBackend& Backend() { return g_backend ? *g_backend : NullBackend(); }

bool PlatformInit(const char* applicationId, ToolkitGl gl)
{
  if (g_initTried)
    return g_backend != nullptr;
  g_initTried = true;
  ForbidCoreDumps();
  g_backend = NullAsked() ? &NullBackend() : OpenGtkBackend(applicationId, gl == ToolkitGl::Allowed);
  SetUiRequestEndHandler(ScheduleDrain);
  // A desktop shows boxes of other threads from now on; headless, only while a loop runs.
  if (g_backend && g_backend != &NullBackend())
    UiThreadAttach(true);
  return g_backend != nullptr;
}

namespace plat {

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd || !hwnd->alive || !hwnd->proc)
    return 0;
  ++g_dispatchDepth;
  LRESULT r = hwnd->proc(hwnd, msg, wParam, lParam);
  --g_dispatchDepth;
  return r;
}

namespace {

// Runs the messages now when that is allowed; false when they must wait for the loop.
bool DispatchNow(HWND hwnd, const Msg* msgs, int count, LRESULT* last)
{
  // Outside the loop, and inside a dispatch (a message box's nested loop), messages go straight
  // to the procedure: the lock is either not in use yet or already held by this thread.
  if (!g_loop || g_dispatchDepth > 0) {
    for (int i = 0; i < count; ++i)
      *last = CallProc(hwnd, msgs[i].msg, msgs[i].wParam, msgs[i].lParam);
    return true;
  }
  // During a box shown for another thread, that thread may hold the lock: keep the messages.
  if (ServingUiRequest())
    return false;
  CriticalSection* lock = g_loopLock;
  if (lock)
    lock->EnterOnUiThread();
  ++g_dispatchDepth;
  if (g_beforeDispatch && *g_beforeDispatch)
    (*g_beforeDispatch)();
  for (int i = 0; i < count; ++i)
    if (hwnd->alive && hwnd->proc)
      *last = hwnd->proc(hwnd, msgs[i].msg, msgs[i].wParam, msgs[i].lParam);
  --g_dispatchDepth;
  if (lock)
    lock->Leave();
  return true;
}

}  // namespace

void DispatchEvent(HWND hwnd, const Msg* msgs, int count)
{
  if (!hwnd || !hwnd->alive)
    return;
  LRESULT last = 0;
  if (DispatchNow(hwnd, msgs, count, &last))
    return;
  std::lock_guard<std::mutex> g(g_postLock);
  for (int i = 0; i < count; ++i)
    g_posted.push_back({hwnd, msgs[i], nullptr, 0});
}

LRESULT DispatchNotify(HWND control, const NMTREEVIEW& nm)
{
  HWND parent = control ? control->parent : nullptr;
  if (!parent || !parent->alive)
    return 0;
  Msg m{WM_NOTIFY, WPARAM(control->id), reinterpret_cast<LPARAM>(&nm)};
  LRESULT r = 0;
  if (DispatchNow(parent, &m, 1, &r))
    return r;
  TreeState* t = TreeOf(control);
  std::lock_guard<std::mutex> g(g_postLock);
  g_posted.push_back({parent, m, std::make_shared<NMTREEVIEW>(nm), t ? t->generation : 0});
  return 0;
}

}  // namespace plat

bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd)
    return false;
  std::lock_guard<std::mutex> g(g_postLock);
  g_posted.push_back({hwnd, {msg, wParam, lParam}, nullptr, 0});
  ScheduleDrainLocked();
  return true;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  return plat::CallProc(hwnd, msg, wParam, lParam);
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
  SetUiRequestEndHandler(ScheduleDrain);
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
