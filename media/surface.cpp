#include "media/surface.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include "base/log.h"
#include "media/blit.h"
#include "media/image_file.h"
#include "media/picture_twin.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace {

constexpr size_t kPixelAlign = 64;

// Header and row table, rounded up so that the pixel rows start aligned.
size_t HeaderBytes(int height)
{
  const size_t bytes = sizeof(SurfaceBits) + size_t(height) * sizeof(DWORD*);
  return (bytes + kPixelAlign - 1) / kPixelAlign * kPixelAlign;
}

SurfaceBits* AllocBits(int width, int height, int stride, size_t pixelBytes, int scale)
{
  void* block = ::operator new(HeaderBytes(height) + pixelBytes, std::align_val_t(kPixelAlign), std::nothrow);
  if (!block)
    return nullptr;
  auto* bits = static_cast<SurfaceBits*>(block);
  bits->width = width;
  bits->height = height;
  bits->stride = stride;
  bits->scale = scale;
  bits->rows = reinterpret_cast<DWORD**>(bits + 1);
  return bits;
}

void FreeBits(SurfaceBits* bits)
{
  if (bits)
    ::operator delete(static_cast<void*>(bits), std::align_val_t(kPixelAlign));
}

// The clipping every blit shares, on logical sizes; false when nothing is left to draw. The
// arithmetic is done in 64 bits so that extreme arguments cannot overflow.
bool ClipBlit(int sw, int sh, int dw, int dh, int& sxOut, int& syOut, int& dxOut, int& dyOut, int& wOut, int& hOut)
{
  int64_t sx = sxOut, sy = syOut, dx = dxOut, dy = dyOut, w = wOut, h = hOut;
  if (sx >= sw || dx >= dw)
    w = 0;
  else if (sy >= sh || dy >= dh)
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
  if (sx + w > sw)
    w = sw - sx;
  if (sy + h > sh)
    h = sh - sy;
  if (dx + w > dw)
    w = dw - dx;
  if (dy + h > dh)
    h = dh - dy;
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

// Device pixel i of a run of n device pixels at scale `to` starting at logical 0 comes from
// device pixel NearestIndex(i) of the same run at scale `from`.
inline int NearestIndex(int i, int from, int to) { return int(int64_t(i) * from / to); }

void Blit(DrawMode mode, const SurfaceBits* src, Surface* dest, int sx, int sy, int dx, int dy, int w, int h,
          unsigned alpha)
{
  if (!src || !dest || dest->IsEmpty())
    return;
  const SurfaceBits& D = *dest->Bits();
  const int ss = src->scale, ds = D.scale;
  if (!ClipBlit(src->width / ss, src->height / ss, D.width / ds, D.height / ds, sx, sy, dx, dy, w, h))
    return;
  const BlitRowFn fn = BlitActiveKernel(mode).fn;
  if (ss == ds) {
    const int n = w * ds;
    sx *= ds, sy *= ds, dx *= ds, dy *= ds;
    for (int i = 0, rows = h * ds; i < rows; ++i)
      fn(D.rows[dy + i] + dx, src->rows[sy + i] + sx, n, alpha);
    return;
  }
  // A source of another scale (drawn before the window changed screens): each device row of
  // the destination is gathered from the nearest source pixels, then blitted as usual.
  const int n = w * ds;
  std::unique_ptr<DWORD[]> row(new (std::nothrow) DWORD[size_t(n)]);
  if (!row)
    return;
  for (int i = 0, rows = h * ds; i < rows; ++i) {
    const DWORD* from = src->rows[sy * ss + NearestIndex(i, ss, ds)] + sx * ss;
    for (int x = 0; x < n; ++x)
      row[size_t(x)] = from[NearestIndex(x, ss, ds)];
    fn(D.rows[dy * ds + i] + dx * ds, row.get(), n, alpha);
  }
}

// Fills device rows of dst from src, which holds the same logical picture at another scale
// (or the same), to the nearest pixel.
void Resample(const SurfaceBits& src, SurfaceBits& dst)
{
  for (int y = 0; y < dst.height; ++y) {
    const DWORD* from = src.rows[NearestIndex(y, src.scale, dst.scale)];
    DWORD* to = dst.rows[y];
    if (src.scale == dst.scale) {
      std::memcpy(to, from, size_t(dst.width) * 4);
      continue;
    }
    for (int x = 0; x < dst.width; ++x)
      to[x] = from[NearestIndex(x, src.scale, dst.scale)];
  }
}

}  // namespace

