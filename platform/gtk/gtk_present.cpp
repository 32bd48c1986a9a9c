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

// Whether an X visual takes the front buffer's bytes as they are: 32-bit pixels of a 24-bit
// TrueColor visual laid out as B, G, R, x.
bool TakesFrontBytes(const Visual* visual, int depth)
{
  return visual && depth == 24 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff;
}

// Puts the area at (x, y) of the front buffer into an X drawable at (dx, dy) as a plain image
// request. False, with nothing sent, when the server keeps 24-bit pixels in other than 32 bits
// (the rows could not go as they are). The front buffer's lock is held and the buffer covers
// the area.
bool PutFrontArea(Display* dpy, Drawable drawable, Visual* visual, HWND hwnd, const GdkRectangle& area, int dx,
                  int dy)
{
  const int stride = hwnd->frontBlock->nStride;
  BYTE* first = hwnd->frontBlock->pBits + ptrdiff_t(area.y) * stride + ptrdiff_t(area.x) * 4;
  XImage* image = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(first), unsigned(area.width),
                               unsigned(area.height), 32, stride);
  if (!image)
    return false;
  if (image->bits_per_pixel != 32) {
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  image->byte_order = LSBFirst;
  GC gc = XCreateGC(dpy, drawable, 0, nullptr);
  XPutImage(dpy, drawable, gc, image, 0, 0, dx, dy, unsigned(area.width), unsigned(area.height));
  XFreeGC(dpy, gc);
  image->data = nullptr;  // the front buffer's pixels, not the image's
  XDestroyImage(image);
  return true;
}

// A logical area of the client at scale, in the front buffer's device pixels.
GdkRectangle ToDevice(const GdkRectangle& area, int scale)
{
  return GdkRectangle{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

bool SmallArea(const GdkRectangle& area)
{
  return area.width > 0 && area.height > 0 && long(area.width) * area.height * 4 <= kPlainPutMaxBytes;
}

// Puts the clip's extents of the front buffer straight into the X target of a draw, when the
// target takes the bytes unchanged (no scaling, a whole-pixel translation). False when cairo
// must paint instead. The front buffer's lock is held and the buffer covers the clip.
bool PutSmallArea(cairo_t* cr, HWND hwnd, const GdkRectangle& clip)
{
  cairo_surface_t* target = cairo_get_target(cr);
  const int scale = hwnd->frontScale;
  const GdkRectangle device = ToDevice(clip, scale);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB || !SmallArea(device))
    return false;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (sx != scale || sy != scale || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
    return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  double dx = (clip.x + m.x0) * sx + ox, dy = (clip.y + m.y0) * sy + oy;
  if (dx != std::floor(dx) || dy != std::floor(dy))
    return false;
  Visual* visual = cairo_xlib_surface_get_visual(target);
  if (!TakesFrontBytes(visual, cairo_xlib_surface_get_depth(target)))
    return false;
  cairo_surface_flush(target);
  if (!PutFrontArea(cairo_xlib_surface_get_display(target), cairo_xlib_surface_get_drawable(target), visual, hwnd,
                    device, int(dx), int(dy)))
    return false;
  cairo_surface_mark_dirty(target);
  return true;
}

// A small repaint goes from the front buffer straight into the window, without a pass of the
// toolkit's frame: no off-screen copy of the area, no frame of the toolkit to wait for. Only
// where the client area shows itself there (no child widget over any of it) and the window
// takes the bytes unchanged; false when the toolkit must repaint the area instead.
bool PutIntoWindow(HWND hwnd, GtkParts* p, const GdkRectangle& area)
{
  if (!SmallArea(ToDevice(area, WindowScale(hwnd))) || !gtk_widget_is_drawable(p->area) || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(p->area)))
    return false;
  GtkAllocation at;
  gtk_widget_get_allocation(p->area, &at);
  if (area.x < 0 || area.y < 0 || area.x + area.width > at.width || area.y + area.height > at.height)
    return false;
  // No child widget over any of it (the children's places are in the layer's window, where
  // the layer itself has its allocation's place).
  int lx = 0, ly = 0;
  if (!gtk_widget_translate_coordinates(p->fixed, p->area, 0, 0, &lx, &ly))
    return false;
  GtkAllocation layer;
  gtk_widget_get_allocation(p->fixed, &layer);
  cairo_region_t* children = gtkplat::ChildLayerArea(p->fixed);
  cairo_region_translate(children, lx - layer.x, ly - layer.y);
  bool covered = cairo_region_contains_rectangle(children, &area) != CAIRO_REGION_OVERLAP_OUT;
  cairo_region_destroy(children);
  if (covered)
    return false;
  // The area's place in the nearest window of the X server (the widget's own window may be one
  // the toolkit keeps to itself).
  GdkWindow* w = gtk_widget_get_window(p->area);
  const int scale = w ? gdk_window_get_scale_factor(w) : 0;
  if (!w || scale < 1)
    return false;
  double dx = area.x, dy = area.y;
  if (gtk_widget_get_has_window(p->area))
    at.x = at.y = 0;
  dx += at.x;
  dy += at.y;
  GdkWindow* below = nullptr;  // the area's own window, or the one it is in, in the X window
  while (w && !gdk_window_has_native(w)) {
    gdk_window_coords_to_parent(w, dx, dy, &dx, &dy);
    below = w;
    w = gdk_window_get_parent(w);
  }
  GdkVisual* gv = w ? gdk_window_get_visual(w) : nullptr;
  if (!gv || !GDK_IS_X11_WINDOW(w) || dx != std::floor(dx) || dy != std::floor(dy))
    return false;
  // The toolkit's other windows there (a popover, such as the page's emoji chooser, is one of
  // the top level's own, beside the child layer) are drawn in the same X window.
  GdkWindow* layerWindow = gtk_widget_get_parent_window(p->fixed);
  const GdkRectangle placed{int(dx), int(dy), area.width, area.height};
  for (GList* c = gdk_window_peek_children(w); c; c = c->next) {
    GdkWindow* other = GDK_WINDOW(c->data);
    if (other == below || other == layerWindow || !gdk_window_is_visible(other) || gdk_window_is_input_only(other))
      continue;
    GdkRectangle r;
    gdk_window_get_geometry(other, &r.x, &r.y, &r.width, &r.height);
    if (gdk_rectangle_intersect(&r, &placed, nullptr))
      return false;
  }
  Visual* visual = gdk_x11_visual_get_xvisual(gv);
  if (!TakesFrontBytes(visual, gdk_visual_get_depth(gv)))
    return false;
  Display* dpy = GDK_WINDOW_XDISPLAY(w);
  {
    // The X window is in device pixels, as the front buffer is.
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    const GdkRectangle device = ToDevice(area, scale);
    if (!hwnd->frontBlock || hwnd->frontScale != scale || device.x + device.width > hwnd->frontWidth ||
        device.y + device.height > hwnd->frontHeight)
      return false;
    if (!PutFrontArea(dpy, GDK_WINDOW_XID(w), visual, hwnd, device, int(dx) * scale, int(dy) * scale))
      return false;
  }
  XFlush(dpy);
  return true;
}
#endif

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  // The front buffer's logical size: device pixels over its scale.
  const int scale = hwnd->frontScale;
  const int width = hwnd->frontWidth / scale, height = hwnd->frontHeight / scale;
  // Black where the front buffer does not reach (a size not yet presented); it paints the rest.
  if (width < gtk_widget_get_allocated_width(widget) || height < gtk_widget_get_allocated_height(widget) ||
      !hwnd->frontBlock) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  if (!hwnd->frontBlock || width <= 0 || height <= 0)
    return TRUE;
#ifdef GDK_WINDOWING_X11
  GdkRectangle clip;
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && clip.x >= 0 && clip.y >= 0 && clip.x + clip.width <= width &&
      clip.y + clip.height <= height && PutSmallArea(cr, hwnd, clip))
    return TRUE;
