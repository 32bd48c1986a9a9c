// Windows as GTK widgets: a top level is GtkWindow > GtkOverlay > GtkDrawingArea + GtkFixed;
// child windows and controls sit in their parent's GtkFixed at client coordinates. The record
// (window_record.h) holds places and sizes; these functions make the widgets follow.
#include <gtk/gtk.h>

#include <algorithm>

#include <string>

#include "platform/gtk/gtk_internal.h"
#include "platform/path.h"

namespace {

// The class icon: the program's icon files Public/Icons/<number>_<size>.png in the program
// folder (the working folder). A missing file only leaves the window without that size.
void SetClassIcon(GtkWidget* window, int iconId)
{
  if (iconId <= 0)
    return;
  GList* icons = nullptr;
  // Icon 7, for example, looks for 7_16.png, 7_32.png and 7_48.png. A size whose path cannot be
  // converted or whose picture does not load is skipped, and the others still count.
  for (int size : {16, 32, 48}) {
    std::string name = "Public\\Icons\\" + std::to_string(iconId) + "_" + std::to_string(size) + ".png";
    std::string native;
    if (!NativePath(name.c_str(), native))
      continue;
    if (GdkPixbuf* pb = gdk_pixbuf_new_from_file(native.c_str(), nullptr))
      icons = g_list_append(icons, pb);
  }
  // GTK takes its own references to the pictures, so the list and the references held here are
  // released straight after.
  if (icons) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
  // A close asked by the desktop arrives as WM_CLOSE; the procedure (or DefWindowProcA) decides.
  plat::DispatchEvent(static_cast<HWND>(data), WM_CLOSE, 0, 0);
  // TRUE stops GTK's default handling, which would destroy the window before the procedure has
  // decided.
  return TRUE;
}

void StopSettleTimer(GtkParts* p)
{
  if (p->settleTimer)
    g_source_remove(p->settleTimer);
  p->settleTimer = 0;
}

// A desktop that has not maximised the window by now will not: it keeps the size it has.
gboolean SettleLate(gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (GtkParts* p = gtkplat::Parts(hwnd))
    p->settleTimer = 0;
  SizeSettled(hwnd);
  return G_SOURCE_REMOVE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer data)
{
  // A compositor that places windows tells nobody where: the record keeps the place asked for.
  HWND hwnd = static_cast<HWND>(data);
  if (gtkplat::PlacesWindows()) {
    hwnd->x = ev->x;
    hwnd->y = ev->y;
  }
  // A new size while a maximise waits is the compositor's answer. It is taken here, as it
  // comes: the area's own size follows only when the window is next drawn, which a minimised
  // window is not (the hall would otherwise be laid out at the old size when it comes back).
  GtkParts* p = gtkplat::Parts(hwnd);
  if (hwnd->alive && hwnd->sizePending && p && (ev->width != hwnd->width || ev->height != hwnd->height)) {
    StopSettleTimer(p);
    hwnd->width = ev->width;
    hwnd->height = ev->height;
    SizeSettled(hwnd);
  }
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
  GtkParts* p = gtkplat::Parts(hwnd);
  if (hwnd->sizePending && p) {
    // The size a maximise gave, where no configure brought it first.
    StopSettleTimer(p);
    SizeSettled(hwnd);
    return;
  }
  ResizeFrontBuffer(hwnd, alloc->width, alloc->height);
  plat::DispatchEvent(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(alloc->width, alloc->height));
  PostPaintMessage(hwnd);
}

// A window first allocated at exactly its recorded size gets no paint from OnAreaSize, so becoming
// visible asks for one itself.
void OnMap(GtkWidget*, gpointer data) { PostPaintMessage(static_cast<HWND>(data)); }

// The child window (tree, page host) a widget of the top level belongs to, or null for the
// drawing and anything outside the children.
HWND ChildOf(GtkWidget* widget)
{
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
    if (HWND child = static_cast<HWND>(g_object_get_data(G_OBJECT(w), "hg-child")))
      return IsWindow(child) ? child : nullptr;
  return nullptr;
}

// The keyboard moved inside the top level: GetFocus names the child window that has it, and
// the procedure hears when its drawing gets it back (WM_SETFOCUS) or gives it to a widget
// (WM_KILLFOCUS, wParam that widget's window).
void OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(hwnd);
  if (!hwnd->alive || !p || !widget)
    return;
  HWND child = ChildOf(widget);
  const bool drawing = widget == p->area;
  if (!drawing && !child)
    return;
  HWND before = GetFocus();
  NoteWindowFocus(child ? child : hwnd, true);
  if (drawing && before != hwnd)
    plat::DispatchEvent(hwnd, WM_SETFOCUS, WPARAM(before), 0);
  else if (!drawing && (before == hwnd || !before))
    plat::DispatchEvent(hwnd, WM_KILLFOCUS, WPARAM(child), 0);
}

