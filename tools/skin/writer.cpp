// Lays the skin out as a program folder: picture files, WAV files, the text lists and the
// animation files in the engine's formats, the sprite data pack with its picture index, the
// icons and the demo's site file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "media/picture_twin.h"
#include "tools/skin/canvas.h"
#include "tools/skin/skin.h"

namespace fs = std::filesystem;

namespace skin {

static std::string Native(const std::string& folder, const std::string& rel) { return NativeUnder(folder, rel); }

// Returns false so that a caller can report and give up in one statement, as in return Fail(...).
static bool Fail(const std::string& what) {
  std::fprintf(stderr, "hallgate-skin: %s\n", what.c_str());
  return false;
}

// The error code is tested rather than the result of create_directories, which is also false when
// the folder already exists.
static bool MakeParent(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return !ec;
}

// Binary mode keeps the bytes as given: a platform that turns a newline into two characters would
// otherwise change the WAV and sprite data. An existing file is replaced.
static bool WriteBytes(const std::string& path, const std::string& bytes) {
  if (!MakeParent(path))
    return Fail("cannot create the folder of " + path);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), (std::streamsize)bytes.size());
  // Closing flushes the buffer, so a write that fails only at this point still shows in the good()
  // test below.
  f.close();
  return f.good() ? true : Fail("cannot write " + path);
}

// Text files of the programs are GBK, as the literals that make them.
static bool WriteGbk(const std::string& path, const std::string& gbk) { return WriteBytes(path, gbk); }

// Decides the format in WritePicture and whether WriteManifest gives a checksum, so both agree on
// a file. The upper-casing is done on a copy and makes ".jpg" match; the unsigned char cast is
// needed because GBK bytes can be negative as char, which toupper does not accept.
static bool IsJpeg(const std::string& file) {
  std::string up = file;
  for (char& c : up)
    c = (char)std::toupper((unsigned char)c);
  return up.find(".JPG") != std::string::npos;
}

static bool WritePicture(const std::string& folder, const std::string& rel, cairo_surface_t* s) {
  std::string path = Native(folder, rel);
  if (!MakeParent(path))
    return Fail("cannot create the folder of " + path);
  bool ok = IsJpeg(rel) ? WriteJpeg(s, path) : WritePng(s, path);
  return ok ? true : Fail("cannot write " + path);
}

