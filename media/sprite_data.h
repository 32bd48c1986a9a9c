// Sprite parts: per body part, its actions as runs of pictures, one run per direction.
#pragma once
#include <vector>

#include "platform/types.h"

constexpr size_t SPRITE_PACK_PATH_SIZE = 64;
constexpr size_t SPRITE_ACTION_NAME_SIZE = 64;
constexpr size_t SPRITE_PART_HEADER_SIZE = 68;

// One action of a part: the pictures firstPic + d * framesPerDir ... (+ framesPerDir - 1)
// show direction d. firstPic is already a picture id of the manager.
struct SpriteAction {
  WORD wFramesPerDir = 0;
  WORD wFirstPic = 0;
};

struct SpiritePartData {
  BYTE header[SPRITE_PART_HEADER_SIZE] = {};  // leading NUL-terminated text: the part's name
  std::vector<SpriteAction> Actions;

  const char* Name() const { return reinterpret_cast<const char*>(header); }
};

// The pictures of an action in direction dir: firstPic + dir * frames + k for k < frames,
// all in 16-bit arithmetic.
inline WORD SpriteFramePic(const SpriteAction& action, WORD dir, WORD k)
{
  return WORD(action.wFirstPic + dir * action.wFramesPerDir + k);
}
