// Sprites: part layers built from the sprite data pack, hit on their pixels, clicks reported.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/sprite_layer.h"
#include "engine_fixture.h"

namespace {

void Put16(std::vector<BYTE>& v, int x)
{
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}

// A sprite picture index over the button pictures and a pack with one part ("body") whose only
// action has two frames per direction starting at the index's first picture.
WORD ReadTestPack()
{
  static WORD base = 0xFFFF;
  if (base != 0xFFFF)
    return base;
  std::vector<BYTE> idx;
  const char* names[] = {"pics\\btn2.png", "pics\\btn2.png", "pics\\btn0.png", "pics\\btn1.png"};
  Put16(idx, 4);
  for (int i = 0; i < 4; ++i) {
    st_FilePic rec;
    rec.W = rec.H = 8;
    snprintf(rec.FNAME, sizeof rec.FNAME, "%s", names[i]);
    BYTE out[FILE_PIC_SIZE];
    StoreFilePic(rec, out);
    idx.insert(idx.end(), out, out + FILE_PIC_SIZE);
  }
  std::ofstream(TestFolder() + "/SprIdx.Bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(idx.data()), std::streamsize(idx.size()));
  std::vector<BYTE> pack(64, 0);
  std::memcpy(pack.data(), "..\\SprIdx.Bin", 13);
  Put16(pack, 1);  // parts
  Put16(pack, 0);  // not used
  Put16(pack, 0);  // action names
  std::vector<BYTE> header(68, 0);
  std::memcpy(header.data(), "body", 4);
  pack.insert(pack.end(), header.begin(), header.end());
  pack.insert(pack.end(), {1, 0, 0, 0});  // one action
  Put16(pack, 2);                         // frames per direction
  Put16(pack, 0);                         // first picture of the index
  std::ofstream(TestFolder() + "/Pack.Bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
  base = TestPics().PicCount();
  EXPECT_TRUE(TestPics().ReadSpritePack("Pack.Bin", 0, true)) << TestPics().LastError();
  return base;
}

class SpriteTest : public EngineTest {
protected:
  std::vector<std::string> events;
};

TEST_F(SpriteTest, PartsFollowActionAndDirectionAndReportClicks)
{
  const WORD base = ReadTestPack();
  auto* parent = new ProbeLayer("P", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 0, 0, 200, 200, 0xFF000000));
  auto* sprite = new SpiriteLayer();
  ASSERT_TRUE(sprite->CreateNullSpirite("avatar", 30, 40, ANI_BUTTON, POINT{50, 60}, parent));
  ASSERT_TRUE(parent->AddChild(sprite, 50, 60));
  EXPECT_EQ(sprite->GetWidth(), 30);
  EXPECT_EQ(sprite->GetHeight(), 40);
  EXPECT_EQ(sprite->Action(), 0xFFFF);

  const BYTE parts[] = {0};
  ASSERT_TRUE(sprite->SetSpriteData(7, 1, parts, 0, 1));
  ASSERT_EQ(sprite->Children().size(), 1u);
  auto* part = static_cast<SpiritePartLayer*>(sprite->Children()[0]);
  EXPECT_STREQ(part->GetName(), "body");
  EXPECT_STREQ(part->GetTypeName(), "SpiritePartLayer");
  // Direction 1 of a two-frame action: the third and fourth pictures of the index.
  ASSERT_EQ(part->PlayData().Frames.size(), 2u);
  EXPECT_EQ(part->PlayData().Frames[0].pPic->id, base + 2);
  EXPECT_EQ(part->PlayData().Frames[1].pPic->id, base + 3);

  // The sprite is hit only where a part draws a pixel; a click names the part.
  Mouse(WM_MOUSEMOVE, 56, 62);
  EXPECT_NE(g_Engine.hovered, part);
  Mouse(WM_MOUSEMOVE, 51, 62);
  EXPECT_EQ(g_Engine.hovered, part);
  Mouse(WM_LBUTTONDOWN, 51, 62, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 51, 62, 0);
  Mouse(WM_RBUTTONDOWN, 51, 62, MK_RBUTTON);
  Mouse(WM_RBUTTONUP, 51, 62, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"P.enter", "P.leave", "P.notify:avatar:513:7", "P.notify:avatar:516:7"}));
  EXPECT_EQ(sprite->ClickedPart(), 0);

  // New data rebuilds the parts; an unknown part fails.
  const BYTE bad[] = {0, 9};
  EXPECT_FALSE(sprite->SetSpriteData(7, 2, bad, 0, 0));
}

}  // namespace
