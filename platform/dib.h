// Window-backed pixel blocks, the platform's DIB sections: top-down rows of B, G, R, A bytes
// that a window can present (PresentRect) and that text can be drawn into.
#pragma once
#include <string>
#include "platform/types.h"

// A device context; the text drawing gives it meaning, the blocks here do not need one.
struct DeviceContext;
using HDC = DeviceContext*;

struct DibSection {
  BYTE* pBits;   // the first byte of row 0, the top row; 64-byte aligned
  int nWidth;    // pixels
  int nHeight;   // rows
  int nStride;   // bytes from one row to the next: nWidth * 4
};
using HBITMAP = DibSection*;

// A block of width x height pixels, all 0. Returns nullptr and sets *errorCode (an errno value)
// when it cannot be made; width and height must be positive and width a multiple of 4.
HBITMAP CreateDibSection(HDC dc, int width, int height, int* errorCode);
void DeleteDibSection(HBITMAP bitmap);
// The system's text for an error code of the platform.
std::string SystemErrorText(int code);
