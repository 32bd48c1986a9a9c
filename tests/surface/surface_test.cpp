// Surfaces: creation, fills, lines, the text alpha fix-up, widening, and the blits' arithmetic
// and clipping on small hand-made pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "media/surface.h"

namespace {

// A surface of one row holding the given pixels.
void MakeRow(Surface& s, const std::vector<DWORD>& px)
{
  ASSERT_EQ(s.Create(int(px.size()), 1), 0);
  for (size_t i = 0; i < px.size(); ++i)
    s.Row(0)[i] = px[i];
}

std::vector<DWORD> RowOf(const Surface& s, int y = 0)
{
  return std::vector<DWORD>(s.Row(y), s.Row(y) + s.Width());
}

}  // namespace

TEST(Surface, CreateKeepsWidthAndRoundsStride)
{
  Surface s;
  ASSERT_EQ(s.Create(10, 3), 0);
  EXPECT_EQ(s.Width(), 10);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_EQ(s.Stride(), 48);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(reinterpret_cast<BYTE*>(s.Row(y)) - s.Pixels(), y * 48);
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(s.Row(y)[x], 0u);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.Pixels()) % 16, 0u);

  // Creating again frees the old block first.
  ASSERT_EQ(s.Create(4, 1), 0);
  EXPECT_EQ(s.Stride(), 16);
  EXPECT_EQ(s.Create(-1, 5), 1);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(Surface, WindowBackedSurfaceRoundsWidthUp)
{
  Surface s;
  HBITMAP bmp = s.CreateDIB(nullptr, 10, 5);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(s.Width(), 12);
  EXPECT_EQ(s.Stride(), 48);
  EXPECT_EQ(bmp->nWidth, 12);
  EXPECT_EQ(bmp->nHeight, 5);
  // The rows are the platform block's rows, top-down, so it can be presented as it stands.
  EXPECT_EQ(s.Pixels(), bmp->pBits);
  EXPECT_EQ(reinterpret_cast<BYTE*>(s.Row(4)), bmp->pBits + 4 * bmp->nStride);
  s.FillAll(0x12345678);
  EXPECT_EQ(reinterpret_cast<DWORD*>(bmp->pBits)[12 * 5 - 1], 0x12345678u);
  s.FreeDIB(bmp);
  EXPECT_TRUE(s.IsEmpty());

  EXPECT_EQ(s.CreateDIB(nullptr, 0, 5), nullptr);
  EXPECT_EQ(s.CreateDIB(nullptr, 7, 0), nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(Surface, FillSwapsAndClipsCorners)
{
  struct Case {
    int x1, y1, x2, y2;
    int fx1, fy1, fx2, fy2;  // the rectangle expected filled; empty when fx1 == fx2
  } cases[] = {
    {1, 1, 3, 2, 1, 1, 3, 2},
    {3, 2, 1, 1, 1, 1, 3, 2},      // corners swapped
    {3, 1, 1, 2, 1, 1, 3, 2},      // x swapped only
    {-5, -5, 100, 100, 0, 0, 5, 4},
    {2, 2, 2, 4, 0, 0, 0, 0},      // zero wide
    {-3, 0, -1, 4, 0, 0, 0, 0},    // left of the surface
    {4, 3, 9, 9, 4, 3, 5, 4},
  };
  for (const Case& c : cases) {
    Surface s;
    ASSERT_EQ(s.Create(5, 4), 0);
    s.Fill(c.x1, c.y1, c.x2, c.y2, 0xAABBCCDD);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool in = x >= c.fx1 && x < c.fx2 && y >= c.fy1 && y < c.fy2;
        EXPECT_EQ(s.GetPixel(x, y), in ? 0xAABBCCDDu : 0u) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2
                                                           << " at " << x << "," << y;
      }
  }
}

TEST(Surface, ClearGetPixelAndLines)
{
  Surface s;
  ASSERT_EQ(s.Create(6, 4), 0);
  s.Clear();
  EXPECT_EQ(s.GetPixel(5, 3), COLOR_KEY);
  EXPECT_EQ(s.GetPixel(-1, 0), 0xFF000000u);
  EXPECT_EQ(s.GetPixel(6, 0), 0xFF000000u);
  EXPECT_EQ(s.GetPixel(0, 4), 0xFF000000u);
  Surface empty;
  EXPECT_EQ(empty.GetPixel(0, 0), 0xFF000000u);

  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> drawn;
  } cases[] = {
    {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}}},        // vertical, end excluded
    {0, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},        // horizontal
    {1, 3, 1, 0, {}},                              // running upwards: nothing
    {3, 2, 0, 2, {}},                              // running leftwards: nothing
    {0, 0, 2, 2, {}},                              // diagonal: nothing
    {4, -2, 4, 2, {{4, 0}, {4, 1}}},               // clipped at the top
    {-3, 3, 20, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
    {9, 0, 9, 4, {}},                              // right of the surface
  };
  for (const Case& c : cases) {
    s.FillAll(0);
    s.DrawLine(c.x1, c.y1, c.x2, c.y2, 7);
    std::vector<std::pair<int, int>> got;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        if (s.GetPixel(x, y) == 7)
          got.push_back({x, y});
    std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    auto want = c.drawn;
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
}

