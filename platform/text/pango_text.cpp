// Text through Pango and cairo; faces resolve through fontconfig with Simplified Chinese as the
// preferred language, so "宋体" and other faces the system lacks land on a CJK face.
#include "platform/text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/gbk.h"
#include "platform/window.h"

struct PlatformFont {
  PangoFontDescription* desc = nullptr;
  int height = 0;  // the cell height in pixels
  // The same face at the device sizes of scales 2 and up, made on first use.
  PangoFontDescription* scaled[kMaxWindowScale + 1] = {};
};

namespace {

std::mutex g_textMutex;  // Pango objects below are shared by every thread that draws text
PangoContext* g_context = nullptr;

// One Pango context per rendering style, made on first use: smooth (grey anti-aliasing, slight
// hinting) and, for text without smoothing, whole pixels on the fully hinted outline as GDI
// renders it without anti-aliasing (a threshold on smooth coverage would lose thin strokes).
// Both come from one font map, so that a face's file and tables are loaded once, not per style.
PangoContext* MakeContext(cairo_antialias_t antialias, cairo_hint_style_t hinting)
{
  static PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, antialias);
  cairo_font_options_set_hint_style(options, hinting);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  return context;
}

PangoContext* Context()
{
  if (!g_context)
    g_context = MakeContext(CAIRO_ANTIALIAS_GRAY, CAIRO_HINT_STYLE_SLIGHT);
  return g_context;
}

PangoContext* MonoContext()
{
  static PangoContext* mono = MakeContext(CAIRO_ANTIALIAS_NONE, CAIRO_HINT_STYLE_FULL);
  return mono;
}

// The family fontconfig puts first for Simplified Chinese sans-serif text, with a comma, or
// nothing when it names none.
const std::string& ChineseFamily()
{
  static const std::string family = [] {
    std::string name;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (!pattern)
      return name;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
      name.assign(reinterpret_cast<const char*>(value)).push_back(',');
    if (match)
      FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
  }();
  return family;
}

PlatformFont* MakeFont(int pixelHeight, const char* face, bool bold)
{
  // A face the system lacks is followed by the Chinese face by name, not by "sans-serif"
  // alone: Pango asks for Latin runs in English, which would set the letters and digits of a
  // "宋体" text in a Latin face and the ideographs in the Chinese one, where the face it stands
  // for draws both (and a second face would be loaded for nothing).
  std::string family;
  if (face && *face)
    family = GbkToUtf8(face) + ",";
  family += ChineseFamily() + "sans-serif";
  auto* font = new PlatformFont;
  font->height = pixelHeight;
  font->desc = pango_font_description_new();
  pango_font_description_set_family(font->desc, family.c_str());
  pango_font_description_set_weight(font->desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // The cell height is the em, as for the faces a GDI font of that height names ("宋体" has no
  // internal leading); the substitute's taller ascent and descent are not given room: the
  // glyphs are set on the face's baseline at the same place in the cell instead (see Baseline).
  pango_font_description_set_absolute_size(font->desc, double(pixelHeight) * PANGO_SCALE);
  return font;
}

PlatformFont* DefaultFont()
{
  static PlatformFont* font = MakeFont(16, "宋体", false);
  return font;
}

// The font's description at scale times its size.
const PangoFontDescription* DescAt(PlatformFont* font, int scale)
{
  if (scale <= 1 || scale > kMaxWindowScale)
    return font->desc;
  PangoFontDescription*& desc = font->scaled[scale];
  if (!desc) {
    desc = pango_font_description_copy(font->desc);
    pango_font_description_set_absolute_size(desc, double(font->height) * scale * PANGO_SCALE);
  }
  return desc;
}

PangoLayout* LayoutFor(PlatformFont* font, const char* text, int length, bool smooth = true, int scale = 1)
{
  std::string utf8 = GbkToUtf8(std::string_view(text ? text : "", text ? size_t(std::max(length, 0)) : 0));
  PangoLayout* layout = pango_layout_new(smooth ? Context() : MonoContext());
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_font_description(layout, DescAt(font, scale));
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  return layout;
}

// How far the layout is moved up so that its baseline lies where "宋体" has it: 86 % down the
// cell (12 of 14 pixels), which keeps the ink of Chinese text inside the cell.
int BaselineShift(PangoLayout* layout, const PlatformFont* font, int scale)
{
  int baseline = PANGO_PIXELS(pango_layout_get_baseline(layout));
  return baseline - (font->height * scale * 86 + 50) / 100;
}

}  // namespace