Surface::~Surface()
{
  FreeBits(m_pBits);
}

Surface::Surface(Surface&& other) noexcept : m_pBits(std::exchange(other.m_pBits, nullptr)) {}

Surface& Surface::operator=(Surface&& other) noexcept
{
  // Without this test a self-move would free the block and go on pointing to it.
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

int Surface::Create(int width, int height, int scale)
{
  Free();
  if (width < 0 || height < 0 || scale < 1 || scale > kMaxSurfaceScale || width > (INT_MAX - 3) / 4 / scale ||
      height > INT_MAX / scale)
    return 1;
  const int pw = width * scale, ph = height * scale;
  const int stride = (pw + 3) / 4 * 4 * 4;
  if (ph > 0 && size_t(stride) > (SIZE_MAX / 2 - HeaderBytes(ph)) / size_t(ph))
    return 1;
  SurfaceBits* bits = AllocBits(pw, ph, stride, size_t(stride) * size_t(ph), scale);
  if (!bits)
    return 1;
  BYTE* pixels = reinterpret_cast<BYTE*>(bits) + HeaderBytes(ph);
  for (int y = 0; y < ph; ++y)
    bits->rows[y] = reinterpret_cast<DWORD*>(pixels + size_t(y) * size_t(stride));
  m_pBits = bits;
  FillAll(0);
  return 0;
}

HBITMAP Surface::CreateDIB(HDC dc, int width, int height, int scale)
{
  Free();
  if (width == 0 || height == 0 || scale < 1 || scale > kMaxSurfaceScale)
    return nullptr;
  const int w = width > INT_MAX - 3 ? width : (width + 3) / 4 * 4;
  int error = 0;
  HBITMAP bitmap = nullptr;
  if (scale == 1)
    bitmap = CreateDibSection(dc, w, height, &error);  // the platform judges the size
  else if (w > 0 && height > 0 && w <= INT_MAX / scale && height <= INT_MAX / scale)
    bitmap = CreateDibSection(dc, w * scale, height * scale, &error);
  else
    error = ERANGE;
  if (!bitmap) {
    LogPrint(0, "CreateDIBSection failed with error %d: %s", error, SystemErrorText(error).c_str());
    return nullptr;
  }
  const int ph = bitmap->nHeight;
  SurfaceBits* bits = AllocBits(bitmap->nWidth, ph, bitmap->nStride, 0, scale);
  if (!bits) {
    DeleteDibSection(bitmap);
    return nullptr;
  }
  // Rows run top-down in the platform's block, which is how it presents them and draws text.
  for (int y = 0; y < ph; ++y)
    bits->rows[y] = reinterpret_cast<DWORD*>(bitmap->pBits + size_t(y) * size_t(bitmap->nStride));
  m_pBits = bits;
  FillAll(0);
  return bitmap;
}

// Free gives back only the header and row table, so the bitmap holding the pixels has to be
// deleted separately.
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
  const int k = m_pBits->scale;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Width());
  y2 = std::min(y2, Height());
  if (x2 - x1 < 1 || y2 - y1 < 1)
    return;
  for (int y = y1 * k; y < y2 * k; ++y)
    std::fill_n(m_pBits->rows[y] + x1 * k, (x2 - x1) * k, colour);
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
  if (!m_pBits || x < 0 || y < 0 || x >= Width() || y >= Height())
    return 0xFF000000;
  return m_pBits->rows[y * m_pBits->scale][x * m_pBits->scale];
}