// Tab and Shift+Tab that the tree does not take, or that the page hands on past its last link,
// go on along the procedure's own order (WM_NEXTDLGCTL, wParam 1 backwards), not the toolkit's.
gboolean OnFocusMove(GtkWidget* window, GtkDirectionType direction, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(hwnd);
  if (!hwnd->alive || !p || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD))
    return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (!focus || focus == p->area || !ChildOf(focus))
    return FALSE;
  plat::DispatchEvent(hwnd, WM_NEXTDLGCTL, direction == GTK_DIR_TAB_BACKWARD ? 1 : 0, 0);
  return TRUE;
}

// The first widget below w that takes the keyboard.
GtkWidget* FirstFocusable(GtkWidget* w)
{
  if (gtk_widget_get_can_focus(w) && gtk_widget_get_visible(w))
    return w;
  if (!GTK_IS_CONTAINER(w))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next)
    found = FirstFocusable(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The window went to a screen of another scale (or the desktop's scale changed): the front
// buffer takes the new device size, and the repaint that follows is drawn at the new scale.
void OnScaleFactor(GObject* win, GParamSpec*, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  const int scale = std::clamp(gtk_widget_get_scale_factor(GTK_WIDGET(win)), 1, kMaxWindowScale);
  if (!hwnd->alive || scale == hwnd->scale.load())
    return;
  hwnd->scale = scale;
  ResizeFrontBuffer(hwnd, hwnd->width, hwnd->height);
  PostPaintMessage(hwnd);
}

// The layer of child windows takes the mouse exactly where a child shows; elsewhere the drawing
// area below gets it. (The overlay's own pass-through mode is not used: GDK tests a point
// against a pass-through window's children with their offset counted twice, so the lower part
// of a child placed low in the window took no clicks.)
void OnChildLayerSize(GtkWidget* fixed, GdkRectangle*, gpointer)
{
  GdkWindow* layer = gtk_widget_get_parent_window(fixed);
  if (!layer)
    return;
  cairo_region_t* shape = gtkplat::ChildLayerArea(fixed);
  gdk_window_input_shape_combine_region(layer, shape, 0, 0);
  cairo_region_destroy(shape);
}

// After realizing, GTK resets the shape of the window a windowless widget draws on; mapping
// comes after that (and again after every hide).
void OnChildLayerMap(GtkWidget* fixed, gpointer) { OnChildLayerSize(fixed, nullptr, nullptr); }

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  if (GtkParts* p = gtkplat::Parts(hwnd))
    p->maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (!(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
    return FALSE;
  bool minimized = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimized == hwnd->minimized)
    return FALSE;
  hwnd->minimized = minimized;
  if (minimized) {
    plat::DispatchEvent(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  } else {
    plat::DispatchEvent(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(hwnd->width, hwnd->height));
    PostPaintMessage(hwnd);
  }
  return FALSE;
}

}  // namespace

// Gives the layer that children are put into: the overlay's for a top level, its own for a window
// made by CreateChild. Null when the window is gone or has no such layer, so callers must check.
GtkFixed* gtkplat::ChildContainer(HWND hwnd)
{
  GtkParts* p = IsWindow(hwnd) ? Parts(hwnd) : nullptr;
  return p && p->fixed ? GTK_FIXED(p->fixed) : nullptr;
}

cairo_region_t* gtkplat::ChildLayerArea(GtkWidget* fixed)
{
  cairo_region_t* area = cairo_region_create();
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  for (GList* c = children; c; c = c->next) {
    GtkWidget* child = GTK_WIDGET(c->data);
    if (!gtk_widget_get_visible(child))
      continue;
    GtkAllocation a;
    gtk_widget_get_allocation(child, &a);
    cairo_rectangle_int_t rc{a.x, a.y, a.width, a.height};
    cairo_region_union_rectangle(area, &rc);
  }
  g_list_free(children);
  return area;
}

bool gtkplat::CreateTopLevel(HWND hwnd, const char* title, int iconId)
{
  auto* p = new GtkParts;  // never freed, like the record
  hwnd->parts = p;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  p->window = win;
  g_object_set_data(G_OBJECT(win), "hg-window", hwnd);
  gtk_window_set_title(GTK_WINDOW(win), title);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(win), hwnd->width, hwnd->height);
  gtk_window_move(GTK_WINDOW(win), hwnd->x, hwnd->y);

  p->overlay = gtk_overlay_new();
  p->area = NewClientArea(hwnd, title);
  gtk_widget_set_can_focus(p->area, TRUE);
  gtk_widget_add_events(p->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  p->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(p->overlay), p->area);
  gtk_overlay_add_overlay(GTK_OVERLAY(p->overlay), p->fixed);
  // The fixed layer takes no input itself; its children do.
  g_signal_connect_after(p->fixed, "size-allocate", G_CALLBACK(OnChildLayerSize), nullptr);
  g_signal_connect_after(p->fixed, "map", G_CALLBACK(OnChildLayerMap), nullptr);
  gtk_container_add(GTK_CONTAINER(win), p->overlay);

  g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), hwnd);
  g_signal_connect(win, "configure-event", G_CALLBACK(OnConfigure), hwnd);
  g_signal_connect(win, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
  g_signal_connect(win, "set-focus", G_CALLBACK(OnSetFocus), hwnd);
  g_signal_connect(win, "focus", G_CALLBACK(OnFocusMove), hwnd);
  g_signal_connect(p->area, "size-allocate", G_CALLBACK(OnAreaSize), hwnd);
  g_signal_connect(p->area, "map", G_CALLBACK(OnMap), hwnd);
  // Before it is shown, the toolkit's guess of the screen the window will be on.
  hwnd->scale = std::clamp(gtk_widget_get_scale_factor(win), 1, kMaxWindowScale);
  ResizeFrontBuffer(hwnd, hwnd->width, hwnd->height);
  g_signal_connect(win, "notify::scale-factor", G_CALLBACK(OnScaleFactor), hwnd);
  ConnectPresent(hwnd);
  ConnectInput(hwnd);
  SetClassIcon(win, iconId);
  return true;
}

