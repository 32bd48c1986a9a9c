// Fonts and text drawing as the GDI text calls do them, into the programs' own 32-bit pixel
// blocks. Text above the platform is GBK.
#pragma once
#include "platform/types.h"

// A font: a face and a character cell height in pixels. Opaque above the platform.
struct PlatformFont;
using HFONT = PlatformFont*;

// GDI colour order: 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b)
{
  return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
// A 0xAARRGGBB pixel colour in GDI order.
constexpr COLORREF ArgbToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Background modes of text drawing.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Makes a font of the face (GBK, e.g. "宋体") whose character cells are pixelHeight pixels high.
// A face the system does not have resolves through fontconfig to one that covers Simplified
// Chinese. Null for a height below 1.
HFONT CreateFontA(int pixelHeight, const char* face, bool bold = false);
void DeleteFont(HFONT font);

// The extent of the first length bytes of a GBK text, as GetTextExtentPoint32A: the advance width
// and the cell height. A null font is the device context's default font (a 16-pixel "宋体").
// An empty text is 0 wide and a cell high.
bool GetTextExtentPoint32A(HFONT font, const char* text, int length, SIZE* size);

// A block of B, G, R, A pixels given by its row table (row 0 on top): width x height device
// pixels, scale of them to a logical pixel.
struct TextCanvas {
  BYTE* const* rows = nullptr;
  int width = 0;
  int height = 0;
  int scale = 1;
};

// Draws text with its cell's top-left at logical (x, y), clipped to the canvas, as TextOutA into a DIB
// section does: each pixel a glyph touches gets the text colour blended over it by the glyph's
// coverage, with alpha byte 0; pixels no glyph touches keep their value. With OPAQUE the text's
// cell rectangle (its extent) is first filled with the background colour, alpha byte 0.
// Without smooth, glyph edges are not blended: a pixel is either the text colour or untouched
// (for text drawn over a colour key, where blended edges would show the key's colour).
// Above scale 1 the glyphs are set at the device size (a font of scale times the cell height),
// so text is as sharp as the screen; the cell and its place stay the logical ones.
bool DrawTextToPixels(const TextCanvas& canvas, HFONT font, int x, int y, const char* text, int length,
                      COLORREF textColor, int bkMode, COLORREF bkColor, bool smooth = true);
