// Surfaces at a device scale: every operation takes logical coordinates, and at scale 2 it
// gives exactly the pixel doubling of what it gives at scale 1; pictures of another scale are
// brought to the destination's to the nearest pixel, never smoothed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "media/picture_twin.h"
#include "media/surface.h"

namespace {

// Pixels biased towards the bytes the blits treat specially.
DWORD RandomPixel(std::mt19937& rng)
{
  static const BYTE kBytes[] = {0x00, 0xFF, 0x80, 0x01, 0xFE};
  DWORD p = 0;
  for (int k = 0; k < 4; ++k)
    p |= DWORD(rng() % 2 ? kBytes[rng() % 5] : BYTE(rng())) << (8 * k);
  return rng() % 9 == 0 ? COLOR_KEY : p;
}

// A w x h picture at scale 1; with pairs, each even column repeated in the next one.
void Fill(Surface& s, int w, int h, std::mt19937& rng, bool pairs)
{
  ASSERT_EQ(s.Create(w, h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s.Row(y)[x] = pairs && x % 2 ? s.Row(y)[x - 1] : RandomPixel(rng);
}

// Whether big (at scale) is small with every pixel made scale x scale.
::testing::AssertionResult IsEnlargement(const Surface& big, const Surface& small, int scale)
{
  if (big.Scale() != scale || big.Width() != small.Width() || big.Height() != small.Height())
    return ::testing::AssertionFailure() << "sizes " << big.Width() << "x" << big.Height() << "@" << big.Scale();
  for (int y = 0; y < big.PixelHeight(); ++y)
    for (int x = 0; x < big.PixelWidth(); ++x)
      if (big.Row(y)[x] != small.Row(y / scale)[x / scale])
        return ::testing::AssertionFailure() << "device pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

Surface Doubled(const Surface& s)
{
  Surface d;
  d.Create(s.Width(), s.Height(), 1);
  s.BlitCommon(&d, 0, 0, 0, 0, s.Width(), s.Height());
  d.Rescale(2);
  return d;
}

}  // namespace

TEST(SurfaceScale, SizesAreLogicalAndTheBlockIsInDevicePixels)
{
  Surface s;
  ASSERT_EQ(s.Create(10, 3, 2), 0);
  EXPECT_EQ(s.Width(), 10);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_EQ(s.PixelWidth(), 20);
  EXPECT_EQ(s.PixelHeight(), 6);
  EXPECT_EQ(s.Stride(), 80);
  EXPECT_EQ(s.Create(4, 4, 0), 1);
  EXPECT_EQ(s.Create(4, 4, kMaxSurfaceScale + 1), 1);
  EXPECT_EQ(s.Create(1 << 29, 1, 4), 1);  // the device width would not fit
  EXPECT_TRUE(s.IsEmpty());

  // A window-backed block rounds the logical width up, as at scale 1.
  HBITMAP bmp = s.CreateDIB(nullptr, 10, 5, 2);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(s.Width(), 12);
  EXPECT_EQ(bmp->nWidth, 24);
  EXPECT_EQ(bmp->nHeight, 10);
  EXPECT_EQ(s.Pixels(), bmp->pBits);
  s.FreeDIB(bmp);

  const RECT d = DeviceRect(RECT{3, 4, 10, 12}, 3);
  EXPECT_EQ(d.left, 9);
  EXPECT_EQ(d.top, 12);
  EXPECT_EQ(d.right, 30);
  EXPECT_EQ(d.bottom, 36);
}

// Each operation on doubled pictures equals the doubling of the same operation at scale 1,
// clipping included.
TEST(SurfaceScale, EveryOperationAtScaleTwoIsTheDoublingOfScaleOne)
{
  using Op = std::function<void(const Surface& src, Surface& dst)>;
  struct Case {
    const char* what;
    bool pairs;  // the translucent blits judge pixel pairs: a source whose pairs are alike
    Op op;
  } cases[] = {
      {"common, clipped on both sides", false, [](const Surface& s, Surface& d) { s.BlitCommon(&d, 3, 1, -2, 5, 30, 30); }},
      {"mask", false, [](const Surface& s, Surface& d) { s.BlitMask(&d, 0, 0, 7, 3, 11, 9); }},
      {"trans with a global alpha", true, [](const Surface& s, Surface& d) { s.BlitTrans(&d, 2, 0, 4, 4, 12, 12, 200); }},
      {"trans mask", true, [](const Surface& s, Surface& d) { s.BlitTransMask(&d, 0, 2, -4, -1, 16, 16, 255); }},
      {"additive past the far edges", false, [](const Surface& s, Surface& d) { s.BlitAdditive(&d, 0, 0, 20, 14, 9, 9); }},
      {"subtract", false, [](const Surface& s, Surface& d) { s.BlitSubtract(&d, 5, 5, 0, 0, 8, 3); }},
      {"fill with swapped corners", false, [](const Surface&, Surface& d) { d.Fill(9, 12, -3, 2, 0xFF123456); }},
      {"lines", false,
       [](const Surface&, Surface& d) {
         d.DrawLine(4, -2, 4, 9, 0xFF00FF00);
         d.DrawLine(-5, 6, 40, 6, 0xFF0000FF);
         d.DrawLine(8, 3, 2, 3, 0xFFFFFFFF);  // leftwards: nothing
       }},
      {"widen by a column", false, [](const Surface&, Surface& d) { ASSERT_TRUE(d.WidenByColumn(10, 17, 4, 2, 11)); }},
      {"text alpha", false, [](const Surface&, Surface& d) { d.AlphaFromText(); }},
  };
  std::mt19937 rng(30);
  for (const Case& c : cases) {
    Surface src1, dst1;
    Fill(src1, 14, 13, rng, c.pairs);
    Fill(dst1, 24, 18, rng, false);
    Surface src2 = Doubled(src1), dst2 = Doubled(dst1);
    c.op(src1, dst1);
    c.op(src2, dst2);
    EXPECT_TRUE(IsEnlargement(dst2, dst1, 2)) << c.what;
    // The logical pixel reads the same at both scales.
    EXPECT_EQ(dst2.GetPixel(23, 17), dst1.GetPixel(23, 17)) << c.what;
    EXPECT_EQ(dst2.GetPixel(24, 0), 0xFF000000u) << c.what;
  }
}

TEST(SurfaceScale, APictureOfAnotherScaleIsTakenToTheNearestPixel)
{
  std::mt19937 rng(7);
  Surface one, canvas1;
  Fill(one, 9, 7, rng, false);
  ASSERT_EQ(canvas1.Create(16, 16), 0);
  one.BlitCommon(&canvas1, 1, 1, 3, 2, 8, 6);

  // A scale-1 picture into a scale-2 and a scale-3 canvas: the same as its enlargement.
  for (int scale : {2, 3}) {
    Surface canvas;
    ASSERT_EQ(canvas.Create(16, 16, scale), 0);
    one.BlitCommon(&canvas, 1, 1, 3, 2, 8, 6);
    EXPECT_TRUE(IsEnlargement(canvas, canvas1, scale)) << scale;
  }
  // A scale-2 picture into a scale-3 canvas (the twin set on a screen of scale 3) has no
  // blended pixel: every device pixel is one of the picture's.
  Surface two = Doubled(one), canvas3;
  ASSERT_EQ(canvas3.Create(16, 16, 3), 0);
  two.BlitCommon(&canvas3, 0, 0, 0, 0, 9, 7);
  for (int y = 0; y < 7 * 3; ++y)
    for (int x = 0; x < 9 * 3; ++x)
      ASSERT_EQ(canvas3.Row(y)[x], one.Row(y / 3)[x / 3]) << x << "," << y;

  // Rescaling down and up again keeps the picture.
  Surface back = Doubled(one);
  ASSERT_TRUE(back.Rescale(1));
  EXPECT_TRUE(IsEnlargement(back, one, 1));
}

TEST(SurfaceScale, TwinNamesEndTheNameBeforeItsExtension)
{
  struct Case {
    const char* path;
    const char* twin;
  } cases[] = {
      {"LoginScript\\Btn\\Login_0.png", "LoginScript\\Btn\\Login_0@2x.png"},
      {"LOGINPACK\\mZXHallGate.jpg", "LOGINPACK\\mZXHallGate@2x.jpg"},
      {"a.b\\noext", "a.b\\noext@2x"},
      {"/x/y.z/pic.gif", "/x/y.z/pic@2x.gif"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TwinPath(c.path), c.twin) << c.path;
}
