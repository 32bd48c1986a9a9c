// Painting the front buffer (present.cpp) into the client area with cairo: a present notes the
// area and asks the UI thread to repaint it; the draw handler paints from the front buffer.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_internal.h"

namespace {

#ifdef GDK_WINDOWING_X11
// Up to this many bytes an area goes to the X server as a plain image request. cairo sends
// every image through shared memory and asks the server for a completion event, which wakes
// the loop a second time for each small repaint (a caret's blink); a large area is still
// cheaper through shared memory.
constexpr long kPlainPutMaxBytes = 64 * 1024;

// Puts the clip's extents of the front buffer straight into an X target as it is, when the
// target takes the bytes unchanged (32-bit pixels of a 24-bit TrueColor visual laid out as
// B, G, R, x, no scaling, a whole-pixel translation). False when cairo must paint instead.
// The front buffer's lock is held and the buffer covers the clip.
bool PutSmallArea(cairo_t* cr, HWND hwnd, const GdkRectangle& clip)
{
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB)
    return false;
  if (long(clip.width) * clip.height * 4 > kPlainPutMaxBytes || clip.width <= 0 || clip.height <= 0)
    return false;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (sx != 1 || sy != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
    return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  double dx = clip.x + m.x0 + ox, dy = clip.y + m.y0 + oy;
  if (dx != std::floor(dx) || dy != std::floor(dy))
    return false;
  Visual* visual = cairo_xlib_surface_get_visual(target);
  if (!visual || cairo_xlib_surface_get_depth(target) != 24 || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
    return false;
  Display* dpy = cairo_xlib_surface_get_display(target);
  Drawable drawable = cairo_xlib_surface_get_drawable(target);
  const int stride = hwnd->frontBlock->nStride;
  BYTE* first = hwnd->frontBlock->pBits + ptrdiff_t(clip.y) * stride + ptrdiff_t(clip.x) * 4;
  XImage* image = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(first), unsigned(clip.width),
                               unsigned(clip.height), 32, stride);
  if (!image)
    return false;
  image->byte_order = LSBFirst;
  GC gc = XCreateGC(dpy, drawable, 0, nullptr);
  cairo_surface_flush(target);
  XPutImage(dpy, drawable, gc, image, 0, 0, int(dx), int(dy), unsigned(clip.width), unsigned(clip.height));
  cairo_surface_mark_dirty(target);
  XFreeGC(dpy, gc);
  image->data = nullptr;  // the front buffer's pixels, not the image's
  XDestroyImage(image);
  return true;
}
#endif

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
#ifdef GDK_WINDOWING_X11
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.x >= 0 && clip.y >= 0 &&
      clip.x + clip.width <= hwnd->frontWidth && clip.y + clip.height <= hwnd->frontHeight &&
      PutSmallArea(cr, hwnd, clip))
    return TRUE;
#endif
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
