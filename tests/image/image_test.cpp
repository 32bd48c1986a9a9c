// Picture files: decoding of the PNG, JPEG and GIF forms into B, G, R, A rows, GIF frames as a
// viewer shows them, the loader's ".JPG" rule, and refusal of damaged files and of headers past
// the size limit.
#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "media/image_file.h"
#include "media/scramble.h"
#include "media/surface.h"
#include "platform/image_codec.h"
#include "tests/core/test_folder.h"
#include "tests/image/picture_writer.h"

namespace {

// Takes the pixels as one block with no gap between rows, and sees only the frame selected at the
// time.
std::vector<DWORD> Pixels(const ImageBitmap& b)
{
  const DWORD* p = b.LockBits();
  return std::vector<DWORD>(p, p + size_t(b.GetWidth()) * size_t(b.GetHeight()));
}

std::vector<DWORD> Pixels(const Surface& s)
{
  std::vector<DWORD> out;
  for (int y = 0; y < s.Height(); ++y)
    out.insert(out.end(), s.Row(y), s.Row(y) + s.Width());
  return out;
}

std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

std::unique_ptr<ImageBitmap> Decode(const std::string& file, bool allFrames = false)
{
  return OpenImageMemory(file.data(), file.size(), allFrames);
}

// A picture with every kind of pixel: transparent black, keyed, translucent, opaque.
std::vector<DWORD> SamplePixels(int w, int h, unsigned seed)
{
  // std::mt19937 gives the same sequence on every platform, so a seed stands for one fixed
  // picture.
  std::mt19937 rng(seed);
  std::vector<DWORD> px(size_t(w) * size_t(h));
  for (DWORD& p : px) {
    switch (rng() % 5) {
    case 0: p = 0; break;
    case 1: p = COLOR_KEY; break;
    case 2: p = 0x00FFFFFF & rng(); break;
    default: p = DWORD(rng()); break;
    }
  }
  return px;
}

// The check is EXPECT_TRUE because the ASSERT forms return without a value and do not compile in a
// function that has a result.
std::string SamplePng(const std::vector<DWORD>& px, int w, int h)
{
  std::vector<BYTE> png;
  EXPECT_TRUE(EncodePng(px.data(), w, h, w * 4, png));
  return Bytes(png);
}

}  // namespace

// The sample holds colours under alpha 0. Premultiplying anywhere on the way would turn them black
// and fail the comparison.
TEST(ImageFile, PngKeepsEveryByteOfStraightAlpha)
{
  const auto px = SamplePixels(13, 7, 1);
  auto bmp = Decode(SamplePng(px, 13, 7));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->GetWidth(), 13);
  EXPECT_EQ(bmp->GetHeight(), 7);
  EXPECT_EQ(bmp->GetFrameCount(), 1u);
  EXPECT_EQ(Pixels(*bmp), px);
}

// One-bit grey 0xA0 starts with bits 1, 0, 1: white, black, white. Palette byte 0x1B holds indices
// 0, 1, 2, 3; the transparency list covers the first two and the others become opaque. Of a 16-bit
// sample the high byte is kept, not a scaled value: 0xFF00 gives 0xFF, where 255 / 65535 of it
// would round to 0xFE.
TEST(ImageFile, PngColourTypesBecomeBgra)
{
  struct Case {
    const char* what;
    PngSpec spec;
    std::vector<DWORD> want;
  } cases[] = {
    {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {{0x10, 0x20, 0x30, 0xFF, 0x00, 0x80}}, {}, {}},
     {0xFF102030, 0xFFFF0080}},
    {"grey", {3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{0x00, 0x7F, 0xFF}}, {}, {}}, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
    {"grey 1 bit", {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {{0xA0}}, {}, {}}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
    {"grey and alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{0x40, 0x00, 0x90, 0x80}}, {}, {}},
     {0x00404040, 0x80909090}},
    {"palette 2 bit with transparency",
     {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {{0x1B}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 128}},
     {0x00010203, 0x80040506, 0xFF070809, 0xFF0A0B0C}},
    {"rgba 16 bit interlaced",
     {3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, true,
      {{0xAB, 0xCD, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
       {9, 0, 8, 0, 7, 0, 6, 0, 5, 0, 4, 0, 3, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0},
       {0xFF, 0, 0xEE, 0, 0xDD, 0, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0}},
      {}, {}},
     {0xFFAB1256, 0x00000000, 0x04010203, 0x06090807, 0x02050403, 0x00010000, 0xCCFFEEDD, 0x00000000, 0x40102030}},
  };
  for (const Case& c : cases) {
    auto bmp = Decode(WritePng(c.spec));
    ASSERT_TRUE(bmp) << c.what;
    EXPECT_EQ(Pixels(*bmp), c.want) << c.what;
  }
}

// The input's alpha is 0, yet the result must be opaque, since the format carries no alpha. The
// coding is lossy, hence the margin of 3 for each colour.
TEST(ImageFile, JpegDecodesOpaque)
{
  std::vector<DWORD> px(16 * 8, 0x00336699);
  std::vector<BYTE> jpg;
  ASSERT_TRUE(EncodeJpeg(px.data(), 16, 8, 64, 95, jpg));
  auto bmp = Decode(Bytes(jpg));
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->GetWidth(), 16);
  ASSERT_EQ(bmp->GetHeight(), 8);
  for (DWORD p : Pixels(*bmp)) {
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x66, 3);
    EXPECT_NEAR(int(p & 0xFF), 0x99, 3);
  }
}

