// The painters every screen uses, and the pictures that belong to no one screen: the empty
// picture, the frame box of the message box and the tip with its pointer corners, the waiting
// spinner and the message box's button face.
#include <cmath>
#include <random>
#include <vector>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

// ---------------------------------------------------------------------------------------------
// Buttons

static cairo_surface_t* FaceButton(int w, int h, const std::string& caption, ButtonState st, double px, Rgba base,
                                   Rgba text, Rgba textShadow, double radius) {
  // The surface goes back to the caller, who then holds it; only the drawing context is released
  // here.
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  const double m = 1.5;  // room for the soft outer shadow
  // Normal and hover run from light at the top to darker below. Pressed turns this round (0.22
  // darker at the top, 0.02 at the bottom), so the face looks sunk, and the outer shadow is left
  // out to match.
  Rgba top = Lighter(base, 0.28), bottom = Darker(base, 0.12);
  if (st == kHover) {
    top = Lighter(base, 0.45);
    bottom = Lighter(base, 0.08);
  } else if (st == kPressed) {
    top = Darker(base, 0.22);
    bottom = Darker(base, 0.02);
  }
  if (st != kPressed)
    SoftShadow(cr, m, m, w - 2 * m, h - 2 * m, radius, 1.5, 0, 1, 0.35);
  // With the inset of 1.5 a one-pixel border covers whole pixels: at the left edge it spans 1 to
  // 2. A whole-number inset would smear it over two half-tinted columns.
  RoundRect(cr, m, m, w - 2 * m, h - 2 * m, radius);
  // The final true keeps the path, because the border stroke below draws the same outline without
  // building it again.
  FillVertical(cr, m, h - m, top, bottom, true);
  cairo_set_line_width(cr, 1);
  SetColour(cr, Darker(base, 0.35));
  cairo_stroke(cr);
  // Gloss: a light line just inside the top edge (a dark one when pressed).
  RoundRect(cr, m + 1, m + 1, w - 2 * m - 2, h - 2 * m - 2, radius - 1);
  cairo_set_source_rgba(cr, 1, 1, 1, st == kPressed ? 0.0 : 0.35);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h / 2.0);
  cairo_clip(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
  if (st == kPressed) {
    RoundRect(cr, m + 1, m + 1, w - 2 * m - 2, h - 2 * m - 2, radius - 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_stroke(cr);
  }
  TextStyle ts;
  ts.px = px;
  ts.bold = true;
  ts.colour = text;
  ts.shadow = textShadow;
  ts.letterSpacing = px >= 18 ? 4 : 1;
  // The pressed caption moves down one pixel while the face stays put.
  double dy = st == kPressed ? 1 : 0;
  DrawText(cr, caption, ts, w / 2.0, h / 2.0 + dy, kCentre);
  cairo_destroy(cr);
  return s;
}

// White text on a dark shadow; GoldButton reverses this with dark text on a light one. Size, state
// and text height pass straight through to FaceButton.
cairo_surface_t* JadeButton(int w, int h, const std::string& caption, ButtonState st, double px) {
  return FaceButton(w, h, caption, st, px, kJade, Hex(0xFFFFFF), Hex(0x0B4A43, 0.7), 6);
}

cairo_surface_t* GoldButton(int w, int h, const std::string& caption, ButtonState st, double px) {
  return FaceButton(w, h, caption, st, px, Hex(0xEFA531), Hex(0x4A2A05), Hex(0xFFF1C9, 0.65), 8);
}

// `light` picks white marks for dark surroundings, otherwise dark ones. The close glyph ignores it
// once hovered or pressed: its face turns red and its mark full white. A glyph other than
// kGlyphClose is drawn as a single bar.
cairo_surface_t* CaptionButton(int w, int h, Glyph g, ButtonState st, bool light) {
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  // A face that is nearly clear still answers the mouse over its whole area.
  Rgba face = light ? Rgba{1, 1, 1, 0.04} : Rgba{0, 0, 0, 0.04};
  Rgba glyph = light ? Hex(0xFFFFFF, 0.92) : Hex(0x24343C, 0.9);
  if (st == kHover)
    face = g == kGlyphClose ? Hex(0xE0483A) : (light ? Rgba{1, 1, 1, 0.22} : Rgba{0, 0, 0, 0.10});
  if (st == kPressed)
    face = g == kGlyphClose ? Hex(0xB7311F) : (light ? Rgba{0, 0, 0, 0.22} : Rgba{0, 0, 0, 0.2});
  if (st != kNormal && g == kGlyphClose)
    glyph = Hex(0xFFFFFF);
  cairo_rectangle(cr, 0, 0, w, h);
  SetColour(cr, face);
  cairo_fill(cr);
  double cx = w / 2.0, cy = h / 2.0 + (st == kPressed ? 1 : 0);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetColour(cr, glyph);
  if (g == kGlyphClose) {
    cairo_move_to(cr, cx - 5, cy - 5);
    cairo_line_to(cr, cx + 5, cy + 5);
    cairo_move_to(cr, cx + 5, cy - 5);
    cairo_line_to(cr, cx - 5, cy + 5);
  } else {
    // The extra half pixel centres the bar on one pixel row when h is even: for h = 28 it lies at
    // y = 14.5, or 15.5 when pressed.
    cairo_move_to(cr, cx - 6, cy + 0.5);
    cairo_line_to(cr, cx + 6, cy + 0.5);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Logo and backdrops

void DrawLeaf(cairo_t* cr, double cx, double cy, double size, Rgba fill, double angle) {
  // Lobe tips (angle in degrees from the stem's opposite, radius) of a five-lobed maple leaf,
  // with a tooth on each flank.
  struct Tip {
    double deg, r;
  };
  // The order matters: the loop below takes the valley between two lobes from neighbouring
  // entries, so the angles must rise from left to right.
  const Tip tips[] = {{-128, 0.62}, {-62, 0.9}, {0, 1.0}, {62, 0.9}, {128, 0.62}};
  const double valley = 0.36;
  std::vector<std::pair<double, double>> pts;
  // Points are in units of half the leaf's size, with y pointing down. For example polar(62, 0.9)
  // gives about (0.80, -0.42), up and to the right.
  auto polar = [&](double deg, double r) {
    double a = (deg - 90) * M_PI / 180;  // 0 degrees points up
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  };
  // The outline starts left of the stem at -160 degrees and ends at 160; closing the path joins
  // the two points across the leaf's foot.
  polar(-160, 0.28);
  // prev and next are the angles that bound a lobe. For i = 1 they are -95 and -31, so the points
  // go tooth -82.5, notch -76.5, tip -62, notch -48.5, tooth -42.5. The valley at -31 is added by
  // the next round.
  for (int i = 0; i < 5; ++i) {
    double prev = i == 0 ? -160 : (tips[i - 1].deg + tips[i].deg) / 2;
    double next = i == 4 ? 160 : (tips[i].deg + tips[i + 1].deg) / 2;
    if (i > 0)
      polar(prev, valley);
    polar((prev + tips[i].deg) / 2 - 4, tips[i].r * 0.62);  // tooth on the flank
    polar((prev + tips[i].deg) / 2 + 2, tips[i].r * 0.55);
    polar(tips[i].deg, tips[i].r);
    // Notch before tooth here, the reverse of the left flank, so that the lobe mirrors about its
    // tip.
    polar((tips[i].deg + next) / 2 - 2, tips[i].r * 0.55);
    polar((tips[i].deg + next) / 2 + 4, tips[i].r * 0.62);
  }
  polar(160, 0.28);
  cairo_save(cr);
  // The shape reaches 1.0 above its origin but only about 0.75 below, stem included. Moving it
  // down by 0.08 of the size brings its middle close to cy, before any rotation.
  cairo_translate(cr, cx, cy + size * 0.08);
  cairo_rotate(cr, angle);
  // From here one unit is half the size, and line widths scale too: the stem's 0.07 is 3.15 pixels
  // for a leaf of size 90.
  cairo_scale(cr, size / 2.0, size / 2.0);
  cairo_move_to(cr, pts[0].first, pts[0].second);
  for (size_t i = 1; i < pts.size(); ++i)
    cairo_line_to(cr, pts[i].first, pts[i].second);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, -1, 0, 0.6);
  // Both stops take their alpha from `fill`, as do the stem and veins, so a faint fill such as
  // alpha 0.08 fades the whole leaf evenly.
  cairo_pattern_add_color_stop_rgba(p, 0, Lighter(fill, 0.25).r, Lighter(fill, 0.25).g, Lighter(fill, 0.25).b, fill.a);
  cairo_pattern_add_color_stop_rgba(p, 1, Darker(fill, 0.12).r, Darker(fill, 0.12).g, Darker(fill, 0.12).b, fill.a);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Stem and veins.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 0.07);
  cairo_set_source_rgba(cr, Darker(fill, 0.35).r, Darker(fill, 0.35).g, Darker(fill, 0.35).b, fill.a);
  cairo_move_to(cr, 0, 0.72);
  cairo_line_to(cr, 0, 0.12);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.045);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35 * fill.a);
  // The veins share one stroke, so their common start at the top of the stem is tinted once and
  // does not build up into a bright spot.
  for (const Tip& t : tips) {
    double a = (t.deg - 90) * M_PI / 180;
    cairo_move_to(cr, 0, 0.12);
    cairo_line_to(cr, 0.72 * t.r * std::cos(a), 0.72 * t.r * std::sin(a));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A seed gives the same spots on each run with the same standard library. The generator's numbers
// are fixed by the standard, but the distributions' method is not, so another library may place
// the spots elsewhere.
void DrawBackdrop(cairo_t* cr, int w, int h, unsigned seed) {
  cairo_rectangle(cr, 0, 0, w, h);
  FillVertical(cr, 0, h, Hex(0x135E6B), Hex(0x0A2E3A));
  // Soft light spots.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(0, w), uy(0, h), ur(20, 90), ua(0.03, 0.09);
  for (int i = 0; i < 14; ++i) {
    // Each spot draws four numbers in this order. Swapping them, or adding a draw, changes the
    // spots for every seed.
    double x = ux(rng), y = uy(rng), r = ur(rng), a = ua(rng);
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.75, 1, 0.95, a);
    // Alpha reaches zero exactly at radius r, where the circle ends, so no rim shows.
    cairo_pattern_add_color_stop_rgba(p, 1, 0.75, 1, 0.95, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  // A glow from the top left, where the logo stands.
  cairo_pattern_t* g = cairo_pattern_create_radial(w * 0.15, 0, 0, w * 0.15, 0, w * 0.7);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.4, 0.85, 0.78, 0.22);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.4, 0.85, 0.78, 0);
  cairo_set_source(cr, g);
  // This paints the whole clip area, not just w x h; beyond the glow's radius the colour is fully
  // clear. For w = 600 the glow is centred at x = 90 and ends 420 pixels away.
  cairo_paint(cr);
  cairo_pattern_destroy(g);
}

