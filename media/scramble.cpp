#include "media/scramble.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace {

// The one table of both directions. Read as swap pairs for odd rows (eight blocks of four
// pairs, by x mod 64) and as rotation counts for each row.
constexpr int kTable[64] = {
  3, 6, 0, 5, 7, 1, 2, 4,  5, 2, 6, 0, 1, 7, 4, 3,
  0, 7, 4, 1, 6, 3, 5, 2,  2, 3, 1, 6, 4, 0, 7, 5,
  6, 1, 3, 7, 0, 4, 2, 5,  1, 4, 5, 2, 3, 7, 0, 6,
  4, 0, 7, 3, 2, 5, 6, 1,  7, 5, 2, 4, 5, 6, 1, 0,
};

DWORD* Row(DWORD* pixels, int y, int strideBytes)
{
  return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(pixels) + ptrdiff_t(y) * strideBytes);
}

// The table entry giving the rotation of each row in turn: rows 0..63 use entries 0..63,
// then the start moves on by one after every run that reaches entry 64.
class RotationCounter {
public:
  int Next()
  {
    if (m_r == 64) {
      ++m_q;
      m_r = m_q % 64;
    }
    return kTable[m_r++];
  }

private:
  int m_r = 0;
  int m_q = 0;
};

// A rotation leaves 0 as it is, so every pixel can be rotated.
void RotateLeft(DWORD* row, int width, int bits)
{
  for (int x = 0; x < width; ++x)
    row[x] = std::rotl(row[x], bits);
}

void RotateRight(DWORD* row, int width, int bits)
{
  for (int x = 0; x < width; ++x)
    row[x] = std::rotr(row[x], bits);
}

}  // namespace

const int* ScrambleTable()
{
  return kTable;
}

void DescrambleImageBytes(DWORD* pixels, int width, int height, int strideBytes)
{
  RotationCounter counter;
  for (int y = 0; y < height; ++y) {
    DWORD* row = Row(pixels, y, strideBytes);
    if (y & 1) {
      // A block ending exactly at the row's end is left alone.
      for (int x = 0; x < width - 8; x += 8) {
        const int b = x % 64;
        for (int k = 0; k < 8; k += 2)
          std::swap(row[x + kTable[b + k]], row[x + kTable[b + k + 1]]);
      }
    }
    RotateLeft(row, width, counter.Next());
  }
}

void ScrambleImageBytes(DWORD* pixels, int width, int height, int strideBytes)
{
  RotationCounter counter;
  for (int y = 0; y < height; ++y) {
    DWORD* row = Row(pixels, y, strideBytes);
    RotateRight(row, width, counter.Next());
    if (y & 1) {
      for (int x = 0; x < width - 8; x += 8) {
        const int b = x % 64;
        for (int k = 6; k >= 0; k -= 2)
          std::swap(row[x + kTable[b + k]], row[x + kTable[b + k + 1]]);
      }
    }
  }
}
