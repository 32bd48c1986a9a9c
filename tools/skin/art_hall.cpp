// The hall: the top bar (picture 278, widened at run time by repeating its column at
// width - 8, so everything right of the logo is a plain vertical gradient), the five top-bar
// buttons (100 pixels wide, spread over the bar), the self-service button and the background of
// the left column's top (picture 279, at (1, 85) down to the tree at y = 275) with the user card
// at (4, 118).
#include <cmath>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

constexpr int kBarW = 512, kBarH = 84;

static void BarGradient(cairo_t* cr, double x, double w, double h) {
  cairo_rectangle(cr, x, 0, w, h);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0x1C / 255.0, 0x74 / 255.0, 0x80 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 0.55, 0x10 / 255.0, 0x4F / 255.0, 0x5C / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0x0A / 255.0, 0x36 / 255.0, 0x42 / 255.0);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Gloss on the upper half and the gold rule at the bottom.
  cairo_rectangle(cr, x, 0, w, h * 0.45);
  FillVertical(cr, 0, h * 0.45, Hex(0xFFFFFF, 0.12), Hex(0xFFFFFF, 0.02));
  cairo_rectangle(cr, x, h - 2, w, 1);
  SetColour(cr, Hex(0xF5C451, 0.8));
  cairo_fill(cr);
  cairo_rectangle(cr, x, h - 1, w, 1);
  SetColour(cr, Hex(0x051C23));
  cairo_fill(cr);
}

static cairo_surface_t* TopBar() {
  cairo_surface_t* s = NewSurface(kBarW, kBarH);
  cairo_t* cr = NewContext(s);
  BarGradient(cr, 0, kBarW, kBarH);
  // Light behind the logo, faded out well before the buttons begin (x = 240).
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, 232, kBarH - 2);
  cairo_clip(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(70, 40, 4, 70, 40, 160);
  cairo_pattern_add_color_stop_rgba(g, 0, 0.55, 0.95, 0.85, 0.22);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.55, 0.95, 0.85, 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  DrawLogo(cr, 14, 40, 0.92, "青枫游戏大厅", "QINGFENG  GAMES");
  // The seven right-most columns close the bar: a soft darkening to the window's edge.
  cairo_rectangle(cr, kBarW - 7, 0, 7, kBarH - 2);
  cairo_pattern_t* e = cairo_pattern_create_linear(kBarW - 7, 0, kBarW, 0);
  cairo_pattern_add_color_stop_rgba(e, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(e, 1, 0, 0, 0, 0.35);
  cairo_set_source(cr, e);
  cairo_fill(cr);
  cairo_pattern_destroy(e);
  cairo_destroy(cr);
  return s;
}

enum ToolIcon { kIconBack, kIconForward, kIconCoin, kIconService, kIconHelp };

static void DrawToolIcon(cairo_t* cr, ToolIcon icon, double cx, double cy, ButtonState st) {
  const double r = 16;
  // A disc: gold for the coin, glassy white for the others.
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  if (icon == kIconCoin) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - 5, cy - 6, 2, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 0.95, 0.72);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.6, 0.12);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 0.55, 0.32, 0.02, 0.8);
  } else {
    FillVertical(cr, cy - r, cy + r, Hex(0xFFFFFF, st == kHover ? 0.42 : 0.3), Hex(0xFFFFFF, 0.08), true);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
  }
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  Rgba ink = icon == kIconCoin ? Hex(0x7A4A05) : Hex(0xFFFFFF);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2.6);
  SetColour(cr, ink);
  switch (icon) {
    case kIconBack:
    case kIconForward: {
      double d = icon == kIconBack ? -1 : 1;
      cairo_move_to(cr, cx - 7 * d, cy);
      cairo_line_to(cr, cx + 7 * d, cy);
      cairo_move_to(cr, cx + 1 * d, cy - 6);
      cairo_line_to(cr, cx + 7 * d, cy);
      cairo_line_to(cr, cx + 1 * d, cy + 6);
      cairo_stroke(cr);
      break;
    }
    case kIconCoin: {
      TextStyle t;
      t.px = 19;
      t.bold = true;
      t.colour = ink;
      DrawText(cr, "￥", t, cx, cy, kCentre);
      break;
    }
    case kIconService: {
      cairo_set_line_width(cr, 2.2);
      cairo_arc(cr, cx, cy + 1, 8, M_PI * 1.05, M_PI * 1.95);
      cairo_stroke(cr);
      RoundRect(cr, cx - 10, cy, 4.5, 8, 2);
      RoundRect(cr, cx + 5.5, cy, 4.5, 8, 2);
      cairo_fill(cr);
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, cx + 8, cy + 8);
      cairo_curve_to(cr, cx + 8, cy + 11, cx + 5, cy + 11.5, cx + 2, cy + 11.5);
      cairo_stroke(cr);
      cairo_arc(cr, cx + 1, cy + 11.5, 1.6, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    }
    case kIconHelp: {
      TextStyle t;
      t.px = 20;
      t.bold = true;
      t.colour = ink;
      DrawText(cr, "?", t, cx, cy, kCentre);
      break;
    }
  }
}

