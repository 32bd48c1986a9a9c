#include "media/surface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include "base/log.h"
#include "media/blit.h"
#include "media/image_file.h"
#include "platform/gbk.h"

namespace {

constexpr size_t kPixelAlign = 64;

// Header and row table, rounded up so that the pixel rows start aligned.
size_t HeaderBytes(int height)
{
  const size_t bytes = sizeof(SurfaceBits) + size_t(height) * sizeof(DWORD*);
  return (bytes + kPixelAlign - 1) / kPixelAlign * kPixelAlign;
}

SurfaceBits* AllocBits(int width, int height, int stride, size_t pixelBytes)
{
  void* block = ::operator new(HeaderBytes(height) + pixelBytes, std::align_val_t(kPixelAlign), std::nothrow);
  if (!block)
    return nullptr;
  auto* bits = static_cast<SurfaceBits*>(block);
  bits->width = width;
  bits->height = height;
  bits->stride = stride;
  bits->reserved = 0;
  bits->rows = reinterpret_cast<DWORD**>(bits + 1);
  return bits;
}

void FreeBits(SurfaceBits* bits)
{
  if (bits)
    ::operator delete(static_cast<void*>(bits), std::align_val_t(kPixelAlign));
}

// The clipping every blit shares; false when nothing is left to draw. The arithmetic is done
// in 64 bits so that extreme arguments cannot overflow.
bool ClipBlit(const SurfaceBits& S, const SurfaceBits& D, int& sxOut, int& syOut, int& dxOut, int& dyOut, int& wOut,
              int& hOut)
{
  int64_t sx = sxOut, sy = syOut, dx = dxOut, dy = dyOut, w = wOut, h = hOut;
  if (sx >= S.width || dx >= D.width)
    w = 0;
  else if (sy >= S.height || dy >= D.height)
    h = 0;
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  if (sx + w > S.width)
    w = S.width - sx;
  if (sy + h > S.height)
    h = S.height - sy;
  if (dx + w > D.width)
    w = D.width - dx;
  if (dy + h > D.height)
    h = D.height - dy;
  if (w <= 0 || h <= 0)
    return false;
  sxOut = int(sx);
  syOut = int(sy);
  dxOut = int(dx);
  dyOut = int(dy);
  wOut = int(w);
  hOut = int(h);
  return true;
}

void Blit(DrawMode mode, const SurfaceBits* src, Surface* dest, int sx, int sy, int dx, int dy, int w, int h,
          unsigned alpha)
{
  if (!src || !dest || dest->IsEmpty())
    return;
  const SurfaceBits& D = *dest->Bits();
  if (!ClipBlit(*src, D, sx, sy, dx, dy, w, h))
    return;
  const BlitRowFn fn = BlitActiveKernel(mode).fn;
  for (int i = 0; i < h; ++i)
    fn(D.rows[dy + i] + dx, src->rows[sy + i] + sx, w, alpha);
}

}  // namespace

Surface::~Surface()
{
  FreeBits(m_pBits);
}

Surface::Surface(Surface&& other) noexcept : m_pBits(std::exchange(other.m_pBits, nullptr)) {}

Surface& Surface::operator=(Surface&& other) noexcept
{
  if (this != &other) {
    FreeBits(m_pBits);
    m_pBits = std::exchange(other.m_pBits, nullptr);
  }
  return *this;
}

void Surface::Free()
{
  FreeBits(m_pBits);
  m_pBits = nullptr;
}

int Surface::Create(int width, int height)
{
  Free();
  if (width < 0 || height < 0 || width > (INT_MAX - 3) / 4)
    return 1;
  const int stride = (width + 3) / 4 * 4 * 4;
  if (height > 0 && size_t(stride) > (SIZE_MAX / 2 - HeaderBytes(height)) / size_t(height))
    return 1;
  SurfaceBits* bits = AllocBits(width, height, stride, size_t(stride) * size_t(height));
  if (!bits)
    return 1;
  BYTE* pixels = reinterpret_cast<BYTE*>(bits) + HeaderBytes(height);
  for (int y = 0; y < height; ++y)
    bits->rows[y] = reinterpret_cast<DWORD*>(pixels + size_t(y) * size_t(stride));
  m_pBits = bits;
  FillAll(0);
  return 0;
}

