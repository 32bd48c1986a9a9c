/*
 * Draws a resizable frame from square tiles looked up by id in the picture manager: the corners
 * once, the edges and centre repeated to fill the size. Each tile is clipped on its own.
 */
#include "engine/frame_box.h"

#include "engine/engine.h"
#include "media/pic_manager.h"
#include "media/surface.h"

int FrameBoxTileSize(const WORD ids[9])
{
  Surface* s = g_Engine.pics ? g_Engine.pics->GetPicSurface(ids[4]) : nullptr;
  return s ? s->Width() : 0;
}

namespace {
void DrawTile(Surface* target, WORD id, int x, int y, const RECT& clip)
{
  Surface* tile = g_Engine.pics->GetPicSurface(id);
  if (!tile)
    return;
  RECT r = RectIntersect(RECT{x, y, x + tile->Width(), y + tile->Height()}, clip);
  if (RectEmpty(r))
    return;
  // The source offset skips the clipped part: a tile at x 10 with the clip starting at 14 is read
  // from its column 4.
  tile->BlitTrans(target, r.left - x, r.top - y, r.left, r.top, r.right - r.left, r.bottom - r.top, 255);
}
}  // namespace

void DrawFrameBox(Surface* target, POINT pos, const WORD ids[9], int a, int b, const RECT& clip)
{
  // Without a picture manager the size is 0, and the return below keeps DrawTile from using a null
  // manager.
  const int s = FrameBoxTileSize(ids);
  if (!target || s <= 0)
    return;
  const int x = pos.x, y = pos.y;
  // With s 16 and a 3, the right column starts at x + 64 and the box is 80 wide.
  const int right = x + s * (a + 1), bottom = y + s * (b + 1);
  DrawTile(target, ids[0], x, y, clip);
  DrawTile(target, ids[2], right, y, clip);
  DrawTile(target, ids[6], x, bottom, clip);
  DrawTile(target, ids[8], right, bottom, clip);
  for (int i = 0; i < a; ++i) {
    DrawTile(target, ids[1], x + s * (i + 1), y, clip);
    DrawTile(target, ids[7], x + s * (i + 1), bottom, clip);
  }
  for (int j = 0; j < b; ++j) {
    DrawTile(target, ids[3], x, y + s * (j + 1), clip);
    DrawTile(target, ids[5], right, y + s * (j + 1), clip);
    for (int i = 0; i < a; ++i)
      DrawTile(target, ids[4], x + s * (i + 1), y + s * (j + 1), clip);
  }
}
