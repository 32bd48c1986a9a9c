// Avatar parts of 71 x 96. The hall stacks three parts named by the low three bytes of the
// player's avatar number (the last on top), so every byte value must name a part that looks
// right wherever it lands: the part numbered 0 is a clear frame ring (it completes a portrait beneath it and
// leaves it visible), every other part is a complete portrait. Small avatar numbers therefore
// show the portrait of their lowest byte in the ring; the default (2, 0, 0) shows portrait 2.
#include <cmath>
#include <cstdio>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

// Draws a frame ring and 24 portraits with cairo, then fills the table that gives each avatar part
// id one of them. DrawAvatarArt is the entry: it appends the ring first and the portraits after
// it, and the part table's picture numbers follow that order. Portrait derives colours, hair style
// and accessory from its number alone, so a number gives the same face on each run. Ring and
// portraits share one size and the CardPath outline, so they line up when stacked.
constexpr int kPortraits = 24;

// The outline sits 2 pixels inside the edge, which leaves room for the ring's 2.4 wide line,
// reaching 1.2 outwards. Filling, clipping or stroking uses the path up, so callers build it anew
// for each step.
static void CardPath(cairo_t* cr) { RoundRect(cr, 2, 2, kAvatarW - 4, kAvatarH - 4, 8); }

