// The pixel scrambling of packed picture files. Rows use a 64-entry table of values below 8:
// on odd rows four pixel pairs of each block of eight are swapped, and every non-zero pixel of
// a row is rotated by the row's table entry. Descrambling rotates left after the swaps;
// scrambling is its exact inverse.
#pragma once
#include "platform/types.h"

// pixels: height rows of width pixels, strideBytes apart (a multiple of 4).
void DescrambleImageBytes(DWORD* pixels, int width, int height, int strideBytes);
void ScrambleImageBytes(DWORD* pixels, int width, int height, int strideBytes);

// The table both directions use.
const int* ScrambleTable();
