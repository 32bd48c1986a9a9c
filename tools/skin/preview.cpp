// The contact sheet: every picture and every animation frame of the skin with its id and name,
// plus the pieces put together as the programs put them (message box, tip, avatars, the
// updater's face over its progress bar), so the skin can be reviewed at a glance.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "tools/skin/canvas.h"
#include "tools/skin/skin.h"

namespace skin {

namespace {

// A cell is only a view: copying it copies the surface pointer, so the image must outlive both
// Layout passes. Pictures belong to the Skin, while composed images are kept in the owned list of
// WritePreview.
struct Cell {
  cairo_surface_t* image;  // not owned
  double scale;
  std::string line1, line2;
};

struct Section {
  std::string title;
  std::vector<Cell> cells;
};

constexpr int kSheetW = 1560, kMargin = 24, kGap = 16;

// Only a picture within 40 pixels both ways is enlarged; anything else is shrunk to fit 320 x 220
// and never grown. A 600 x 400 picture gives min(0.533, 0.55), so it is shown about 320 x 213,
// while 41 x 40 stays at 1.
double FitScale(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w <= 40 && h <= 40)
    return 3;  // tiles and small faces, enlarged to be seen
  return std::min(1.0, std::min(320.0 / w, 220.0 / h));
}

TextStyle Label(bool small) {
  TextStyle t;
  t.px = small ? 11 : 13;
  t.bold = !small;
  t.colour = small ? Hex(0x66777D) : Hex(0x1D2B31);
  return t;
}

// The widest of image, captions and a floor of 60 sets the width, plus 6 pixels on each side. The
// height adds 12 around the image and 40 for the two captions. Layout and DrawCell both rely on
// this result, so the offsets in DrawCell have to change together with it.
void CellSize(const Cell& c, int* w, int* h) {
  int iw = (int)(cairo_image_surface_get_width(c.image) * c.scale);
  int ih = (int)(cairo_image_surface_get_height(c.image) * c.scale);
  int w1, h1, w2, h2;
  TextSize(c.line1, Label(false), &w1, &h1);
  TextSize(c.line2, Label(true), &w2, &h2);
  *w = std::max({iw, w1, w2, 60}) + 12;
  *h = ih + 12 + 40;
}

// Art meant for dark places (white glyphs, tool-bar faces) is shown on a dark checker.
bool MostlyLight(cairo_surface_t* s) {
  // Cairo may still hold pending drawing, so it is flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  double lum = 0, weight = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // An ARGB32 pixel is one native-endian word with alpha in the top byte, so shifts work on
      // either byte order. Rows are found by stride, which may exceed w * 4.
      uint32_t p = *(const uint32_t*)(d + y * stride + x * 4);
      double a = (p >> 24) / 255.0;
      // Premultiplied channels already carry their alpha, so lum / weight becomes the mean
      // brightness of the visible part alone.
      lum += (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 765.0;  // premultiplied
      weight += a;
    }
  // Both tests must hold: bright where visible, and less than half covered. White glyphs over a
  // fifth of the area give 1.0 and 0.2, hence the dark checker; an opaque white picture has
  // coverage 1 and keeps the light one. A fully transparent picture stops at weight > 0, before
  // the division.
  return weight > 0 && lum / weight > 0.8 && weight / (w * h) < 0.5;
}

// Squares are 8 pixels wide and may overrun the right and bottom edges; the clip trims them, and
// the restore lifts it again for later drawing.
void Checker(cairo_t* cr, double x, double y, double w, double h, bool dark) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  for (int j = 0; j * 8 < h; ++j)
    for (int i = 0; i * 8 < w; ++i) {
      double v = dark ? (((i + j) % 2) ? 0.16 : 0.22) : (((i + j) % 2) ? 0.86 : 0.95);
      cairo_set_source_rgb(cr, v * 0.8, v, v);
      cairo_rectangle(cr, x + i * 8, y + j * 8, 8, 8);
      cairo_fill(cr);
    }
  cairo_restore(cr);
}

