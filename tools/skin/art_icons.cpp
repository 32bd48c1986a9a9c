// The program's icons, by icon number: 101 the program, 102 a game without an icon of its own,
// 103 the home page (first entry of the game tree), 104 a group of games, 105 the web-page
// window, 107 the main window. Each is drawn on a 48-unit grid and rendered at every size.
#include <cmath>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

// The kind picks a drawing, not an icon number; numbers 101 and 107 both use kApp.
enum IconKind { kApp, kGame, kHome, kGroup, kWeb };

// The fill keeps its path, so the same outline is then stroked in a darker shade of the bottom
// colour. Half of the 1.5 line lies outside the shape, from 1.25 to 46.75, which still fits the 48
// grid. The faint white block on top is the gloss.
static void Tile(cairo_t* cr, Rgba top, Rgba bottom) {
  RoundRect(cr, 2, 2, 44, 44, 10);
  FillVertical(cr, 2, 46, top, bottom, true);
  cairo_set_line_width(cr, 1.5);
  SetColour(cr, Darker(bottom, 0.3));
  cairo_stroke(cr);
  RoundRect(cr, 3.5, 3.5, 41, 20, 8);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_fill(cr);
}

// x and y give the top left corner before turning; the card turns about its own centre. Save and
// restore keep that transform from reaching whatever is drawn next.
static void Card(cairo_t* cr, double x, double y, double w, double h, double angle, Rgba face) {
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  cairo_rotate(cr, angle);
  RoundRect(cr, -w / 2, -h / 2, w, h, 3.5);
  SetColour(cr, face);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.5);
  SetColour(cr, Hex(0x2B3A40, 0.7));
  cairo_stroke(cr);
  cairo_restore(cr);
}

