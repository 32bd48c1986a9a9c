// Window classes, the main window (GtkWindow > GtkOverlay > GtkDrawingArea + GtkFixed) and its
// place on the screen. Without a display a window is a record without widgets that still gets
// its messages, so the code above can be tested headless.
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/path.h"

namespace {

struct WindowClass {
  WNDPROC proc;
  int iconId;
};
std::map<std::string, WindowClass> g_classes;
HWND g_focus = nullptr;

std::string Utf8(const char* gbk) { return GbkToUtf8(std::string_view(gbk ? gbk : "")); }

// The class icon: the program's icon files Public/Icons/<number>_<size>.png in the program
// folder (the working folder). A missing file only leaves the window without that size.
void SetClassIcon(GtkWidget* window, int iconId)
{
  if (iconId <= 0)
    return;
  GList* icons = nullptr;
  for (int size : {16, 32, 48}) {
    std::string name = "Public\\Icons\\" + std::to_string(iconId) + "_" + std::to_string(size) + ".png";
    std::string native;
    if (!NativePath(name.c_str(), native))
      continue;
    if (GdkPixbuf* pb = gdk_pixbuf_new_from_file(native.c_str(), nullptr))
      icons = g_list_append(icons, pb);
  }
  if (icons) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
  // A close asked by the desktop arrives as WM_CLOSE; the procedure (or DefWindowProcA) decides.
  gtkplat::DispatchEvent(static_cast<HWND>(data), WM_CLOSE, 0, 0);
  return TRUE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  hwnd->x = ev->x;
  hwnd->y = ev->y;
  return FALSE;
}

void OnAreaSize(GtkWidget*, GdkRectangle* alloc, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!hwnd->alive || hwnd->minimized)
    return;
  if (alloc->width == hwnd->width && alloc->height == hwnd->height)
    return;
  hwnd->width = alloc->width;
  hwnd->height = alloc->height;
  gtkplat::ResizeFrontBuffer(hwnd, alloc->width, alloc->height);
  gtkplat::DispatchEvent(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(alloc->width, alloc->height));
  gtkplat::PostPaint(hwnd);
}

void OnMap(GtkWidget*, gpointer data) { gtkplat::PostPaint(static_cast<HWND>(data)); }

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (!(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
    return FALSE;
  bool minimized = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimized == hwnd->minimized)
    return FALSE;
  hwnd->minimized = minimized;
  if (minimized) {
    gtkplat::DispatchEvent(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    gtkplat::DispatchEvent(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->width, hwnd->height));
    gtkplat::PostPaint(hwnd);
  }
  return FALSE;
}

gboolean PaintLater(gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  hwnd->paintQueued = false;
  if (hwnd->alive)
    gtkplat::DispatchEvent(hwnd, WM_PAINT, 0, 0);
  return G_SOURCE_REMOVE;
}

void BuildWidgets(HWND hwnd, const char* title)
{
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  hwnd->window = win;
  gtk_window_set_title(GTK_WINDOW(win), Utf8(title).c_str());
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(win), hwnd->width, hwnd->height);
  gtk_window_move(GTK_WINDOW(win), hwnd->x, hwnd->y);

  hwnd->overlay = gtk_overlay_new();
  hwnd->area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(hwnd->area, TRUE);
  gtk_widget_add_events(hwnd->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                        GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  hwnd->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(hwnd->overlay), hwnd->area);
  gtk_overlay_add_overlay(GTK_OVERLAY(hwnd->overlay), hwnd->fixed);
  // The fixed layer takes no input itself; its children do.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(hwnd->overlay), hwnd->fixed, TRUE);
  gtk_container_add(GTK_CONTAINER(win), hwnd->overlay);

  g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), hwnd);
  g_signal_connect(win, "configure-event", G_CALLBACK(OnConfigure), hwnd);
  g_signal_connect(win, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
  g_signal_connect(hwnd->area, "size-allocate", G_CALLBACK(OnAreaSize), hwnd);
  g_signal_connect(hwnd->area, "map", G_CALLBACK(OnMap), hwnd);
  gtkplat::ConnectPresent(hwnd);
  gtkplat::ConnectInput(hwnd);
}

}  // namespace

GtkFixed* PlatformChildContainer(HWND hwnd)
{
  return hwnd && hwnd->alive && hwnd->fixed ? GTK_FIXED(hwnd->fixed) : nullptr;
}

GtkWindow* PlatformTopLevel(HWND hwnd)
{
  return hwnd && hwnd->alive && hwnd->window ? GTK_WINDOW(hwnd->window) : nullptr;
}