// The top-bar buttons are 100 x 80 and stand at y = 0, but everything they show (and every pixel
// that answers the mouse) lies below y = 31: at narrow widths the last one reaches under the
// caption buttons (minimise at width - 76, 28 high), which must keep their clicks and look.
constexpr int kToolPaneTop = 31;

static cairo_surface_t* ToolButton(ToolIcon icon, const std::string& caption, ButtonState st) {
  const int w = 100, h = 80;
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  // The whole pane answers the mouse: barely visible in the normal state.
  RoundRect(cr, 8, kToolPaneTop, w - 16, h - kToolPaneTop - 2, 8);
  if (st == kNormal) {
    cairo_set_source_rgba(cr, 1, 1, 1, 0.03);
    cairo_fill(cr);
  } else if (st == kHover) {
    FillVertical(cr, kToolPaneTop, h - 2, Hex(0xFFFFFF, 0.26), Hex(0xFFFFFF, 0.08), true);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
    cairo_stroke(cr);
  } else {
    FillVertical(cr, kToolPaneTop, h - 2, Hex(0x000000, 0.30), Hex(0x000000, 0.12), true);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0.96, 0.77, 0.32, 0.7);
    cairo_stroke(cr);
  }
  double dy = st == kPressed ? 1 : 0;
  // The icon at three quarters of its drawn size.
  const double cx = w / 2.0, cy = 47 + dy;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 0.75, 0.75);
  cairo_translate(cr, -cx, -cy);
  DrawToolIcon(cr, icon, cx, cy, st);
  cairo_restore(cr);
  TextStyle t;
  t.px = 13;
  t.bold = true;
  t.colour = st == kHover ? Hex(0xFFE9A8) : Hex(0xFFFFFF);
  t.shadow = Hex(0x03141A, 0.6);
  t.letterSpacing = 1;
  DrawText(cr, caption, t, w / 2.0, 68 + dy, kCentre);
  cairo_destroy(cr);
  return s;
}

static void PersonIcon(cairo_t* cr, double cx, double cy, Rgba c) {
  SetColour(cr, c);
  cairo_arc(cr, cx, cy - 3.5, 3.6, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy + 7, 6.5, M_PI, 2 * M_PI);
  cairo_fill(cr);
}

static void PadIcon(cairo_t* cr, double cx, double cy, Rgba c) {
  SetColour(cr, c);
  RoundRect(cr, cx - 10, cy - 6, 20, 12, 6);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.06, 0.3, 0.36, 1);
  cairo_rectangle(cr, cx - 6.5, cy - 1, 6, 2);
  cairo_rectangle(cr, cx - 4.5, cy - 3, 2, 6);
  cairo_fill(cr);
  cairo_arc(cr, cx + 4, cy - 1.5, 1.3, 0, 2 * M_PI);
  cairo_arc(cr, cx + 6.5, cy + 1.5, 1.3, 0, 2 * M_PI);
  cairo_fill(cr);
}

