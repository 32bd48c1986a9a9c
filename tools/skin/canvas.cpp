/*
 * Draws the shapes, shadows and captions that skin pictures are made of on cairo ARGB32 surfaces,
 * and writes finished surfaces as PNG or JPEG. Drawing code works in unit coordinates: the global
 * draw scale is read when a surface is created and stays with it as cairo's device scale, so it
 * has to be set before the surfaces it should affect. Captions arrive in GBK and go through one
 * layout builder, which converts them to UTF-8 for Pango, whether they are measured or drawn. The
 * two writers and the checksum share one conversion from premultiplied to straight colour and work
 * in device pixels, not units.
 */
#include "tools/skin/canvas.h"

#include <iconv.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace skin {

// Takes 0xRRGGBB plus a separate alpha. 0x26A28F gives 38/255, 162/255 and 143/255. The channels
// are not multiplied by the alpha; cairo does that when it paints.
Rgba Hex(uint32_t rgb, double a) {
  return Rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}
// Linear blend, alpha included: t = 0 gives x and t = 1 gives y. t is not clamped, so callers keep
// it within 0 to 1.
Rgba Mix(Rgba x, Rgba y, double t) {
  return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// White is given c's own alpha, so the blend changes only the colour: with t = 0.25 a channel of
// 0.4 becomes 0.55.
Rgba Lighter(Rgba c, double t) { return Mix(c, Rgba{1, 1, 1, c.a}, t); }
Rgba Darker(Rgba c, double t) { return Mix(c, Rgba{0, 0, 0, c.a}, t); }

namespace pal {
const Rgba kDeep = Hex(0x0A3340);      // night teal: title strips, frame boxes
const Rgba kTeal = Hex(0x12606E);      // main surfaces
const Rgba kJade = Hex(0x26A28F);      // ordinary buttons
const Rgba kMint = Hex(0xCDEDE6);      // light tints
const Rgba kGold = Hex(0xF5C451);      // highlights, the main action
const Rgba kGoldDark = Hex(0xD4861C);  // gold gradients' dark end
const Rgba kMaple = Hex(0xE4572E);     // the leaf of the logo, the close button
const Rgba kInk = Hex(0x24343C);       // dark text on light panels
const Rgba kPaper = Hex(0xF7FBFA);     // panels
const Rgba kLine = Hex(0x9CC9C2);      // thin borders on light panels
}  // namespace pal

static int g_drawScale = 1;

// Held to 1..4, so a scale of 0 can never produce an empty surface. Surfaces that already exist
// keep the scale they were made with.
void SetDrawScale(int scale) { g_drawScale = std::clamp(scale, 1, 4); }
int DrawScale() { return g_drawScale; }

// A 600 x 400 request at scale 2 allocates 1200 x 800 pixels, yet drawing code still addresses 600
// x 400. The caller owns the result.
cairo_surface_t* NewSurface(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * g_drawScale, h * g_drawScale);
  cairo_surface_set_device_scale(s, g_drawScale, g_drawScale);
  return s;
}

// Asks the surface itself rather than g_drawScale, which may have changed since the surface was
// created.
static int DeviceScaleOf(cairo_surface_t* s) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(s, &sx, &sy);
  return std::max(1, (int)std::lround(sx));
}

int UnitWidth(cairo_surface_t* s) { return cairo_image_surface_get_width(s) / DeviceScaleOf(s); }
int UnitHeight(cairo_surface_t* s) { return cairo_image_surface_get_height(s) / DeviceScaleOf(s); }

// The context holds its own reference to the surface, so a caller can destroy the context and
// still return the surface.
cairo_t* NewContext(cairo_surface_t* s) {
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  return cr;
}

void SetColour(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Only adds a closed path; the caller fills, strokes or clips it.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // More than half the shorter side would make the corner arcs overlap. A 325 x 14 bar can have at
  // most 7, which gives it semicircular ends.
  r = std::min(r, std::min(w, h) / 2);
  // Without this, cairo would join any current point to the first arc with a straight line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// y0 and y1 place the gradient, not the shape: the current path decides what is filled, and beyond
// the two ends the end colours continue. With preserve the path survives for a following stroke,
// but the gradient is still the source, so set a colour before stroking.
void FillVertical(cairo_t* cr, double y0, double y1, Rgba top, Rgba bottom, bool preserve) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  if (preserve)
    cairo_fill_preserve(cr);
  else
    cairo_fill(cr);
  // The context keeps its own reference while the pattern is its source, so ours can go.
  cairo_pattern_destroy(p);
}

