// The front buffer: any thread copies a rectangle of its back surface in (under a small lock of
// the window's own) and the backend shows it (GTK repaints that area; null can dump the frame).
// A frame that covers the whole client area is exchanged rather than copied. The back surface's
// B, G, R, A bytes are cairo's RGB24 layout, so rows are copied as they are. The front buffer is
// in the window's device pixels (the client size times its scale), and so is what is presented:
// a block drawn at another scale (the window has just moved to another screen) is not taken,
// the frame drawn at the new scale follows.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/backend.h"

namespace {

// The block's width for a client width: DIB widths are whole multiples of 4.
int BlockWidth(int width) { return (width + 3) / 4 * 4; }

void FillBlack(HWND hwnd)
{
  for (int y = 0; y < hwnd->frontHeight; ++y)
    std::memset(hwnd->FrontRow(y), 0, size_t(hwnd->frontWidth) * 4);
}

void SetBlock(HWND hwnd, HBITMAP block)
{
  DeleteDibSection(hwnd->frontBlock);
  hwnd->frontBlock = block;
}

// Copies rc, clipped to the front buffer and to width x height, from pixels; returns what was
// copied (empty when nothing). The front buffer's lock is held.
RECT CopyIn(HWND hwnd, const BYTE* pixels, int stride, int width, int height, const RECT& rc)
{
  int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
  int right = std::min({int(rc.right), width, hwnd->frontWidth});
  int bottom = std::min({int(rc.bottom), height, hwnd->frontHeight});
  if (right <= left || bottom <= top)
    return RECT{0, 0, 0, 0};
  size_t bytes = size_t(right - left) * 4;
  for (int y = top; y < bottom; ++y)
    std::memcpy(hwnd->FrontRow(y) + size_t(left) * 4, pixels + ptrdiff_t(y) * stride + ptrdiff_t(left) * 4, bytes);
  return RECT{left, top, right, bottom};
}

}  // namespace

void ResizeFrontBuffer(HWND hwnd, int width, int height)
{
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  const int scale = std::clamp(hwnd->scale.load(), 1, kMaxWindowScale);
  width = std::max(width, 0) * scale;
  height = std::max(height, 0) * scale;
  if (width == hwnd->frontWidth && height == hwnd->frontHeight && scale == hwnd->frontScale)
    return;
  hwnd->frontScale = scale;
  // A new size starts black; the next frame fills it. A block that still holds the client
  // area is kept (it has the back surface's shape, and the next whole frame is exchanged).
  HBITMAP block = hwnd->frontBlock;
  if (width == 0 || height == 0) {
    SetBlock(hwnd, nullptr);
  } else if (!block || block->nWidth < width || block->nHeight < height) {
    int error = 0;
    SetBlock(hwnd, CreateDibSection(nullptr, BlockWidth(width), height, &error));
  }
  if (!hwnd->frontBlock) {
    hwnd->frontWidth = hwnd->frontHeight = 0;
    return;
  }
  hwnd->frontWidth = width;
  hwnd->frontHeight = height;
  FillBlack(hwnd);
}

void PresentRect(HWND hwnd, const BYTE* pixels, int stride, int width, int height, const RECT& rc, int scale)
{
  if (!hwnd || !hwnd->alive || !pixels)
    return;
  RECT done;
  {
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    if (!hwnd->frontBlock || scale != hwnd->frontScale)
      return;
    done = CopyIn(hwnd, pixels, stride, width, height, rc);
  }
  if (done.right > done.left)
    Backend().Presented(hwnd, done);
}

void PresentFrame(HWND hwnd, HBITMAP back, const RECT& rc, int scale)
{
  if (!hwnd || !hwnd->alive || !back || !back->pBits)
    return;
  RECT done;
  {
    std::lock_guard<std::mutex> g(hwnd->frontLock);
    if (!hwnd->frontBlock || scale != hwnd->frontScale)
      return;
    const int fw = hwnd->frontWidth, fh = hwnd->frontHeight;
    bool whole = rc.left <= 0 && rc.top <= 0 && rc.right >= fw && rc.bottom >= fh && back->nWidth >= fw &&
                 back->nHeight >= fh;
    HBITMAP front = hwnd->frontBlock;
    if (whole && front->nWidth == back->nWidth && front->nHeight == back->nHeight) {
      // The UI thread paints only under this lock, so from here on it paints the new frame and
      // never the block the back surface draws its next frame into.
      std::swap(front->pBits, back->pBits);
      done = RECT{0, 0, fw, fh};
    } else {
      if (whole) {
        // Once: a block of the back surface's shape, which the next whole frame is exchanged with.
        int error = 0;
        if (HBITMAP shaped = CreateDibSection(nullptr, back->nWidth, back->nHeight, &error))
          SetBlock(hwnd, shaped);
      }
      done = CopyIn(hwnd, back->pBits, back->nStride, back->nWidth, back->nHeight, rc);
    }
  }
  if (done.right > done.left)
    Backend().Presented(hwnd, done);
}

void ReadFrontRect(HWND hwnd, BYTE* pixels, int stride, int width, int height, const RECT& rc, int scale)
{
  if (!hwnd || !pixels)
    return;
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  if (!hwnd->frontBlock || scale != hwnd->frontScale)
    return;
  int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
  int right = std::min({int(rc.right), width, hwnd->frontWidth});
  int bottom = std::min({int(rc.bottom), height, hwnd->frontHeight});
  for (int y = top; y < bottom && left < right; ++y)
    std::memcpy(pixels + ptrdiff_t(y) * stride + ptrdiff_t(left) * 4, hwnd->FrontRow(y) + size_t(left) * 4,
                size_t(right - left) * 4);
}

int WindowScale(HWND hwnd)
{
  return IsWindow(hwnd) ? std::clamp(hwnd->scale.load(), 1, kMaxWindowScale) : 1;
}

bool ReadFrontBuffer(HWND hwnd, int x, int y, DWORD* pixel)
{
  if (!hwnd || !pixel)
    return false;
  std::lock_guard<std::mutex> g(hwnd->frontLock);
  if (!hwnd->frontBlock || x < 0 || y < 0 || x >= hwnd->frontWidth || y >= hwnd->frontHeight)
    return false;
  std::memcpy(pixel, hwnd->FrontRow(y) + size_t(x) * 4, 4);
  return true;
}
