// The default skin as the programs see it: the program folder the build made is read with the
// programs' own readers, every id and name they use must resolve to something of the right
// size, every picture must decode through the descrambling loader to the pixels that were
// drawn, the tip must accept its style and the hall's avatar must build for any avatar number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../core/test_folder.h"
#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/sprite_layer.h"
#include "engine/tip_layer.h"
#include "media/pic_manager.h"
#include "media/picture_twin.h"
#include "media/surface.h"
#include "platform/path.h"

namespace {

// The checksum the skin tool records: straight B, G, R, A bytes, rows top to bottom, FNV-1a 64.
uint64_t Checksum(const Surface& s)
{
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < s.Height(); ++y) {
    const BYTE* row = reinterpret_cast<const BYTE*>(s.Row(y));
    for (int i = 0; i < s.Width() * 4; ++i) {
      hash ^= row[i];
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

struct ManifestEntry {
  std::string file;  // program-relative, Windows form
  int w = 0, h = 0;
  std::string checksum;  // "-" for JPEG
};

std::vector<ManifestEntry> ReadManifest()
{
  std::vector<ManifestEntry> out;
  std::ifstream f(std::string(HG_BINARY_DIR) + "/tools/skin/skin-manifest.txt");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream ls(line);
    ManifestEntry e;
    if (ls >> e.file >> e.w >> e.h >> e.checksum)
      out.push_back(e);
  }
  return out;
}

class SkinTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(HG_DIST_DIR);
    LogResetForTests();
    LogSetFolder(m_log.Win().c_str());
    LogOpen(0, false);
    PicManager::ResetInitOnceForTests();
    ASSERT_TRUE(pm.InitManager());
  }
  void TearDown() override
  {
    m_root.reset();
    ResetEngineHost();
    EngineReset();
    std::filesystem::current_path(m_previous);
    LogResetForTests();
  }
  // What the lobby reads at start-up, in its order.
  void ReadLobbyIndexes()
  {
    ASSERT_TRUE(pm.ReadPicIdx("LoginScript\\PicIdx.Bin", 0)) << pm.LastError();
    ASSERT_TRUE(pm.ReadSndIdx("LoginScript\\SndIdx.Bin", 0)) << pm.LastError();
    ASSERT_TRUE(pm.ReadAniIdx("LoginScript\\AniIdx.Bin", 0, 0, 0)) << pm.LastError();
    ASSERT_TRUE(pm.ReadSpritePack("Public\\Spr\\SpiritePartType.Bin", 0, true)) << pm.LastError();
  }
  // A root layer of a window that is not there, so layers can be made.
  void StartEngine()
  {
    GetEngineHost().getClientRect = [](HWND, RECT* rc) {
      *rc = RECT{0, 0, 600, 400};
      return true;
    };
    GetEngineHost().present = [](HWND, const BYTE*, int, int, int, const RECT&) {};
    HWND fake = reinterpret_cast<HWND>(uintptr_t(0x1000));
    m_root = std::make_unique<BackLayer>();
    ASSERT_TRUE(m_root->CreateMain(600, 400, fake, &pm));
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
    EngineInit(fake, m_root.get(), &pm, EngineProfile::Lobby);
  }

  PicManager pm;
  std::unique_ptr<BackLayer> m_root;

private:
  TestFolder m_log;
  std::filesystem::path m_previous;
};