// Measuring again with CellSize makes the box match the room Layout set aside, so nothing has to
// be passed between the two.
void DrawCell(cairo_t* cr, const Cell& c, double x, double y) {
  int w, h;
  CellSize(c, &w, &h);
  RoundRect(cr, x, y, w, h, 6);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // The path is kept because the outline below strokes the same rounded rectangle.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.85, 0.88, 0.88);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  double iw = cairo_image_surface_get_width(c.image) * c.scale, ih = cairo_image_surface_get_height(c.image) * c.scale;
  double ix = x + (w - iw) / 2, iy = y + 6;
  Checker(cr, ix, iy, iw, ih, MostlyLight(c.image));
  // The scale applies only up to the restore; the captions after it are placed in sheet pixels.
  cairo_save(cr);
  cairo_translate(cr, ix, iy);
  cairo_scale(cr, c.scale, c.scale);
  cairo_set_source_surface(cr, c.image, 0, 0);
  // The filter belongs to the current source pattern, so it must be set after the surface becomes
  // the source. Nearest keeps the edges of enlarged pixels sharp, and the best filter smooths
  // reduced ones.
  cairo_pattern_set_filter(cairo_get_source(cr), c.scale > 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
  DrawText(cr, c.line1, Label(false), x + w / 2.0, iy + ih + 14, kCentre);
  DrawText(cr, c.line2, Label(true), x + w / 2.0, iy + ih + 31, kCentre);
}

// Lays the sections out (draw = false only measures); returns the height used.
int Layout(cairo_t* cr, const std::vector<Section>& sections, bool draw) {
  // The extra 50 pixels hold the sheet title, which WritePreview draws itself. Whatever moves x or
  // y below must stay outside the draw checks, or the measured height would no longer fit the
  // drawn sheet.
  int y = kMargin + 50;
  for (const Section& s : sections) {
    if (draw) {
      TextStyle t;
      t.px = 18;
      t.bold = true;
      t.colour = Hex(0x0A3340);
      DrawText(cr, s.title, t, kMargin, y + 12, kLeft);
      cairo_rectangle(cr, kMargin, y + 26, kSheetW - 2 * kMargin, 2);
      SetColour(cr, Hex(0xF5C451));
      cairo_fill(cr);
    }
    y += 38;
    int x = kMargin, rowH = 0;
    for (const Cell& c : s.cells) {
      int w, h;
      CellSize(c, &w, &h);
      // The second condition stops a cell wider than the sheet from leaving an empty row. In the
      // first section, cells 612 wide start at 24 and 652; the hall cell, 1036 wide, would start
      // at 1280 and pass the limit of 1536, so it opens a new row.
      if (x + w > kSheetW - kMargin && x > kMargin) {
        x = kMargin;
        y += rowH + kGap;
        rowH = 0;
      }
      if (draw)
        DrawCell(cr, c, x, y);
      x += w + kGap;
      rowH = std::max(rowH, h);
    }
    y += rowH + 2 * kGap;
  }
  return y + kMargin;
}

// The caller owns the returned surface and must destroy it. The callback runs before this returns,
// so lambdas may capture locals by reference.
cairo_surface_t* Compose(int w, int h, const std::function<void(cairo_t*)>& f) {
  cairo_surface_t* s = NewSurface(w, h);
  cairo_t* cr = NewContext(s);
  f(cr);
  cairo_destroy(cr);
  return s;
}

// This replaces the current source of the context, so a caller that fills a shape afterwards must
// set its colour again.
void Blit(cairo_t* cr, cairo_surface_t* s, double x, double y) {
  cairo_set_source_surface(cr, s, x, y);
  cairo_paint(cr);
}

// The frame box as the message box and the tip draw it: a x b centre tiles and their border,
// one corner optionally replaced by a pointer picture.
cairo_surface_t* FrameBox(const Skin& skin, int a, int b, int pointerDir, const std::string& text,
                          const std::vector<std::string>& buttons) {
  const int s = kTileSize;
  return Compose((a + 2) * s, (b + 2) * s, [&](cairo_t* cr) {
    auto tile = [&](int id, int x, int y) { Blit(cr, skin.pictures[id].surface, x, y); };
    for (int row = 0; row < b + 2; ++row)
      for (int col = 0; col < a + 2; ++col) {
        // Row and column collapse to first, middle or last, giving ids 256 to 264 row by row;
        // every inner tile is 260. Using an id as an index relies on FillReservedSlots, which
        // fills the gaps and sorts the list.
        int pr = row == 0 ? 0 : row == b + 1 ? 2 : 1, pc = col == 0 ? 0 : col == a + 1 ? 2 : 1;
        int id = 256 + pr * 3 + pc;
        // Direction 0 replaces bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
        if (pointerDir >= 0) {
          // Each entry is a row class and a column class. Direction 1 is {0, 0}, so picture 266
          // takes the top-left tile; -1 keeps all four corners.
          const int corner[4][2] = {{2, 0}, {0, 0}, {2, 2}, {0, 2}};
          if (pr == corner[pointerDir][0] && pc == corner[pointerDir][1])
            id = 265 + pointerDir;
        }
        tile(id, col * s, row * s);
      }
    TextStyle t;
    t.px = 14;
    t.colour = Hex(0xFFFF00);
    DrawText(cr, text, t, (a + 2) * s / 2.0, s + 10, kCentre);
    const Animation& msgButton = skin.animations[15];
    cairo_surface_t* face = skin.pictures[msgButton.frames[0].picture].surface;
    int bw = cairo_image_surface_get_width(face), n = (int)buttons.size();
    for (int i = 0; i < n; ++i) {
      // Each button is centred in an equal share of the inner width. With a = 12 and two buttons a
      // slot is 96 wide, so the centres fall at 64 and 160. A tip passes no buttons, so the
      // division by n is not reached.
      double slot = (double)(a * s) / n, x = s + slot * i + (slot - bw) / 2, y = s + 20 + s;
      // The first button shows frame 1, the hover face, and the others their normal face.
      Blit(cr, skin.pictures[msgButton.frames[i == 0 ? 1 : 0].picture].surface, x, y);
      DrawText(cr, buttons[i], t, x + bw / 2.0, y + 13, kCentre);
    }
  });
}

// A frame stores a picture id, which then serves as the index into the picture list. The surface
// stays the skin's and must not be destroyed by the caller.
cairo_surface_t* AniFace(const Skin& skin, int ani, int frame) {
  return skin.pictures[skin.animations[ani].frames[frame].picture].surface;
}

TextStyle Plain(uint32_t rgb, double px = 14) {
  TextStyle t;
  t.px = px;
  t.colour = Hex(rgb);
  return t;
}

// The login dialog as the lobby lays it out (the register button hovered, the box ticked).
cairo_surface_t* LoginMock(const Skin& skin) {
  return Compose(600, 400, [&](cairo_t* cr) {
    for (const Picture& p : skin.pictures)
      if (p.file == kLoginBackground)
        Blit(cr, p.surface, 0, 0);
    // Each row is animation, x, y and frame: {16, 93, 63, 1} puts the second frame of animation 16
    // at 93, 63.
    const int at[][4] = {{14, 518, 0, 0}, {4, 554, 0, 0},  {11, 84, 280, 0}, {7, 302, 63, 0},
                         {3, 409, 63, 0}, {16, 93, 63, 1}, {8, 196, 63, 0},  {13, 111, 237, 2}};
    for (const auto& a : at)
      Blit(cr, AniFace(skin, a[0], a[3]), a[1], a[2]);
    TextStyle info = Plain(0x000000);
    info.shadow = Hex(0xFFFFFF);
    info.shadowDx = 1;
    DrawText(cr, "如果您还没有注册账号，请立即注册。", info, 24, 112, kLeft);
    DrawText(cr, "qingfeng01", Plain(0x000000, 16), 102, 158, kLeft);
    DrawText(cr, "********", Plain(0x000000, 16), 102, 213, kLeft);
    cairo_rectangle(cr, 344, 97, 235, 276);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_rectangle(cr, 344, 97, 235, 22);
    SetColour(cr, Hex(0x0E4753));
    cairo_fill(cr);
    DrawText(cr, "最新公告（网页）", Plain(0xFFFFFF, 12), 354, 108, kLeft);
  });
}

cairo_surface_t* CreateMock(const Skin& skin) {
  return Compose(600, 400, [&](cairo_t* cr) {
    Blit(cr, skin.pictures[271].surface, 0, 0);
    Blit(cr, AniFace(skin, 4, 0), 554, 0);
    cairo_surface_t* submit = AniFace(skin, 5, 0);
    int sw = cairo_image_surface_get_width(submit), sh = cairo_image_surface_get_height(submit);
    // Centred across the dialog, with its lower edge 32 pixels above the bottom.
    Blit(cr, submit, (600 - sw) / 2, 400 - sh - 32);
    TextStyle title = Plain(0x0000FF);
    title.shadow = Hex(0xC4C4C4);
    title.shadowDx = 1;
    DrawText(cr, "等待输入：", title, 40, 58, kLeft);
    TextStyle desc = Plain(0xFF0000);
    desc.shadow = Hex(0xC4C4C4);
    desc.shadowDx = 1;
    DrawText(cr, "您的账号需要补充以下信息。", desc, 40, 88, kLeft);
    const char* rows[2] = {"账号：abc，请修改：", "请您补充填写“昵称”："};
    for (int i = 0; i < 2; ++i) {
      int y = 128 + i * 100;
      TextStyle l = Plain(0x000000);
      l.shadow = Hex(0x7F7F7F);
      l.shadowDx = 1;
      DrawText(cr, rows[i], l, 40, y + 8, kLeft);
      cairo_rectangle(cr, 320, y, 200, 20);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
      if (i == 0)
        DrawText(cr, "abc", Plain(0x000000, 16), 320, y + 10, kLeft);
    }
  });
}

// The hall at a client width of 1024, laid out as the lobby does, with a tip shown.
cairo_surface_t* HallMock(const Skin& skin) {
  const int W = 1024, H = 640;
  return Compose(W, H, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Top bar: the picture, its column at width - 8 repeated, its last seven columns at the end.
    cairo_surface_t* bar = skin.pictures[278].surface;
    int bw = cairo_image_surface_get_width(bar), bh = cairo_image_surface_get_height(bar);
    cairo_save(cr);
    // The clip holds back the last seven columns, which are drawn separately at the right end.
    cairo_rectangle(cr, 1, 1, bw - 7, bh);
    cairo_clip(cr);
    Blit(cr, bar, 1, 1);
    cairo_restore(cr);
    for (int x = bw - 7; x < W - 7; ++x) {
      cairo_save(cr);
      cairo_rectangle(cr, 1 + x, 1, 1, bh);
      cairo_clip(cr);
      // The shift puts column bw - 8 of the picture exactly on the one-pixel clip at 1 + x, so
      // that column is repeated across the gap.
      Blit(cr, bar, 1 + x - (bw - 8), 1);
      cairo_restore(cr);
    }
    cairo_save(cr);
    cairo_rectangle(cr, 1 + W - 7, 1, 7, bh);
    cairo_clip(cr);
    Blit(cr, bar, 1 + W - bw, 1);
    cairo_restore(cr);
    Blit(cr, skin.pictures[279].surface, 1, 85);
    // Integer division gives a slot of 764 / 5 = 152 and a start of 26 + 240 = 266, so the five
    // buttons stand at 266, 418, 570, 722 and 874.
    int slot = (W - 260) / 5, x0 = (slot - 100) / 2 + 240;
    const int tools[5] = {2, 6, 1, 18, 9};
    for (int i = 0; i < 5; ++i)
      Blit(cr, AniFace(skin, tools[i], i == 2 ? 1 : 0), x0 + i * slot, 0);
    Blit(cr, AniFace(skin, 14, 0), W - 76, 2);
    Blit(cr, AniFace(skin, 4, 0), W - 40, 2);
    Blit(cr, AniFace(skin, 10, 0), 128, 85);
    // Parts are stacked at one point in this order, later ones covering earlier ones. Their
    // picture numbers index spritePictures, not the main picture list.
    for (int part : {2, 0, 0})
      Blit(cr, skin.spritePictures[skin.parts[part].picture].surface, 4, 118);
    TextStyle card = Plain(0x404040);
    DrawText(cr, "青枫棋友", card, 80, 126, kLeft);
    DrawText(cr, "银行：12800", card, 80, 142, kLeft);
    DrawText(cr, "奖牌：36", card, 80, 158, kLeft);
    DrawText(cr, "普通用户", card, 80, 174, kLeft);
    // The tree and the browser are widgets; placeholders show where they go.
    const char* items[] = {"青枫游戏(176)(共176)", "棋牌游戏(164)", "    斗地主(128)", "    中国象棋(36)",
                           "休闲游戏(12)", "    连连看(12)"};
    for (int i = 0; i < 6; ++i)
      DrawText(cr, items[i], Plain(0x000000, 12), 12, 290 + i * 18, kLeft);
    // Half-pixel coordinates centre the one-pixel line on a pixel row or column; whole ones would
    // smear it over two.
    cairo_rectangle(cr, 257.5, 85.5, W - 258, H - 86);
    cairo_set_source_rgb(cr, 0.8, 0.85, 0.85);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    DrawText(cr, "（网页：游戏帮助）", Plain(0x9AA8AC), 257 + (W - 258) / 2.0, 360, kCentre);
    cairo_surface_t* tip = FrameBox(skin, 6, 1, 1, "双击进入游戏", {});
    Blit(cr, tip, 60, 300);
    // This box is not in the owned list, so it is released here, once it has been painted.
    cairo_surface_destroy(tip);
  });
}

}  // namespace