TEST(Surface, AlphaFromText)
{
  Surface s;
  MakeRow(s, {0xFF000000, 0x00000000, 0x00202020, 0x00103050, 0x80000001, 0xFF102030});
  s.AlphaFromText();
  EXPECT_EQ(RowOf(s), (std::vector<DWORD>{0x00000000, 0xFF000000, 0x20202020, 0x50103050, 0x01000001, 0x30102030}));
}

TEST(Surface, WidenByColumnRepeatsTheColumn)
{
  Surface s;
  ASSERT_EQ(s.Create(10, 3), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      s.Row(y)[x] = DWORD(100 * y + x);
  // Old width 6, new width 9, column 2, rows 1 and 2: columns 3..5 move to 6..8, 3..5 repeat column 2.
  ASSERT_TRUE(s.WidenByColumn(6, 9, 2, 1, 3));
  EXPECT_EQ(RowOf(s, 0), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(RowOf(s, 1), (std::vector<DWORD>{100, 101, 102, 102, 102, 102, 103, 104, 105, 109}));
  EXPECT_EQ(RowOf(s, 2), (std::vector<DWORD>{200, 201, 202, 202, 202, 202, 203, 204, 205, 209}));

  // The moved block overlaps its old place when the widening is narrow.
  ASSERT_TRUE(s.WidenByColumn(9, 10, 1, 0, 1));
  EXPECT_EQ(RowOf(s, 0), (std::vector<DWORD>{0, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(s.WidenByColumn(6, 9, 2, 2, 2));  // no rows: accepted, nothing changes

  struct Refused {
    int w0, w1, k, r0, r1;
  } refused[] = {
    {6, 6, 2, 0, 3},    // same width
    {7, 6, 2, 0, 3},    // narrower
    {6, 11, 2, 0, 3},   // past the surface's width
    {6, 9, 0, 0, 3},    // column 0
    {6, 9, 5, 0, 3},    // column must be before the last old one
    {6, 9, 2, 2, 1},    // rows reversed
    {6, 9, 2, 0, 4},    // past the height
    {6, 9, -1, 0, 3},   // negative numbers are huge unsigned
    {6, 9, 2, -1, 3},
    {0, 9, 1, 0, 3},    // old width 0 must not wrap round
    {6, -2, 2, 0, 3},
  };
  for (const Refused& r : refused)
    EXPECT_FALSE(s.WidenByColumn(r.w0, r.w1, r.k, r.r0, r.r1)) << r.w0 << " " << r.w1 << " " << r.k << " " << r.r0 << " " << r.r1;
}

// One row of source over one row of destination in each mode.
TEST(Surface, BlitArithmetic)
{
  const DWORD K = COLOR_KEY;
  struct Case {
    const char* what;
    DrawMode mode;
    BYTE alpha;
    std::vector<DWORD> src, dst, want;
  } cases[] = {
    {"common copies every byte", BLIT_COMMON, 255, {K, 0x00123456, 0x80FFFFFF}, {1, 2, 3}, {K, 0x00123456, 0x80FFFFFF}},
    {"mask skips only the exact key", BLIT_MASK, 255, {K, 0x00FF00FF, 0xFEFF00FF, 5}, {1, 2, 3, 4},
     {1, 0x00FF00FF, 0xFEFF00FF, 5}},
    {"opaque pair at 255 copied with its alpha", BLIT_TRANS, 255, {0xFF102030, 0xFFFFFFFF}, {0xFF808080, 0},
     {0xFF102030, 0xFFFFFFFF}},
    {"opaque beside translucent: both blended, alpha 0", BLIT_TRANS, 255, {0xFF102030, 0x80FF0000}, {0x11111111, 0xFF0000FF},
     // 0x10*255>>8=0x0F, 0x20->0x1F, 0x30->0x2F; 0xFF*128>>8=0x7F + 0xFF*127>>8=0x7E (B) / 0 (R) ...
     {0x000F1F2F, 0x007F007E}},
    {"transparent pair leaves the destination", BLIT_TRANS, 255, {0x00FFFFFF, 0x00000000}, {0x12345678, 0x9ABCDEF0},
     {0x12345678, 0x9ABCDEF0}},
    {"transparent beside translucent: D*255/256", BLIT_TRANS, 255, {0x00FFFFFF, 0x01000000}, {0xFF808080, 0xFFFFFFFF},
     {0x007F7F7F, 0x00FDFDFD}},
    {"global 128 on opaque: a = 127, last pixel too", BLIT_TRANS, 128, {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},
     {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF},
     // 255*127>>8 = 126; + 255*128>>8 = 127 -> 253; last: 0 + 127
     {0x007E7E7E, 0x00FDFDFD, 0x007F7F7F}},
    {"lone last pixel: transparent left, opaque stored", BLIT_TRANS, 255, {0x80000000, 0x80000000, 0xFF010203},
     {0x00FFFFFF, 0x00FFFFFF, 0x44444444}, {0x007E7E7E, 0x007E7E7E, 0xFF010203}},
    {"lone last transparent pixel untouched", BLIT_TRANS, 128, {0x00000000}, {0x44444444}, {0x44444444}},
    {"global 0 still darkens a pair that is not clear", BLIT_TRANS, 0, {0xFFFFFFFF, 0x00000000}, {0xFFFFFFFF, 0xFF808080},
     {0x00FEFEFE, 0x007F7F7F}},
    {"global 1: a = a0/256 = 0", BLIT_TRANS, 1, {0xFFFFFFFF}, {0xFF404040}, {0x003F3F3F}},
    {"keyed pair leaves the destination", BLIT_TRANSMASK, 255, {K, K}, {0x12345678, 0x9ABCDEF0}, {0x12345678, 0x9ABCDEF0}},
    {"keyed beside translucent: D*255/256", BLIT_TRANSMASK, 255, {K, 0x80000000}, {0xFF808080, 0xFF808080},
     {0x007F7F7F, 0x003F3F3F}},
    {"magenta with another alpha is a colour", BLIT_TRANSMASK, 255, {0xFEFF00FF, 0xFFFFFFFF}, {0, 0},
     {0x00FD00FD, 0x00FEFEFE}},
    {"keyed lone last pixel untouched", BLIT_TRANSMASK, 255, {0xFF010101, 0xFF010101, K}, {0, 0, 0x55555555},
     {0xFF010101, 0xFF010101, 0x55555555}},
    {"additive saturates every byte", BLIT_ADDITIVE, 255, {0x80808080, 0x01020304}, {0x90909090, 0xFEFDFCFB},
     {0xFFFFFFFF, 0xFFFFFFFF}},
    {"subtract clamps at 0", BLIT_SUBTRACT, 255, {0x80808080, 0x90909090, 0x01000300}, {0x90909090, 0x80808080, 0x05050505},
     {0x10101010, 0x00000000, 0x04050205}},
  };
  for (const Case& c : cases) {
    Surface src, dst;
    MakeRow(src, c.src);
    MakeRow(dst, c.dst);
    const int w = int(c.src.size());
    switch (c.mode) {
    case BLIT_COMMON: src.BlitCommon(&dst, 0, 0, 0, 0, w, 1); break;
    case BLIT_MASK: src.BlitMask(&dst, 0, 0, 0, 0, w, 1); break;
    case BLIT_TRANS: src.BlitTrans(&dst, 0, 0, 0, 0, w, 1, c.alpha); break;
    case BLIT_TRANSMASK: src.BlitTransMask(&dst, 0, 0, 0, 0, w, 1, c.alpha); break;
    case BLIT_ADDITIVE: src.BlitAdditive(&dst, 0, 0, 0, 0, w, 1); break;
    case BLIT_SUBTRACT: src.BlitSubtract(&dst, 0, 0, 0, 0, w, 1); break;
    }
    EXPECT_EQ(RowOf(dst), c.want) << c.what;
  }
}

// Pairs are counted from the first pixel the blit draws, not from the surface's column 0.
TEST(Surface, BlitPairsStartAtTheClippedLeftEdge)
{
  Surface src, dst;
  MakeRow(src, {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x80000000});
  MakeRow(dst, {0, 0, 0, 0});
  src.BlitTrans(&dst, 1, 0, 0, 0, 2, 1, 255);
  EXPECT_EQ(RowOf(dst), (std::vector<DWORD>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}));
  // A destination left of 0 moves the source start: the pair is then (1, 2) again.
  dst.FillAll(0);
  src.BlitTrans(&dst, 0, 0, -1, 0, 3, 1, 255);
  EXPECT_EQ(RowOf(dst), (std::vector<DWORD>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}));
}

TEST(Surface, CopyToAndBlendToDrawTheWholeSurface)
{
  Surface src, dst;
  ASSERT_EQ(src.Create(2, 2), 0);
  src.FillAll(0xFF0000FF);
  ASSERT_EQ(dst.Create(4, 3), 0);
  src.CopyTo(&dst, 3, 2);
  EXPECT_EQ(dst.GetPixel(3, 2), 0xFF0000FFu);
  EXPECT_EQ(dst.GetPixel(2, 2), 0u);
  src.BlendTo(&dst, -1, 0, 128);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x0000007Eu);  // a = 127: 255*127>>8
  EXPECT_EQ(dst.GetPixel(0, 1), 0x0000007Eu);
  EXPECT_EQ(dst.GetPixel(1, 0), 0u);
}

// Clipping cuts the rectangle to what lies on both surfaces, shifted the same on both sides:
// checked against a pixel-by-pixel model over random rectangles, many partly or wholly outside.
TEST(Surface, BlitClipsToBothSurfaces)
{
  std::mt19937 rng(4711);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 3000; ++round) {
    const int sw = pick(1, 9), sh = pick(1, 9), dw = pick(1, 9), dh = pick(1, 9);
    Surface src, dst;
    ASSERT_EQ(src.Create(sw, sh), 0);
    ASSERT_EQ(dst.Create(dw, dh), 0);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        src.Row(y)[x] = DWORD(0xFF000000u | (y << 8) | x | 0x10000);
    const int sx = pick(-12, 12), sy = pick(-12, 12), dx = pick(-12, 12), dy = pick(-12, 12);
    const int w = pick(-3, 14), h = pick(-3, 14);
    src.BlitCommon(&dst, sx, sy, dx, dy, w, h);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const int i = x - dx, j = y - dy, fx = sx + i, fy = sy + j;
        const bool drawn = i >= 0 && i < w && j >= 0 && j < h && fx >= 0 && fx < sw && fy >= 0 && fy < sh;
        const DWORD want = drawn ? src.Row(fy)[fx] : 0;
        ASSERT_EQ(dst.Row(y)[x], want) << "round " << round << ": S " << sw << "x" << sh << " D " << dw << "x" << dh
                                       << " s(" << sx << "," << sy << ") d(" << dx << "," << dy << ") " << w << "x" << h;
      }
  }
}

TEST(Surface, BlitExtremeArgumentsDrawNothingOrClip)
{
  Surface src, dst;
  ASSERT_EQ(src.Create(4, 4), 0);
  src.FillAll(0xFFFFFFFF);
  ASSERT_EQ(dst.Create(4, 4), 0);
  src.BlitCommon(&dst, 0, 0, 4, 0, 4, 4);  // destination x at the width
  src.BlitCommon(&dst, 4, 0, 0, 0, 4, 4);  // source x at the width
  src.BlitCommon(&dst, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  src.BlitCommon(&dst, 0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  src.BlitCommon(nullptr, 0, 0, 0, 0, 4, 4);
  Surface empty;
  empty.BlitCommon(&dst, 0, 0, 0, 0, 4, 4);
  src.BlitCommon(&empty, 0, 0, 0, 0, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.GetPixel(x, y), 0u);
  // A negative source start moves the destination by as much: only (2..3, 3) is covered.
  src.BlitCommon(&dst, -2, -3, 0, 0, INT32_MAX, INT32_MAX);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.GetPixel(x, y), x >= 2 && y == 3 ? 0xFFFFFFFFu : 0u) << x << "," << y;
}
