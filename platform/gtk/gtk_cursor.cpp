// The two cursors the programs register: the arrow and the hand.
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

void gtkplat::ApplyCursor(HWND hwnd)
{
  GtkParts* p = Parts(hwnd);
  GdkWindow* w = p && p->area ? gtk_widget_get_window(p->area) : nullptr;
  if (!w)
    return;
  static GdkCursor* cursors[2] = {nullptr, nullptr};
  int i = hwnd->cursor == CURSOR_HAND ? 1 : 0;
  if (!cursors[i])
    cursors[i] = gdk_cursor_new_from_name(gdk_window_get_display(w), i ? "pointer" : "default");
  gdk_window_set_cursor(w, cursors[i]);
}
