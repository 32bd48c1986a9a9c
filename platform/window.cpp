// Window records and what the code above asks of them: classes, creation and destruction,
// places and sizes, child windows, focus, cursors, the desktop. The backend makes the widgets
// follow; without widgets (the null backend) a window still gets its messages the same way.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/gbk.h"
#include "platform/tree_model.h"
#include "platform/ui_thread.h"

// Keeps a record for each top-level and child window and passes changes on to the backend chosen
// at start-up. Creating, moving and focusing a window fill in its record first and then hand that
// record to the backend. Destroying one only clears alive: the record stays in the set, so a
// handle held by a queued call can still be tested when the call runs. Window procedures are
// called in the middle of several functions here and may destroy the window, which is why alive or
// IsWindow is tested again after such calls.
void TreeRelease(HWND tree);           // tree_view.cpp
void PopupMenuOwnerGone(HWND owner);   // popup_menu.cpp

namespace {

struct WindowClass {
  WNDPROC proc;
  int iconId;
};
std::map<std::string, WindowClass> g_classes;
HWND g_focus = nullptr;

// Every record ever made: a handle that is not one of them (a stale or made-up value) is no
// window, and is never read.
std::mutex g_recordsLock;
std::unordered_set<HWND> g_records;

HWND NewRecord()
{
  HWND hwnd = new PlatformWindow;
  std::lock_guard<std::mutex> g(g_recordsLock);
  g_records.insert(hwnd);
  return hwnd;
}

// A null text becomes an empty string, so titles may be null.
std::string Utf8(const char* gbk) { return GbkToUtf8(std::string_view(gbk ? gbk : "")); }

void PaintLater(HWND hwnd)
{
  // Cleared before the dispatch, so that a repaint requested while WM_PAINT is being handled
  // queues another one instead of being dropped.
  hwnd->paintQueued = false;
  if (hwnd->alive)
    plat::DispatchEvent(hwnd, WM_PAINT, 0, 0);
}

}  // namespace

// Requests made before the queued paint runs collapse into one: three calls in a row give a single
// WM_PAINT. Child windows get none from here.
void PostPaintMessage(HWND hwnd)
{
  if (hwnd->paintQueued || hwnd->kind != WindowKind::TopLevel)
    return;
  hwnd->paintQueued = true;
  // Through the UI thread's loop, after what is waiting now.
  RunOnUiThreadLater([hwnd] { PaintLater(hwnd); });
}

// A loss of focus counts only if this window still holds it. When the new window's gain is noted
// before the old window's loss, the late loss must not clear the new holder.
void NoteWindowFocus(HWND hwnd, bool in)
{
  if (in)
    g_focus = hwnd;
  else if (g_focus == hwnd)
    g_focus = nullptr;
}

// Registering a name again replaces its entry. Windows already created keep their old procedure,
// because CreateMainWindow copies it into the record.
bool RegisterWindowClass(const char* className, WNDPROC proc, int iconId)
{
  if (!className || !proc)
    return false;
  g_classes[className] = WindowClass{proc, iconId};
  return true;
}