// Frames are composed as a viewer shows them: transparent pixels keep what lies below,
// disposal 2 clears the frame's rectangle, disposal 3 restores what was there before it,
// and frames reaching past the canvas are cut.
TEST(ImageFile, GifFramesComposedWithDisposalAndDelays)
{
  const DWORD R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, T = 0;
  const std::vector<uint32_t> colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  std::vector<GifFrameSpec> frames(4);
  frames[0] = {0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 10, -1, false, {}};
  frames[1] = {1, 0, 2, 1, {2, 3}, 2, 20, 3, false, {}};
  frames[2] = {0, 1, 1, 1, {3}, 3, 0, -1, false, {}};
  frames[3] = {3, 1, 2, 1, {2, 1}, 0, 7, -1, false, {}};
  auto bmp = Decode(WriteGif(4, 2, colours, frames), true);
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->GetFrameCount(), 4u);
  EXPECT_EQ(bmp->GetFrameDelays(), (std::vector<UINT>{10, 20, 0, 7}));
  // Frame 1 draws G at x 1; its second pixel has the transparent index 3, so R stays. Disposal 2
  // then clears its whole rectangle, including the pixel it never drew. Frame 2 puts B in the
  // lower left, and disposal 3 brings R back before frame 3. Frame 3 starts at x 3 on a canvas 4
  // wide, so only its G fits.
  const std::vector<std::vector<DWORD>> want = {
    {R, R, R, R, R, R, R, R},
    {R, G, R, R, R, R, R, R},
    {R, T, T, R, B, R, R, R},
    {R, T, T, R, R, R, R, G},
  };
  for (UINT i = 0; i < 4; ++i) {
    ASSERT_TRUE(bmp->SelectActiveFrame(i));
    EXPECT_EQ(Pixels(*bmp), want[i]) << "frame " << i;
    Surface s;
    ASSERT_EQ(s.FromGdipBitmap(bmp.get()), 0);
    EXPECT_EQ(Pixels(s), want[i]) << "frame " << i;
  }
  EXPECT_FALSE(bmp->SelectActiveFrame(4));

  // Opened for one picture, only the first frame is kept.
  auto first = Decode(WriteGif(4, 2, colours, frames), false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetFrameCount(), 1u);
  EXPECT_EQ(Pixels(*first), want[0]);
}

// A frame wholly off the canvas draws nothing, and clearing its rectangle clears nothing.
TEST(ImageFile, GifFrameOffTheCanvas)
{
  // Frame 1 lies to the right of the 2 x 1 canvas and frame 2 below it. Frame 1 is cleared before
  // frame 2 is composed, so both the drawing and the clearing have to be clipped.
  std::vector<GifFrameSpec> frames(3);
  frames[0] = {0, 0, 2, 1, {1, 1}, 1, 0, -1, false, {}};
  frames[1] = {5, 0, 2, 1, {2, 2}, 2, 0, -1, false, {}};
  frames[2] = {0, 3, 1, 1, {2}, 2, 0, -1, false, {}};
  auto bmp = Decode(WriteGif(2, 1, {0, 0xFF0000, 0x00FF00}, frames), true);
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->GetFrameCount(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    bmp->SelectActiveFrame(i);
    EXPECT_EQ(Pixels(*bmp), (std::vector<DWORD>{0xFFFF0000, 0xFFFF0000})) << "frame " << i;
  }
}