TEST_F(SkinTest, PicturesTheProgramsNameHaveTheirSizes)
{
  ReadLobbyIndexes();
  ASSERT_GE(pm.PicCount(), 280);
  // The login background is found by the name the default site gives, in any letter case.
  WORD id = 0xFFFF;
  ASSERT_TRUE(pm.GetPicID("\\LOGINPACK\\mZXHallGate.jpg", 0, id));
  struct Case {
    WORD id;
    int minW, maxW, minH, maxH;
  };
  const Case cases[] = {
      {id, 600, 600, 400, 400},   // login background
      {271, 600, 600, 400, 400},  // create-character background
      {278, 248, 4096, 40, 84},   // top bar: from (1, 1) down to the web page at y = 85
      {279, 200, 256, 100, 190},  // left column from (1, 85) to the tree at y = 275
  };
  for (const Case& c : cases) {
    Surface* s = pm.GetPicSurface(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_TRUE(s->Width() >= c.minW && s->Width() <= c.maxW) << c.id << ": " << s->Width();
    EXPECT_TRUE(s->Height() >= c.minH && s->Height() <= c.maxH) << c.id << ": " << s->Height();
  }
  // Picture 0 is the empty picture the frames stand on.
  Surface* empty = pm.GetPicSurface(0);
  ASSERT_NE(empty, nullptr);
  for (int y = 0; y < empty->Height(); ++y)
    for (int x = 0; x < empty->Width(); ++x)
      EXPECT_EQ(empty->GetPixel(x, y) >> 24, 0u);
  // The top bar is widened by repeating its column at width - 8: that column and the ones left
  // of it up to the buttons' start (x = 240) must be alike, or the seam shows.
  Surface* bar = pm.GetPicSurface(278);
  ASSERT_NE(bar, nullptr);
  for (int y = 0; y < bar->Height(); ++y)
    for (int x = 240; x < bar->Width() - 8; ++x)
      ASSERT_EQ(bar->GetPixel(x, y), bar->GetPixel(bar->Width() - 8, y)) << x << "," << y;
}

TEST_F(SkinTest, AnimationsFitTheirPlaces)
{
  ReadLobbyIndexes();
  ASSERT_GE(pm.AniCount(), 19);
  // Button animations: three frames of one size that fits where the screens put them.
  struct Case {
    WORD ani;
    int minW, maxW, maxH;
  };
  const Case buttons[] = {
      {1, 90, 100, 84},  {2, 90, 100, 84},  {6, 90, 100, 84}, {9, 90, 100, 84}, {18, 90, 100, 84},  // top bar
      {3, 40, 103, 34},  {7, 40, 103, 34},  {8, 40, 103, 34}, {16, 40, 103, 34},  // login row at y = 63
      {4, 20, 36, 40},   {14, 20, 36, 40},  // caption buttons 36 pixels apart
      {11, 80, 260, 120},                   // login, left of the web page at x = 344
      {10, 60, 129, 33},                    // self-service at (128, 85), above the card at y = 118
      {5, 60, 300, 80},  {15, 40, 120, 40},
  };
  for (const Case& c : buttons) {
    AniPlayData* a = pm.GetAniPlayData(c.ani);
    ASSERT_NE(a, nullptr) << c.ani;
    ASSERT_EQ(a->Frames.size(), 3u) << c.ani;
    int w = -1, h = -1;
    for (const FrameData& f : a->Frames) {
      ASSERT_NE(f.pPic, nullptr) << c.ani;
      Surface* s = pm.GetPicSurface(f.pPic->id);
      ASSERT_NE(s, nullptr) << c.ani;
      if (w < 0) {
        w = s->Width();
        h = s->Height();
      }
      EXPECT_EQ(s->Width(), w) << "states of animation " << c.ani << " differ in size";
      EXPECT_EQ(s->Height(), h) << "states of animation " << c.ani << " differ in size";
      EXPECT_EQ(f.byDrawMode, BLIT_TRANS) << c.ani;
    }
    EXPECT_TRUE(w >= c.minW && w <= c.maxW && h <= c.maxH) << c.ani << ": " << w << " x " << h;
    EXPECT_EQ(a->nStep, 0) << "a button face stands still: " << c.ani;
    // The click sounds on the pressed frame.
    EXPECT_EQ(a->wSndFrame, 2) << c.ani;
    EXPECT_LT(a->wSndID, pm.SndCount()) << c.ani;
  }
  // The check box: frames 0 and 1 off, frame 2 on.
  AniPlayData* box = pm.GetAniPlayData(13);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->Frames.size(), 3u);
  EXPECT_EQ(box->Frames[0].pPic, box->Frames[1].pPic);
  EXPECT_NE(box->Frames[0].pPic, box->Frames[2].pPic);
  // Every animation, those no screen names included, shows loadable pictures.
  for (WORD ani = 0; ani < pm.AniCount(); ++ani) {
    AniPlayData* a = pm.GetAniPlayData(ani);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->Frames.empty()) << ani;
    for (const FrameData& f : a->Frames)
      EXPECT_NE(pm.GetPicSurface(f.pPic->id), nullptr) << ani;
  }
}

