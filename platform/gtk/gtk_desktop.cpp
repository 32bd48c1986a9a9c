// The desktop: screen size and colour depth, work area. Without a display the values set by
// SetHeadlessDesktop are reported.
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

namespace {

int g_headlessWidth = 1024, g_headlessHeight = 768, g_headlessDepth = 32;

GdkMonitor* MainMonitor()
{
  GdkDisplay* d = gdk_display_get_default();
  if (!d)
    return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : gdk_display_get_monitor(d, 0);
}

}  // namespace

void SetHeadlessDesktop(int width, int height, int depth)
{
  g_headlessWidth = width;
  g_headlessHeight = height;
  g_headlessDepth = depth;
}

int GetScreenWidth()
{
  GdkMonitor* m = gtkplat::HasDisplay() ? MainMonitor() : nullptr;
  if (!m)
    return g_headlessWidth;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return r.width;
}

int GetScreenHeight()
{
  GdkMonitor* m = gtkplat::HasDisplay() ? MainMonitor() : nullptr;
  if (!m)
    return g_headlessHeight;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  return r.height;
}

int GetScreenDepth()
{
  if (!gtkplat::HasDisplay())
    return g_headlessDepth;
  GdkScreen* s = gdk_screen_get_default();
  GdkVisual* v = s ? gdk_screen_get_system_visual(s) : nullptr;
  return v ? gdk_visual_get_depth(v) : g_headlessDepth;
}

bool GetWorkArea(RECT* rc)
{
  if (!rc)
    return false;
  GdkMonitor* m = gtkplat::HasDisplay() ? MainMonitor() : nullptr;
  if (!m) {
    *rc = RECT{0, 0, g_headlessWidth, g_headlessHeight};
    return true;
  }
  GdkRectangle r;
  gdk_monitor_get_workarea(m, &r);
  *rc = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  return true;
}

// This desktop has no "show window contents while dragging" switch to turn off.
bool GetFullWindowDrag() { return false; }
void SetFullWindowDrag(bool) {}