static cairo_surface_t* FrameRing() {
  cairo_surface_t* s = NewSurface(kAvatarW, kAvatarH);
  cairo_t* cr = NewContext(s);
  CardPath(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kAvatarW, kAvatarH);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.9, 0.6);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 0.86, 0.6, 0.16);
  cairo_pattern_add_color_stop_rgb(p, 1, 1.0, 0.85, 0.5);
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, 2.4);
  // The ring is only stroked, never filled, so the portrait beneath stays visible.
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
  RoundRect(cr, 3.8, 3.8, kAvatarW - 7.6, kAvatarH - 7.6, 6.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

static cairo_surface_t* Portrait(int v) {
  const Rgba skins[3] = {Hex(0xF8D8BE), Hex(0xEDC39E), Hex(0xD6A27A)};
  const Rgba hairs[5] = {Hex(0x2B211B), Hex(0x5C3B24), Hex(0x9A6634), Hex(0x23304E), Hex(0xA84A3C)};
  const Rgba clothes[6] = {kJade, kMaple, Hex(0xE9A93A), Hex(0x2F5D9E), Hex(0x7A5BB5), Hex(0xDE7A9A)};
  const Rgba bgs[6][2] = {{Hex(0xDDF3EE), Hex(0x9FD6CB)}, {Hex(0xFFF1D6), Hex(0xF4C98A)},
                          {Hex(0xE4ECFA), Hex(0xA9BFE8)}, {Hex(0xF6E3EE), Hex(0xE1A9C4)},
                          {Hex(0xEDEBFA), Hex(0xBDB2EA)}, {Hex(0xE9F5DA), Hex(0xB8DB8F)}};
  // For v = 7 this gives style 2 (bun), hair 2, clothes 1, background 1 and accessory 3 (flower
  // pin). Hair colour follows v % 5, as style does, and background follows v % 6, as clothes do.
  // Style and clothes together therefore repeat only after 30 numbers, and the 24 portraits all
  // differ. v must not be negative.
  const int style = v % 5, hairIdx = (v * 3 + 1) % 5, clothIdx = v % 6, bgIdx = (v * 5 + 2) % 6, acc = (v / 2) % 4;
  // Skin changes every five numbers: 0 to 4 take the first, 5 to 9 the second, 10 to 14 the third,
  // then it starts over.
  const Rgba skin = skins[(v / 5) % 3], hair = hairs[hairIdx], cloth = clothes[clothIdx];
  const double cx = kAvatarW / 2.0, hy = 44;

  cairo_surface_t* s = NewSurface(kAvatarW, kAvatarH);
  cairo_t* cr = NewContext(s);
  CardPath(cr);
  FillVertical(cr, 2, kAvatarH - 2, bgs[bgIdx][0], bgs[bgIdx][1], false);
  cairo_save(cr);
  CardPath(cr);
  // Keeps what follows inside the rounded card until the matching restore near the end; the
  // clothes, for one, run down to the surface's bottom edge, below the card.
  cairo_clip(cr);
  // Soft light behind the head.
  cairo_pattern_t* glow = cairo_pattern_create_radial(cx, hy - 4, 4, cx, hy - 4, 40);
  // The light fades to nothing at radius 40, so painting the whole clip leaves no visible edge.
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.6);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);

  // Long hair falls behind the shoulders.
  if (style == 1) {
    // Drawn before the shoulders and head, which then cover its middle. Parts are painted from
    // back to front throughout.
    RoundRect(cr, cx - 19, hy - 12, 38, 46, 14);
    SetColour(cr, Darker(hair, 0.1));
    cairo_fill(cr);
  }
  // Shoulders and clothes.
  cairo_move_to(cr, 4, kAvatarH);
  cairo_curve_to(cr, 5, 76, 16, 70, cx - 8, 68);
  cairo_line_to(cr, cx + 8, 68);
  // Mirrors the left shoulder: each x is kAvatarW minus its counterpart.
  cairo_curve_to(cr, kAvatarW - 16, 70, kAvatarW - 5, 76, kAvatarW - 4, kAvatarH);
  cairo_close_path(cr);
  FillVertical(cr, 66, kAvatarH, Lighter(cloth, 0.15), Darker(cloth, 0.15));
  // Neck and the neckline.
  SetColour(cr, Darker(skin, 0.06));
  // The neck's top is covered by the head drawn later, which reaches down to hy + 16.5.
  cairo_rectangle(cr, cx - 6, hy + 10, 12, 16);
  cairo_fill(cr);
  cairo_move_to(cr, cx - 8, 68);
  cairo_line_to(cr, cx, 77);
  cairo_line_to(cr, cx + 8, 68);
  cairo_close_path(cr);
  SetColour(cr, skin);
  cairo_fill(cr);
  cairo_move_to(cr, cx - 9, 67.5);
  cairo_line_to(cr, cx, 78);
  cairo_line_to(cr, cx + 9, 67.5);
  cairo_set_line_width(cr, 2);
  SetColour(cr, Lighter(cloth, 0.45));
  cairo_stroke(cr);

  // Head.
  cairo_save(cr);
  cairo_translate(cr, cx, hy);
  // A unit circle under this scale becomes an ellipse 29 wide and 33 high. The restore comes
  // before the fill, so the face gradient is still given in picture coordinates; the path keeps
  // its shape.
  cairo_scale(cr, 14.5, 16.5);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_pattern_t* face = cairo_pattern_create_radial(cx - 4, hy - 6, 2, cx, hy, 18);
  cairo_pattern_add_color_stop_rgb(face, 0, Lighter(skin, 0.25).r, Lighter(skin, 0.25).g, Lighter(skin, 0.25).b);
  cairo_pattern_add_color_stop_rgb(face, 1, skin.r, skin.g, skin.b);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  // Ears.
  SetColour(cr, Darker(skin, 0.05));
  cairo_arc(cr, cx - 14.5, hy + 2, 3, 0, 2 * M_PI);
  // cairo joins the second arc to the first with a line. Both begin and end at the same height, so
  // the filled line has no area and does not show.
  cairo_arc(cr, cx + 14.5, hy + 2, 3, 0, 2 * M_PI);
  cairo_fill(cr);

  // Hair on top, by style.
  SetColour(cr, hair);
  cairo_save(cr);
  cairo_translate(cr, cx, hy - 3);
  cairo_scale(cr, 16, 15);
  // y grows downwards, so the angles from pi to 2 pi give the upper half; closing the path makes
  // the straight hairline.
  cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
  cairo_fill(cr);
  switch (style) {
    case 0:  // short, a side fringe
      cairo_move_to(cr, cx - 16, hy - 3);
      cairo_curve_to(cr, cx - 8, hy - 1, cx + 2, hy - 6, cx + 8, hy - 10);
      cairo_line_to(cr, cx + 16, hy - 3);
      cairo_line_to(cr, cx + 16, hy - 8);
      cairo_line_to(cr, cx - 16, hy - 8);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case 1:  // long, parted fringe
      cairo_move_to(cr, cx - 16, hy + 6);
      cairo_curve_to(cr, cx - 15, hy - 4, cx - 6, hy - 6, cx, hy - 9);
      cairo_curve_to(cr, cx + 6, hy - 6, cx + 15, hy - 4, cx + 16, hy + 6);
      cairo_line_to(cr, cx + 16, hy - 6);
      cairo_line_to(cr, cx - 16, hy - 6);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case 2:  // bun
      // The bun reaches down to hy - 12, overlapping the hair cap, whose top is at hy - 18.
      cairo_arc(cr, cx, hy - 19, 7, 0, 2 * M_PI);
      cairo_fill(cr);
      cairo_rectangle(cr, cx - 16, hy - 6, 32, 3);
      cairo_fill(cr);
      break;
    case 3:  // spiky
      cairo_move_to(cr, cx - 17, hy - 2);
      for (int i = 0; i <= 6; ++i) {
        double x = cx - 15 + i * 5;
        // Seven tips, 5 apart; the odd ones stand 4 higher. Each is followed by a notch 2.5 to its
        // right.
        cairo_line_to(cr, x, hy - 20 - (i % 2) * 4);
        cairo_line_to(cr, x + 2.5, hy - 9);
      }
      cairo_line_to(cr, cx + 17, hy - 2);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case 4:  // side pony tail
      cairo_move_to(cr, cx + 13, hy - 8);
      cairo_curve_to(cr, cx + 26, hy - 6, cx + 25, hy + 14, cx + 19, hy + 22);
      cairo_curve_to(cr, cx + 19, hy + 10, cx + 15, hy + 2, cx + 11, hy - 2);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_rectangle(cr, cx - 16, hy - 6, 32, 3);
      cairo_fill(cr);
      break;
  }
  // Hair sheen.
  cairo_save(cr);
  cairo_translate(cr, cx - 5, hy - 12);
  cairo_scale(cr, 6, 2.2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
  cairo_fill(cr);

  // Face.
  Rgba ink = Hex(0x2A2420);
  SetColour(cr, ink);
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(cr);
    cairo_translate(cr, cx + side * 5.5, hy + 2);
    cairo_scale(cr, 1.7, 2.1);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    // The glint is shifted to the right in both eyes, not mirrored, so the light seems to come
    // from one side.
    cairo_arc(cr, cx + side * 5.5 + 0.6, hy + 1.2, 0.6, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill(cr);
    // The glint left white as the source; the brow and the next eye need the ink again.
    SetColour(cr, ink);
    cairo_move_to(cr, cx + side * 3.3, hy - 3.2);
    cairo_line_to(cr, cx + side * 7.8, hy - 3.8);
    cairo_set_line_width(cr, 1.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  cairo_set_source_rgba(cr, 0.95, 0.45, 0.45, 0.35);
  cairo_arc(cr, cx - 9, hy + 7, 2.6, 0, 2 * M_PI);
  cairo_arc(cr, cx + 9, hy + 7, 2.6, 0, 2 * M_PI);
  cairo_fill(cr);
  // With y growing downwards these angles trace the lower part of the circle, so the mouth smiles.
  cairo_arc(cr, cx, hy + 7, 3.8, 0.15 * M_PI, 0.85 * M_PI);
  cairo_set_source_rgba(cr, 0.55, 0.22, 0.2, 0.95);
  cairo_set_line_width(cr, 1.3);
  cairo_stroke(cr);

  // Accessory.
  switch (acc) {
    case 1:  // glasses
      cairo_set_line_width(cr, 1.2);
      SetColour(cr, Hex(0x2A2A2A));
      cairo_arc(cr, cx - 5.5, hy + 2, 4.4, 0, 2 * M_PI);
      // Each lens is stroked on its own; in one path, cairo would draw a line from one lens to the
      // other.
      cairo_stroke(cr);
      cairo_arc(cr, cx + 5.5, hy + 2, 4.4, 0, 2 * M_PI);
      cairo_stroke(cr);
      cairo_move_to(cr, cx - 1.2, hy + 1.5);
      cairo_line_to(cr, cx + 1.2, hy + 1.5);
      cairo_stroke(cr);
      break;
    case 2:  // headband
      cairo_save(cr);
      cairo_translate(cr, cx, hy - 3);
      cairo_scale(cr, 16, 15);
      cairo_arc(cr, 0, 0, 1, M_PI * 1.08, M_PI * 1.92);
      // Restored before the stroke because the pen is scaled too: under the 16 by 15 scale the 2.6
      // wide line would cover the face.
      cairo_restore(cr);
      cairo_set_line_width(cr, 2.6);
      SetColour(cr, kGold);
      cairo_stroke(cr);
      break;
    case 3:  // a flower pin
      for (int k = 0; k < 5; ++k) {
        double a = k * 2 * M_PI / 5;
        cairo_arc(cr, cx - 11 + 2.6 * std::cos(a), hy - 11 + 2.6 * std::sin(a), 2.2, 0, 2 * M_PI);
        SetColour(cr, Hex(0xFFFFFF));
        cairo_fill(cr);
      }
      cairo_arc(cr, cx - 11, hy - 11, 1.6, 0, 2 * M_PI);
      SetColour(cr, kGold);
      cairo_fill(cr);
      break;
    // acc 0, such as v = 0, 1, 8 or 9, wears nothing.
    default:
      break;
  }
  // Ends the clip, so the outline below is drawn at its full width.
  cairo_restore(cr);
  CardPath(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

void DrawAvatarArt(Skin& skin) {
  Picture ring;
  ring.file = "Public\\Spr\\Avatar\\Frame.png";
  ring.title = "头像框";
  ring.surface = FrameRing();
  // The ring must go in before the portraits, as the part table below counts it as picture 0.
  skin.spritePictures.push_back(ring);
  for (int v = 0; v < kPortraits; ++v) {
    Picture p;
    char name[64];
    // File numbers start at 1: v = 0 gives Face01.png, v = 23 gives Face24.png.
    std::snprintf(name, sizeof name, "Public\\Spr\\Avatar\\Face%02d.png", v + 1);
    p.file = name;
    p.title = "头像 " + std::to_string(v + 1);
    p.surface = Portrait(v);
    skin.spritePictures.push_back(p);
  }
  for (int id = 0; id < kAvatarPartCount; ++id) {
    AvatarPart part;
    if (id == 0) {
      part.name = "头像框";
      part.picture = 0;
    } else {
      // Ids beyond the portraits go round again: 24 shows picture 24, 25 shows picture 1. The
      // result is never 0, so only id 0 shows the ring.
      part.picture = (id - 1) % kPortraits + 1;
      // Named by id, not by picture, so parts that share a face still have different names.
      part.name = "头像" + std::to_string(id);
    }
    skin.parts.push_back(part);
  }
}

}  // namespace skin