TEST_F(SkinTest, EveryPictureDecodesToWhatWasDrawn)
{
  std::vector<ManifestEntry> files = ReadManifest();
  ASSERT_GT(files.size(), 60u);
  bool sawUpdater = false, sawSprite = false;
  for (const ManifestEntry& e : files) {
    Surface s;
    std::vector<char> path(e.file.begin(), e.file.end());
    path.push_back('\0');
    ASSERT_EQ(s.LoadFromFile(path.data(), true), 0) << e.file;
    EXPECT_EQ(s.Width(), e.w) << e.file;
    EXPECT_EQ(s.Height(), e.h) << e.file;
    if (e.checksum != "-") {
      char hex[20];
      std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)Checksum(s));
      EXPECT_EQ(hex, e.checksum) << e.file << " does not descramble to the picture drawn";
    }
    sawUpdater |= e.file.rfind("Update\\", 0) == 0;
    sawSprite |= e.file.rfind("Public\\Spr\\", 0) == 0;
  }
  EXPECT_TRUE(sawUpdater);
  EXPECT_TRUE(sawSprite);
}

// Every picture has its twin drawn at twice the size: the same logical size, the same art (its
// 2 x 2 means are the picture's), and loaded at scale 2 it is the twin, not the picture enlarged.
TEST_F(SkinTest, EveryPictureHasItsTwinAtTwiceTheSize)
{
  std::vector<ManifestEntry> files = ReadManifest();
  ASSERT_GT(files.size(), 60u);
  int detailed = 0;
  for (const ManifestEntry& e : files) {
    std::string file = e.file, twinFile = TwinPath(e.file);
    std::vector<char> path(file.begin(), file.end()), twinPath(twinFile.begin(), twinFile.end());
    path.push_back('\0');
    twinPath.push_back('\0');
    Surface one, twin, loaded;
    ASSERT_EQ(one.LoadFromFile(path.data(), true), 0) << e.file;
    ASSERT_EQ(twin.LoadFromFile(twinPath.data(), true), 0) << twinFile << " is missing";
    ASSERT_EQ(twin.Width(), 2 * e.w) << twinFile;
    ASSERT_EQ(twin.Height(), 2 * e.h) << twinFile;
    path.assign(file.begin(), file.end());
    path.push_back('\0');
    ASSERT_EQ(loaded.LoadFromFile(path.data(), true, 2), 0) << e.file;
    EXPECT_EQ(loaded.Width(), e.w) << e.file;
    EXPECT_EQ(loaded.Scale(), 2) << e.file;
    bool fromTwin = true, mixed = false;
    for (int y = 0; y < twin.Height() && fromTwin; ++y)
      for (int x = 0; x < twin.Width(); ++x)
        fromTwin &= loaded.Row(y)[x] == twin.Row(y)[x];
    EXPECT_TRUE(fromTwin) << e.file << " at scale 2 is not its twin";
    // The same art: premultiplied means of each 2 x 2 block near the picture's pixel.
    long off = 0, n = 0;
    for (int y = 0; y < e.h; ++y)
      for (int x = 0; x < e.w; ++x) {
        const DWORD p = one.GetPixel(x, y);
        const DWORD q[4] = {twin.GetPixel(2 * x, 2 * y), twin.GetPixel(2 * x + 1, 2 * y), twin.GetPixel(2 * x, 2 * y + 1),
                            twin.GetPixel(2 * x + 1, 2 * y + 1)};
        mixed |= q[0] != q[1] || q[0] != q[2] || q[0] != q[3];
        for (int k = 0; k < 3; ++k) {
          long mean = 0;
          for (DWORD v : q)
            mean += long((v >> (8 * k)) & 0xFF) * long(v >> 24);
          off += std::labs(mean / 4 - long((p >> (8 * k)) & 0xFF) * long(p >> 24)) / 255;
        }
        ++n;
      }
    EXPECT_LE(double(off) / double(std::max(n, 1L)) / 3.0, 16.0) << twinFile << " is not the same art";
    detailed += mixed;
  }
  // Drawn at twice the size, not enlarged: nearly every twin has detail within a 2 x 2 block.
  EXPECT_GE(detailed, int(files.size()) * 8 / 10);
}

