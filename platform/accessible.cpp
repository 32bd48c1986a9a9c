// The hand-over of a window's accessible description from the thread that draws it to the UI
// thread that shows it to the desktop.
#include "platform/accessible.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/backend.h"
#include "platform/gbk.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace {

struct Slot {
  AccessibleTree pending;
  bool queued = false;
};

// Records are never freed, so a window's handle stays a valid key.
std::mutex g_lock;
std::map<HWND, Slot> g_slots;

void ShowLatest(HWND hwnd)
{
  AccessibleTree tree;
  {
    std::lock_guard<std::mutex> g(g_lock);
    Slot& s = g_slots[hwnd];
    s.queued = false;
    tree = std::move(s.pending);
    s.pending = AccessibleTree{};
  }
  // A handle that is no window (gone, or never one) is not read.
  if (IsWindow(hwnd) && Backend().AccessibleChanged)
    Backend().AccessibleChanged(hwnd, tree);
}

}  // namespace

void PublishAccessible(HWND hwnd, AccessibleTree tree)
{
  if (!hwnd)
    return;
  bool schedule;
  {
    std::lock_guard<std::mutex> g(g_lock);
    Slot& s = g_slots[hwnd];
    s.pending = std::move(tree);
    schedule = !s.queued;
    s.queued = true;
  }
  if (schedule)
    RunOnUiThreadLater([hwnd] { ShowLatest(hwnd); });
}

void SetAccessibleName(HWND hwnd, const char* name)
{
  if (IsWindow(hwnd) && Backend().AccessibleName)
    Backend().AccessibleName(hwnd, GbkToUtf8(name ? name : "").c_str());
}

void RequestAccessibleAction(HWND hwnd, int id, AccessibleAction action)
{
  if (IsWindow(hwnd))
    PostMessageA(hwnd, WM_ACCESSIBLE_ACTION, WPARAM(id), LPARAM(action));
}
