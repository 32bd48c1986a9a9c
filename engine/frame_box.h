// A box drawn from nine square tiles: top-left, top, top-right, left, centre, right, bottom-left,
// bottom, bottom-right. A box of a columns and b rows of centre tiles is (a + 2) s by (b + 2) s.
#pragma once
#include "platform/types.h"

class Surface;

// The tile size: the width of the centre piece, 0 when it cannot be loaded.
int FrameBoxTileSize(const WORD ids[9]);
// Blends every tile (BLIT_TRANS, alpha 255) into target with the box's top-left at pos, inside
// clip only (the engine passes its dirty rectangle).
void DrawFrameBox(Surface* target, POINT pos, const WORD ids[9], int a, int b, const RECT& clip);