#endif
  // The buffer's device scale matches the window's, so the paint is a copy pixel for pixel, never
  // a stretch.
  cairo_surface_t* s = cairo_image_surface_create_for_data(hwnd->frontBlock->pBits, CAIRO_FORMAT_RGB24,
                                                           hwnd->frontWidth, hwnd->frontHeight,
                                                           hwnd->frontBlock->nStride);
  cairo_surface_set_device_scale(s, scale, scale);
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
  if (!hwnd->alive || !p->area || rc.right <= rc.left || rc.bottom <= rc.top)
    return G_SOURCE_REMOVE;
  GdkRectangle area{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
#ifdef GDK_WINDOWING_X11
  if (PutIntoWindow(hwnd, p, area))
    return G_SOURCE_REMOVE;
#endif
  gtk_widget_queue_draw_area(p->area, area.x, area.y, area.width, area.height);
  return G_SOURCE_REMOVE;
}

}  // namespace

void gtkplat::ConnectPresent(HWND hwnd)
{
  g_signal_connect(Parts(hwnd)->area, "draw", G_CALLBACK(OnDraw), hwnd);
}

void gtkplat::Presented(HWND hwnd, const RECT& deviceRect)
{
  GtkParts* p = Parts(hwnd);
  if (!p)
    return;
  // The toolkit repaints logical areas: the device rectangle's, rounded outwards.
  const int scale = std::max(WindowScale(hwnd), 1);
  const RECT rc{deviceRect.left / scale, deviceRect.top / scale, (deviceRect.right + scale - 1) / scale,
                (deviceRect.bottom + scale - 1) / scale};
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