void gtkplat::PostPaint(HWND hwnd)
{
  if (hwnd->paintQueued)
    return;
  hwnd->paintQueued = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, PaintLater, hwnd, nullptr);
}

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
  // Records are never freed: other threads may still hold the handle after the window is gone.
  HWND hwnd = new PlatformWindow;
  hwnd->proc = it->second.proc;
  hwnd->x = x;
  hwnd->y = y;
  hwnd->width = clientWidth;
  hwnd->height = clientHeight;
  gtkplat::ResizeFrontBuffer(hwnd, clientWidth, clientHeight);
  if (gtkplat::HasDisplay()) {
    BuildWidgets(hwnd, title);
    SetClassIcon(hwnd->window, it->second.iconId);
  }

  if (gtkplat::CallProc(hwnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (hwnd->alive)
    gtkplat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientWidth, clientHeight));
  if (!hwnd->alive)
    return nullptr;
  if (hwnd->window) {
    gtk_widget_show_all(hwnd->window);
    gtk_widget_grab_focus(hwnd->area);
  } else {
    gtkplat::PostPaint(hwnd);
  }
  return hwnd;
}

bool DestroyWindow(HWND hwnd)
{
  if (!hwnd || !hwnd->alive)
    return false;
  gtkplat::CallProc(hwnd, WM_DESTROY, 0, 0);
  hwnd->alive = false;
  if (g_focus == hwnd)
    g_focus = nullptr;
  if (hwnd->window) {
    if (hwnd->im) {
      gtk_im_context_set_client_window(hwnd->im, nullptr);
      g_object_unref(hwnd->im);
      hwnd->im = nullptr;
    }
    GtkWidget* win = hwnd->window;
    hwnd->window = hwnd->overlay = hwnd->area = hwnd->fixed = nullptr;
    gtk_widget_destroy(win);
  }
  return true;
}

bool IsWindow(HWND hwnd) { return hwnd && hwnd->alive; }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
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

bool GetWindowRect(HWND hwnd, RECT* rc)
{
  if (!IsWindow(hwnd) || !rc)
    return false;
  int x = hwnd->x, y = hwnd->y;
  if (hwnd->window && gtk_widget_get_realized(hwnd->window))
    gtk_window_get_position(GTK_WINDOW(hwnd->window), &x, &y);
  *rc = RECT{x, y, x + hwnd->width, y + hwnd->height};
  return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
  if (!IsWindow(hwnd) || width <= 0 || height <= 0)
    return false;
  hwnd->x = x;
  hwnd->y = y;
  if (hwnd->window) {
    gtk_window_move(GTK_WINDOW(hwnd->window), x, y);
    gtk_window_resize(GTK_WINDOW(hwnd->window), width, height);
  }
  // The size message comes at once, as it does when a window is moved by a call; the toolkit's
  // own size change then finds nothing new.
  if (width != hwnd->width || height != hwnd->height) {
    hwnd->width = width;
    hwnd->height = height;
    gtkplat::ResizeFrontBuffer(hwnd, width, height);
    gtkplat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if (repaint && IsWindow(hwnd))
      gtkplat::PostPaint(hwnd);
  }
  return true;
}

bool SetWindowTitle(HWND hwnd, const char* title)
{
  if (!IsWindow(hwnd))
    return false;
  if (hwnd->window)
    gtk_window_set_title(GTK_WINDOW(hwnd->window), Utf8(title).c_str());
  return true;
}

bool ShowWindow(HWND hwnd, int cmd)
{
  if (!IsWindow(hwnd))
    return false;
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED;
  if (!hwnd->window) {
    if (minimize != hwnd->minimized) {
      hwnd->minimized = minimize;
      if (minimize)
        gtkplat::CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      else
        gtkplat::CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->width, hwnd->height));
    }
    return true;
  }
  GtkWindow* win = GTK_WINDOW(hwnd->window);
  if (cmd == SW_HIDE) {
    gtk_widget_hide(hwnd->window);
  } else if (minimize) {
    gtk_window_iconify(win);
  } else {
    gtk_widget_show(hwnd->window);
    if (cmd == SW_RESTORE)
      gtk_window_deiconify(win);
    gtk_window_present(win);
  }
  return true;
}

void BeginWindowDrag(HWND hwnd)
{
  if (!IsWindow(hwnd) || !hwnd->window || !hwnd->lastButton)
    return;
  gtk_window_begin_move_drag(GTK_WINDOW(hwnd->window), hwnd->lastButton, int(hwnd->lastRootX),
                             int(hwnd->lastRootY), hwnd->lastPressTime);
}

void FlashWindow(HWND hwnd)
{
  if (IsWindow(hwnd) && hwnd->window)
    gtk_window_set_urgency_hint(GTK_WINDOW(hwnd->window), TRUE);
}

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
  if (hwnd->window) {
    gtk_window_present(GTK_WINDOW(hwnd->window));
    gtk_widget_grab_focus(hwnd->area);
  }
}

void gtkplat::NoteFocus(HWND hwnd, bool in)
{
  if (in)
    g_focus = hwnd;
  else if (g_focus == hwnd)
    g_focus = nullptr;
}

HWND GetFocus() { return IsWindow(g_focus) ? g_focus : nullptr; }