// A new scale reloads the pictures already loaded in their own Surfaces (layers keep pointers
// to them): at scale 2 from their twins, and back at scale 1 the pictures themselves.
TEST_F(SkinTest, ANewScaleReloadsLoadedPicturesInPlace)
{
  ReadLobbyIndexes();
  WORD id = 0xFFFF;
  ASSERT_TRUE(pm.GetPicID("\\LOGINPACK\\mZXHallGate.jpg", 0, id));
  Surface* s = pm.GetPicSurface(id);
  ASSERT_NE(s, nullptr);
  const DWORD before = s->GetPixel(300, 200);
  std::string twinFile = TwinPath(pm.GetPic(id)->FNAME);
  std::vector<char> twinPath(twinFile.begin(), twinFile.end());
  twinPath.push_back('\0');
  Surface twin;
  ASSERT_EQ(twin.LoadFromFile(twinPath.data(), true), 0);

  pm.SetScale(2);
  ASSERT_EQ(pm.GetPicSurface(id), s);
  EXPECT_EQ(s->Scale(), 2);
  EXPECT_EQ(s->Width(), 600);
  EXPECT_EQ(s->Row(401)[601], twin.Row(401)[601]);
  EXPECT_EQ(s->Row(0)[1199], twin.Row(0)[1199]);
  pm.SetScale(1);
  EXPECT_EQ(s->Scale(), 1);
  EXPECT_EQ(s->GetPixel(300, 200), before);
}

TEST_F(SkinTest, UpdaterPicturesLoadByName)
{
  // The updater's manager: room for 100, filled by file name.
  PicManager up;
  PicManager::ResetInitOnceForTests();
  ASSERT_TRUE(up.InitManager(100, 100));
  struct Case {
    const char* file;
    int w, h;
  };
  const Case cases[] = {{"Update\\bg_Update.png", 400, 180}, {"Update\\bg_Step.png", 325, 0},
                        {"Update\\fg_Step.png", 325, 0},     {"Update\\GameIcon.png", 0, 0},
                        {"Update\\mbtn_Close0.png", 36, 28}};
  for (const Case& c : cases) {
    WORD id = up.AddPicItemFromFileName(c.file);
    ASSERT_NE(id, 0xFFFF) << c.file;
    Surface* s = up.GetPicSurface(id);
    ASSERT_NE(s, nullptr);
    if (c.w) {
      EXPECT_EQ(s->Width(), c.w) << c.file;
    }
    if (c.h) {
      EXPECT_EQ(s->Height(), c.h) << c.file;
    }
  }
  // The face is clear over the track (the bar shows through) and opaque around it.
  Surface* face = up.GetPicSurface(0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetPixel(200, 126) >> 24, 0u);
  EXPECT_EQ(face->GetPixel(200, 100) >> 24, 255u);
  EXPECT_EQ(face->GetPixel(20, 126) >> 24, 255u);
}

