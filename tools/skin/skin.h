// The default skin as a catalogue: every picture with its id and file, every animation with its
// frames, the sounds, the avatar parts, the icons and the updater's pictures. The art is drawn
// into it (art_*.cpp); the writer lays it out as a program folder, the preview as a contact sheet.
// Paths are program-relative in Windows form ('\'); names, paths and captions are GBK, as the
// programs read them.
#pragma once
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

namespace skin {

struct Picture {
  int id = -1;            // position in the picture list; -1 for pictures outside it
  std::string file;       // program-relative, e.g. "LoginScript\Btn\Login_0.png"
  std::string title;      // what it is, for the contact sheet
  cairo_surface_t* surface = nullptr;  // shared with other entries of the same file
  bool reserved = false;  // a list slot the programs do not use (points at the empty picture)
  int offX = 0, offY = 0;
};

struct Frame {
  int picture;  // picture id
  int wait = 1;
  const char* mode = "BLIT_TRANS";
  int alpha = 255;
};

struct Animation {
  int id;
  std::string file;   // "动画脚本\Btn\Login.ini"
  std::string title;
  std::vector<Frame> frames;
  int width = 0, height = 0;
  int step = 0;         // button faces stand still
  int repeat = 0xFFFF;  // written only when it is not the default
  int soundFrame = 0xFFFF;
  std::string sound;  // a sound file of the list; required by the animation reader
};

struct Sound {
  std::string file;  // "LoginScript\Snd\Click.wav"
  std::string title;
  std::vector<int16_t> samples;  // interleaved stereo, 22050 Hz
};

struct AvatarPart {
  std::string name;  // part name (header text)
  int picture;       // index into Skin::spritePictures
};

struct Icon {
  int id;  // icon number of the program (101 ...)
  std::string title;
  std::vector<std::pair<int, cairo_surface_t*>> sizes;  // size -> picture
};

struct Skin {
  std::vector<Picture> pictures;        // the picture list, in id order
  std::vector<Animation> animations;    // in id order
  std::vector<Sound> sounds;            // in id order
  std::vector<Picture> spritePictures;  // the sprite picture index, in order
  std::vector<AvatarPart> parts;        // sprite parts, in id order
  std::vector<Picture> loose;           // files outside the lists (the updater's pictures)
  std::vector<Icon> icons;
  cairo_surface_t* appIcon256 = nullptr;  // the desktop icon, largest size
};

// Fixed names of the skin.
constexpr const char* kPicListPath = "LoginScript\\PicList.ini";
constexpr const char* kSndListPath = "LoginScript\\SndList.ini";
constexpr const char* kAniListPath = "LoginScript\\AniList.ini";
constexpr const char* kSpritePackPath = "Public\\Spr\\SpiritePartType.Bin";
constexpr const char* kSpriteIndexPath = "Public\\Spr\\SpiritePartPic.Bin";
constexpr const char* kLoginBackground = "LOGINPACK\\mZXHallGate.jpg";
constexpr int kTileSize = 16;  // frame-box and pointer tiles
constexpr int kAvatarW = 71, kAvatarH = 96;
constexpr int kAvatarPartCount = 256;  // every byte of an avatar number names a part

// Builds the whole skin (draws every picture, synthesises the sounds).
Skin BuildSkin();

// Art, one file per screen (art_*.cpp).
void DrawCommonArt(Skin& skin);   // empty picture, frame box, pointers, spinner, message-box face
void DrawLoginArt(Skin& skin);    // login background, its buttons and check box, title buttons
void DrawHallArt(Skin& skin);     // top bar, top-bar buttons, game-list title, self-service
void DrawCreateArt(Skin& skin);   // create-character background and its submit button
void DrawAvatarArt(Skin& skin);   // sprite pictures and parts
void DrawUpdaterArt(Skin& skin);  // Update\ pictures
void DrawIconArt(Skin& skin);     // program icons
void MakeSounds(Skin& skin);

// Program folder. false with a message on stderr on failure.
bool WriteProgramFolder(const Skin& skin, const std::string& folder);
// The site file an installed program folder gets: the same site, not in test mode.
bool WriteInstalledSiteFile(const std::string& path);
// Contact sheet of every picture and every animation frame.
bool WritePreview(const Skin& skin, const std::string& pngPath);
// The twin of every picture file: twice its size, drawn by the same art at scale 2 (twins, a
// skin built so), beside it under TwinPath's name. false when a twin does not match its picture.
bool WriteTwins(const Skin& skin, const Skin& twins, const std::string& folder);
// One line per picture file: "<relative path> <width> <height> <checksum or ->", for the tests;
// FILE.scramble lists the pictures the packer scrambles, their twins (when given) included.
bool WriteManifest(const Skin& skin, const std::string& path, const Skin* twins = nullptr);

// Helpers shared by the art files.
Picture& AddPicture(Skin& skin, int id, const std::string& file, const std::string& title, cairo_surface_t* s);
// A button animation of three pictures (normal, hover, pressed) that clicks on its pressed frame.
void AddButton(Skin& skin, int aniId, int firstPicId, const std::string& aniFile, const std::string& picBase,
               const std::string& title, cairo_surface_t* faces[3], const std::string& sound);

}  // namespace skin