// Blurs in place with three rounds of horizontal and vertical box averages, which together come
// close to a Gaussian. Averaging the channels separately is right because the pixels are
// premultiplied: transparent ones add no colour of their own.
void BlurSurface(cairo_surface_t* s, int radius) {
  if (radius < 1)
    return;
  // The radius comes in units but the loops below step over device pixels.
  radius *= DeviceScaleOf(s);
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // Room for one row or column, whichever is longer.
  std::vector<unsigned char> tmp(std::max(w, h) * 4);
  auto pass = [&](unsigned char* base, int count, int step) {
    // One box pass over `count` pixels `step` bytes apart, each channel separately.
    for (int c = 0; c < 4; ++c) {
      int sum = 0, n = 2 * radius + 1;
      // Fills the window for pixel 0. Positions before the start repeat the edge pixel: with
      // radius 1 the sum is p0 + p0 + p1.
      for (int i = -radius; i <= radius; ++i)
        sum += base[std::clamp(i, 0, count - 1) * step + c];
      for (int i = 0; i < count; ++i) {
        // Adding n / 2 rounds to nearest: a sum of 51 over 3 pixels gives 52 / 3 = 17.
        tmp[i * 4 + c] = (unsigned char)((sum + n / 2) / n);
        // Slides the window by one pixel, so the cost does not grow with the radius. With radius
        // 1, moving on from pixel 0 drops one p0 and adds p2.
        int out = std::clamp(i - radius, 0, count - 1), in = std::clamp(i + radius + 1, 0, count - 1);
        sum += base[in * step + c] - base[out * step + c];
      }
    }
    // Copied back only after the whole line is done, since the sliding sum still reads the
    // unblurred pixels.
    for (int i = 0; i < count; ++i)
      std::memcpy(base + i * step, &tmp[i * 4], 4);
  };
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y)
      pass(data + y * stride, w, 4);
    for (int x = 0; x < w; ++x)
      pass(data + x * 4, h, stride);
  }
  // Tells cairo the pixels were changed behind its back; it pairs with the flush above.
  cairo_surface_mark_dirty(s);
}

