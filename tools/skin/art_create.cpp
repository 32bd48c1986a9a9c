// The create-character dialog: its 600 x 400 background (picture 271) and the submit button.
// The dialog writes its title at (40, 50) in blue and its description at (40, 80) in red, puts
// one row per item below (labels at x = 40, white fields at x = 320 on a tinted well), the submit
// button centred 32 pixels above the bottom and the close button at (554, 0).
#include "tools/skin/art.h"

namespace skin {

using namespace pal;

static cairo_surface_t* CreateBackground() {
  const int w = 600, h = 400;
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  DrawBackdrop(cr, w, h, 11);
  cairo_rectangle(cr, 0, 0, w, 40);
  FillVertical(cr, 0, 40, Hex(0x072630, 0.85), Hex(0x0A3340, 0.6));
  cairo_rectangle(cr, 0, 39, w, 1);
  SetColour(cr, Hex(0xF5C451, 0.45));
  cairo_fill(cr);
  DrawLogo(cr, 12, 20, 0.62, "青枫游戏", "");
  TextStyle title;
  title.px = 15;
  title.bold = true;
  title.colour = Hex(0xF5D27A);
  title.letterSpacing = 2;
  DrawText(cr, "· 创建游戏角色", title, 128, 20, kLeft);

  DrawPanel(cr, 16, 44, 568, 346, 10, 0.97);
  // Title and description sit on a tinted strip; a rule divides them from the rows.
  RoundRect(cr, 26, 46, 548, 56, 6);
  SetColour(cr, Hex(0xE6F4F1));
  cairo_fill(cr);
  cairo_rectangle(cr, 30, 106, 540, 1);
  SetColour(cr, Hex(0xB9D8D2));
  cairo_fill(cr);
  // The fields' column: a tinted well, so the white fields stand out from the panel wherever
  // the rows land (from below the rule down to above the submit button).
  RoundRect(cr, 306, 114, 268, 206, 6);
  SetColour(cr, Hex(0xD6E6E2));
  cairo_fill(cr);
  // A quiet leaf in the lower left of the panel, clear of the rows.
  DrawLeaf(cr, 76, 318, 90, Hex(0x26A28F, 0.08), -0.4);
  TextStyle foot;
  foot.px = 11;
  foot.colour = Hex(0x8A9BA0);
  DrawText(cr, "请如实填写以下信息，提交成功后请重新登录。", foot, 300, 380, kCentre);
  cairo_destroy(cr);
  return s;
}

void DrawCreateArt(Skin& skin) {
  AddPicture(skin, 271, "LoginScript\\Create\\CreateBg.jpg", "创建角色背景", CreateBackground());
  cairo_surface_t* faces[3];
  for (int i = 0; i < 3; ++i)
    faces[i] = GoldButton(128, 36, "提交", ButtonState(i), 17);
  AddButton(skin, 5, -1, "动画脚本\\Btn\\Submit.ini", "LoginScript\\Btn\\Submit", "提交", faces, kClickSound);
}

}  // namespace skin