void Surface::DrawLine(int x1, int y1, int x2, int y2, DWORD colour)
{
  if (!m_pBits)
    return;
  // A logical line is a band scale device pixels thick; only the part inside is drawn, and a
  // line running up or left draws nothing.
  if (x1 == x2 && y2 > y1)
    Fill(x1, y1, x1 + 1, y2, colour);
  else if (y1 == y2 && x2 > x1)
    Fill(x1, y1, x2, y1 + 1, colour);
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

// Sets a pixel's top byte to its largest colour byte: 0x00408020 becomes 0x80408020. The values 0
// and 0xFF000000 trade places instead, so a second call would turn them back.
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
  const int64_t lw0 = uint32_t(oldWidth), lw1 = uint32_t(newWidth), lk = uint32_t(column);
  const int64_t lr0 = uint32_t(row0), lr1 = uint32_t(row1);
  if (!(lw0 <= lw1 && 1 <= lk && lk < lw0 - 1 && lw1 <= Width() && lw0 != lw1 && lr0 <= lr1 && lr1 <= Height()))
    return false;
  // In device pixels: the repeated column is the last device column of the logical one.
  const int64_t sc = m_pBits->scale;
  const int64_t w0 = lw0 * sc, w1 = lw1 * sc, k = lk * sc + sc - 1, r0 = lr0 * sc, r1 = lr1 * sc;
  const int64_t moved = w0 - k - 1;
  for (int64_t y = r0; y < r1; ++y) {
    DWORD* row = m_pBits->rows[y];
    for (int64_t i = 1; i <= moved; ++i)
      row[w1 - i] = row[w0 - i];
    std::fill(row + k + 1, row + (w1 - moved), row[k]);
  }
  return true;
}

int Surface::FromGdipBitmap(const ImageBitmap* bitmap, int scale, int imageScale)
{
  if (!bitmap || !bitmap->LockBits() || imageScale < 1 || imageScale > kMaxSurfaceScale)
    return -1;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w % imageScale != 0 || h % imageScale != 0)
    return -1;
  const int err = Create(w / imageScale, h / imageScale, scale);
  if (err != 0)
    return err;
  SurfaceBits image{w, h, bitmap->GetStride(), imageScale, nullptr};
  std::unique_ptr<DWORD*[]> rows(new (std::nothrow) DWORD*[size_t(std::max(h, 1))]);
  if (!rows) {
    Free();
    return 1;
  }
  BYTE* src = reinterpret_cast<BYTE*>(const_cast<void*>(static_cast<const void*>(bitmap->LockBits())));
  for (int y = 0; y < h; ++y)
    rows[size_t(y)] = reinterpret_cast<DWORD*>(src + size_t(y) * size_t(bitmap->GetStride()));
  image.rows = rows.get();
  Resample(image, *m_pBits);
  return 0;
}

bool Surface::Rescale(int scale)
{
  if (!m_pBits || scale == m_pBits->scale)
    return true;
  Surface next;
  if (next.Create(Width(), Height(), scale) != 0)
    return false;
  Resample(*m_pBits, *next.m_pBits);
  *this = std::move(next);
  return true;
}

int Surface::LoadFromFile(char* path, bool descramble, int scale)
{
  // Above scale 1 the twin drawn at twice the size, when the skin has one.
  std::unique_ptr<ImageBitmap> bitmap;
  int imageScale = 1;
  if (scale >= 2) {
    std::string twin = TwinPath(path);
    if (FileExists(twin.c_str()) && (bitmap = OpenImageFile(twin.c_str())) != nullptr)
      imageScale = 2;
  }
  if (!bitmap)
    bitmap = OpenImageFile(path);
  if (!bitmap)
    return -1;
  if (descramble) {
    GbkToUpper(path);
    // Packed JPEG files keep their pixels as they are.
    if (!std::strstr(path, ".JPG"))
      Descramble(bitmap.get());
  }
  int err = FromGdipBitmap(bitmap.get(), scale, imageScale);
  if (err == -1 && imageScale == 2) {
    // A twin of an odd size is no twin: the picture itself, enlarged.
    bitmap = OpenImageFile(path);
    if (!bitmap)
      return -1;
    if (descramble && !std::strstr(path, ".JPG"))
      Descramble(bitmap.get());
    err = FromGdipBitmap(bitmap.get(), scale, 1);
  }
  return err;
}