// `alpha` applies to the face alone; the shadow and the white rim keep their fixed strength. The
// shadow comes first so that the face lies over it.
void DrawPanel(cairo_t* cr, double x, double y, double w, double h, double r, double alpha) {
  SoftShadow(cr, x, y, w, h, r, 6, 0, 3, 0.45);
  RoundRect(cr, x, y, w, h, r);
  FillVertical(cr, y, y + h, Hex(0xFFFFFF, alpha), Hex(0xEEF7F5, alpha), true);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_stroke(cr);
}

// x is the left edge of the gold disc and y its vertical middle. With x = 12 and scale 0.62 the
// disc has radius 13.78 and centre x = 25.78, and the title starts at x = 43. The 2-pixel rim
// around the leaf does not scale.
void DrawLogo(cairo_t* cr, double x, double y, double scale, const std::string& title, const std::string& subtitle) {
  double leaf = 38 * scale;
  // A gold disc behind the leaf.
  double cx = x + leaf / 2 + 2, cy = y;
  // A square whose corner radius is half its side is a circle, so the shadow matches the disc.
  SoftShadow(cr, cx - leaf / 2 - 2, cy - leaf / 2 - 2, leaf + 4, leaf + 4, leaf / 2 + 2, 3, 0, 2, 0.4);
  cairo_arc(cr, cx, cy, leaf / 2 + 2, 0, 2 * M_PI);
  // The inner circle is shifted up and left, which puts the highlight there and makes the disc
  // look domed.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - leaf * 0.2, cy - leaf * 0.25, 1, cx, cy, leaf / 2 + 2);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.93, 0.7);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.93, 0.68, 0.2);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  DrawLeaf(cr, cx, cy, leaf * 0.78, kMaple);
  TextStyle t;
  t.px = 24 * scale;
  t.bold = true;
  t.colour = Hex(0xFFFFFF);
  t.shadow = Hex(0x04161C, 0.55);
  t.shadowDy = 2;
  t.letterSpacing = 2 * scale;
  double tx = x + leaf + 12 * scale;
  // A title alone stays on the disc's middle line; with a subtitle it moves up by 7 * scale to
  // make room for the second line.
  if (subtitle.empty()) {
    DrawText(cr, title, t, tx, y, kLeft);
    return;
  }
  DrawText(cr, title, t, tx, y - 7 * scale, kLeft);
  TextStyle s;
  s.px = 11 * scale;
  s.colour = Hex(0xF5D27A);
  s.letterSpacing = 1.5 * scale;
  DrawText(cr, subtitle, s, tx + 1, y + 13 * scale, kLeft);
}

