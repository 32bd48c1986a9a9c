// The two cursors the programs register: the arrow and the hand.
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

void gtkplat::ApplyCursor(HWND hwnd)
{
  if (!hwnd->area)
    return;
  GdkWindow* w = gtk_widget_get_window(hwnd->area);
  if (!w)
    return;
  static GdkCursor* cursors[2] = {nullptr, nullptr};
  int i = hwnd->cursor == CURSOR_HAND ? 1 : 0;
  if (!cursors[i])
    cursors[i] = gdk_cursor_new_from_name(gdk_window_get_display(w), i ? "pointer" : "default");
  gdk_window_set_cursor(w, cursors[i]);
}

void SetCursorKind(HWND hwnd, CursorKind kind)
{
  if (!IsWindow(hwnd))
    return;
  bool changed = hwnd->cursor != kind;
  hwnd->cursor = kind;
  if (changed || hwnd->area)
    gtkplat::ApplyCursor(hwnd);
}

CursorKind GetCursorKind(HWND hwnd) { return IsWindow(hwnd) ? hwnd->cursor : CURSOR_ARROW; }