bool WritePreview(const Skin& skin, const std::string& pngPath) {
  std::vector<Section> sections;
  // Composed surfaces are collected here because the cells hold bare pointers; they may be
  // destroyed only after the second Layout pass.
  std::vector<cairo_surface_t*> owned;
  char buf[160];

  Section screens{"界面效果（按程序的布局摆放）", {}};
  cairo_surface_t* loginMock = LoginMock(skin);
  cairo_surface_t* createMock = CreateMock(skin);
  cairo_surface_t* hallMock = HallMock(skin);
  owned.insert(owned.end(), {loginMock, createMock, hallMock});
  screens.cells.push_back(Cell{loginMock, 1, "登录对话框", "注册按钮为悬停状态，已勾选保存密码"});
  screens.cells.push_back(Cell{createMock, 1, "创建游戏角色", "两行补充信息"});
  screens.cells.push_back(Cell{hallMock, 1, "大厅 1024 × 640", "金币充值为悬停状态，显示一个提示"});
  sections.push_back(screens);

  Section pics{"图片列表（编号 · 名称）", {}};
  int firstReserved = -1;
  std::string reservedText;
  // The loop runs one step past the end so that a run reaching the last slot is still closed.
  // Reserved slots 5, 6 and 7 are written as "5-7 " when i is 8, and a single slot 9 as "9-9 ".
  for (size_t i = 0; i <= skin.pictures.size(); ++i) {
    bool reserved = i < skin.pictures.size() && skin.pictures[i].reserved;
    if (reserved && firstReserved < 0)
      firstReserved = (int)i;
    if (!reserved && firstReserved >= 0) {
      std::snprintf(buf, sizeof buf, "%d-%d ", firstReserved, (int)i - 1);
      reservedText += buf;
      firstReserved = -1;
    }
  }
  for (const Picture& p : skin.pictures) {
    if (p.reserved)
      continue;
    pics.cells.push_back(Cell{p.surface, FitScale(p.surface), "#" + std::to_string(p.id) + " " + p.title, p.file});
  }
  pics.title += "　保留（指向空图片）：" + reservedText;
  sections.push_back(pics);

  Section anis{"动画（编号 · 每一帧）", {}};
  for (const Animation& a : skin.animations)
    for (size_t j = 0; j < a.frames.size(); ++j) {
      const Picture& p = skin.pictures[a.frames[j].picture];
      // A soundFrame left at 0xFFFF matches no ordinary frame index, so silent animations get no
      // mark; AddButton sets 2, which marks the pressed face.
      std::snprintf(buf, sizeof buf, "动画%d 帧%zu%s", a.id, j, (int)j == a.soundFrame ? " 有声" : "");
      anis.cells.push_back(Cell{p.surface, FitScale(p.surface), buf, a.title + " · 图片#" + std::to_string(p.id)});
    }
  sections.push_back(anis);

  Section composed{"组合效果", {}};
  cairo_surface_t* box = FrameBox(skin, 12, 4, -1, "确定要退出青枫游戏大厅吗？", {"确定", "取消"});
  cairo_surface_t* tip = FrameBox(skin, 9, 1, 1, "双击进入游戏", {});
  owned.insert(owned.end(), {box, tip});
  composed.cells.push_back(Cell{box, 1, "消息框 (256-264, 动画15)", "a = 12, b = 4"});
  composed.cells.push_back(Cell{tip, 1, "提示 方向1 (266)", "a = 9, b = 1"});
  // The text in buf is copied into the cell's string, so the next call may overwrite it. The
  // surface goes into owned for the final clean-up.
  auto avatar = [&](int b0, int b1, int b2) {
    cairo_surface_t* s = Compose(kAvatarW, kAvatarH, [&](cairo_t* cr) {
      for (int part : {b0, b1, b2})
        Blit(cr, skin.spritePictures[skin.parts[part].picture].surface, 0, 0);
    });
    owned.push_back(s);
    std::snprintf(buf, sizeof buf, "头像 (%d, %d, %d)", b0, b1, b2);
    composed.cells.push_back(Cell{s, 1.5, buf, b0 == 2 && b1 == 0 && b2 == 0 ? "默认" : ""});
  };
  avatar(2, 0, 0);
  avatar(5, 1, 3);
  avatar(200, 0, 0);
  avatar(0, 0, 0);
  const Picture* face = nullptr;
  const Picture* track = nullptr;
  const Picture* bar = nullptr;
  for (const Picture& p : skin.loose) {
    if (p.file == "Update\\bg_Update.png")
      face = &p;
    if (p.file == "Update\\bg_Step.png")
      track = &p;
    if (p.file == "Update\\fg_Step.png")
      bar = &p;
  }
  // The updater picture is left out of the sheet unless all three files were found.
  if (face && track && bar) {
    cairo_surface_t* upd = Compose(400, 180, [&](cairo_t* cr) {
      Blit(cr, track->surface, 37, 119);
      // The bar slides instead of being resized: 62 * 325 / 100 is 201 in integers, so it starts
      // at -86. The face is painted after track and bar, so they show only where it is
      // transparent.
      Blit(cr, bar->surface, 62 * 325 / 100 - 287, 119);
      Blit(cr, face->surface, 0, 0);
      // These two are picked by position, so this depends on the order in which the loose pictures
      // were added.
      Blit(cr, skin.loose[3].surface, 0, 0);
      Blit(cr, skin.loose[4].surface, 360, 0);
      TextStyle t;
      t.px = 14;
      t.colour = Hex(0x000000);
      DrawText(cr, "(QZGAMES)自动下载/升级 V2.0", t, 32, 13, kLeft);
      DrawText(cr, "正在下载：斗地主", t, 16, 49, kLeft);
      DrawText(cr, "完成62%[1,245,共2,008]。", t, 16, 97, kLeft);
    });
    owned.push_back(upd);
    composed.cells.push_back(Cell{upd, 1, "更新程序 62%", "Update\\ 的图片组合"});
  }
  sections.push_back(composed);

  Section sprites{"头像部件图片（精灵图片索引）", {}};
  for (size_t i = 0; i < skin.spritePictures.size(); ++i) {
    const Picture& p = skin.spritePictures[i];
    sprites.cells.push_back(Cell{p.surface, 1, "#" + std::to_string(i) + " " + p.title, p.file});
  }
  sections.push_back(sprites);

  Section loose{"更新程序图片", {}};
  for (const Picture& p : skin.loose)
    loose.cells.push_back(Cell{p.surface, FitScale(p.surface), p.title, p.file});
  sections.push_back(loose);

  Section icons{"图标", {}};
  for (const Icon& icon : skin.icons)
    for (const auto& [size, s] : icon.sizes)
      icons.cells.push_back(Cell{s, 1, std::to_string(icon.id) + " " + icon.title, std::to_string(size) + " px"});
  icons.cells.push_back(Cell{skin.appIcon256, 0.5, "桌面图标", "hicolor 256 px"});
  sections.push_back(icons);

  // A surface has a fixed size, so the height must be known before it is created. The measuring
  // pass never touches the context, which is why null will do.
  int height = Layout(nullptr, sections, false);
  cairo_surface_t* sheet = NewSurface(kSheetW, height);
  cairo_t* cr = NewContext(sheet);
  cairo_set_source_rgb(cr, 0.95, 0.97, 0.96);
  cairo_paint(cr);
  TextStyle title;
  title.px = 24;
  title.bold = true;
  title.colour = Hex(0x0A3340);
  DrawText(cr, "青枫游戏 默认皮肤 · 总览", title, kMargin, kMargin + 14, kLeft);
  // The sections must be unchanged since the measuring pass, or the drawing would not match the
  // sheet's height.
  Layout(cr, sections, true);
  cairo_destroy(cr);
  bool ok = WritePng(sheet, pngPath);
  cairo_surface_destroy(sheet);
  // Composed surfaces are released whether or not the write succeeded; the skin's own pictures are
  // left alone.
  for (cairo_surface_t* s : owned)
    cairo_surface_destroy(s);
  if (!ok)
    std::fprintf(stderr, "hallgate-skin: cannot write %s\n", pngPath.c_str());
  return ok;
}

}  // namespace skin
