// Text helpers, the platform's text drawing and the text label.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "engine_fixture.h"
#include "media/surface.h"

namespace {

struct WrapCase {
  const char* text;
  int wrap;
  int maxLines;
  std::vector<std::string> lines;
};

TEST(WrapText, CutsAtWidthLineFeedsAndCharacters)
{
  const WrapCase cases[] = {
      {"abcdefghijkl", 10, 50, {"abcdefghi", "jkl"}},      // 12 bytes: 9 and 3
      {"abcdefghij", 10, 50, {"abcdefghij"}},              // exactly the width stays whole
      {"", 10, 50, {" "}},                                 // an empty text is one blank
      {"ab\n\ncd", 10, 50, {"ab", "cd"}},                  // an empty line gives no line
      {"abcdefgh中文", 10, 50, {"abcdefgh", "中文"}},     // the cut would split 中: one byte earlier
      {"abcdefg中文", 10, 50, {"abcdefg中", "文"}},       // 9 bytes end after a whole character
      {"a\nb\nc\nd", 10, 2, {"a", "b"}},                   // stops once the maximum is reached
      {"ab\x81\x30\x89\x38" "cd", 4, 50, {"ab", "\x81\x30\x89\x38", "cd"}},  // a four-byte character stays whole
      {"\x81\x40\x81\x40x", 4, 50, {"\x81\x40", "\x81\x40x"}},             // so do low trail bytes
  };
  for (const WrapCase& c : cases) {
    std::vector<std::string> lines;
    WrapText(c.text, lines, c.maxLines, c.wrap);
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(WrapText, NarrowWidthsStillProgress)
{
  // A width too small for a character still puts one character per line instead of looping.
  std::vector<std::string> lines;
  WrapText("中a", lines, 50, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"中", "a"}));
  lines.clear();
  WrapText("abc", lines, 50, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FitTextToLines, CutsWithAnEllipsisIntoTheLinesAllowed)
{
  const std::string longLine(2000, 'x'), lineFeeds(1800, '\n');
  struct Case {
    std::string text;
    int wrap, maxLines;
    std::string fitted;  // empty: only checked to end in the mark
  };
  const Case cases[] = {
      {"abc", 10, 1, "abc"},
      {"abcdefghijkl", 10, 2, "abcdefghijkl"},             // fits: untouched, no line feed added
      {"abcdefghijkl", 10, 1, "abcdefg…"},                 // the mark stays inside the width
      {"a\nb\nc", 10, 2, "a\nb…"},
      {"abcdef中文字", 10, 1, "abcdef…"},                 // 中 would be split by the mark
      {"abc", 10, 0, "abc"},                               // at least one line
      {longLine, 70, 50, ""},                              // more than the label takes at all
      {lineFeeds, 70, 3, "…"},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitTextToLines(c.text.c_str(), c.wrap, c.maxLines);
    if (!c.fitted.empty())
      EXPECT_EQ(fitted, c.fitted) << c.text.substr(0, 20);
    else
      EXPECT_EQ(fitted.substr(fitted.size() - 2), "…");
    std::vector<std::string> lines;
    WrapText(fitted.c_str(), lines, 1000, c.wrap);
    EXPECT_LE(int(lines.size()), std::max(c.maxLines, 1)) << c.text.substr(0, 20);
    EXPECT_LE(fitted.size(), 1023u);
  }
}

TEST(DbcsHalfTest, CountsCharactersFromTheStart)
{
  const char* t = "a中b";  // 'a', lead, trail, 'b'
  EXPECT_EQ(DbcsHalf(t, 0), -1);
  EXPECT_EQ(DbcsHalf(t, 1), 0);
  EXPECT_EQ(DbcsHalf(t, 2), 1);
  EXPECT_EQ(DbcsHalf(t, 3), -1);
  // A trail below 0x80 does not throw the count off: the next character still starts a pair.
  const char* low = "\x81\x40中";
  EXPECT_EQ(DbcsHalf(low, 2), 0);
  EXPECT_EQ(DbcsHalf(low, 3), 1);
  // The third byte of a four-byte character lies inside it.
  const char* four = "\x81\x30\x89\x38中";
  EXPECT_EQ(DbcsHalf(four, 2), 1);
  EXPECT_EQ(DbcsHalf(four, 4), 0);
}

TEST(ByteIndexAtXTest, NearestBoundary)
{
  const char* t = "ab中c";
  const int len = int(strlen(t));
  auto width = [&](int n) {
    SIZE s{};
    GetTextExtentPoint32A(nullptr, t, n, &s);
    return int(s.cx);
  };
  const int a = width(1), ab = width(2), abz = width(4);
  ASSERT_GT(abz, ab);
  EXPECT_EQ(ByteIndexAtX(t, nullptr, -1), 0);
  EXPECT_EQ(ByteIndexAtX(t, nullptr, width(len)), len);
  EXPECT_EQ(ByteIndexAtX(t, nullptr, width(len) + 50), len);
  // Inside the Chinese character: before its middle the boundary before it, from the middle on
  // the one after it; never between its two bytes.
  const int mid = ab + (abz - ab) / 2;
  EXPECT_EQ(ByteIndexAtX(t, nullptr, mid - 1), 2);
  EXPECT_EQ(ByteIndexAtX(t, nullptr, mid), 4);
  EXPECT_EQ(ByteIndexAtX(t, nullptr, a), 1);
}

// A block of pixels of one value, top row first, and the row table text is drawn into.
struct PixelBlock {
  PixelBlock(int w, int h, DWORD fill) : px(size_t(w) * h, fill), canvas{nullptr, w, h}
  {
    for (int y = 0; y < h; ++y)
      rows.push_back(reinterpret_cast<BYTE*>(&px[size_t(y) * w]));
    canvas.rows = rows.data();
  }
  PixelBlock(const PixelBlock&) = delete;  // the rows point into px
  std::vector<DWORD> px;
  std::vector<BYTE*> rows;
  TextCanvas canvas;
};

TEST(PlatformText, SongTiResolvesToAChineseFace)
{
  HFONT f14 = CreateFontA(14, "宋体");
  HFONT f16 = CreateFontA(16, "宋体");
  SIZE s14{}, s16{}, latin{};
  ASSERT_TRUE(GetTextExtentPoint32A(f14, "中文", 4, &s14));
  ASSERT_TRUE(GetTextExtentPoint32A(f16, "中文", 4, &s16));
  GetTextExtentPoint32A(f16, "ii", 2, &latin);
  EXPECT_EQ(s14.cy, 14);
  EXPECT_EQ(s16.cy, 16);
  // A CJK face draws Chinese characters about a cell wide each, wider than narrow Latin letters.
  EXPECT_GE(s16.cx, 2 * 12);
  EXPECT_GT(s16.cx, latin.cx);
  // And the glyphs are really there (no empty boxes): plenty of pixels are touched.
  PixelBlock block(64, 20, 0xFF000000);
  const std::vector<DWORD>& px = block.px;
  DrawTextToPixels(block.canvas, f16, 0, 0, "中文", 4, RGB(255, 255, 255), TRANSPARENT, 0);
  int touched = 0;
  for (DWORD p : px)
    touched += p != 0xFF000000;
  EXPECT_GT(touched, 40);
  DeleteFont(f14);
  DeleteFont(f16);
}

// The first family fontconfig gives for a pattern, as the desktop's own fc-match says it.
std::string FirstFamily(const char* pattern)
{
  std::string out;
  if (FILE* p = popen((std::string("fc-match -f '%{family[0]}' '") + pattern + "' 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The pixels of a Latin text drawn in a 16-pixel font of the face.
std::vector<DWORD> LatinInk(const char* face)
{
  HFONT font = CreateFontA(16, face);
  PixelBlock block(96, 20, 0xFF000000);
  DrawTextToPixels(block.canvas, font, 0, 0, "Ag19 %xyz", 9, RGB(255, 255, 255), TRANSPARENT, 0);
  DeleteFont(font);
  return block.px;
}

// "宋体" draws its letters and digits itself; where the system lacks it, the Chinese face that
// stands in for it draws them too, not the Latin face fontconfig prefers for English.
TEST(PlatformText, LatinTextOfAMissingFaceIsSetInItsChineseStandIn)
{
  std::string chinese = FirstFamily("sans-serif:lang=zh-cn");
  std::string latin = FirstFamily("sans-serif:lang=en");
  if (chinese.empty() || chinese == latin)
    GTEST_SKIP() << "one face serves both languages here";
  EXPECT_EQ(LatinInk("宋体"), LatinInk(chinese.c_str()));
  EXPECT_NE(LatinInk(chinese.c_str()), LatinInk(latin.c_str())) << chinese << " and " << latin << " look alike";
}

TEST(PlatformText, DrawsAsGdiIntoDibPixels)
{
  // Untouched pixels keep their value; touched ones get alpha 0; opaque mode fills the cell.
  PixelBlock block(40, 16, 0x12345678);
  std::vector<DWORD>& px = block.px;
  const TextCanvas& c = block.canvas;
  DrawTextToPixels(c, nullptr, 2, 0, "I", 1, RGB(255, 0, 0), TRANSPARENT, 0);
  int kept = 0, reddish = 0;
  for (DWORD p : px) {
    if (p == 0x12345678)
      ++kept;
    else
      EXPECT_EQ(p >> 24, 0u);
    reddish += ((p >> 16) & 0xFF) > 0x80;
  }
  EXPECT_GT(kept, 500);
  EXPECT_GT(reddish, 0);
  EXPECT_EQ(px[39], 0x12345678u);

  // Without smoothing a touched pixel is exactly the text colour.
  std::fill(px.begin(), px.end(), 0x12345678);
  DrawTextToPixels(c, nullptr, 2, 0, "I", 1, RGB(255, 0, 0), TRANSPARENT, 0, false);
  int exact = 0;
  for (DWORD p : px) {
    EXPECT_TRUE(p == 0x12345678 || p == 0x00FF0000) << std::hex << p;
    exact += p == 0x00FF0000;
  }
  EXPECT_GT(exact, 0);

  std::fill(px.begin(), px.end(), 0x12345678);
  SIZE s{};
  GetTextExtentPoint32A(nullptr, "I", 1, &s);
  DrawTextToPixels(c, nullptr, 0, 0, "I", 1, RGB(255, 0, 0), OPAQUE, RGB(0, 0, 255));
  EXPECT_EQ(px[size_t(s.cy - 1) * 40], 0x000000FFu);  // blue cell, alpha 0
  EXPECT_EQ(px[size_t(s.cx)], 0x12345678u);          // right of the cell: untouched
}

TEST(PlatformText, AlphaFromTextMakesBackgroundClearAndBlackTextOpaque)
{
  Surface s;
  ASSERT_EQ(s.Create(32, 16), 0);
  s.FillAll(0xFF000000);
  DrawTextToPixels(CanvasOf(&s), nullptr, 0, 0, "W", 1, RGB(0, 0, 0), TRANSPARENT, 0);
  s.AlphaFromText();
  int opaque = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      DWORD p = s.GetPixel(x, y);
      EXPECT_TRUE(p == 0 || p == 0xFF000000) << x << "," << y;
      opaque += p == 0xFF000000;
    }
  EXPECT_GT(opaque, 10);
  EXPECT_EQ(s.GetPixel(31, 15), 0u);
}

class LabelTest : public EngineTest {};

TEST_F(LabelTest, SizeFollowsTextAndShadow)
{
  StaticTextLayer plain, shadow;
  plain.SetName("plain");
  shadow.SetName("shadow");
  ASSERT_TRUE(plain.CreateLabel(StaticTextLayer::STYLE_PLAIN, 0xFFFFFFFF, 0xFF000000, nullptr, 20, 0, m_frame.get()));
  ASSERT_TRUE(shadow.CreateLabel(StaticTextLayer::STYLE_SHADOW, 0xFFFFFFFF, 0xFF000000, nullptr, 20, 0, m_frame.get()));
  ASSERT_TRUE(plain.SetText("AB"));
  ASSERT_TRUE(shadow.SetText("AB"));
  const SIZE ext = TextExtent("AB", nullptr);
  EXPECT_EQ(plain.GetWidth(), ext.cx);
  EXPECT_EQ(plain.GetHeight(), ext.cy);
  EXPECT_EQ(shadow.GetWidth(), ext.cx + 1);
  EXPECT_EQ(shadow.GetHeight(), ext.cy + 1);

  // Two lines with spacing 3.
  StaticTextLayer two;
  two.SetName("two");
  ASSERT_TRUE(two.CreateLabel(StaticTextLayer::STYLE_PLAIN, 0xFFFFFFFF, 0, nullptr, 20, 3, m_frame.get()));
  ASSERT_TRUE(two.SetText("a\nb"));
  EXPECT_EQ(two.GetHeight(), 2 * ext.cy + 3);
}

TEST_F(LabelTest, ShorterTextKeepsBitmapLargerMakesNew)
{
  StaticTextLayer l;
  l.SetName("l");
  ASSERT_TRUE(l.CreateLabel(StaticTextLayer::STYLE_PLAIN, 0xFFFFFFFF, 0, nullptr, 40, 0, m_frame.get()));
  // Two lines, so the next text is both narrower and lower.
  ASSERT_TRUE(l.SetText("a long text here\nsecond line"));
  const WORD first = l.CurFrame()->pPic->id;
  const int wide = l.GetWidth();
  ASSERT_TRUE(l.SetText("ab"));
  EXPECT_EQ(l.CurFrame()->pPic->id, first);  // reused
  EXPECT_LT(l.GetWidth(), wide);             // but the layer shrinks to the text
  EXPECT_GT(l.CurFrame()->pPic->pSurface->Width(), l.GetWidth() + 4);
  ASSERT_TRUE(l.SetText("ab"));  // as wide as the layer: a new bitmap of the text's size
  EXPECT_EQ(l.CurFrame()->pPic->pSurface->Width(), (TextExtent("ab", nullptr).cx + 3) / 4 * 4);
  EXPECT_EQ(l.GetWidth(), TextExtent("ab", nullptr).cx);
}

TEST_F(LabelTest, TextBlendsOverWhatIsBelow)
{
  StaticTextLayer* l = new StaticTextLayer();
  l->SetName("label");
  ASSERT_TRUE(l->CreateLabel(StaticTextLayer::STYLE_PLAIN, 0xFFFFFFFF, 0, nullptr, 40, 0, m_frame.get()));
  ASSERT_TRUE(m_frame->AddChild(l, 10, 10));
  ASSERT_TRUE(l->SetText("I"));
  m_frame->FillColour(0xFF0000FF);  // blue below
  InvalidateWindow();
  Ticks(1);
  // Outside the glyph the frame shows through; somewhere on it the white text is drawn.
  EXPECT_EQ(WindowPixel(10, 10) & 0xFFFFFF, 0x0000FFu);
  // On the glyph the white text shows over the blue (red and green come only from the text).
  int lit = 0;
  for (int y = 10; y < 10 + l->GetHeight(); ++y)
    for (int x = 10; x < 10 + l->GetWidth(); ++x)
      lit += ((WindowPixel(x, y) >> 16) & 0xFF) > 0x80 && ((WindowPixel(x, y) >> 8) & 0xFF) > 0x80;
  EXPECT_GT(lit, 0);
}

}  // namespace

// Text on a canvas of scale 2 is set at the device size: in the same logical place and cell as
// at scale 1, with strokes finer than a logical pixel (not the scale-1 text made bigger).
TEST(PlatformText, TextAtScaleTwoKeepsItsPlaceAndHasDeviceDetail)
{
  HFONT font = CreateFontA(14, "宋体");
  struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, touched = 0;
  };
  auto inkOf = [](const PixelBlock& b, int w, int h) {
    Ink ink;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b.px[size_t(y) * w + x] != 0xFF000000) {
          ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
          ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
          ++ink.touched;
        }
    return ink;
  };
  const char* text = "账号 player01";
  const int len = int(strlen(text));
  PixelBlock one(140, 24, 0xFF000000), two(280, 48, 0xFF000000);
  two.canvas.scale = 2;
  DrawTextToPixels(one.canvas, font, 6, 4, text, len, RGB(255, 255, 255), TRANSPARENT, 0);
  DrawTextToPixels(two.canvas, font, 6, 4, text, len, RGB(255, 255, 255), TRANSPARENT, 0);
  const Ink a = inkOf(one, 140, 24), b = inkOf(two, 280, 48);
  ASSERT_GT(a.touched, 50);
  // The same place, to a logical pixel or two (hinting differs between the sizes).
  EXPECT_NEAR(b.left, 2 * a.left, 3);
  EXPECT_NEAR(b.top, 2 * a.top, 3);
  EXPECT_NEAR(b.right, 2 * a.right, 6);
  EXPECT_NEAR(b.bottom, 2 * a.bottom, 4);
  // Device detail: many 2 x 2 blocks of the ink are not one colour.
  int mixed = 0, inked = 0;
  for (int y = 0; y + 1 < 48; y += 2)
    for (int x = 0; x + 1 < 280; x += 2) {
      const DWORD* r0 = &two.px[size_t(y) * 280 + x];
      const DWORD* r1 = r0 + 280;
      if (r0[0] == 0xFF000000 && r0[1] == 0xFF000000 && r1[0] == 0xFF000000 && r1[1] == 0xFF000000)
        continue;
      ++inked;
      mixed += !(r0[0] == r0[1] && r0[0] == r1[0] && r0[0] == r1[1]);
    }
  EXPECT_GT(mixed, inked / 3) << mixed << " of " << inked;
  // The opaque cell is the logical cell, in device pixels.
  std::fill(two.px.begin(), two.px.end(), 0x12345678);
  SIZE s{};
  GetTextExtentPoint32A(font, "I", 1, &s);
  DrawTextToPixels(two.canvas, font, 3, 2, "I", 1, RGB(255, 0, 0), OPAQUE, RGB(0, 0, 255));
  EXPECT_EQ(two.px[size_t(2 * 2) * 280 + 2 * 3], 0x000000FFu);
  EXPECT_EQ(two.px[size_t(2 * 2 + 2 * s.cy - 1) * 280 + 2 * 3], 0x000000FFu);
  EXPECT_EQ(two.px[size_t(2 * 2 + 2 * s.cy) * 280 + 2 * 3], 0x12345678u);
  EXPECT_EQ(two.px[size_t(2 * 2 - 1) * 280 + 2 * 3], 0x12345678u);
  DeleteFont(font);
}