// GIF stores six interlaced rows in the order 0, 4, 2, 1, 3, 5; they must come back in display
// order. The global table has a single colour, so indices 1 to 5 can be resolved only through the
// frame's own table.
TEST(ImageFile, GifInterlacedRowsAndLocalColours)
{
  GifFrameSpec f{0, 0, 1, 6, {0, 1, 2, 3, 4, 5}, 0, 0, -1, true, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606}};
  auto bmp = Decode(WriteGif(1, 6, {0xFFFFFF}, {f}));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(Pixels(*bmp), (std::vector<DWORD>{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505, 0xFF060606}));
}

TEST(ImageFile, GifOfTwelveFramesGivesTwelveSurfacesInOrder)
{
  std::vector<GifFrameSpec> frames;
  std::vector<uint32_t> colours;
  for (int i = 0; i < 12; ++i) {
    // The index goes into the top of red and the bottom of blue, so each frame has its own colour:
    // 11 gives 0xB0000B.
    colours.push_back(uint32_t(0x100000 * i + i));
    frames.push_back({0, 0, 1, 1, {uint8_t(i)}, 1, i * 5, -1, false, {}});
  }
  TestFolder dir;
  dir.Write("anim.gif", WriteGif(1, 1, colours, frames));
  auto bmp = OpenImageFrames((dir.Win() + "\\anim.gif").c_str());
  ASSERT_TRUE(bmp);
  ASSERT_EQ(bmp->GetFrameCount(), 12u);
  for (UINT i = 0; i < 12; ++i) {
    ASSERT_TRUE(bmp->SelectActiveFrame(i));
    Surface s;
    ASSERT_EQ(s.FromGdipBitmap(bmp.get()), 0);
    EXPECT_EQ(s.GetPixel(0, 0), 0xFF000000u | colours[i]);
    EXPECT_EQ(bmp->GetFrameDelays()[i], i * 5);
  }
}

// Packed pictures are descrambled unless the upper-cased path contains ".JPG" anywhere.
TEST(ImageFile, LoadFromFileDescramblesAllButJpgPaths)
{
  const int w = 21, h = 5;
  const auto original = SamplePixels(w, h, 7);
  auto scrambled = original;
  ScrambleImageBytes(scrambled.data(), w, h, w * 4);
  // If scrambling changed nothing, both outcomes would look alike and the table would prove
  // nothing.
  ASSERT_NE(scrambled, original);
  TestFolder dir;
  const std::string png = SamplePng(scrambled, w, h);
  dir.Write("a.png", png);
  // Here only the folder's name contains the mark, so the PNG inside it must stay scrambled.
  dir.Write("x.jpgs/b.png", png);
  dir.Write("c.jpg", png);  // a PNG under a JPEG name
  dir.Write("d.JpG", png);

  struct Case {
    const char* name;
    bool descramble;
    bool expectDescrambled;
  } cases[] = {
    {"\\a.png", true, true},       {"\\A.PNG", true, true},       {"\\a.png", false, false},
    {"\\x.jpgs\\b.png", true, false}, {"\\c.jpg", true, false}, {"\\d.JpG", true, false},
  };
  for (const Case& c : cases) {
    std::string path = dir.Win() + c.name;
    // LoadFromFile works on a writable path and may change it in place, so the first spelling is
    // kept for the comparison below.
    const std::string given = path;
    Surface s;
    ASSERT_EQ(s.LoadFromFile(path.data(), c.descramble), 0) << c.name;
    EXPECT_EQ(Pixels(s), c.expectDescrambled ? original : scrambled) << c.name;
    std::string upper = given;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z')
        ch = char(ch - 'a' + 'A');
    EXPECT_EQ(path, c.descramble ? upper : given) << "the caller's path is upper-cased only when descrambling";
  }
}

