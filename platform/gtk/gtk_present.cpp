// The front buffer: any thread copies a rectangle of its back surface in (under a small lock of
// the window's own) and asks for a repaint; the draw handler paints from it with cairo. The
// back surface's B, G, R, A bytes are cairo's RGB24 layout, so rows are copied as they are.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

#include "platform/gtk/gtk_internal.h"

namespace {

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  if (hwnd->frontWidth <= 0 || hwnd->frontHeight <= 0) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data(hwnd->front.data(), CAIRO_FORMAT_RGB24, hwnd->frontWidth,
                                                           hwnd->frontHeight, hwnd->frontWidth * 4);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  return TRUE;
}

gboolean QueueRedraw(gpointer data)
{
  HWND hwnd = static_cast<HWND>(data);
  RECT rc;
  {
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    rc = hwnd->dirty;
    hwnd->dirty = RECT{0, 0, 0, 0};
    hwnd->redrawQueued = false;
  }
  if (hwnd->alive && hwnd->area && rc.right > rc.left && rc.bottom > rc.top)
    gtk_widget_queue_draw_area(hwnd->area, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  return G_SOURCE_REMOVE;
}

}  // namespace

void gtkplat::ConnectPresent(HWND hwnd)
{
  g_signal_connect(hwnd->area, "draw", G_CALLBACK(OnDraw), hwnd);
}

void gtkplat::ResizeFrontBuffer(HWND hwnd, int width, int height)
{
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  if (width == hwnd->frontWidth && height == hwnd->frontHeight)
    return;
  // A new size starts black; the next frame fills it.
  hwnd->front.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4, 0);
  hwnd->frontWidth = std::max(width, 0);
  hwnd->frontHeight = std::max(height, 0);
}

void PresentRect(HWND hwnd, const BYTE* pixels, int stride, int width, int height, const RECT& rc)
{
  if (!hwnd || !hwnd->alive || !pixels)
    return;
  bool schedule = false;
  {
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
    int right = std::min({int(rc.right), width, hwnd->frontWidth});
    int bottom = std::min({int(rc.bottom), height, hwnd->frontHeight});
    if (right <= left || bottom <= top)
      return;
    size_t bytes = size_t(right - left) * 4;
    for (int y = top; y < bottom; ++y)
      std::memcpy(&hwnd->front[(size_t(y) * size_t(hwnd->frontWidth) + size_t(left)) * 4],
                  pixels + ptrdiff_t(y) * stride + ptrdiff_t(left) * 4, bytes);
    RECT& d = hwnd->dirty;
    if (d.right <= d.left || d.bottom <= d.top) {
      d = RECT{left, top, right, bottom};
    } else {
      d.left = std::min<LONG>(d.left, left);
      d.top = std::min<LONG>(d.top, top);
      d.right = std::max<LONG>(d.right, right);
      d.bottom = std::max<LONG>(d.bottom, bottom);
    }
    if (!hwnd->redrawQueued && gtkplat::HasDisplay()) {
      hwnd->redrawQueued = true;
      schedule = true;
    }
  }
  if (schedule)
    g_idle_add_full(G_PRIORITY_DEFAULT, QueueRedraw, hwnd, nullptr);
}

bool ReadFrontBuffer(HWND hwnd, int x, int y, DWORD* pixel)
{
  if (!hwnd || !pixel)
    return false;
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  if (x < 0 || y < 0 || x >= hwnd->frontWidth || y >= hwnd->frontHeight)
    return false;
  std::memcpy(pixel, &hwnd->front[(size_t(y) * size_t(hwnd->frontWidth) + size_t(x)) * 4], 4);
  return true;
}