// Little-endian record writing.
struct Bytes {
  std::string b;
  void U8(unsigned v) { b.push_back((char)(v & 0xFF)); }
  // Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped without notice, so
  // callers must pass values that fit.
  void U16(unsigned v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // A zero-terminated GBK text in a field of n bytes.
  bool Text(const std::string& gbk, size_t n) {
    // A text of exactly n bytes is refused too, since it would leave no room for the zero: a
    // 64-byte field takes at most 63 bytes. Nothing is appended on refusal.
    if (gbk.size() >= n)
      return false;
    b += gbk;
    b.append(n - gbk.size(), '\0');
    return true;
  }
};

// The 84-byte picture record of the indexes.
static bool PictureRecord(Bytes& out, int id, const Picture& p) {
  // The fields add up to the fixed size: six 16-bit values and two 32-bit ones make 20 bytes, the
  // name field 63 and the group byte 1, 84 in all. Changing one of them shifts every later record.
  out.U16(id);
  out.U16(UnitWidth(p.surface));
  out.U16(UnitHeight(p.surface));
  out.U16(0);
  // Offsets may be negative and are stored as two's complement, so -3 is written as FFFD.
  out.U16((uint16_t)p.offX);
  out.U16((uint16_t)p.offY);
  out.U32(0);
  out.U32(0);
  // The longest name is 62 bytes. When it does not fit, the first 20 bytes are already in the
  // buffer, so the caller must discard the whole index.
  if (!out.Text(p.file, 63))
    return false;
  out.U8(0);  // group
  return true;
}

// Sizes are in the art's units, not pixels, so they do not depend on the drawing scale. BuildSkin
// has already filled the gaps between ids and sorted the list, which is what lets the id serve as
// a position.
static std::string PicList(const Skin& skin) {
  std::string t = "// 图片列表：编号即在列表中的位置\nPICCOUNT=" + std::to_string(skin.pictures.size()) + "\n";
  for (const Picture& p : skin.pictures) {
    t += "PIC_ITEM " + std::to_string(p.id) + "\n{\n";
    t += "FNAME=" + p.file + "\n";
    t += "W=" + std::to_string(UnitWidth(p.surface)) + "\n";
    t += "H=" + std::to_string(UnitHeight(p.surface)) + "\n";
    t += "off_X=" + std::to_string(p.offX) + "\noff_Y=" + std::to_string(p.offY) + "\n}\n";
  }
  return t;
}

// A sound has no id of its own; its place in the vector is its number, so reordering the calls in
// MakeSounds renumbers the sounds.
static std::string SndList(const Skin& skin) {
  std::string t = "// 声音列表\nSNDCOUNT=" + std::to_string(skin.sounds.size()) + "\nMEMORY=0\n";
  for (size_t i = 0; i < skin.sounds.size(); ++i)
    t += "SND_ITEM " + std::to_string(i) + "\n{\nFNAME=" + skin.sounds[i].file + "\nTYPE=SND_COMMON\n}\n";
  return t;
}

static std::string AniList(const Skin& skin) {
  std::string t = "// 动画列表：编号即在列表中的位置\nANICOUNT=" + std::to_string(skin.animations.size()) + "\n";
  for (const Animation& a : skin.animations)
    t += "ANI_ITEM " + std::to_string(a.id) + "\n{\nFNAME=" + a.file + "\n}\n";
  return t;
}

static std::string AniFile(const Skin& skin, const Animation& a) {
  std::string t = "//" + a.title + "\n";
  t += "ANI_W=" + std::to_string(a.width) + "\nANI_H=" + std::to_string(a.height) + "\n";
  t += "CENTER_X=0\nCENTER_Y=0\nSTEP=" + std::to_string(a.step) + "\n";
  if (a.repeat != 0xFFFF)
    t += "REPEAT=" + std::to_string(a.repeat) + "\n";
  t += "FRAME_COUNT=" + std::to_string(a.frames.size()) + "\n";
  // Unlike REPEAT, the sound frame is written even at its default, as 65535. Buttons made by
  // AddButton write 2, their pressed face.
  t += "SNDFRAME=" + std::to_string(a.soundFrame) + "\nSNDFNAME=" + a.sound + "\n";
  for (size_t j = 0; j < a.frames.size(); ++j) {
    const Frame& f = a.frames[j];
    t += "FRAME_ITEM " + std::to_string(j) + "\n{\n";
    // The picture id is used directly as an index. This holds only after BuildSkin has filled and
    // sorted the list, so that the picture with id 300 stands at position 300.
    t += "PICFNAME=" + skin.pictures[f.picture].file + "\n";
    t += "off_X=0\noff_Y=0\nDRAWMODE=" + std::string(f.mode) + "\n";
    t += "TRUEALPHA=" + std::to_string(f.alpha) + "\nWAIT=" + std::to_string(f.wait) + "\n}\n";
  }
  return t;
}

static std::string Wav(const Sound& s) {
  Bytes b;
  // The samples vector counts left and right separately, two bytes each. The 0.05 second click has
  // 1102 sample pairs, so 2204 values and 4408 bytes of data.
  uint32_t data = (uint32_t)(s.samples.size() * 2);
  b.b = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk with its
  // header and 8 for the data header make 36. The click above gives 4444.
  b.U32(36 + data);
  b.b += "WAVEfmt ";
  b.U32(16);
  b.U16(1);      // PCM
  b.U16(2);      // channels
  b.U32(22050);  // samples per second
  // Bytes per second: 22050 pairs of 4 bytes. The rate must stay equal to kRate in sounds.cpp, or
  // the sounds play at another pitch and speed.
  b.U32(22050 * 4);
  b.U16(4);   // block alignment
  b.U16(16);  // bits per sample
  b.b += "data";
  b.U32(data);
  for (int16_t v : s.samples)
    b.U16((uint16_t)v);
  return b.b;
}

// Records are numbered by their position in spritePictures, not by Picture::id, because
// AvatarPart::picture refers to that position.
static bool SpriteFiles(const Skin& skin, const std::string& folder) {
  Bytes idx;
  idx.U16((unsigned)skin.spritePictures.size());
  for (size_t i = 0; i < skin.spritePictures.size(); ++i)
    if (!PictureRecord(idx, (int)i, skin.spritePictures[i]))
      return Fail("sprite picture name too long: " + skin.spritePictures[i].file);
  if (!WriteBytes(Native(folder, kSpriteIndexPath), idx.b))
    return false;

  // The header takes 134 bytes (64 for the path, three 16-bit values, 64 for the action name) and
  // each part 76, so 256 parts make a pack of 19590 bytes.
  Bytes pack;
  if (!pack.Text(kSpriteIndexPath, 64))
    return Fail("sprite index path too long");
  pack.U16((unsigned)skin.parts.size());
  pack.U16(1);  // format number; readers skip it
  pack.U16(1);  // one action
  if (!pack.Text("站立", 64))
    return Fail("action name");
  for (const AvatarPart& part : skin.parts) {
    if (!pack.Text(part.name, 68))
      return Fail("part name too long: " + part.name);
    pack.U32(1);           // actions
    pack.U16(1);           // frames per direction
    pack.U16(part.picture);  // first picture, counted from the first of the sprite index
  }
  return WriteBytes(Native(folder, kSpritePackPath), pack.b);
}

// The demo's site file is in test mode (the development server on this machine); an installed
// lobby's talks to the build's own addresses.
static std::string SiteFile(bool testMode) {
  // Starting from a std::string makes each + a concatenation instead of pointer arithmetic, and
  // the conditionals need their parentheses because + binds tighter than ?:.
  return std::string("<?xml version=\"1.0\" encoding=\"GBK\"?>\n") +
         (testMode ? "<!-- 演示站点：测试模式，连接本机的开发服务器 -->\n" : "<!-- 站点：连接平台的正式服务器 -->\n") +
         "<SITINFO>\n"
         "  <PUBLICNAME>青枫游戏</PUBLICNAME>\n"
         "  <CURSIT>青枫游戏</CURSIT>\n"
         "  <ROBOT_SERVERIP>127.0.0.1</ROBOT_SERVERIP>\n"
         "  <TESTMODE>" +
         (testMode ? "1" : "0") +
         "</TESTMODE>\n"
         "  <SITITEM>\n"
         "    <NAME>青枫游戏</NAME>\n"
         "    <BG_LOGINDLG>" +
         std::string(kLoginBackground) +
         "</BG_LOGINDLG>\n"
         "    <MINIPAGEURL></MINIPAGEURL>\n"
         "    <OFFICEURL></OFFICEURL>\n"
         "    <REGISTURL></REGISTURL>\n"
         "    <GETPWDURL></GETPWDURL>\n"
         "    <UPDATEACCOUNTINFOURL></UPDATEACCOUNTINFOURL>\n"
         "    <LOGINURL></LOGINURL>\n"
         "    <BUYURL></BUYURL>\n"
         "  </SITITEM>\n"
         "</SITINFO>\n";
}

// Stops at the first failure and leaves what has been written so far in the folder.
bool WriteProgramFolder(const Skin& skin, const std::string& folder) {
  // Pictures: each file once (reserved slots share the empty picture's file).
  std::set<std::string> written;
  // The set spans all three picture lists. A repeated file name counts as success, and the surface
  // of its first entry is the one written.
  auto picture = [&](const Picture& p) {
    if (!written.insert(p.file).second)
      return true;
    return WritePicture(folder, p.file, p.surface);
  };
  for (const Picture& p : skin.pictures)
    if (!picture(p))
      return false;
  for (const Picture& p : skin.spritePictures)
    if (!picture(p))
      return false;
  for (const Picture& p : skin.loose)
    if (!picture(p))
      return false;
  for (const Sound& s : skin.sounds)
    if (!WriteBytes(Native(folder, s.file), Wav(s)))
      return false;

  if (!WriteGbk(Native(folder, kPicListPath), PicList(skin)) || !WriteGbk(Native(folder, kSndListPath), SndList(skin)) ||
      !WriteGbk(Native(folder, kAniListPath), AniList(skin)))
    return false;
  for (const Animation& a : skin.animations)
    if (!WriteGbk(Native(folder, a.file), AniFile(skin, a)))
      return false;
  if (!SpriteFiles(skin, folder))
    return false;

  // Icons: Public\Icons\<number>_<size>.png; the desktop icon in every hicolor size.
  for (const Icon& icon : skin.icons)
    for (const auto& [size, s] : icon.sizes)
      if (!WritePicture(folder, "Public\\Icons\\" + std::to_string(icon.id) + "_" + std::to_string(size) + ".png", s))
        return false;
  // Expects a drawing scale of 1, which main restores before calling: at scale 2 the 16 unit icon
  // would be 32 pixels wide under the name for 16.
  auto appIcon = [&](int size, const std::string& rel) {
    cairo_surface_t* s = NewSurface(size, size);
    cairo_t* cr = cairo_create(s);
    // Dividing by 256.0 keeps the fraction, 0.1875 for size 48; an integer division would give 0
    // for every size below 256.
    cairo_scale(cr, size / 256.0, size / 256.0);
    cairo_set_source_surface(cr, skin.appIcon256, 0, 0);
    // The filter belongs to the source pattern, so it can only be set once the surface has become
    // the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    bool ok = WritePicture(folder, rel, s);
    cairo_surface_destroy(s);
    return ok;
  };
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    if (!appIcon(size, "Public\\Icons\\hallgate_" + std::to_string(size) + ".png"))
      return false;
  // The demo web site's logo.
  if (!appIcon(80, "site\\img\\logo.png"))
    return false;
  return WriteGbk(Native(folder, "SitInfo.xml"), SiteFile(true));
}

bool WriteInstalledSiteFile(const std::string& path) { return WriteGbk(path, SiteFile(false)); }

// Each picture file once, with its twin's entry: the lists of both skins run in the same order.
template <typename Visit>
static bool EachFileAndTwin(const Skin& skin, const Skin& twins, Visit visit) {
  const std::vector<Picture>* lists[3][2] = {{&skin.pictures, &twins.pictures},
                                             {&skin.spritePictures, &twins.spritePictures},
                                             {&skin.loose, &twins.loose}};
  std::set<std::string> seen;
  for (auto& pair : lists) {
    // Sizes are compared first because the loop below indexes both lists with the same i.
    if (pair[0]->size() != pair[1]->size())
      return Fail("the twin skin has another number of pictures");
    for (size_t i = 0; i < pair[0]->size(); ++i) {
      const Picture &p = (*pair[0])[i], &t = (*pair[1])[i];
      if (p.file != t.file)
        return Fail("the twin of " + p.file + " is " + t.file);
      // The insertion comes first, so a repeated file is skipped without a visit, though its name
      // has already been compared. A visitor that returns false ends the walk.
      if (seen.insert(p.file).second && !visit(p, t))
        return false;
    }
  }
  return true;
}

bool WriteTwins(const Skin& skin, const Skin& twins, const std::string& folder) {
  return EachFileAndTwin(skin, twins, [&](const Picture& p, const Picture& t) {
    // The twin is measured in raw pixels and the picture in units: a 71 x 96 picture needs a twin
    // of 142 x 192. UnitWidth of the twin would give 71 again and prove nothing.
    if (cairo_image_surface_get_width(t.surface) != 2 * UnitWidth(p.surface) ||
        cairo_image_surface_get_height(t.surface) != 2 * UnitHeight(p.surface))
      return Fail("the twin of " + p.file + " is not twice its size");
    return WritePicture(folder, TwinPath(p.file), t.surface);
  });
}

bool WriteManifest(const Skin& skin, const std::string& path, const Skin* twins) {
  // Every picture the engine loads, with the checksum of its pixels as the loader must deliver
  // them ("-" for JPEG, which is lossy), and the list of files the packer must scramble.
  std::string text, scramble;
  std::set<std::string> seen;
  auto line = [&](const Picture& p) {
    if (!seen.insert(p.file).second)
      return;
    // Holds only the numbers, at most 43 bytes with the closing zero; the file name is added
    // outside it, so a long name is not cut.
    char buf[64];
    int w = UnitWidth(p.surface), h = UnitHeight(p.surface);
    if (IsJpeg(p.file)) {
      std::snprintf(buf, sizeof buf, " %d %d -\n", w, h);
    } else {
      std::snprintf(buf, sizeof buf, " %d %d %016llx\n", w, h, (unsigned long long)StraightChecksum(p.surface));
      // The manifest keeps the Windows-form GBK path, while this list gets the native one:
      // LoginScript\Btn\Login_0.png becomes LoginScript/Btn/Login_0.png once the leading "./" is
      // cut off.
      scramble += Native(".", p.file).substr(2) + "\n";
    }
    text += p.file + buf;
  };
  for (const Picture& p : skin.pictures)
    line(p);
  for (const Picture& p : skin.spritePictures)
    line(p);
  for (const Picture& p : skin.loose)
    line(p);
  // Twins add names to the scramble list only, with no manifest line or checksum. A mismatch
  // between the skins returns here, before either file is touched.
  if (twins && !EachFileAndTwin(skin, *twins, [&](const Picture& p, const Picture&) {
        if (!IsJpeg(p.file))
          scramble += Native(".", TwinPath(p.file)).substr(2) + "\n";
        return true;
      }))
    return false;
  return WriteBytes(path, text) && WriteBytes(path + ".scramble", scramble);
}

}  // namespace skin