TEST(ImageFile, DamagedFilesAreRefusedWithAReason)
{
  const std::string png = SamplePng(SamplePixels(40, 30, 3), 40, 30);
  const auto noise = SamplePixels(64, 64, 4);
  std::vector<BYTE> jpgBytes;
  ASSERT_TRUE(EncodeJpeg(noise.data(), 64, 64, 256, 90, jpgBytes));
  const std::string jpg = Bytes(jpgBytes);
  std::vector<uint8_t> indices(256);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = uint8_t(i * 7 % 4);
  const std::string gif = WriteGif(16, 16, {0, 0xFFFFFF, 0xFF, 0xFF00}, {GifFrameSpec{0, 0, 16, 16, indices, 0, 5, -1, false, {}}});
  // One changed byte leaves the length as it was, so this file can be refused only for its
  // content.
  std::string badCrc = png;
  badCrc[png.size() / 2] ^= 0x55;

  struct Case {
    const char* what;
    std::string file;
    const char* reason;  // a part of the reason, or "" for any
  } cases[] = {
    {"empty", "", "empty file"},
    {"garbage", "this is not a picture at all", "not a PNG, JPEG or GIF"},
    {"png signature only", png.substr(0, 8), "PNG"},
    {"png cut in its header", png.substr(0, 20), "PNG"},
    {"png cut in its data", png.substr(0, png.size() / 2), "PNG"},
    {"png with damaged data", badCrc, "PNG"},
    {"jpeg cut in its data", jpg.substr(0, jpg.size() * 3 / 4), "ends early"},
    {"jpeg cut in its tables", jpg.substr(0, 200), "JPEG"},
    {"jpeg header only", jpg.substr(0, 4), "JPEG"},
    {"gif header only", gif.substr(0, 6), "GIF"},
    {"gif cut in its frame", gif.substr(0, gif.size() - 20), "GIF"},
  };
  TestFolder dir;
  // Each file goes in twice: through DecodeImage, which must give a reason and no frames, and
  // through Surface, which must return -1 and stay empty.
  for (const Case& c : cases) {
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), image, ImageFrames::All, error)) << c.what;
    EXPECT_TRUE(image.frames.empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    dir.Write("bad.png", c.file);
    std::string path = dir.Win() + "\\bad.png";
    Surface s;
    EXPECT_EQ(s.LoadFromFile(path.data(), true), -1) << c.what;
    EXPECT_TRUE(s.IsEmpty()) << c.what;
  }
  std::string missing = dir.Win() + "\\none.png";
  Surface s;
  EXPECT_EQ(s.LoadFromFile(missing.data(), true), -1);
  DecodedImage image;
  std::string error;
  EXPECT_FALSE(DecodeImageFile(missing.c_str(), image, ImageFrames::First, error));
  EXPECT_EQ(error, "cannot read the file");
}