HWND CreateMainWindow(const char* className, const char* title, int x, int y, int clientWidth, int clientHeight)
{
  auto it = g_classes.find(className ? className : "");
  if (it == g_classes.end() || clientWidth <= 0 || clientHeight <= 0)
    return nullptr;
  HWND hwnd = NewRecord();
  hwnd->proc = it->second.proc;
  hwnd->x = x;
  hwnd->y = y;
  hwnd->width = clientWidth;
  hwnd->height = clientHeight;
  ResizeFrontBuffer(hwnd, clientWidth, clientHeight);
  // On failure the record is just marked dead. The procedure has not had a message yet, so it gets
  // no WM_DESTROY either.
  if (!Backend().CreateTopLevel(hwnd, Utf8(title).c_str(), it->second.iconId)) {
    hwnd->alive = false;
    return nullptr;
  }
  // The procedure sees WM_CREATE, then WM_SIZE, and only then is the window shown. An answer of -1
  // cancels the creation, and a procedure that destroys the window during either message also
  // makes the result null.
  if (plat::CallProc(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (hwnd->alive)
    plat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
  if (!hwnd->alive)
    return nullptr;
  Backend().ShowNewTopLevel(hwnd);
  return hwnd;
}

// Links the child into its parent's list before any widget exists, so a caller whose widget
// creation fails must undo it with DestroyWindow, as CreateChildWindow does. A width or height of
// 0 is accepted.
HWND NewChildRecord(HWND parent, WindowKind kind, int id, int x, int y, int width, int height)
{
  if (!IsWindow(parent) || width < 0 || height < 0)
    return nullptr;
  HWND child = NewRecord();
  child->kind = kind;
  child->parent = parent;
  child->id = id;
  child->x = x;
  child->y = y;
  child->width = width;
  child->height = height;
  parent->children.push_back(child);
  return child;
}

HWND CreateChildWindow(HWND parent, int x, int y, int width, int height)
{
  HWND child = NewChildRecord(parent, WindowKind::Child, 0, x, y, width, height);
  if (child && !Backend().CreateChild(child)) {
    DestroyWindow(child);
    return nullptr;
  }
  return child;
}

bool DestroyWindow(HWND hwnd)
{
  if (!hwnd || !hwnd->alive)
    return false;
  // A copy, because each destroyed child erases itself from the parent's own list during the loop.
  std::vector<HWND> children = hwnd->children;
  for (HWND c : children)
    DestroyWindow(c);
  // Sent after the children are gone but while alive is still set, so the procedure can still use
  // its own handle.
  plat::CallProc(hwnd, WM_DESTROY, 0, 0);
  if (!hwnd->alive)
    return true;  // the procedure destroyed it itself
  if (hwnd->tree)
    TreeRelease(hwnd);
  PopupMenuOwnerGone(hwnd);
  hwnd->alive = false;
  if (g_focus == hwnd)
    g_focus = nullptr;
  Backend().DestroyWidgets(hwnd);
  if (hwnd->parent) {
    auto& list = hwnd->parent->children;
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
  }
  return true;
}

bool IsWindow(HWND hwnd)
{
  if (!hwnd)
    return false;
  {
    // Membership is tested by pointer value before anything is read through the handle. The lock
    // covers the set only, since an insertion may rearrange it during a lookup.
    std::lock_guard<std::mutex> g(g_recordsLock);
    if (!g_records.count(hwnd))
      return false;
  }
  return hwnd->alive;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
  switch (msg) {
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_NCLBUTTONDOWN:
    if (wParam == HTCAPTION)
      BeginWindowDrag(hwnd);
    return 0;
  case WM_SETCURSOR:
    SetCursorKind(hwnd, CURSOR_ARROW);
    return 1;
  default:
    return 0;
  }
}

bool GetClientRect(HWND hwnd, RECT* rc)
{
  if (!IsWindow(hwnd) || !rc)
    return false;
  *rc = RECT{0, 0, hwnd->width, hwnd->height};
  return true;
}

// Adds up the offsets of the parents as far as the top level, whose place comes from the backend.
// A 30 x 40 child at (10, 20) in a top level at (100, 50) gives left 110, top 70, right 140,
// bottom 110.
bool GetWindowRect(HWND hwnd, RECT* rc)
{
  if (!IsWindow(hwnd) || !rc)
    return false;
  int x = hwnd->x, y = hwnd->y;
  if (hwnd->parent) {
    RECT p;
    if (!GetWindowRect(hwnd->parent, &p))
      return false;
    x += p.left;
    y += p.top;
  } else {
    Backend().ScreenPos(hwnd, &x, &y);
  }
  *rc = RECT{x, y, x + hwnd->width, y + hwnd->height};
  return true;
}

// A child may shrink to nothing, but a top level needs both sizes above 0. The repaint flag
// matters only for a top level whose size changes.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
  if (!IsWindow(hwnd) || width < 0 || height < 0 || (!hwnd->parent && (width == 0 || height == 0)))
    return false;
  const int oldWidth = hwnd->width, oldHeight = hwnd->height;
  bool resized = width != oldWidth || height != oldHeight;
  hwnd->x = x;
  hwnd->y = y;
  hwnd->width = width;
  hwnd->height = height;
  // The new values are already in the record when the backend is called. If it answers false, the
  // old size is put back but the new x and y stay.
  if (!Backend().Moved(hwnd)) {
    // The desktop sizes it (a maximise): the size message comes with the size it gives.
    hwnd->width = oldWidth;
    hwnd->height = oldHeight;
    return true;
  }
  // A top level's size message comes at once, as it does when a window is moved by a call; the
  // toolkit's own size change then finds nothing new.
  if (resized && hwnd->kind == WindowKind::TopLevel) {
    // The buffer gets its new size before WM_SIZE, so a procedure that draws in answer to it finds
    // the right dimensions.
    ResizeFrontBuffer(hwnd, width, height);
    plat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if (repaint && IsWindow(hwnd))
      PostPaintMessage(hwnd);
  }
  return true;
}

bool WindowSizePending(HWND hwnd) { return IsWindow(hwnd) && hwnd->sizePending; }

void SizeSettled(HWND hwnd)
{
  if (!hwnd->alive || !hwnd->sizePending)
    return;
  // Cleared first, so WindowSizePending is already false while WM_SIZE is handled and a second
  // call does nothing.
  hwnd->sizePending = false;
  ResizeFrontBuffer(hwnd, hwnd->width, hwnd->height);
  plat::DispatchEvent(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->width, hwnd->height));
  if (IsWindow(hwnd))
    PostPaintMessage(hwnd);
}

