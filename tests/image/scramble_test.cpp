// The pixel scrambling of packed pictures: both directions round-trip exactly, and the
// descrambling permutes and rotates the rows it should.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>
#include "media/scramble.h"

TEST(Scramble, TableHas64EntriesBelowEight)
{
  const int* t = ScrambleTable();
  for (int i = 0; i < 64; ++i) {
    EXPECT_GE(t[i], 0);
    EXPECT_LT(t[i], 8);
  }
}

TEST(Scramble, BothDirectionsRoundTripExactly)
{
  std::mt19937 rng(99);
  for (int w = 1; w <= 70; w += (w < 20 ? 1 : 7))
    for (int h : {1, 2, 63, 64, 65, 130, 200}) {
      const int strideWords = w + int(rng() % 3);  // rows may be wider than the picture
      std::vector<DWORD> px(size_t(strideWords) * size_t(h));
      for (DWORD& p : px)
        p = rng() % 4 == 0 ? 0 : DWORD(rng());
      auto work = px;
      ScrambleImageBytes(work.data(), w, h, strideWords * 4);
      EXPECT_NE(work, px) << w << "x" << h;
      DescrambleImageBytes(work.data(), w, h, strideWords * 4);
      ASSERT_EQ(work, px) << w << "x" << h;
      DescrambleImageBytes(work.data(), w, h, strideWords * 4);
      ScrambleImageBytes(work.data(), w, h, strideWords * 4);
      ASSERT_EQ(work, px) << w << "x" << h;
    }
}

namespace {

// A row of 1, 2, 3 ...: after descrambling every value is a rotation of one of them.
std::vector<DWORD> CountingRows(int w, int h)
{
  std::vector<DWORD> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = DWORD(i % size_t(w) + 1);
  return px;
}

}  // namespace

TEST(Scramble, OddRowsPermuteOnlyBlocksEndingBeforeTheRowEnd)
{
  const int* t = ScrambleTable();
  for (int w : {8, 5, 16, 17}) {
    auto px = CountingRows(w, 2);
    DescrambleImageBytes(px.data(), w, 2, w * 4);
    // Row 0 is never permuted; row 1 only in blocks starting below w - 8.
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(px[x], std::rotl(DWORD(x + 1), t[0])) << w;
    std::vector<DWORD> row1(px.begin() + w, px.end());
    for (int x = 0; x < w; ++x)
      row1[x] = std::rotr(row1[x], t[1]);
    for (int x = 0; x < w; ++x) {
      const bool inPermutedBlock = x / 8 * 8 < w - 8;
      if (!inPermutedBlock)
        EXPECT_EQ(row1[x], DWORD(x + 1)) << "width " << w << " column " << x;
      else
        EXPECT_EQ((row1[x] - 1) / 8, DWORD(x / 8)) << "stays in its block";
    }
  }
  // Width 16: the first block of an odd row is permuted as the table's first four pairs say.
  auto px = CountingRows(16, 2);
  DescrambleImageBytes(px.data(), 16, 2, 64);
  std::vector<DWORD> block = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int k = 0; k < 8; k += 2)
    std::swap(block[t[k]], block[t[k + 1]]);
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(std::rotr(px[16 + x], t[1]), block[x]);
}

TEST(Scramble, RowRotationsFollowTheTableAndSkipZero)
{
  const int* t = ScrambleTable();
  const int h = 130;
  std::vector<DWORD> px(size_t(h) * 2);
  for (int y = 0; y < h; ++y) {
    px[size_t(y) * 2] = 1;
    px[size_t(y) * 2 + 1] = 0;
  }
  DescrambleImageBytes(px.data(), 2, h, 8);
  for (int y = 0; y < 64; ++y)
    EXPECT_EQ(px[size_t(y) * 2], DWORD(1) << t[y]) << "row " << y;
  EXPECT_EQ(px[64 * 2], DWORD(1) << t[1]) << "row 64 uses entry 1";
  EXPECT_EQ(px[65 * 2], DWORD(1) << t[2]) << "row 65 uses entry 2";
  // After a run that reaches entry 63 the start moves on by one more.
  EXPECT_EQ(px[126 * 2], DWORD(1) << t[63]);
  EXPECT_EQ(px[127 * 2], DWORD(1) << t[2]);
  for (int y = 0; y < h; ++y)
    EXPECT_EQ(px[size_t(y) * 2 + 1], 0u);
}