HBITMAP Surface::CreateDIB(HDC dc, int width, int height)
{
  Free();
  if (width == 0 || height == 0)
    return nullptr;
  const int w = width > INT_MAX - 3 ? width : (width + 3) / 4 * 4;
  int error = 0;
  HBITMAP bitmap = CreateDibSection(dc, w, height, &error);
  if (!bitmap) {
    LogPrint(0, "CreateDIBSection failed with error %d: %s", error, SystemErrorText(error).c_str());
    return nullptr;
  }
  SurfaceBits* bits = AllocBits(w, height, bitmap->nStride, 0);
  if (!bits) {
    DeleteDibSection(bitmap);
    return nullptr;
  }
  // Rows run top-down in the platform's block, which is how it presents them and draws text.
  for (int y = 0; y < height; ++y)
    bits->rows[y] = reinterpret_cast<DWORD*>(bitmap->pBits + size_t(y) * size_t(bitmap->nStride));
  m_pBits = bits;
  FillAll(0);
  return bitmap;
}

void Surface::FreeDIB(HBITMAP bitmap)
{
  DeleteDibSection(bitmap);
  Free();
}

void Surface::FollowDIB(HBITMAP bitmap)
{
  if (!m_pBits || !bitmap || bitmap->nStride != m_pBits->stride || bitmap->nHeight != m_pBits->height)
    return;
  for (int y = 0; y < m_pBits->height; ++y)
    m_pBits->rows[y] = reinterpret_cast<DWORD*>(bitmap->pBits + size_t(y) * size_t(bitmap->nStride));
}

void Surface::Fill(int x1, int y1, int x2, int y2, DWORD colour)
{
  if (!m_pBits)
    return;
  if (x1 > x2)
    std::swap(x1, x2);
  if (y1 > y2)
    std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, m_pBits->width);
  y2 = std::min(y2, m_pBits->height);
  if (x2 - x1 < 1 || y2 - y1 < 1)
    return;
  for (int y = y1; y < y2; ++y)
    std::fill_n(m_pBits->rows[y] + x1, x2 - x1, colour);
}

void Surface::FillAll(DWORD colour)
{
  if (!m_pBits)
    return;
  for (int y = 0; y < m_pBits->height; ++y)
    std::fill_n(m_pBits->rows[y], m_pBits->width, colour);
}

void Surface::Clear()
{
  FillAll(COLOR_KEY);
}

DWORD Surface::GetPixel(int x, int y) const
{
  if (!m_pBits || x < 0 || y < 0 || x >= m_pBits->width || y >= m_pBits->height)
    return 0xFF000000;
  return m_pBits->rows[y][x];
}

void Surface::DrawLine(int x1, int y1, int x2, int y2, DWORD colour)
{
  if (!m_pBits)
    return;
  const int w = m_pBits->width, h = m_pBits->height;
  // Only the part of the line inside the Surface is walked.
  if (x1 == x2) {
    if (x1 < 0 || x1 >= w)
      return;
    for (int y = std::max(y1, 0); y < std::min(y2, h); ++y)
      m_pBits->rows[y][x1] = colour;
  } else if (y1 == y2) {
    if (y1 < 0 || y1 >= h)
      return;
    for (int x = std::max(x1, 0); x < std::min(x2, w); ++x)
      m_pBits->rows[y1][x] = colour;
  }
}