// Paints the whole blurred shape, its middle included, so call it before drawing the object that
// casts it.
void SoftShadow(cairo_t* cr, double x, double y, double w, double h, double r, double blur, double dx, double dy,
                double alpha) {
  // The margin must hold the spread of the blur. For blur 6 it is 14, while the radius below is
  // lround(6 / 1.7) = 4 and three passes reach 12, so the shadow is not cut off at the edge.
  int pad = (int)std::ceil(blur * 2) + 2;
  int sw = (int)std::ceil(w) + 2 * pad, sh = (int)std::ceil(h) + 2 * pad;
  cairo_surface_t* s = NewSurface(sw, sh);
  cairo_t* c = NewContext(s);
  RoundRect(c, pad, pad, w, h, r);
  cairo_set_source_rgba(c, 0, 0, 0, alpha);
  cairo_fill(c);
  cairo_destroy(c);
  BlurSurface(s, std::max(1, (int)std::lround(blur / 1.7)));
  cairo_save(cr);
  cairo_set_source_surface(cr, s, x - pad + dx, y - pad + dy);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

// ---------------------------------------------------------------------------------------------
// Captions

static PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, const TextStyle& st) {
  std::string utf8;
  // Text that is not valid GBK shows as a single question mark instead of failing the picture. The
  // caller releases the returned layout with g_object_unref.
  if (!GbkToUtf8Text(text, utf8))
    utf8 = "?";
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
  // The layout must be told that its context's font options changed, or it may go on using what it
  // worked out before.
  pango_layout_context_changed(layout);
  cairo_font_options_destroy(fo);
  PangoFontDescription* fd = pango_font_description_from_string("WenQuanYi Zen Hei");
  // An absolute size is in device units, so st.px does not depend on a font resolution setting.
  pango_font_description_set_absolute_size(fd, st.px * PANGO_SCALE);
  pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  if (st.letterSpacing != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new((int)(st.letterSpacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, utf8.c_str(), -1);
  return layout;
}

// Pango needs a context even to measure; this small one is made on first use and kept.
static cairo_t* MeasureContext() {
  static cairo_surface_t* s = NewSurface(4, 4);
  static cairo_t* cr = NewContext(s);
  return cr;
}

void TextSize(const std::string& text, const TextStyle& st, int* w, int* h) {
  PangoLayout* layout = MakeLayout(MeasureContext(), text, st);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  *w = logical.width;
  *h = logical.height;
  g_object_unref(layout);
}

static void ShowLayout(cairo_t* cr, PangoLayout* layout, const TextStyle& st, double x, double y) {
  // Whole pixels keep the strokes of the CJK face crisp.
  x = std::round(x);
  y = std::round(y);
  // The shadow goes first so that the caption covers it; zero alpha skips it.
  if (st.shadow.a > 0) {
    cairo_move_to(cr, x + st.shadowDx, y + st.shadowDy);
    SetColour(cr, st.shadow);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_move_to(cr, x, y);
  SetColour(cr, st.colour);
  pango_cairo_show_layout(cr, layout);
}

// x is the left edge, centre or right edge according to align, while y is the vertical middle of
// the visible strokes. With ink.y = 3, ink.height = 12 and y = 30, the layout's top lands at 21.
void DrawText(cairo_t* cr, const std::string& text, const TextStyle& st, double x, double y, Align align) {
  PangoLayout* layout = MakeLayout(cr, text, st);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  double left = align == kLeft ? x : align == kCentre ? x - logical.width / 2.0 : x - logical.width;
  // Centre on the ink of the line (the logical box of the face carries extra room below).
  double top = y - (ink.y + ink.height / 2.0);
  ShowLayout(cr, layout, st, left, top);
  g_object_unref(layout);
}

// Here y is the top of the text, unlike in DrawText. Lines break between words, or inside one that
// is too long for width. The returned height lets the caller place what follows.
int DrawParagraph(cairo_t* cr, const std::string& text, const TextStyle& st, double x, double y, double width,
                  double lineSpacing) {
  PangoLayout* layout = MakeLayout(cr, text, st);
  pango_layout_set_width(layout, (int)(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_spacing(layout, (int)(lineSpacing * PANGO_SCALE));
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  ShowLayout(cr, layout, st, x, y);
  g_object_unref(layout);
  return logical.height;
}

// ---------------------------------------------------------------------------------------------
// Files

// Straight RGBA rows of a premultiplied ARGB32 surface, rounding as a decoder would expect.
static std::vector<unsigned char> StraightRgba(cairo_surface_t* s, int* w, int* h) {
  cairo_surface_flush(s);
  *w = cairo_image_surface_get_width(s);
  *h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<unsigned char> out((size_t)*w * *h * 4);
  for (int y = 0; y < *h; ++y) {
    // Reading whole 32-bit values keeps alpha in the top byte on either byte order.
    const uint32_t* row = (const uint32_t*)(data + (size_t)y * stride);
    for (int x = 0; x < *w; ++x) {
      uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      unsigned char* o = &out[((size_t)y * *w + x) * 4];
      // Also keeps the divisions below from dividing by zero.
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      // Undoes the premultiplication, rounded to nearest: red 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128.
      o[0] = (unsigned char)std::min(255u, (r * 255 + a / 2) / a);
      o[1] = (unsigned char)std::min(255u, (g * 255 + a / 2) / a);
      o[2] = (unsigned char)std::min(255u, (b * 255 + a / 2) / a);
      o[3] = (unsigned char)a;
    }
  }
  return out;
}

uint64_t StraightChecksum(cairo_surface_t* s) {
  int w, h;
  std::vector<unsigned char> rgba = StraightRgba(s, &w, &h);
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // Hashes blue, green, red, alpha, row by row from the top. Changing this order changes every
    // checksum.
    const unsigned char bgra[4] = {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]};
    for (unsigned char c : bgra) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

bool WritePng(cairo_surface_t* s, const std::string& path) {
  int w, h;
  std::vector<unsigned char> rgba = StraightRgba(s, &w, &h);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call also
  // ends in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, &rgba[(size_t)y * w * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk here, so a failed close counts as a failed write.
  return std::fclose(f) == 0;
}

bool WriteJpeg(cairo_surface_t* s, const std::string& path) {
  int w, h;
  std::vector<unsigned char> rgba = StraightRgba(s, &w, &h);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs the colour space set above, and must precede the quality and sampling settings, which it
  // would otherwise overwrite.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 92, TRUE);
  // Full-resolution colour keeps the thin coloured lines and captions clean.
  cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row((size_t)w * 3);
  // jpeg_write_scanlines advances next_scanline, which moves the loop on.
  while (cinfo.next_scanline < cinfo.image_height) {
    const unsigned char* src = &rgba[(size_t)cinfo.next_scanline * w * 4];
    for (int x = 0; x < w; ++x) {
      // Opaque pictures only; anything transparent is set on black.
      unsigned a = src[x * 4 + 3];
      // Scaling by alpha is the same as laying the pixel on black: 200 at alpha 128 becomes 100.
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = (unsigned char)(src[x * 4 + c] * a / 255);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

// All or nothing: a bad or cut-off character returns false and leaves utf8 empty. Empty input
// succeeds.
bool GbkToUtf8Text(const std::string& gbk, std::string& utf8) {
  utf8.clear();
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == (iconv_t)-1)
    return false;
  // A two-byte GBK character takes at most three bytes in UTF-8, so twice the input is enough.
  std::vector<char> out(gbk.size() * 2 + 16);
  char* src = const_cast<char*>(gbk.data());
  size_t srcLeft = gbk.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1 && srcLeft == 0;
  iconv_close(cd);
  if (ok)
    utf8.assign(out.data(), out.size() - dstLeft);
  return ok;
}

// Turns a GBK path with backslashes into a UTF-8 path below folder: "out" and "Update\bg_Step.png"
// give "out/Update/bg_Step.png". It creates no directories.
std::string NativeUnder(const std::string& folder, const std::string& winRel) {
  std::string utf8;
  if (!GbkToUtf8Text(winRel, utf8))
    utf8 = winRel;
  // A GBK trail byte may be 0x5C; only the converted text is split at '\\'.
  for (char& c : utf8)
    if (c == '\\')
      c = '/';
  return folder + "/" + utf8;
}

}  // namespace skin
