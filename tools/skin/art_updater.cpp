// The updater's pictures, loaded by file name from Update\: the 400 x 180 face with a clear
// slot over the progress track at (37, 119), the track (325 x 14) and the bar that slides
// under the face from x = -288 to 37, the small program icon at (0, 0) and the close button
// at (360, 0). The updater writes its title at (32, 6) and its two black status lines at
// (16, 42) and (16, 90).
#include <cmath>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

constexpr int kFaceW = 400, kFaceH = 180;
constexpr int kTrackX = 37, kTrackY = 119, kTrackW = 325, kTrackH = 14;

static cairo_surface_t* Face() {
  cairo_surface_t* s = NewSurface(kFaceW, kFaceH);
  cairo_t* cr = NewContext(s);
  cairo_rectangle(cr, 0, 0, kFaceW, kFaceH);
  FillVertical(cr, 0, kFaceH, Hex(0xFFFFFF), Hex(0xEAF4F2));
  // Title strip (drags the window).
  cairo_rectangle(cr, 0, 0, kFaceW, 28);
  FillVertical(cr, 0, 28, Hex(0xE2F3EF), Hex(0xC4E4DD));
  cairo_rectangle(cr, 0, 27, kFaceW, 1);
  SetColour(cr, Hex(0x8EC2B8));
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 28, kFaceW, 1);
  SetColour(cr, Hex(0xFFFFFF, 0.8));
  cairo_fill(cr);
  // A quiet leaf in the lower right.
  DrawLeaf(cr, 360, 160, 70, Hex(0x26A28F, 0.07), -0.4);
  // The status area and the slot around the track.
  cairo_rectangle(cr, 16, 70, 368, 1);
  SetColour(cr, Hex(0xD3E7E3));
  cairo_fill(cr);
  RoundRect(cr, kTrackX - 2, kTrackY - 2, kTrackW + 4, kTrackH + 4, 9);
  FillVertical(cr, kTrackY - 2, kTrackY + kTrackH + 2, Hex(0xB8D2CD), Hex(0xE6F1EE));
  TextStyle foot;
  foot.px = 11;
  foot.colour = Hex(0x8A9BA0);
  // True after a game install (the window stays at 100 % for the player to close) and after an
  // update of the lobby (the new lobby starts and the window goes) alike.
  DrawText(cr, "青枫游戏 · 自动更新，完成前请勿关闭本窗口", foot, kFaceW / 2.0, 158, kCentre);
  // Clear the slot: the track and the bar show through it.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  RoundRect(cr, kTrackX, kTrackY, kTrackW, kTrackH, 7);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The window's outline.
  cairo_rectangle(cr, 0.5, 0.5, kFaceW - 1, kFaceH - 1);
  cairo_set_line_width(cr, 1);
  SetColour(cr, Hex(0x5E9C92));
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

static cairo_surface_t* Track() {
  cairo_surface_t* s = NewSurface(kTrackW, kTrackH);
  cairo_t* cr = NewContext(s);
  cairo_rectangle(cr, 0, 0, kTrackW, kTrackH);
  FillVertical(cr, 0, kTrackH, Hex(0xCBDCD8), Hex(0xEEF5F3));
  cairo_rectangle(cr, 0, 0, kTrackW, 3);
  FillVertical(cr, 0, 3, Hex(0x0A3340, 0.18), Hex(0x0A3340, 0));
  cairo_destroy(cr);
  return s;
}

static cairo_surface_t* Bar() {
  cairo_surface_t* s = NewSurface(kTrackW, kTrackH);
  cairo_t* cr = NewContext(s);
  RoundRect(cr, 0, 0, kTrackW, kTrackH, 7);
  FillVertical(cr, 0, kTrackH, Lighter(kJade, 0.35), Darker(kJade, 0.15), true);
  cairo_save(cr);
  cairo_clip(cr);
  // Diagonal stripes and a gloss on the upper half.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
  for (int x = -kTrackH; x < kTrackW + kTrackH; x += 14) {
    cairo_move_to(cr, x, kTrackH);
    cairo_line_to(cr, x + 7, kTrackH);
    cairo_line_to(cr, x + 7 + kTrackH, 0);
    cairo_line_to(cr, x + kTrackH, 0);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 0, kTrackW, kTrackH / 2.0);
  FillVertical(cr, 0, kTrackH / 2.0, Hex(0xFFFFFF, 0.35), Hex(0xFFFFFF, 0.05));
  cairo_restore(cr);
  RoundRect(cr, 0.5, 0.5, kTrackW - 1, kTrackH - 1, 6.5);
  cairo_set_line_width(cr, 1);
  SetColour(cr, Darker(kJade, 0.3));
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

static cairo_surface_t* ProgramIcon() {
  cairo_surface_t* s = NewSurface(28, 28);
  cairo_t* cr = NewContext(s);
  cairo_arc(cr, 15, 14, 10.5, 0, 2 * M_PI);
  cairo_pattern_t* p = cairo_pattern_create_radial(12, 10, 1, 15, 14, 11);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.93, 0.7);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.64, 0.18);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0.6, 0.38, 0.05, 0.7);
  cairo_stroke(cr);
  DrawLeaf(cr, 15, 14, 15, kMaple);
  cairo_destroy(cr);
  return s;
}

static void AddLoose(Skin& skin, const std::string& file, const std::string& title, cairo_surface_t* s) {
  Picture p;
  p.file = file;
  p.title = title;
  p.surface = s;
  skin.loose.push_back(p);
}

void DrawUpdaterArt(Skin& skin) {
  AddLoose(skin, "Update\\bg_Update.png", "更新窗口", Face());
  AddLoose(skin, "Update\\bg_Step.png", "进度条背景", Track());
  AddLoose(skin, "Update\\fg_Step.png", "进度条前景", Bar());
  AddLoose(skin, "Update\\GameIcon.png", "程序图标", ProgramIcon());
  static const char* kStates[3] = {"常态", "悬停", "按下"};
  for (int i = 0; i < 3; ++i)
    AddLoose(skin, "Update\\mbtn_Close" + std::to_string(i) + ".png", std::string("关闭 ") + kStates[i],
             CaptionButton(36, 28, kGlyphClose, ButtonState(i), false));
}

}  // namespace skin
