// The login dialog: its 600 x 400 background and its buttons. The background is drawn for the
// dialog's fixed places: the 60-pixel title strip, the button row at y = 63, the information
// label at (24, 104), the two fields at (102, 148) and (102, 202), the check box at (111, 237),
// the login button at (84, 280) and the web page at (344, 97), 235 x 276.
#include <cmath>

#include "tools/skin/art.h"

namespace skin {

using namespace pal;

constexpr int kW = 600, kH = 400;

static void DrawField(cairo_t* cr, double x, double y, const std::string& caption) {
  // The field's text starts at x and is 20 pixels high; the box leaves room around it.
  TextStyle t;
  t.px = 14;
  t.bold = true;
  t.colour = kInk;
  t.letterSpacing = 0;
  DrawText(cr, caption, t, x - 10, y + 10, kRight);
  double bx = x - 5, by = y - 5, bw = 210, bh = 30;
  RoundRect(cr, bx, by, bw, bh, 5);
  SetColour(cr, Hex(0xFFFFFF));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColour(cr, kLine);
  cairo_stroke(cr);
  // Inner shadow along the top edge.
  cairo_save(cr);
  RoundRect(cr, bx + 0.5, by + 0.5, bw - 1, bh - 1, 4.5);
  cairo_clip(cr);
  cairo_rectangle(cr, bx, by, bw, 4);
  FillVertical(cr, by, by + 4, Hex(0x0A3340, 0.10), Hex(0x0A3340, 0.0));
  cairo_restore(cr);
}

static cairo_surface_t* LoginBackground() {
  cairo_surface_t* s = NewSurface(kW, kH);
  cairo_t* cr = NewContext(s);
  DrawBackdrop(cr, kW, kH, 7);

  // Title strip (it drags the window).
  cairo_rectangle(cr, 0, 0, kW, 60);
  FillVertical(cr, 0, 60, Hex(0x072630, 0.85), Hex(0x0A3340, 0.55));
  cairo_rectangle(cr, 0, 59, kW, 1);
  SetColour(cr, Hex(0xF5C451, 0.45));
  cairo_fill(cr);
  DrawLogo(cr, 16, 30, 1.0, "青枫游戏", "QINGFENG  GAMES  ·  棋牌游戏大厅");

  // The band behind the four buttons at y = 63.
  cairo_rectangle(cr, 0, 60, kW, 37);
  FillVertical(cr, 60, 97, Hex(0xFFFFFF, 0.10), Hex(0xFFFFFF, 0.03));
  cairo_rectangle(cr, 0, 96, kW, 1);
  SetColour(cr, Hex(0xFFFFFF, 0.10));
  cairo_fill(cr);
  DrawLeaf(cr, 40, 78, 22, Hex(0xF5C451, 0.85), 0.3);
  DrawLeaf(cr, 548, 80, 26, Hex(0xE4572E, 0.7), -0.5);

  // The login panel.
  DrawPanel(cr, 14, 101, 318, 290, 10);
  // The information label's strip.
  RoundRect(cr, 20, 103, 306, 34, 6);
  SetColour(cr, Hex(0xCDEDE6, 0.75));
  cairo_fill(cr);
  DrawField(cr, 102, 148, "账　号");
  DrawField(cr, 102, 202, "密　码");
  // Under the login button: a hint line and the health advice.
  TextStyle hint;
  hint.px = 12;
  hint.colour = Hex(0x5A6E75);
  DrawText(cr, "没有账号？点上方“注册账号”，一分钟即可完成。", hint, 173, 338, kCentre);
  cairo_rectangle(cr, 30, 352, 286, 1);
  SetColour(cr, Hex(0x9CC9C2, 0.6));
  cairo_fill(cr);
  TextStyle advice;
  advice.px = 11;
  advice.colour = Hex(0x7B8C92);
  DrawText(cr, "抵制不良游戏　拒绝盗版游戏　注意自我保护", advice, 173, 364, kCentre);
  DrawText(cr, "适度游戏益脑　沉迷游戏伤身　合理安排时间", advice, 173, 379, kCentre);

  // The frame around the announcement page.
  SoftShadow(cr, 339, 92, 245, 286, 8, 6, 0, 3, 0.5);
  RoundRect(cr, 339, 92, 245, 286, 8);
  FillVertical(cr, 92, 378, Hex(0xFFFFFF), Hex(0xE4F2EF), true);
  cairo_set_line_width(cr, 1);
  SetColour(cr, Hex(0xFFFFFF));
  cairo_stroke(cr);
  cairo_rectangle(cr, 343.5, 96.5, 236, 277);
  SetColour(cr, kLine);
  cairo_stroke(cr);
  TextStyle foot;
  foot.px = 11;
  foot.colour = Hex(0xCDEDE6, 0.8);
  DrawText(cr, "青枫游戏 版权所有　V2.0", foot, 584, 390, kRight);
  cairo_destroy(cr);
  return s;
}

static cairo_surface_t* CheckBox(bool on) {
  cairo_surface_t* s = NewSurface(92, 20);
  cairo_t* cr = NewContext(s);
  // A faint face over the whole box, so the caption answers the mouse too.
  cairo_rectangle(cr, 0, 0, 92, 20);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.03);
  cairo_fill(cr);
  RoundRect(cr, 2.5, 2.5, 15, 15, 3.5);
  if (on) {
    FillVertical(cr, 2, 18, Lighter(kJade, 0.25), Darker(kJade, 0.1), true);
    SetColour(cr, Darker(kJade, 0.3));
  } else {
    FillVertical(cr, 2, 18, Hex(0xFFFFFF), Hex(0xE9F1EF), true);
    SetColour(cr, Hex(0x7FAAA3));
  }
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (on) {
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 6, 10.5);
    cairo_line_to(cr, 9, 13.5);
    cairo_line_to(cr, 14.5, 6.5);
    SetColour(cr, Hex(0xFFFFFF));
    cairo_stroke(cr);
  }
  TextStyle t;
  t.px = 14;
  t.colour = kInk;
  DrawText(cr, "保存密码", t, 24, 10, kLeft);
  cairo_destroy(cr);
  return s;
}