// ---------------------------------------------------------------------------------------------
// Frame box and pointer corners

enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft, kNoCorner };

// The outline of a 3 x 3 tile box; `pointer` turns one corner into a tail to the tile's corner.
static void BoxPath(cairo_t* cr, double size, Corner pointer) {
  // m insets the outline, r rounds plain corners, tail is how far from a corner the pointer leaves
  // each edge, and tip is its point's distance from the surface's edges. The pointer changes the
  // outline only within m + tail = 13.5 pixels of the corner, so its tile can replace a plain one
  // if tiles are larger than that.
  const double m = 3.5, r = 7, tail = 10, tip = 0.8;
  const double L = m, T = m, R = size - m, B = size - m;
  cairo_new_path(cr);
  // Top edge, left to right, then each corner clockwise.
  if (pointer == kTopLeft)
    cairo_move_to(cr, L + tail, T);
  else
    cairo_move_to(cr, L + r, T);
  if (pointer == kTopRight) {
    // For size 60 the tail runs (46.5, 3.5), (59.2, 0.8), (56.5, 13.5).
    cairo_line_to(cr, R - tail, T);
    cairo_line_to(cr, size - tip, tip);
    cairo_line_to(cr, R, T + tail);
  } else {
    // cairo_arc first draws a line from the current point to the arc's start. That line is the
    // straight edge, so edges need no calls of their own.
    cairo_arc(cr, R - r, T + r, r, -M_PI / 2, 0);
  }
  if (pointer == kBottomRight) {
    cairo_line_to(cr, R, B - tail);
    cairo_line_to(cr, size - tip, size - tip);
    cairo_line_to(cr, R - tail, B);
  } else {
    cairo_arc(cr, R - r, B - r, r, 0, M_PI / 2);
  }
  if (pointer == kBottomLeft) {
    cairo_line_to(cr, L + tail, B);
    cairo_line_to(cr, tip, size - tip);
    cairo_line_to(cr, L, B - tail);
  } else {
    cairo_arc(cr, L + r, B - r, r, M_PI / 2, M_PI);
  }
  if (pointer == kTopLeft) {
    cairo_line_to(cr, L, T + tail);
    cairo_line_to(cr, tip, tip);
  } else {
    cairo_arc(cr, L + r, T + r, r, M_PI, 3 * M_PI / 2);
  }
  // With a top-left pointer this draws the tail's last side, from its tip back to the start on the
  // top edge. Otherwise the arc has already ended at the start point.
  cairo_close_path(cr);
}