TEST_F(SkinTest, TipAcceptsTheFrameAndPointerTiles)
{
  ReadLobbyIndexes();
  StartEngine();
  TipStyle style;
  for (int i = 0; i < 9; ++i)
    style.frame[i] = WORD(256 + i);
  for (int i = 0; i < 4; ++i)
    style.corner[i] = WORD(265 + i);
  TipLayer tip;
  ASSERT_TRUE(tip.AddStyle(style));
  const int s = tip.Styles().back().tile;
  EXPECT_TRUE(s % 4 == 0 && s <= 128 && s > 0) << s;
}

TEST_F(SkinTest, AvatarBuildsForEveryPartNumber)
{
  ReadLobbyIndexes();
  StartEngine();
  ASSERT_EQ(pm.SpritePartCount(), 256) << "every byte of an avatar number names a part";
  SpiriteLayer avatar;
  ASSERT_TRUE(avatar.CreateNullSpirite("头像", 71, 96, 0, POINT{4, 118}, m_root.get()));
  // The default avatar (number 0 is shown as 2) and numbers whose bytes reach every part.
  const BYTE fixed[][3] = {{2, 0, 0}, {5, 1, 3}, {255, 254, 253}, {0, 0, 0}};
  for (const auto& parts : fixed) {
    ASSERT_TRUE(avatar.SetSpriteData(0, 3, parts, 0, 0)) << int(parts[0]);
    ASSERT_EQ(avatar.Children().size(), 3u);
    for (BaseLayer* part : avatar.Children()) {
      Surface* s = part->PlayData().GetCurSurface(pm);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Width(), 71);
      EXPECT_EQ(s->Height(), 96);
    }
  }
  for (int b = 0; b < 256; ++b) {
    const BYTE parts[3] = {BYTE(b), 0, 0};
    ASSERT_TRUE(avatar.SetSpriteData(0, 3, parts, 0, 0)) << b;
  }
  // The default shows a portrait, not an empty card: its middle is opaque.
  const BYTE def[3] = {2, 0, 0};
  ASSERT_TRUE(avatar.SetSpriteData(0, 3, def, 0, 0));
  Surface* bottom = avatar.Children()[0]->PlayData().GetCurSurface(pm);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->GetPixel(35, 48) >> 24, 255u);
}

TEST_F(SkinTest, TextListsDescribeTheSameSkinAsTheIndexes)
{
  // The development setting reads the lists instead of the indexes: it must get the same tables.
  ReadLobbyIndexes();
  PicManager lists;
  PicManager::ResetInitOnceForTests();
  ASSERT_TRUE(lists.InitManager());
  ASSERT_TRUE(lists.ReadPicList("LoginScript\\PicList.ini", 0, false)) << lists.LastError();
  ASSERT_TRUE(lists.ReadSndList("LoginScript\\SndList.ini", 0, false)) << lists.LastError();
  ASSERT_TRUE(lists.ReadAniList("LoginScript\\AniList.ini", 0, false)) << lists.LastError();
  ASSERT_EQ(lists.SndCount(), pm.SndCount());
  ASSERT_EQ(lists.AniCount(), pm.AniCount());
  // The sprite pictures follow the list's pictures in the indexed manager.
  ASSERT_LE(lists.PicCount(), pm.PicCount());
  for (WORD i = 0; i < lists.PicCount(); ++i) {
    EXPECT_STREQ(lists.GetPic(i)->FNAME, pm.GetPic(i)->FNAME) << i;
    EXPECT_EQ(lists.GetPic(i)->W, pm.GetPic(i)->W) << i;
  }
  for (WORD a = 0; a < lists.AniCount(); ++a) {
    AniPlayData* x = lists.GetAniPlayData(a);
    AniPlayData* y = pm.GetAniPlayData(a);
    ASSERT_EQ(x->Frames.size(), y->Frames.size()) << a;
    for (size_t k = 0; k < x->Frames.size(); ++k)
      EXPECT_EQ(x->Frames[k].pPic->id, y->Frames[k].pPic->id) << a;
    EXPECT_EQ(x->wSndID, y->wSndID) << a;
    EXPECT_EQ(x->wSndFrame, y->wSndFrame) << a;
  }
}

}  // namespace