HFONT CreateFontA(int pixelHeight, const char* face, bool bold)
{
  if (pixelHeight < 1)
    return nullptr;
  std::lock_guard<std::mutex> lock(g_textMutex);
  return MakeFont(pixelHeight, face, bold);
}

void DeleteFont(HFONT font)
{
  if (!font)
    return;
  std::lock_guard<std::mutex> lock(g_textMutex);
  pango_font_description_free(font->desc);
  for (PangoFontDescription* desc : font->scaled)
    if (desc)
      pango_font_description_free(desc);
  delete font;
}

bool GetTextExtentPoint32A(HFONT font, const char* text, int length, SIZE* size)
{
  if (!size)
    return false;
  std::lock_guard<std::mutex> lock(g_textMutex);
  PlatformFont* f = font ? font : DefaultFont();
  size->cx = 0;
  size->cy = f->height;
  if (!text || length <= 0)
    return true;
  PangoLayout* layout = LayoutFor(f, text, length);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  size->cx = logical.width;
  return true;
}

bool DrawTextToPixels(const TextCanvas& canvas, HFONT font, int x, int y, const char* text, int length,
                      COLORREF textColor, int bkMode, COLORREF bkColor, bool smooth)
{
  if (!canvas.rows || canvas.width <= 0 || canvas.height <= 0)
    return false;
  std::lock_guard<std::mutex> lock(g_textMutex);
  PlatformFont* f = font ? font : DefaultFont();
  if (!text || length <= 0)
    return true;
  // Everything below is in the canvas's device pixels.
  const int scale = std::clamp(canvas.scale, 1, kMaxWindowScale);
  x *= scale;
  y *= scale;
  PangoLayout* layout = LayoutFor(f, text, length, smooth, scale);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const int glyphY = y - BaselineShift(layout, f, scale);

  if (bkMode == OPAQUE) {
    const BYTE b = BYTE(bkColor >> 16), g = BYTE(bkColor >> 8), r = BYTE(bkColor);
    for (int row = std::max(y, 0); row < std::min(y + f->height * scale, canvas.height); ++row)
      for (int col = std::max(x, 0); col < std::min(x + logical.width, canvas.width); ++col) {
        BYTE* p = canvas.rows[row] + col * 4;
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
      }
  }

  // Render the coverage of the glyphs into a mask covering both the ink and the cell.
  int left = std::min(ink.x, logical.x), top = std::min(ink.y, logical.y);
  int right = std::max(ink.x + ink.width, logical.x + logical.width);
  int bottom = std::max(ink.y + ink.height, logical.y + logical.height);
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) {
    g_object_unref(layout);
    return true;
  }
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  cairo_move_to(cr, -left, -top);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  g_object_unref(layout);

  const unsigned char* cov = cairo_image_surface_get_data(mask);
  const int covStride = cairo_image_surface_get_stride(mask);
  const unsigned tb = (textColor >> 16) & 0xFF, tg = (textColor >> 8) & 0xFF, tr = textColor & 0xFF;
  for (int j = 0; j < h; ++j) {
    int row = glyphY + top + j;
    if (row < 0 || row >= canvas.height)
      continue;
    for (int i = 0; i < w; ++i) {
      unsigned c = cov[j * covStride + i];
      if (!smooth)
        c = c >= 128 ? 255 : 0;
      int col = x + left + i;
      if (c == 0 || col < 0 || col >= canvas.width)
        continue;
      BYTE* p = canvas.rows[row] + col * 4;
      p[0] = BYTE((tb * c + p[0] * (255 - c) + 127) / 255);
      p[1] = BYTE((tg * c + p[1] * (255 - c) + 127) / 255);
      p[2] = BYTE((tr * c + p[2] * (255 - c) + 127) / 255);
      p[3] = 0;
    }
  }
  cairo_surface_destroy(mask);
  return true;
}