// Layers go from back to front: blurred shadow, dark face, gold border, light line. The caller
// must destroy the returned surface.
static cairo_surface_t* RenderBox(int size, Corner pointer) {
  cairo_surface_t* s = NewSurface(size, size);
  cairo_t* cr = NewContext(s);
  // Shadow: the outline blurred, one pixel down.
  cairo_surface_t* sh = NewSurface(size, size);
  cairo_t* c = NewContext(sh);
  BoxPath(c, size, pointer);
  cairo_set_source_rgba(c, 0, 0, 0, 0.5);
  cairo_fill(c);
  cairo_destroy(c);
  BlurSurface(sh, 1);
  cairo_set_source_surface(cr, sh, 0, 1.5);
  cairo_paint(cr);
  // The context holds its own reference to its source, so the shadow surface can be released while
  // still set there.
  cairo_surface_destroy(sh);
  // The first outline was built on the shadow's context, and a path belongs to its context, so it
  // is built again here.
  BoxPath(cr, size, pointer);
  cairo_set_source_rgba(cr, kDeep.r, kDeep.g, kDeep.b, 0.94);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, kGold.r, kGold.g, kGold.b, 0.75);
  cairo_stroke(cr);
  // A faint light line inside the top edge.
  cairo_save(cr);
  BoxPath(cr, size, pointer);
  cairo_clip(cr);
  // The line spans the full width and the clip trims it to the box.
  cairo_move_to(cr, 0, 5);
  cairo_line_to(cr, size, 5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_destroy(cr);
  return s;
}