void Surface::BlitCommon(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const
{
  Blit(BLIT_COMMON, m_pBits, dest, sx, sy, dx, dy, w, h, 255);
}

void Surface::BlitMask(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const
{
  Blit(BLIT_MASK, m_pBits, dest, sx, sy, dx, dy, w, h, 255);
}

void Surface::BlitTrans(Surface* dest, int sx, int sy, int dx, int dy, int w, int h, BYTE alpha) const
{
  Blit(BLIT_TRANS, m_pBits, dest, sx, sy, dx, dy, w, h, alpha);
}

void Surface::BlitTransMask(Surface* dest, int sx, int sy, int dx, int dy, int w, int h, BYTE alpha) const
{
  Blit(BLIT_TRANSMASK, m_pBits, dest, sx, sy, dx, dy, w, h, alpha);
}

void Surface::BlitAdditive(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const
{
  Blit(BLIT_ADDITIVE, m_pBits, dest, sx, sy, dx, dy, w, h, 255);
}

void Surface::BlitSubtract(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const
{
  Blit(BLIT_SUBTRACT, m_pBits, dest, sx, sy, dx, dy, w, h, 255);
}

void Surface::CopyTo(Surface* dest, int x, int y) const
{
  BlitCommon(dest, 0, 0, x, y, Width(), Height());
}

void Surface::BlendTo(Surface* dest, int x, int y, BYTE alpha) const
{
  BlitTrans(dest, 0, 0, x, y, Width(), Height(), alpha);
}

void Surface::AlphaFromText()
{
  if (!m_pBits)
    return;
  for (int y = 0; y < m_pBits->height; ++y) {
    DWORD* row = m_pBits->rows[y];
    for (int x = 0; x < m_pBits->width; ++x) {
      const DWORD p = row[x];
      if (p == 0xFF000000u) {
        row[x] = 0;
      } else if (p == 0) {
        row[x] = 0xFF000000u;
      } else {
        const DWORD m = std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
        row[x] = (p & 0x00FFFFFFu) | (m << 24);
      }
    }
  }
}

bool Surface::WidenByColumn(int oldWidth, int newWidth, int column, int row0, int row1)
{
  if (!m_pBits)
    return false;
  // Compared as unsigned, so negative arguments are refused; in 64 bits, so that an old width
  // below 2 cannot wrap round and pass.
  const int64_t w0 = uint32_t(oldWidth), w1 = uint32_t(newWidth), k = uint32_t(column);
  const int64_t r0 = uint32_t(row0), r1 = uint32_t(row1);
  if (!(w0 <= w1 && 1 <= k && k < w0 - 1 && w1 <= m_pBits->width && w0 != w1 && r0 <= r1 && r1 <= m_pBits->height))
    return false;
  const int64_t moved = w0 - k - 1;
  for (int64_t y = r0; y < r1; ++y) {
    DWORD* row = m_pBits->rows[y];
    for (int64_t i = 1; i <= moved; ++i)
      row[w1 - i] = row[w0 - i];
    std::fill(row + k + 1, row + (w1 - moved), row[k]);
  }
  return true;
}

int Surface::FromGdipBitmap(const ImageBitmap* bitmap)
{
  if (!bitmap || !bitmap->LockBits())
    return -1;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  const int err = Create(w, h);
  if (err != 0)
    return err;
  const BYTE* src = reinterpret_cast<const BYTE*>(bitmap->LockBits());
  for (int y = 0; y < h; ++y)
    std::memcpy(m_pBits->rows[y], src + size_t(y) * size_t(bitmap->GetStride()), size_t(w) * 4);
  return 0;
}

int Surface::LoadFromFile(char* path, bool descramble)
{
  std::unique_ptr<ImageBitmap> bitmap = OpenImageFile(path);
  if (!bitmap)
    return -1;
  if (descramble) {
    GbkToUpper(path);
    // Packed JPEG files keep their pixels as they are.
    if (!std::strstr(path, ".JPG"))
      Descramble(bitmap.get());
  }
  return FromGdipBitmap(bitmap.get());
}
