// Surfaces: rectangles of 32-bit pixels (bytes B, G, R, A in memory, straight alpha) reached
// through a table of row pointers, and the six blits that compose every frame.
//
// A Surface has a scale: each of its logical pixels is scale x scale device pixels. Every
// operation below takes logical coordinates and sizes (those of layers, pictures and the
// window), and this file alone maps them to device pixels; only the pixel block itself (rows,
// PixelWidth, PixelHeight, Stride) is in device pixels. At scale 1 the two are the same.
#pragma once
#include <cstdint>
#include "platform/dib.h"
#include "platform/types.h"


class ImageBitmap;

// Opaque magenta: transparent for BLIT_MASK and BLIT_TRANSMASK when all 32 bits match.
constexpr DWORD COLOR_KEY = 0xFFFF00FF;

// How a frame is drawn; the values are stored in animation files and layer commands.
enum DrawMode : int {
  BLIT_COMMON = 0,     // D = S
  BLIT_MASK = 1,       // D = S unless S is COLOR_KEY
  BLIT_TRANS = 2,      // alpha blend with a global alpha
  BLIT_TRANSMASK = 3,  // as BLIT_TRANS, COLOR_KEY pixels read with alpha 0
  BLIT_ADDITIVE = 4,   // each byte D = min(255, D + S)
  BLIT_SUBTRACT = 5,   // each byte D = max(0, D - S)
};
constexpr int DRAWMODE_COUNT = 6;

// The pixel block of a Surface: one allocation holding these fields, the row table and (for a
// memory Surface) the pixel rows, which start on a 64-byte boundary.
struct SurfaceBits {
  int32_t width;   // device pixels per row the operations use (logical width x scale)
  int32_t height;  // device rows (logical height x scale)
  int32_t stride;  // bytes from one row to the next, a multiple of 16
  int32_t scale;   // device pixels per logical pixel, 1 .. kMaxSurfaceScale
  DWORD** rows;    // rows[y] is the first pixel of device row y; row 0 is the top row
};

constexpr int kMaxSurfaceScale = 4;

// A logical rectangle in the device pixels of scale: the one mapping every blit, dirty
// rectangle and present uses.
inline RECT DeviceRect(const RECT& logical, int scale)
{
  return RECT{logical.left * scale, logical.top * scale, logical.right * scale, logical.bottom * scale};
}

class Surface {
public:
  Surface() = default;
  // Frees the block (never the pixels of a window-backed Surface: those go with FreeDIB).
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;

  // Memory Surface of width x height logical pixels at scale, all pixels 0. The stride is the
  // device width rounded up to four pixels; the recorded width is the width given. 0 on
  // success, 1 when memory is exhausted (or the size is negative or too large, or the scale
  // outside 1 .. kMaxSurfaceScale), leaving the Surface empty.
  int Create(int width, int height, int scale = 1);
  // Window-backed Surface: a block the platform can present and draw text into. The logical
  // width is rounded up to a multiple of 4 and that is the recorded width. Returns the handle
  // the owner keeps beside the Surface and passes to FreeDIB; none (nullptr) for a zero size or
  // a failure (logged as "CreateDIBSection failed with error %d: %s").
  HBITMAP CreateDIB(HDC dc, int width, int height, int scale = 1);
  // Deletes the window-backed block and frees the Surface's block; the Surface becomes empty.
  void FreeDIB(HBITMAP bitmap);
  // The window-backed Surface of bitmap follows its pixels to bitmap->pBits (a present that
  // exchanged them for the front buffer's).
  void FollowDIB(HBITMAP bitmap);
  // Frees the block of a memory Surface; the Surface becomes empty.
  void Free();