// One closed outline: from the tip down the right side, across the foot and up the mirrored left
// side. It reaches s above and below cy, so s is half the height.
static void Spade(cairo_t* cr, double cx, double cy, double s, Rgba c) {
  SetColour(cr, c);
  cairo_move_to(cr, cx, cy - s);
  cairo_curve_to(cr, cx + s * 0.3, cy - s * 0.55, cx + s, cy - s * 0.2, cx + s * 0.9, cy + s * 0.3);
  cairo_curve_to(cr, cx + s * 0.8, cy + s * 0.75, cx + s * 0.25, cy + s * 0.7, cx + s * 0.08, cy + s * 0.4);
  cairo_line_to(cr, cx + s * 0.35, cy + s);
  cairo_line_to(cr, cx - s * 0.35, cy + s);
  cairo_line_to(cr, cx - s * 0.08, cy + s * 0.4);
  cairo_curve_to(cr, cx - s * 0.25, cy + s * 0.7, cx - s * 0.8, cy + s * 0.75, cx - s * 0.9, cy + s * 0.3);
  cairo_curve_to(cr, cx - s, cy - s * 0.2, cx - s * 0.3, cy - s * 0.55, cx, cy - s);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// All cases draw in grid units, and line widths scale too: at size 16 a 1.5 line is half a pixel
// wide. The scale is not undone, so each call needs a fresh context.
static void DrawIcon(cairo_t* cr, IconKind kind, int size) {
  cairo_scale(cr, size / 48.0, size / 48.0);
  switch (kind) {
    case kApp: {
      Tile(cr, Hex(0x1E8090), Hex(0x0A3340));
      if (size <= 24) {
        // Too small for the disc: a larger gold leaf on the tile reads better.
        DrawLeaf(cr, 24, 23, 38, kGold);
        break;
      }
      cairo_arc(cr, 24, 24, 15, 0, 2 * M_PI);
      // The inner circle sits up and left of the disc's centre, which puts the highlight there.
      cairo_pattern_t* p = cairo_pattern_create_radial(19, 18, 2, 24, 24, 16);
      cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.94, 0.72);
      cairo_pattern_add_color_stop_rgb(p, 1, 0.92, 0.64, 0.16);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
      DrawLeaf(cr, 24, 24, 22, kMaple);
      break;
    }
    case kGame:
      Card(cr, 9, 8, 22, 30, -0.22, Hex(0xF3F7F6));
      Card(cr, 17, 9, 22, 30, 0.14, Hex(0xFFFFFF));
      cairo_save(cr);
      // The centre of the front card: 17 + 22 / 2 = 28 and 9 + 30 / 2 = 24, turned by the same
      // 0.14. Move or turn the card and these must follow.
      cairo_translate(cr, 28, 24);
      cairo_rotate(cr, 0.14);
      Spade(cr, 0, 0, 7, Hex(0x1F2A30));
      cairo_restore(cr);
      break;
    case kHome: {
      Tile(cr, Lighter(kJade, 0.2), Darker(kJade, 0.2));
      SetColour(cr, Hex(0xFFFFFF));
      cairo_move_to(cr, 24, 9);
      cairo_line_to(cr, 39, 23);
      cairo_line_to(cr, 35, 23);
      cairo_line_to(cr, 35, 38);
      cairo_line_to(cr, 13, 38);
      cairo_line_to(cr, 13, 23);
      cairo_line_to(cr, 9, 23);
      cairo_close_path(cr);
      cairo_fill(cr);
      SetColour(cr, kGoldDark);
      cairo_rectangle(cr, 21, 27, 7, 11);
      cairo_fill(cr);
      break;
    }
    case kGroup: {
      // A folder holding cards.
      SetColour(cr, Hex(0xD99A2B));
      // Back to front: the folder's tab, the cards, then the folder's front, which starts at y =
      // 17 and hides the lower part of the cards.
      RoundRect(cr, 4, 10, 18, 10, 3);
      cairo_fill(cr);
      Card(cr, 12, 7, 16, 22, -0.18, Hex(0xFFFFFF));
      Card(cr, 21, 6, 16, 22, 0.16, Hex(0xFFFFFF));
      cairo_save(cr);
      cairo_translate(cr, 29, 16);
      cairo_rotate(cr, 0.16);
      Spade(cr, 0, 0, 4.5, kMaple);
      cairo_restore(cr);
      RoundRect(cr, 4, 17, 40, 25, 4);
      FillVertical(cr, 17, 42, Hex(0xFFD36B), Hex(0xE9A12F), true);
      cairo_set_line_width(cr, 1.5);
      SetColour(cr, Hex(0xA8680F));
      cairo_stroke(cr);
      break;
    }
    case kWeb: {
      cairo_arc(cr, 24, 24, 19, 0, 2 * M_PI);
      cairo_pattern_t* p = cairo_pattern_create_radial(18, 16, 2, 24, 24, 20);
      cairo_pattern_add_color_stop_rgb(p, 0, 0.55, 0.9, 0.85);
      cairo_pattern_add_color_stop_rgb(p, 1, 0.07, 0.45, 0.5);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
      cairo_set_line_width(cr, 2);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
      cairo_arc(cr, 24, 24, 19, 0, 2 * M_PI);
      cairo_stroke(cr);
      cairo_save(cr);
      cairo_translate(cr, 24, 24);
      cairo_scale(cr, 8, 19);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      // The path outlives the restore, while the 8 by 19 scale does not; stroking inside it would
      // stretch the pen.
      cairo_restore(cr);
      cairo_stroke(cr);
      cairo_move_to(cr, 5, 24);
      cairo_line_to(cr, 43, 24);
      // Ten units from the centre the globe is about 16 units wide to each side, so lines from 9
      // to 39 stay inside it.
      cairo_move_to(cr, 9, 14);
      cairo_line_to(cr, 39, 14);
      cairo_move_to(cr, 9, 34);
      cairo_line_to(cr, 39, 34);
      cairo_stroke(cr);
      break;
    }
  }
}

// The caller owns the surface; destroying the context drops only the context's own reference.
static cairo_surface_t* RenderIcon(IconKind kind, int size) {
  cairo_surface_t* s = NewSurface(size, size);
  cairo_t* cr = NewContext(s);
  DrawIcon(cr, kind, size);
  cairo_destroy(cr);
  return s;
}

void DrawIconArt(Skin& skin) {
  struct Entry {
    int id;
    IconKind kind;
    const char* title;
  };
  const Entry entries[] = {{101, kApp, "程序"},     {102, kGame, "游戏"}, {103, kHome, "首页"},
                           {104, kGroup, "游戏分组"}, {105, kWeb, "网页"},  {107, kApp, "主窗口"}};
  for (const Entry& e : entries) {
    Icon icon;
    icon.id = e.id;
    icon.title = e.title;
    for (int size : {16, 32, 48})
      icon.sizes.push_back({size, RenderIcon(e.kind, size)});
    skin.icons.push_back(icon);
  }
  // Kept apart from the icon list, which holds only 16, 32 and 48.
  skin.appIcon256 = RenderIcon(kApp, 256);
}

}  // namespace skin
