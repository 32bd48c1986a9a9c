/*
 * These tests write a small picture list, a sprite index of 30 pictures and a pack that names the
 * index, then let PicManager read them. The pack numbers its pictures from the start of its own
 * index, and reading it shifts those numbers past the pictures already loaded. FillPartFrames then
 * turns a part, a direction and an action into the frames to play. The remaining tests cut or
 * falsify the files at chosen bytes and expect a refusal with the matching text in LastError.
 */
#include <gtest/gtest.h>

#include "media_fixture.h"

namespace {

// Makes a fixed-width field: short text is filled up with zero bytes, longer text is cut. The size
// is in bytes, and a Chinese name takes several per character.
std::string Field(const std::string& text, size_t size)
{
  std::string s = text;
  s.resize(size, '\0');
  return s;
}

class SpriteTest : public MediaTest {
protected:
  void SetUp() override
  {
    MediaTest::SetUp();
    // Two pictures come first, so the sprite pictures start at id 2.
    Write("PicList.ini", "PICCOUNT=2\nPIC_ITEM 0\n{\nFNAME=a.png\nW=1\nH=1\n}\nPIC_ITEM 1\n{\nFNAME=b.png\nW=1\nH=1\n}\n");
    ASSERT_TRUE(pm.ReadPicList("PicList.ini", 0, false));
    // The index is a two-byte count followed by that many records. Its pictures 0 to 29 get the
    // ids 2 to 31.
    std::string idx = U16(30);
    for (int k = 0; k < 30; ++k) {
      // The record names the picture with a leading "..\\", while the file itself is written
      // without it, so loading works only if the reader strips that prefix.
      std::string name = "..\\Public\\Spr\\P" + std::to_string(k) + ".PNG";
      idx += PicRecord(name, 1, 1);
      WritePng("Public\\Spr\\P" + std::to_string(k) + ".PNG", 1, 1);
    }
    Write("Public\\Spr\\Spr.idx", idx);
  }
  // The pack: index path, part count, unused value, action names, parts.
  std::string Pack(int parts) const
  {
    // The path and three two-byte numbers take 70 bytes, and two action names bring the fixed head
    // to 198. TruncatedPacksAreRefused computes its cuts from these widths, so a change here must
    // be carried over there.
    std::string s = Field("..\\Public\\Spr\\Spr.idx", 64) + U16(unsigned(parts)) + U16(0xBEEF) + U16(2) +
                    Field("站立", 64) + Field("行走", 64);
    // Part 0 takes 80 bytes: a name of 68, a four-byte action count, then for each action its
    // frames per direction and its first picture. Action 0 has 1 frame from picture 0, action 1
    // has 4 frames from picture 8.
    if (parts > 0)
      s += Field("头", 68) + U32(2) + U16(1) + U16(0) + U16(4) + U16(8);
    if (parts > 1)
      s += Field("身体", 68) + U32(0);
    return s;
  }
};

TEST_F(SpriteTest, PackRebasesActionsOnTheSpritePictures)
{
  Write("Public\\Spr\\SpiritePartType.Bin", Pack(2));
  ASSERT_TRUE(pm.ReadSpritePack("Public\\Spr\\SpiritePartType.Bin", 0, true)) << pm.LastError();
  EXPECT_EQ(pm.PicCount(), 32);
  EXPECT_STREQ(pm.GetPic(2)->FNAME, "Public\\Spr\\P0.PNG");  // stripped, case kept
  EXPECT_EQ(pm.GetPic(2)->id, 2);
  EXPECT_EQ(pm.SpritePartCount(), 2);
  EXPECT_STREQ(pm.GetSpritePartName(0), "头");
  EXPECT_STREQ(pm.GetSpritePartName(1), "身体");
  EXPECT_STREQ(pm.GetSpritePartName(2), "错误部件：ID过大");
  EXPECT_STREQ(pm.GetSpritePartName(0xFFFF), "错误部件：ID过大");
  ASSERT_EQ(pm.SpriteActionNames().size(), 2u);
  EXPECT_EQ(pm.SpriteActionNames()[1], "行走");
  // The pack says 8, and the two pictures from the list move it to 10.
  EXPECT_EQ(pm.GetSpritePart(0)->Actions[1].wFirstPic, 10);

  // Four frames per direction from picture 10: direction 2 plays 18 .. 21.
  AniPlayData play;
  // Any value other than the expected 1 would do; it shows that filling resets the play data.
  play.nStep = 3;
  ASSERT_TRUE(pm.FillPartFrames(play, 0, 2, 1, false));
  ASSERT_EQ(play.Frames.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(play.Frames[size_t(k)].pPic, pm.GetPic(WORD(18 + k)));
    EXPECT_NE(play.Frames[size_t(k)].pPic->pSurface, nullptr);
    EXPECT_EQ(play.Frames[size_t(k)].byDrawMode, BLIT_TRANS);
    EXPECT_EQ(play.Frames[size_t(k)].byAlpha, 255);
    EXPECT_EQ(play.Frames[size_t(k)].wWait, 1);
    EXPECT_EQ(play.Frames[size_t(k)].off_X, 0);
  }
  EXPECT_EQ(play.nStep, 1);  // cleared and reset first

  // Refilling with release gives the pictures back.
  ASSERT_TRUE(pm.FillPartFrames(play, 0, 0, 0, true));
  ASSERT_EQ(play.Frames.size(), 1u);
  EXPECT_EQ(play.Frames[0].pPic, pm.GetPic(2));
  // Picture 18 was loaded by the first fill. The last argument true is what makes the second fill
  // free it.
  EXPECT_EQ(pm.GetPic(18)->pSurface, nullptr);

  EXPECT_FALSE(pm.FillPartFrames(play, 2, 0, 0, false));
  EXPECT_TRUE(play.Frames.empty());
  EXPECT_TRUE(Logged("错误！partid = 2,超出总数2."));
  EXPECT_FALSE(pm.FillPartFrames(play, 1, 0, 0, false));  // the part has no actions
  // Direction 7 starts at 10 + 7 * 4 = 38, but the last picture has id 31.
  EXPECT_FALSE(pm.FillPartFrames(play, 0, 7, 1, false));  // pictures 38 .. 41 do not exist
  EXPECT_TRUE(Logged("Error!试图载入不存在的图片，ID=38."));
}

TEST_F(SpriteTest, PackWithoutPartsReadsItsIndex)
{
  Write("pack.bin", Pack(0));
  ASSERT_TRUE(pm.ReadSpritePack("pack.bin", 0, true)) << pm.LastError();
  EXPECT_EQ(pm.SpritePartCount(), 0);
  EXPECT_EQ(pm.PicCount(), 32);
  EXPECT_STREQ(pm.GetSpritePartName(0), "错误部件：ID过大");
}

TEST_F(SpriteTest, TruncatedPacksAreRefused)
{
  const std::string pack = Pack(2);
  // The length of everything before the first part: path, three numbers and two action names.
  const size_t part0 = 64 + 6 + 128;
  // Each length ends inside a different field, so each message shows how far the reader came. For
  // example, part0 + 72 + 6 keeps action 0 whole and cuts action 1 after two of its four bytes.
  struct Case {
    size_t length;
    std::string message;
  } cases[] = {
    {0, "无法读取精灵数据头：1！"},
    {63, "无法读取精灵数据头：1！"},
    {65, "无法读取精灵数据头：2！"},
    {67, "无法读取精灵数据头：3！"},
    {69, "无法读取精灵数据头：4！"},
    {70 + 64 + 10, "无法读取精灵数据头：动作名1！"},
    {part0 + 67, "无法读取精灵部件0数据！"},
    {part0 + 70, "无法读取精灵部件0动作数据总数"},
    {part0 + 72 + 6, "无法读取精灵部件0动作1数据"},
    {part0 + 80 + 68, "无法读取精灵部件1动作数据总数"},
  };
  for (const Case& c : cases) {
    PicManager fresh;
    Write("pack.bin", pack.substr(0, c.length));
    EXPECT_FALSE(fresh.ReadSpritePack("pack.bin", 0, true)) << c.length;
    EXPECT_EQ(fresh.LastError(), c.message) << c.length;
    // Holds for the last rows too, where part 0 was complete: a failed read leaves no parts
    // behind.
    EXPECT_EQ(fresh.SpritePartCount(), 0);
  }
}

TEST_F(SpriteTest, BadSpriteIndexesAreRefused)
{
  std::string head = Field("spr.idx", 64) + U16(0) + U16(0) + U16(0);
  struct Case {
    // One byte can't hold the two-byte count. 29999 and the 2 pictures from SetUp make 30001, one
    // over the limit, and this is refused on the count alone, before the missing records matter.
    // The last row cuts its second record at 40 bytes.
    std::string index, message;
  } cases[] = {
    {"\x01", "无法读取精灵图片索引头！"},
    {U16(29999) + PicRecord("x", 1, 1), "精灵图片索引spr.idx有29999项，原有2，超过上限30000！"},
    {U16(2) + PicRecord("x", 1, 1) + PicRecord("y", 1, 1).substr(0, 40), "无法读取精灵图片索引项1！"},
  };
  for (const Case& c : cases) {
    Write("spr.idx", c.index);
    Write("pack.bin", head);
    EXPECT_FALSE(pm.ReadSpritePack("pack.bin", 0, false)) << c.message;
    EXPECT_EQ(pm.LastError(), c.message);
  }
  EXPECT_FALSE(pm.ReadSpritePack("none.bin", 0, false));
  EXPECT_EQ(pm.LastError(), "无法打开精灵数据包:none.bin");
  // The pack ends right after the path, yet the error is about the index, so the index is opened
  // before the numbers behind the path are read.
  Write("pack.bin", Field("gone.idx", 64));
  EXPECT_FALSE(pm.ReadSpritePack("pack.bin", 0, false));
  EXPECT_EQ(pm.LastError(), "无法读取精灵索引：gone.idx");
}

}  // namespace