  bool IsEmpty() const { return m_pBits == nullptr; }
  SurfaceBits* Bits() const { return m_pBits; }
  // The logical size.
  int Width() const { return m_pBits ? m_pBits->width / m_pBits->scale : 0; }
  int Height() const { return m_pBits ? m_pBits->height / m_pBits->scale : 0; }
  int Scale() const { return m_pBits ? m_pBits->scale : 1; }
  // The size of the pixel block.
  int PixelWidth() const { return m_pBits ? m_pBits->width : 0; }
  int PixelHeight() const { return m_pBits ? m_pBits->height : 0; }
  int Stride() const { return m_pBits ? m_pBits->stride : 0; }
  // Device row y (0 <= y < PixelHeight(), unchecked).
  DWORD* Row(int y) const { return m_pBits->rows[y]; }
  // The first byte of row 0; rows follow at Stride() bytes (also for window-backed Surfaces).
  BYTE* Pixels() const { return m_pBits && m_pBits->height > 0 ? reinterpret_cast<BYTE*>(m_pBits->rows[0]) : nullptr; }

  // Fills [x1, x2) x [y1, y2), corners swapped into order and clipped.
  void Fill(int x1, int y1, int x2, int y2, DWORD colour);
  void FillAll(DWORD colour);
  // FillAll(COLOR_KEY).
  void Clear();
  // The logical pixel (the top-left device pixel of its block), or 0xFF000000 outside.
  DWORD GetPixel(int x, int y) const;
  // Axis-parallel line from (x1, y1) up to but not including (x2, y2); other lines draw nothing.
  void DrawLine(int x1, int y1, int x2, int y2, DWORD colour);

  // Blits a rectangle of this Surface (at sx, sy) into dest (at dx, dy), clipped on both sides.
  // Surfaces of the same scale copy device pixel for device pixel; a source of another scale
  // is sampled at the nearest pixel (edges stay sharp, nothing is smoothed).
  void BlitCommon(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const;
  void BlitMask(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const;
  void BlitTrans(Surface* dest, int sx, int sy, int dx, int dy, int w, int h, BYTE alpha) const;
  void BlitTransMask(Surface* dest, int sx, int sy, int dx, int dy, int w, int h, BYTE alpha) const;
  void BlitAdditive(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const;
  void BlitSubtract(Surface* dest, int sx, int sy, int dx, int dy, int w, int h) const;
  // BlitCommon / BlitTrans of the whole Surface to (x, y).
  void CopyTo(Surface* dest, int x, int y) const;
  void BlendTo(Surface* dest, int x, int y, BYTE alpha) const;

  // After text has been drawn on opaque black: 0xFF000000 -> 0, 0 -> 0xFF000000, any other
  // pixel gets alpha = max(B, G, R).
  void AlphaFromText();
  // Widens rows [row0, row1) in place from oldWidth to newWidth by repeating column `column`.
  // False when the arguments are refused.
  bool WidenByColumn(int oldWidth, int newWidth, int column, int row0, int row1);

  // Copies the selected frame of a decoded picture drawn at imageScale (its logical size is
  // its size over imageScale) into a Surface at scale; a picture of another scale is enlarged
  // (or reduced) once, to the nearest pixel. 0 on success, -1 when the picture's size is not a
  // whole number of logical pixels, else Create's error.
  int FromGdipBitmap(const ImageBitmap* bitmap, int scale = 1, int imageScale = 1);
  // Loads a picture file (Windows-form path) at scale: above 1 its twin drawn at twice the
  // size (TwinPath) when there is one, else the file itself enlarged. With descramble set, the
  // ASCII letters of path are upper-cased in place and the pixels are descrambled unless the
  // path contains ".JPG". 0 on success, -1 when the file cannot be read as a picture, 1 when
  // memory is exhausted.
  int LoadFromFile(char* path, bool descramble, int scale = 1);
  // The same pixels at another scale, each device pixel taken from the nearest one; false (the
  // Surface unchanged) when memory is exhausted.
  bool Rescale(int scale);

private:
  SurfaceBits* m_pBits = nullptr;
};