// Copies the square at (x, y) into a new surface and leaves src untouched. Parts outside src come
// out clear.
static cairo_surface_t* Slice(cairo_surface_t* src, int x, int y, int size) {
  cairo_surface_t* s = NewSurface(size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, src, -x, -y);
  // SOURCE copies the pixels as they are, alpha included, without blending.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

// Fills pictures 256 to 264 with the nine tiles of one plain box, row by row, and 265 to 268 with
// pointer corners. Cutting all nine from one drawing makes border, gradient and shadow meet at the
// seams.
static void AddFrameBox(Skin& skin) {
  const int s = kTileSize;
  cairo_surface_t* box = RenderBox(3 * s, kNoCorner);
  static const char* kPieces[9] = {"左上", "上", "右上", "左", "中", "右", "左下", "下", "右下"};
  static const char* kFiles[9] = {"TL", "T", "TR", "L", "C", "R", "BL", "B", "BR"};
  for (int i = 0; i < 9; ++i) {
    // i % 3 is the column and i / 3 the row: i = 5 is the right tile of the middle row, picture
    // 261, cut at (2s, s).
    AddPicture(skin, 256 + i, std::string("LoginScript\\Frame\\Box_") + kFiles[i] + ".png",
               std::string("边框 ") + kPieces[i], Slice(box, (i % 3) * s, (i / 3) * s, s));
  }
  cairo_surface_destroy(box);
  // Pointer corners by direction: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
  const Corner corners[4] = {kBottomLeft, kTopLeft, kBottomRight, kTopRight};
  static const char* kDirs[4] = {"左下", "左上", "右下", "右上"};
  for (int d = 0; d < 4; ++d) {
    // A whole box is drawn for each direction, but only the tile with the pointer is kept: d = 2
    // is cut at (2s, 2s) and becomes picture 267.
    cairo_surface_t* b = RenderBox(3 * s, corners[d]);
    int x = (corners[d] == kTopRight || corners[d] == kBottomRight) ? 2 * s : 0;
    int y = (corners[d] == kBottomLeft || corners[d] == kBottomRight) ? 2 * s : 0;
    AddPicture(skin, 265 + d, "LoginScript\\Frame\\Pointer_" + std::to_string(d) + ".png",
               std::string("提示箭头 ") + kDirs[d], Slice(b, x, y, s));
    cairo_surface_destroy(b);
  }
}

// ---------------------------------------------------------------------------------------------

static void AddSpinner(Skin& skin) {
  Animation a;
  a.id = 12;
  a.file = "动画脚本\\Common\\Wait.ini";
  a.title = "等待";
  a.width = a.height = 32;
  a.step = 1;
  a.sound = kTapSound;  // never played: no sound frame
  for (int f = 0; f < 8; ++f) {
    cairo_surface_t* s = NewSurface(32, 32);
    cairo_t* cr = NewContext(s);
    for (int k = 0; k < 8; ++k) {
      // Dot 0 is at the top and the others follow clockwise, 45 degrees apart.
      double ang = (k - 2) * M_PI / 4;
      // Adding 8 keeps the value from going negative before the remainder. In frame 1, dot 1 has
      // age 0, dot 0 age 1 and dot 7 age 2, so the tail trails behind the leading dot.
      int age = (f - k + 8) % 8;  // 0: the leading dot
      // The oldest dot, age 7, still has alpha 0.23 and radius 1.86. The largest reaches 14.4
      // pixels from the centre, inside the 16 available.
      double alpha = 1.0 - age * 0.11, r = 3.4 - age * 0.22;
      cairo_arc(cr, 16 + 11 * std::cos(ang), 16 + 11 * std::sin(ang), r, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, kGold.r, kGold.g, kGold.b, alpha);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    Picture& p = AddPicture(skin, -1, "LoginScript\\Common\\Wait_" + std::to_string(f) + ".png",
                            "等待 第" + std::to_string(f) + "帧", s);
    // The pictures are added with -1 as their number, so the frame takes the id from the returned
    // picture.
    a.frames.push_back(Frame{p.id, 2});
  }
  // push_back stores a copy, so the frames must be complete before this.
  skin.animations.push_back(a);
}

// Draws no caption, only the face. As in FaceButton, pressing puts the darker end of the gradient
// on top.
static cairo_surface_t* MessageButtonFace(int w, int h, ButtonState st) {
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  Rgba top = Lighter(kTeal, 0.25), bottom = Darker(kTeal, 0.25);
  if (st == kHover) {
    top = Lighter(kTeal, 0.42);
    bottom = Darker(kTeal, 0.05);
  } else if (st == kPressed) {
    top = Darker(kTeal, 0.4);
    bottom = Darker(kTeal, 0.15);
  }
  RoundRect(cr, 1, 1, w - 2, h - 2, 5);
  FillVertical(cr, 1, h - 1, top, bottom, true);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, kGold.r, kGold.g, kGold.b, st == kNormal ? 0.55 : 0.9);
  cairo_stroke(cr);
  if (st != kPressed) {
    // The line starts 6 pixels in, just past the rounded corner (inset 1 plus radius 5), and y =
    // 2.5 fills exactly one pixel row.
    cairo_move_to(cr, 6, 2.5);
    cairo_line_to(cr, w - 6, 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  return s;
}

void DrawCommonArt(Skin& skin) {
  // Picture 0: the empty picture every frame layer stands on.
  AddPicture(skin, 0, "LoginScript\\Common\\Empty.png", "空图片", NewSurface(4, 4));
  Animation empty;
  empty.id = 0;
  empty.file = "动画脚本\\Common\\Empty.ini";
  empty.title = "空动画";
  empty.width = empty.height = 4;
  // The single frame shows picture 0, added above.
  empty.frames.push_back(Frame{0});
  empty.sound = kTapSound;  // never played
  skin.animations.push_back(empty);

  AddFrameBox(skin);
  AddSpinner(skin);

  cairo_surface_t* faces[3];
  // The cast relies on the button states being numbered 0 to 2, and the faces are handed to
  // AddButton in that order.
  for (int i = 0; i < 3; ++i)
    faces[i] = MessageButtonFace(72, 26, ButtonState(i));
  AddButton(skin, 15, -1, "动画脚本\\Common\\MsgButton.ini", "LoginScript\\Common\\MsgButton", "消息框按钮", faces,
            kClickSound);
}

}  // namespace skin