TEST(ImageFile, PicturesPastTheDecodeLimitAreRefusedBeforeDecoding)
{
  // The limit is shared state, so it is put back at the end; the test of oversized headers further
  // down expects the default.
  const size_t saved = GetImageDecodeLimit();
  // A 20 x 20 picture has 400 pixels, one more than allowed. The GIF's only frame is 1 x 1, so it
  // is the canvas that counts. At 400 the PNG passes: the limit is inclusive.
  SetImageDecodeLimit(399);
  const std::string png = SamplePng(SamplePixels(20, 20, 5), 20, 20);
  std::vector<DWORD> flat(20 * 20, 0xFF000000);
  std::vector<BYTE> jpg;
  ASSERT_TRUE(EncodeJpeg(flat.data(), 20, 20, 80, 90, jpg));
  const std::string gif = WriteGif(20, 20, {0, 0xFFFFFF}, {GifFrameSpec{0, 0, 1, 1, {1}, 0, 0, -1, false, {}}});
  for (const std::string& file : {png, Bytes(jpg), gif}) {
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(file.data(), file.size(), image, ImageFrames::All, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
  }
  SetImageDecodeLimit(400);
  EXPECT_TRUE(Decode(png));
  SetImageDecodeLimit(saved);
}

TEST(ImageFile, GifFramesCountAgainstTheLimitTogether)
{
  // Every frame kept is a whole canvas: tiny frames on a large canvas cost the canvas each.
  const size_t saved = GetImageDecodeLimit();
  // A 20 x 10 canvas is 200 pixels, so two frames make 400 and just fit, while three make 600.
  SetImageDecodeLimit(400);
  const GifFrameSpec dot{0, 0, 1, 1, {1}, 0, 0, -1, false, {}};
  const std::string two = WriteGif(20, 10, {0, 0xFFFFFF}, {dot, dot});
  const std::string three = WriteGif(20, 10, {0, 0xFFFFFF}, {dot, dot, dot});
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(DecodeImage(two.data(), two.size(), image, ImageFrames::All, error)) << error;
  EXPECT_EQ(image.frames.size(), 2u);
  EXPECT_FALSE(DecodeImage(three.data(), three.size(), image, ImageFrames::All, error));
  EXPECT_EQ(error, "GIF: too many frames");
  // The call before last left two frames in image; a refused file must not leave them there.
  EXPECT_TRUE(image.frames.empty());
  // Only the first frame kept: the same file is within the limit.
  EXPECT_TRUE(DecodeImage(three.data(), three.size(), image, ImageFrames::First, error)) << error;
  EXPECT_EQ(image.frames.size(), 1u);
  SetImageDecodeLimit(saved);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
// The largest single allocation made while watching, seen through the sanitizer's hooks.
std::atomic<size_t> g_largestAllocation{0};
// Runs inside the allocator, so it touches only an atomic and allocates nothing itself.
void OnAllocation(const volatile void*, size_t size)
{
  size_t seen = g_largestAllocation.load();
  // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
  // has stored one at least as large.
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void OnRelease(const volatile void*) {}
// The initialiser installs the hooks during start-up. The counter they write has a constant
// initial value, so it is ready before the first call.
const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
#endif

// The CRC-32 that PNG chunks use, taken bit by bit from the lowest. 0u - (c & 1u) is all ones when
// the low bit is set and 0 otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const std::string& bytes)
{
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Overwrites four bytes that must already exist, highest first: 8192 becomes 00 00 20 00.
void PutBig32(std::string& s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// A small PNG whose header claims width x height (the header's checksum made to match).
std::string PngClaiming(uint32_t width, uint32_t height)
{
  // After the 8-byte signature come the chunk's length at 8, its type at 12, width at 16, height
  // at 20, five more bytes and the checksum at 29. The checksum covers type and data, 4 + 13 = 17
  // bytes from 12, so it is computed after both sizes are written. A stale one could get the file
  // refused for the wrong reason.
  std::string png = SamplePng(SamplePixels(1, 1, 9), 1, 1);
  PutBig32(png, 16, width);
  PutBig32(png, 20, height);
  PutBig32(png, 29, Crc32(png.substr(12, 17)));
  return png;
}

// A small JPEG whose frame header claims width x height.
std::string JpegClaiming(unsigned width, unsigned height)
{
  std::vector<DWORD> px(64, 0xFF808080);
  std::vector<BYTE> jpg;
  EXPECT_TRUE(EncodeJpeg(px.data(), 8, 8, 32, 90, jpg));
  std::string s = Bytes(jpg);
  // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow, so
  // height starts at +5 and width at +7, each with its high byte first.
  const size_t sof = s.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  s[sof + 5] = char(height >> 8);
  s[sof + 6] = char(height);
  s[sof + 7] = char(width >> 8);
  s[sof + 8] = char(width);
  return s;
}

}  // namespace

// The limit lies at 4096 x 4096 = 16777216 pixels; one row more makes 16781312, and 1000000 x 17
// is just over it with a small height. 65535 x 65535 = 4294836225 does not fit a signed 32-bit
// count, so it would slip through if the product were formed in one.
TEST(ImageFile, HeadersPastTheLimitAreRefusedBeforeTheirPixels)
{
  // Holds only while the tests that lower the limit restore it.
  ASSERT_EQ(GetImageDecodeLimit(), kMaxImagePixels);
  const GifFrameSpec dot{0, 0, 1, 1, {1}, 0, 0, -1, false, {}};
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
    {"a PNG of 8192 x 8192", PngClaiming(8192, 8192)},
    {"a PNG one row past the limit", PngClaiming(4096, 4097)},
    {"a PNG of 1000000 x 17", PngClaiming(1000000, 17)},
    {"a GIF of 8192 x 8192", WriteGif(8192, 8192, {0, 0xFFFFFF}, {dot})},
    {"a GIF of 65535 x 65535", WriteGif(65535, 65535, {0, 0xFFFFFF}, {dot})},
    {"a JPEG of 8192 x 8192", JpegClaiming(8192, 8192)},
  };
  TestFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.file.size(), 1000u);
#if defined(__SANITIZE_ADDRESS__)
    // Reset for each case, so that building the files and the cases before it do not count.
    g_largestAllocation = 0;
#endif
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), image, ImageFrames::All, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(OpenImageMemory(c.file.data(), c.file.size(), true), nullptr);
    dir.Write("big.png", c.file);
    std::string path = dir.Win() + "\\big.png";
    Surface s;
    EXPECT_EQ(s.LoadFromFile(path.data(), true), -1);
#if defined(__SANITIZE_ADDRESS__)
    // The smallest picture claimed, 4096 x 4097 at 4 bytes a pixel, would need 67125248 bytes, far
    // above this bound of 1 MiB.
    EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20) << "the header alone took memory";
#endif
  }
  // A header at the limit is taken; this one then ends early.
  const std::string atLimit = PngClaiming(4096, 4096);
  DecodedImage image;
  std::string error;
  // Behind the header is only the data of a 1 x 1 picture, so decoding fails all the same; what
  // counts is that size is not the reason given.
  EXPECT_FALSE(DecodeImage(atLimit.data(), atLimit.size(), image, ImageFrames::First, error));
  EXPECT_EQ(error.find("too large"), std::string::npos) << error;
}
