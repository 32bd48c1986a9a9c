// Painting the front buffer (present.cpp) into the client area with cairo: a present notes the
// area and asks the UI thread to repaint it; the draw handler paints from the front buffer.
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/gtk_internal.h"

namespace {

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  // Black where the front buffer does not reach (a size not yet presented); it paints the rest.
  if (hwnd->frontWidth < gtk_widget_get_allocated_width(widget) ||
      hwnd->frontHeight < gtk_widget_get_allocated_height(widget) || !hwnd->frontBlock) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  if (!hwnd->frontBlock || hwnd->frontWidth <= 0 || hwnd->frontHeight <= 0)
    return TRUE;
  cairo_surface_t* s = cairo_image_surface_create_for_data(hwnd->frontBlock->pBits, CAIRO_FORMAT_RGB24,
                                                           hwnd->frontWidth, hwnd->frontHeight,
                                                           hwnd->frontBlock->nStride);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  return TRUE;
}

gboolean QueueRedraw(gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  GtkParts* p = gtkplat::Parts(hwnd);
  RECT rc;
  {
    std::lock_guard<std::mutex> g(p->dirtyLock);
    rc = p->dirty;
    p->dirty = RECT{0, 0, 0, 0};
    p->redrawQueued = false;
  }
  if (hwnd->alive && p->area && rc.right > rc.left && rc.bottom > rc.top)
    gtk_widget_queue_draw_area(p->area, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  return G_SOURCE_REMOVE;
}

}  // namespace

void gtkplat::ConnectPresent(HWND hwnd)
{
  g_signal_connect(Parts(hwnd)->area, "draw", G_CALLBACK(OnDraw), hwnd);
}

void gtkplat::Presented(HWND hwnd, const RECT& rc)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return;
  bool schedule = false;
  {
    std::lock_guard<std::mutex> g(p->dirtyLock);
    RECT& d = p->dirty;
    if (d.right <= d.left || d.bottom <= d.top) {
      d = rc;
    } else {
      d.left = std::min(d.left, rc.left);
      d.top = std::min(d.top, rc.top);
      d.right = std::max(d.right, rc.right);
      d.bottom = std::max(d.bottom, rc.bottom);
    }
    if (!p->redrawQueued) {
      p->redrawQueued = true;
      schedule = true;
    }
  }
  if (schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, QueueRedraw, hwnd, nullptr);
}
