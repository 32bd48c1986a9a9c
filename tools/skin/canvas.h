// Drawing helpers of the skin tool: cairo surfaces, rounded shapes, gradients, soft shadows,
// Pango captions in the CJK face, and the writers for PNG and JPEG files.
// Texts are GBK, like every narrow literal of the project; they become UTF-8 only where Pango
// or the file system takes them.
#pragma once
#include <cairo.h>
#include <cstdint>
#include <string>

namespace skin {

struct Rgba {
  double r, g, b, a;
};
// 0xRRGGBB with an alpha of 0..1.
Rgba Hex(uint32_t rgb, double a = 1.0);
Rgba Mix(Rgba x, Rgba y, double t);
Rgba Lighter(Rgba c, double t);  // towards white
Rgba Darker(Rgba c, double t);   // towards black

// The palette every picture of the skin draws from.
namespace pal {
extern const Rgba kDeep, kTeal, kJade, kMint, kGold, kGoldDark, kMaple, kInk, kPaper, kLine;
}

// The scale the art is drawn at: 1 for the skin itself, 2 for its twin set. Every surface of the
// art is w x h in the art's own units and scale times that in pixels (a device scale), so the
// same drawing code gives both sets, text included.
void SetDrawScale(int scale);
int DrawScale();

// A new transparent ARGB surface of w x h units at the drawing scale.
cairo_surface_t* NewSurface(int w, int h);
// A surface's size in the art's units (its pixels over its device scale).
int UnitWidth(cairo_surface_t* s);
int UnitHeight(cairo_surface_t* s);
cairo_t* NewContext(cairo_surface_t* s);

void SetColour(cairo_t* cr, Rgba c);
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills the current path with a vertical gradient from top to bottom (path is kept).
void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom, bool preserve = false);
// A soft shadow of a rounded rectangle: drawn blurred under where the shape will go.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double blur, double dx, double dy,
                double alpha);
// Box-blurs an ARGB surface in place (three passes approximate a Gaussian); the radius is in
// the art's units.
void BlurSurface(cairo_surface_t* s, int radius);

enum Align { kLeft, kCentre, kRight };
struct TextStyle {
  double px = 14;
  bool bold = false;
  Rgba colour{1, 1, 1, 1};
  Rgba shadow{0, 0, 0, 0};  // alpha 0: no shadow
  double shadowDx = 0, shadowDy = 1;
  double letterSpacing = 0;  // pixels between characters
};
// Size of a caption in pixels (logical extents).
void TextSize(const std::string& text, const TextStyle& st, int* w, int* h);
// Draws a caption: x is its left, centre or right by align; y is its vertical centre.
void DrawText(cairo_t* cr, const std::string& text, const TextStyle& st, double x, double y, Align align);
// Draws text wrapped to a width, top at y; returns the height used.
int DrawParagraph(cairo_t* cr, const std::string& text, const TextStyle& st, double x, double y, double width,
                  double lineSpacing = 0);

// The pixel checksum of a surface as the loader delivers it: straight (not premultiplied)
// B, G, R, A bytes, rows top to bottom, FNV-1a 64.
uint64_t StraightChecksum(cairo_surface_t* s);
// Writes PNG (RGBA, straight alpha) or JPEG (RGB, quality 92). false on failure.
bool WritePng(cairo_surface_t* s, const std::string& path);
bool WriteJpeg(cairo_surface_t* s, const std::string& path);

// Text conversion at the boundary; false when the text does not convert.
bool GbkToUtf8Text(const std::string& gbk, std::string& utf8);
// The native (UTF-8, '/') path of a program-relative Windows-form path under a folder.
std::string NativeUnder(const std::string& folder, const std::string& winRel);

}  // namespace skin