bool SetWindowTitle(HWND hwnd, const char* title)
{
  if (!IsWindow(hwnd))
    return false;
  Backend().SetTitle(hwnd, Utf8(title).c_str());
  return true;
}

// Looks at the visible flag of children only, up through every parent; a top level counts as
// visible even when hidden.
bool IsWindowVisible(HWND hwnd)
{
  if (!IsWindow(hwnd))
    return false;
  for (HWND w = hwnd; w; w = w->parent)
    if (w->parent && !w->visible)
      return false;
  return true;
}

bool ShowWindow(HWND hwnd, int cmd)
{
  if (!IsWindow(hwnd))
    return false;
  if (hwnd->parent)
    hwnd->visible = cmd != SW_HIDE;
  Backend().Show(hwnd, cmd);
  return true;
}

void BeginWindowDrag(HWND hwnd)
{
  if (IsWindow(hwnd))
    Backend().BeginDrag(hwnd);
}

void FlashWindow(HWND hwnd)
{
  // The worker thread asks when its download ends; only the UI thread touches the toolkit.
  RunOnUiThreadLater([hwnd] {
    // Tested when the call runs, as the window may have been destroyed since it was queued.
    if (IsWindow(hwnd))
      Backend().Flash(hwnd);
  });
}

bool GetCursorPos(POINT* pt) { return pt && Backend().CursorPos(pt); }

bool ClientToScreen(HWND hwnd, POINT* pt)
{
  RECT rc;
  if (!pt || !GetWindowRect(hwnd, &rc))
    return false;
  pt->x += rc.left;
  pt->y += rc.top;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt)
{
  RECT rc;
  if (!pt || !GetWindowRect(hwnd, &rc))
    return false;
  pt->x -= rc.left;
  pt->y -= rc.top;
  return true;
}

void SetFocus(HWND hwnd)
{
  if (!IsWindow(hwnd))
    return;
  g_focus = hwnd;
  Backend().Focus(hwnd);
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }

short GetKeyState(int virtualKey)
{
  if (virtualKey < 0 || virtualKey > 255)
    return 0;
  return Backend().KeyState(virtualKey);
}

void SetImeCaretRect(HWND hwnd, const RECT& rc)
{
  RunOnUiThreadLater([hwnd, rc] {
    if (IsWindow(hwnd))
      Backend().ImeCaret(hwnd, rc);
  });
}

void ResetIme(HWND hwnd)
{
  RunOnUiThreadLater([hwnd] {
    if (IsWindow(hwnd))
      Backend().ImeReset(hwnd);
  });
}

bool GetWorkArea(RECT* rc)
{
  if (!rc)
    return false;
  RECT screen;
  int depth;
  Backend().Desktop(&screen, rc, &depth);
  return true;
}

int GetScreenWidth()
{
  RECT screen, work;
  int depth;
  Backend().Desktop(&screen, &work, &depth);
  return screen.right - screen.left;
}

int GetScreenHeight()
{
  RECT screen, work;
  int depth;
  Backend().Desktop(&screen, &work, &depth);
  return screen.bottom - screen.top;
}

int GetScreenDepth()
{
  RECT screen, work;
  int depth;
  Backend().Desktop(&screen, &work, &depth);
  return depth;
}

// This desktop has no "show window contents while dragging" switch to turn off.
bool GetFullWindowDrag() { return false; }
void SetFullWindowDrag(bool) {}

void SetCursorKind(HWND hwnd, CursorKind kind)
{
  if (!IsWindow(hwnd))
    return;
  // Stored before the call, because ApplyCursor is given only the window.
  hwnd->cursor = kind;
  Backend().ApplyCursor(hwnd);
}

CursorKind GetCursorKind(HWND hwnd) { return IsWindow(hwnd) ? hwnd->cursor : CURSOR_ARROW; }
