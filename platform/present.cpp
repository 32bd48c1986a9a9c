// The front buffer: any thread copies a rectangle of its back surface in (under a small lock of
// the window's own) and the backend shows it (GTK repaints that area; null can dump the frame).
// The back surface's B, G, R, A bytes are cairo's RGB24 layout, so rows are copied as they are.
#include <algorithm>
#include <cstring>

#include "platform/backend.h"

void ResizeFrontBuffer(HWND hwnd, int width, int height)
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
  RECT done;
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
    done = RECT{left, top, right, bottom};
  }
  Backend().Presented(hwnd, done);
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
