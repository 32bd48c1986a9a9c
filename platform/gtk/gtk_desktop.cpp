// The desktop: the main monitor's size and work area, the screen's colour depth, and whether
// programs place their windows there.
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

void gtkplat::Desktop(RECT* screen, RECT* work, int* depth)
{
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  // A display may name no primary monitor; its first one is used then.
  if (d && !m)
    m = gdk_display_get_monitor(d, 0);
  // These values stand when there is no monitor at all.
  GdkRectangle r{0, 0, 1024, 768}, w{0, 0, 1024, 768};
  if (m) {
    gdk_monitor_get_geometry(m, &r);
    // May start away from 0,0: y 30 with height 738 gives bottom 768.
    gdk_monitor_get_workarea(m, &w);
  }
  *screen = RECT{0, 0, r.width, r.height};
  *work = RECT{w.x, w.y, w.x + w.width, w.y + w.height};
  GdkScreen* s = gdk_screen_get_default();
  GdkVisual* v = s ? gdk_screen_get_system_visual(s) : nullptr;
  *depth = v ? gdk_visual_get_depth(v) : 24;
}

bool gtkplat::PlacesWindows()
{
  GdkDisplay* d = gdk_display_get_default();
  return !(d && GDK_IS_WAYLAND_DISPLAY(d));
}