static cairo_surface_t* ListTitle() {
  const int w = 256, h = 190;
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  // Header of the user card; the self-service button stands at its right (127, 0).
  cairo_rectangle(cr, 0, 0, w, 31);
  FillVertical(cr, 0, 31, Hex(0x1A6E7A), Hex(0x0E4753));
  cairo_rectangle(cr, 0, 30, w, 1);
  SetColour(cr, Hex(0xF5C451, 0.7));
  cairo_fill(cr);
  PersonIcon(cr, 16, 14, Hex(0xF5C451));
  TextStyle head;
  head.px = 14;
  head.bold = true;
  head.colour = Hex(0xFFFFFF);
  head.shadow = Hex(0x03141A, 0.5);
  DrawText(cr, "我的信息", head, 30, 15.5, kLeft);
  // The card: the avatar at (3, 33), the text lines from x = 79.
  cairo_rectangle(cr, 0, 31, w, 101);
  FillVertical(cr, 31, 132, Hex(0xFFFFFF), Hex(0xF1F8F6));
  RoundRect(cr, 3.5, 33.5, 70, 95, 7);
  SetColour(cr, Hex(0xE3F1EE));
  cairo_fill_preserve(cr);
  SetColour(cr, Hex(0xC5DFDA));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (int i = 1; i < 4; ++i) {
    cairo_rectangle(cr, 79, 33 + 16 * i - 0.5, 168, 1);
    SetColour(cr, Hex(0xDCEAE7));
    cairo_fill(cr);
  }
  // Hint band and the list's title, right above the tree.
  cairo_rectangle(cr, 0, 132, w, 28);
  FillVertical(cr, 132, 160, Hex(0xE3F2EF), Hex(0xD2EAE5));
  cairo_rectangle(cr, 0, 132, w, 1);
  SetColour(cr, Hex(0xB9D8D2));
  cairo_fill(cr);
  TextStyle hint;
  hint.px = 12;
  hint.colour = Hex(0x4B6A70);
  DrawText(cr, "双击游戏名称即可进入游戏", hint, w / 2.0, 146, kCentre);
  cairo_rectangle(cr, 0, 160, w, 30);
  FillVertical(cr, 160, 190, Hex(0x1A6E7A), Hex(0x0E4753));
  cairo_rectangle(cr, 0, 160, w, 1);
  SetColour(cr, Hex(0xF5C451, 0.7));
  cairo_fill(cr);
  PadIcon(cr, 17, 175, Hex(0xF5C451));
  DrawText(cr, "游戏列表", head, 34, 175.5, kLeft);
  // Right edge: a line towards the web page.
  cairo_rectangle(cr, w - 1, 0, 1, h);
  SetColour(cr, Hex(0x0A3340, 0.5));
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

void DrawHallArt(Skin& skin) {
  struct Tool {
    int ani;
    ToolIcon icon;
    const char* file;
    const char* caption;
  };
  const Tool tools[] = {{2, kIconBack, "Back", "后退"},
                        {6, kIconForward, "Forward", "前进"},
                        {1, kIconCoin, "Recharge", "金币充值"},
                        {18, kIconService, "Service", "客服中心"},
                        {9, kIconHelp, "Help", "帮助"}};
  for (const Tool& t : tools) {
    cairo_surface_t* faces[3];
    for (int i = 0; i < 3; ++i)
      faces[i] = ToolButton(t.icon, t.caption, ButtonState(i));
    AddButton(skin, t.ani, -1, std::string("动画脚本\\Hall\\") + t.file + ".ini",
              std::string("LoginScript\\Hall\\") + t.file, t.caption, faces, kTapSound);
  }
  cairo_surface_t* faces[3];
  for (int i = 0; i < 3; ++i)
    faces[i] = JadeButton(120, 30, "自助服务", ButtonState(i), 13);
  AddButton(skin, 10, -1, "动画脚本\\Hall\\SelfService.ini", "LoginScript\\Hall\\SelfService", "自助服务", faces,
            kClickSound);

  AddPicture(skin, 278, "LoginScript\\Hall\\TopBar.png", "大厅顶栏", TopBar());
  AddPicture(skin, 279, "LoginScript\\Hall\\ListTitle.png", "游戏列表标题", ListTitle());
}

}  // namespace skin
