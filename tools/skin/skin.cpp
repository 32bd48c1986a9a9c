#include "tools/skin/skin.h"

#include <algorithm>

#include "tools/skin/canvas.h"

namespace skin {

// Ids below 256 are handed out in drawing order; the ids the programs name (256 and up) are
// given explicitly.
static int NextFreeId(const Skin& skin) {
  int next = 0;
  for (const Picture& p : skin.pictures)
    if (p.id < 256)
      next = std::max(next, p.id + 1);
  return next;
}

Picture& AddPicture(Skin& skin, int id, const std::string& file, const std::string& title, cairo_surface_t* s) {
  Picture p;
  p.id = id < 0 ? NextFreeId(skin) : id;
  p.file = file;
  p.title = title;
  p.surface = s;
  skin.pictures.push_back(p);
  return skin.pictures.back();
}

void AddButton(Skin& skin, int aniId, int firstPicId, const std::string& aniFile, const std::string& picBase,
               const std::string& title, cairo_surface_t* faces[3], const std::string& sound) {
  static const char* kStates[3] = {"常态", "悬停", "按下"};
  Animation a;
  a.id = aniId;
  a.file = aniFile;
  a.title = title;
  a.width = UnitWidth(faces[0]);
  a.height = UnitHeight(faces[0]);
  for (int i = 0; i < 3; ++i) {
    int id = firstPicId < 0 ? -1 : firstPicId + i;
    Picture& p = AddPicture(skin, id, picBase + "_" + std::to_string(i) + ".png", title + " " + kStates[i], faces[i]);
    a.frames.push_back(Frame{p.id});
  }
  a.soundFrame = 2;  // the click sounds when the button is pressed
  a.sound = sound;
  skin.animations.push_back(a);
}

// Slots of the picture list the programs do not use still need a loadable entry; they name the
// empty picture.
static void FillReservedSlots(Skin& skin) {
  int maxId = 0;
  for (const Picture& p : skin.pictures)
    maxId = std::max(maxId, p.id);
  std::vector<bool> used(maxId + 1, false);
  for (const Picture& p : skin.pictures)
    used[p.id] = true;
  const Picture empty = skin.pictures.front();
  for (int id = 0; id <= maxId; ++id) {
    if (used[id])
      continue;
    Picture p = empty;
    p.id = id;
    p.title = "保留";
    p.reserved = true;
    skin.pictures.push_back(p);
  }
  std::sort(skin.pictures.begin(), skin.pictures.end(), [](const Picture& a, const Picture& b) { return a.id < b.id; });
  std::sort(skin.animations.begin(), skin.animations.end(),
            [](const Animation& a, const Animation& b) { return a.id < b.id; });
}

Skin BuildSkin() {
  Skin skin;
  MakeSounds(skin);
  DrawCommonArt(skin);  // picture 0 comes first
  DrawLoginArt(skin);
  DrawHallArt(skin);
  DrawCreateArt(skin);
  DrawAvatarArt(skin);
  DrawUpdaterArt(skin);
  DrawIconArt(skin);
  FillReservedSlots(skin);
  return skin;
}

}  // namespace skin