void gtkplat::ShowNewTopLevel(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  gtk_widget_show_all(p->window);
  gtk_widget_grab_focus(p->area);
  if (p->focusAsked)
    gtk_window_present(GTK_WINDOW(p->window));
}

bool gtkplat::PlaceChildWidget(HWND child, GtkWidget* widget)
{
  GtkFixed* fixed = ChildContainer(child->parent);
  if (!fixed)
    return false;
  Parts(child)->outer = widget;
  g_object_set_data(G_OBJECT(widget), "hg-child", child);
  gtk_widget_set_size_request(widget, child->width, child->height);
  gtk_fixed_put(fixed, widget, child->x, child->y);
  gtk_widget_show_all(widget);
  return true;
}

bool gtkplat::CreateChild(HWND child)
{
  auto* p = new GtkParts;
  child->parts = p;
  // What the child holds (the web view) is put at its origin with a size of its own.
  p->fixed = gtk_fixed_new();
  // One widget serves as both outer, which Moved and Show act on, and fixed, which ChildContainer
  // hands out.
  return PlaceChildWidget(child, p->fixed);
}

void gtkplat::DestroyWidgets(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return;
  if (hwnd->tree)
    TreeDestroyed(hwnd);
  if (p->im) {
    gtk_im_context_set_client_window(p->im, nullptr);
    g_object_unref(p->im);
    p->im = nullptr;
  }
  // A child's widget may already be gone with its parent's.
  GtkWidget* w = p->window ? p->window : p->outer;
  // The pointers are cleared before the destruction, so handlers that run during it find no
  // widgets, and a second call destroys nothing.
  p->window = p->overlay = p->area = p->fixed = p->outer = p->view = nullptr;
  // With a parent no longer alive, w may point to a widget already destroyed, so it is left
  // untouched.
  if (w && (!hwnd->parent || hwnd->parent->alive))
    gtk_widget_destroy(w);
}

namespace {

// Where the compositor places windows, a program asks for what it means: a window over the
// whole work area is a maximised one (the compositor leaves the panels free), any other size an
// ordinary window of that size. False while the compositor has yet to give the size.
bool MovedByCompositor(HWND hwnd, GtkParts* p)
{
  GtkWindow* win = GTK_WINDOW(p->window);
  RECT screen, work;
  int depth;
  gtkplat::Desktop(&screen, &work, &depth);
  if (hwnd->width >= work.right - work.left && hwnd->height >= work.bottom - work.top) {
    if (p->maximized && !hwnd->sizePending)
      return false;  // it has the size already
    if (!hwnd->sizePending) {
      hwnd->sizePending = true;
      gtk_window_maximize(win);
      StopSettleTimer(p);
      p->settleTimer = g_timeout_add(2000, SettleLate, hwnd);
    }
    return false;
  }
  if (hwnd->sizePending) {
    StopSettleTimer(p);
    hwnd->sizePending = false;
  }
  if (p->maximized)
    gtk_window_unmaximize(win);
  gtk_window_resize(win, hwnd->width, hwnd->height);
  return true;
}

}  // namespace