void DrawLoginArt(Skin& skin) {
  AddPicture(skin, -1, kLoginBackground, "登录背景", LoginBackground());

  struct Row {
    int ani;
    const char* file;
    const char* caption;
  };
  const Row rows[] = {{16, "Register", "注册账号"}, {8, "GetPassword", "找回密码"}, {7, "HomePage", "网站首页"},
                      {3, "BuyGold", "购买金币"},   {17, "Refresh", "刷新列表"}};
  for (const Row& r : rows) {
    cairo_surface_t* faces[3];
    for (int i = 0; i < 3; ++i)
      faces[i] = JadeButton(96, 30, r.caption, ButtonState(i));
    AddButton(skin, r.ani, -1, std::string("动画脚本\\Btn\\") + r.file + ".ini",
              std::string("LoginScript\\Btn\\") + r.file, r.caption, faces, kClickSound);
  }
  cairo_surface_t* faces[3];
  for (int i = 0; i < 3; ++i)
    faces[i] = GoldButton(222, 40, "登录", ButtonState(i), 19);
  AddButton(skin, 11, -1, "动画脚本\\Btn\\Login.ini", "LoginScript\\Btn\\Login", "登录", faces, kClickSound);

  for (int i = 0; i < 3; ++i)
    faces[i] = CaptionButton(36, 28, kGlyphMinimise, ButtonState(i), true);
  AddButton(skin, 14, -1, "动画脚本\\Btn\\Minimise.ini", "LoginScript\\Btn\\Minimise", "最小化", faces, kTapSound);
  for (int i = 0; i < 3; ++i)
    faces[i] = CaptionButton(36, 28, kGlyphClose, ButtonState(i), true);
  AddButton(skin, 4, -1, "动画脚本\\Btn\\Close.ini", "LoginScript\\Btn\\Close", "关闭", faces, kTapSound);

  // The check box: frames 0 and 1 off, 2 on; the owner switches it, so it plays no sound.
  Animation box;
  box.id = 13;
  box.file = "动画脚本\\Btn\\SavePassword.ini";
  box.title = "保存密码";
  box.width = 92;
  box.height = 20;
  int offId = AddPicture(skin, -1, "LoginScript\\Btn\\SavePassword_0.png", "保存密码 未选", CheckBox(false)).id;
  int onId = AddPicture(skin, -1, "LoginScript\\Btn\\SavePassword_1.png", "保存密码 选中", CheckBox(true)).id;
  box.frames = {Frame{offId}, Frame{offId}, Frame{onId}};
  box.sound = kTapSound;
  skin.animations.push_back(box);
}

}  // namespace skin