bool gtkplat::Moved(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return true;
  if (p->window) {
    if (!PlacesWindows())
      return MovedByCompositor(hwnd, p);
    gtk_window_move(GTK_WINDOW(p->window), hwnd->x, hwnd->y);
    gtk_window_resize(GTK_WINDOW(p->window), hwnd->width, hwnd->height);
  } else if (p->outer && ChildContainer(hwnd->parent)) {
    gtk_fixed_move(ChildContainer(hwnd->parent), p->outer, hwnd->x, hwnd->y);
    gtk_widget_set_size_request(p->outer, hwnd->width, hwnd->height);
  }
  return true;
}

bool gtkplat::ScreenPos(HWND hwnd, int* x, int* y)
{
  GtkParts* p = Parts(hwnd);
  if (!p || !p->window || !gtk_widget_get_realized(p->window) || !PlacesWindows())
    return false;
  gtk_window_get_position(GTK_WINDOW(p->window), x, y);
  return true;
}

POINT gtkplat::ClientOrigin(HWND hwnd)
{
  int x = hwnd->x, y = hwnd->y;
  ScreenPos(hwnd, &x, &y);
  return POINT{x, y};
}

void gtkplat::SetTitle(HWND hwnd, const char* title)
{
  GtkParts* p = Parts(hwnd);
  if (p && p->window)
    gtk_window_set_title(GTK_WINDOW(p->window), title);
}

// A child is only shown or hidden, whatever else cmd asks. For a top level, commands other than
// hiding and minimizing also present the window.
void gtkplat::Show(HWND hwnd, int cmd)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return;
  if (!p->window) {
    if (p->outer)
      gtk_widget_set_visible(p->outer, cmd != SW_HIDE);
    return;
  }
  GtkWindow* win = GTK_WINDOW(p->window);
  if (cmd == SW_HIDE) {
    gtk_widget_hide(p->window);
  } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
    gtk_window_iconify(win);
  } else {
    gtk_widget_show(p->window);
    if (cmd == SW_RESTORE)
      gtk_window_deiconify(win);
    gtk_window_present(win);
  }
}

// The window manager takes over the move and needs the button, place and time of the press that
// began it; without a recorded button nothing happens. New positions come back through
// OnConfigure.
void gtkplat::BeginDrag(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  if (!p || !p->window || !p->lastButton)
    return;
  gtk_window_begin_move_drag(GTK_WINDOW(p->window), p->lastButton, int(p->lastRootX), int(p->lastRootY),
                             p->lastPressTime);
}

void gtkplat::Flash(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  if (!p || !p->window || gtk_window_is_active(GTK_WINDOW(p->window)))
    return;
  if (PlacesWindows()) {
    // The hint stays until the window gets the focus (gtk_input.cpp clears it then).
    gtk_window_set_urgency_hint(GTK_WINDOW(p->window), TRUE);
  } else {
    // A Wayland window has no urgency hint: it asks for activation, which a compositor that
    // does not hand the focus over shows as a window wanting attention ("… is ready").
    gtk_window_present(GTK_WINDOW(p->window));
  }
}

bool gtkplat::WindowActive(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  return p && p->window && gtk_window_is_active(GTK_WINDOW(p->window));
}

void gtkplat::NoteKeyboardFocus(HWND hwnd, bool in)
{
  GtkParts* p = Parts(hwnd);
  if (in) {
    HWND child = p && p->window ? ChildOf(gtk_window_get_focus(GTK_WINDOW(p->window))) : nullptr;
    NoteWindowFocus(child ? child : hwnd, true);
    return;
  }
  HWND f = GetFocus();
  for (HWND w = f; w; w = w->parent)
    if (w == hwnd) {
      NoteWindowFocus(f, false);
      return;
    }
}

void gtkplat::Focus(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  if (p && p->window) {
    // A window still being set up (its creation and first size ask for the focus) is not
    // shown by it: a start that fails there shows its box alone, not a blank window behind it.
    if (!gtk_widget_get_visible(p->window)) {
      p->focusAsked = true;
      return;
    }
    gtk_window_present(GTK_WINDOW(p->window));
    gtk_widget_grab_focus(p->area);
  } else if (p && p->outer) {
    // A child window: the widget it holds that takes the keyboard (the tree's view, the page).
    if (GtkWidget* w = p->view ? p->view : FirstFocusable(p->outer))
      gtk_widget_grab_focus(w);
  }
}
