/*
 * Checks how an animation's play data advances, how it is packed into bytes, and how animations
 * are read from text lists and from a binary index. The first tests build the data in memory and
 * call it directly. The later ones write small files, let the picture manager read them and
 * compare the stored animation or the exact error text. Their picture and sound lists are read
 * beforehand, because text files refer to those entries by name and index files refer to pictures
 * by number. The last test covers which pictures are released when an animation is cleared.
 */
#include <gtest/gtest.h>

#include "media_fixture.h"

namespace {

// Play data of n frames with the given waits (1 when not given).
AniPlayData Frames(int n, int step, WORD repeat, std::vector<WORD> waits = {})
{
  AniPlayData a;
  a.Reset();
  a.nStep = step;
  a.wRepeat = repeat;
  for (int i = 0; i < n; ++i) {
    FrameData f;
    // Waits may be fewer than frames: two frames with {5} get waits of 5 and 1.
    f.wWait = i < int(waits.size()) ? waits[size_t(i)] : 1;
    a.Frames.push_back(f);
  }
  return a;
}

// A play counts as complete on reaching its end frame, not on leaving it. Twice forwards over
// three frames shows 1, 2, 0, 1, 2 and then stays on 2; the count rises at the second and the
// fifth tick.
TEST(AniPlayData, TickWalksTheFramesAndCountsPlays)
{
  struct Case {
    const char* what;
    int frames, step;
    // 0xFFFF plays without end and Tick leaves the count at 0; a repeat of 0 never moves at all.
    WORD repeat;
    // A frame is held for its wait in ticks. With a wait of 5 on frame 0, four ticks change
    // nothing and the fifth moves on to frame 1, whose wait of 1 lets the sixth go back.
    std::vector<WORD> waits;
    int ticks;
    // Every case starts at frame 0, which is not in the text. Backwards therefore begins by
    // wrapping to 2, then 1, then 0, where the play ends. A step of -5 over three frames wraps the
    // same way: -5 becomes 1, -4 becomes 2, -3 becomes 0.
    std::string shown;    // the frame after each tick
    std::string changed;  // whether each tick changed the frame
    std::string played;   // plays completed after each tick
  } cases[] = {
    {"once forwards", 3, 1, 1, {}, 4, "1222", "YYNN", "0111"},
    {"once backwards", 3, -1, 1, {}, 4, "2100", "YYYN", "0011"},
    {"twice forwards", 3, 1, 2, {}, 6, "120122", "YYYYYN", "011122"},
    {"without end", 2, 1, 0xFFFF, {}, 5, "10101", "YYYYY", "00000"},
    {"step of the frame count", 3, 3, 1, {}, 3, "000", "NNN", "000"},
    {"standing still", 3, 0, 1, {}, 2, "00", "NN", "00"},
    {"wait of five", 2, 1, 0xFFFF, {5}, 6, "000010", "NNNNYY", "000000"},
    {"step past the count", 3, -5, 0xFFFF, {}, 3, "120", "YYY", "000"},
    {"step of two", 5, 2, 1, {}, 3, "244", "YYN", "011"},
    {"repeat zero", 3, 1, 0, {}, 2, "00", "NN", "00"},
  };
  for (const Case& c : cases) {
    AniPlayData a = Frames(c.frames, c.step, c.repeat, c.waits);
    std::string shown, changed, played;
    for (int t = 0; t < c.ticks; ++t) {
      changed += a.Tick() ? 'Y' : 'N';
      // One character per tick is enough because frames and plays stay below ten in these cases.
      shown += char('0' + a.wCurFrame);
      played += char('0' + a.wPlayed);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(changed, c.changed) << c.what;
    EXPECT_EQ(played, c.played) << c.what;
  }
  AniPlayData none;
  EXPECT_FALSE(none.Tick());
  EXPECT_EQ(none.GetCurFrameData(), nullptr);

  // A stored frame index past the frames is wrapped, never read past the list.
  AniPlayData odd = Frames(3, 1, 0xFFFF);
  odd.wCurFrame = 7;
  EXPECT_EQ(odd.GetCurFrameData(), nullptr);
  EXPECT_TRUE(odd.Tick());
  // From 7 the step leads to 8, and 8 modulo 3 is 2. Until that tick the current frame data is
  // null.
  EXPECT_EQ(odd.wCurFrame, 2);
}

TEST(AniPlayData, FinishJumpsToTheEndFrame)
{
  // The direction alone picks the end frame: a negative step ends at 0, a positive or zero one at
  // the last frame, whatever the step's size. One play is added unless the repeat count is already
  // reached; in endless play it is added too, 5 becoming 6.
  struct Case {
    int frames, step;
    WORD repeat, playedBefore;
    WORD frame, playedAfter;
  } cases[] = {
    {4, 1, 1, 0, 3, 1},
    {4, 2, 3, 1, 3, 2},
    {4, -1, 1, 0, 0, 1},
    {4, 0, 1, 0, 3, 1},
    {4, 1, 1, 1, 3, 1},  // already complete: not counted again
    {4, 1, 0xFFFF, 5, 3, 6},
  };
  for (const Case& c : cases) {
    AniPlayData a = Frames(c.frames, c.step, c.repeat);
    // Begins in the middle of a play with a tick already counted, so that both the jump and the
    // cleared tick can be seen.
    a.wCurFrame = 1;
    a.wFrameTick = 1;
    a.wPlayed = c.playedBefore;
    a.Finish();
    EXPECT_EQ(a.wCurFrame, c.frame) << c.step;
    EXPECT_EQ(a.wFrameTick, 0);
    EXPECT_EQ(a.wPlayed, c.playedAfter) << c.step;
  }
  AniPlayData empty;
  empty.wPlayed = 0;
  empty.wRepeat = 1;
  empty.Finish();
  // Without frames there is no end frame to reach, so no play is counted.
  EXPECT_EQ(empty.wPlayed, 0);
}

TEST(AniPlayData, StoredHeadKeepsItsLayout)
{
  AniPlayData a;
  a.nAniW = -2;
  a.nAniH = 0x01020304;
  a.nCenterX = 5;
  a.nCenterY = 6;
  a.wCurFrame = 7;
  a.wFrameTick = 8;
  a.wRepeat = 9;
  a.wPlayed = 10;
  a.nStep = -1;
  a.wSndID = 0x1234;
  a.wSndFrame = 0xFFFF;
  strcpy(a.szName, "btn\\ok");
  a.byGroup = 3;
  // The head takes 96 bytes: four 32-bit values, four 16-bit ones, the step at 24, the two sound
  // fields at 28 and 30, a name of 63 bytes from 32 to 94, and the group at 95.
  BYTE out[ANI_PLAY_DATA_SIZE];
  StoreAniHead(a, out);
  std::string name = "btn\\ok";
  name.resize(63, '\0');
  std::string expect = U32(0xFFFFFFFE) + U32(0x01020304) + U32(5) + U32(6) + U16(7) + U16(8) + U16(9) + U16(10) +
                       U32(0xFFFFFFFF) + U16(0x1234) + U16(0xFFFF) + name + "\x03";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), expect);

  out[94] = 'x';  // the name always ends by byte 94
  AniPlayData b;
  LoadAniHead(out, b);
  EXPECT_EQ(b.nAniW, -2);
  EXPECT_EQ(b.nStep, -1);
  EXPECT_EQ(b.wSndID, 0x1234);
  EXPECT_EQ(b.wSndFrame, 0xFFFF);
  EXPECT_STREQ(b.szName, "btn\\ok");
  // The x written over the final name byte is gone after loading, so a name filling the whole
  // field still ends.
  EXPECT_EQ(b.szName[62], '\0');

  FrameData f;
  f.off_X = -1;
  f.off_Y = 2;
  f.byDrawMode = BLIT_TRANSMASK;
  f.byAlpha = 200;
  f.wWait = 300;
  BYTE rf[FRAME_DATA_SIZE];
  // The picture number is passed separately because the frame in memory holds a pointer. A stored
  // frame takes 12 bytes: number 4, offsets 2 each, draw mode and alpha 1 each, wait 2.
  StoreFrame(f, 0x00010005, rf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rf), sizeof rf),
            U32(0x00010005) + U16(0xFFFF) + U16(2) + "\x03" + "\xC8" + U16(300));
}

class AniListTest : public MediaTest {
protected:
  void SetUp() override
  {
    MediaTest::SetUp();
    // Gives pictures 0 to 2 and sound 0 for the animations to refer to. The picture files
    // themselves are not written here; a test that needs pixels writes its own.
    Write("LoginScript\\PicList.ini",
          "PICCOUNT=3\nPIC_ITEM 0\n{\nFNAME=ani\\a.png\nW=2\nH=2\n}\nPIC_ITEM 1\n{\nFNAME=ani\\b.png\nW=2\nH=2\n}\n"
          "PIC_ITEM 2\n{\nFNAME=ani\\c.png\nW=2\nH=2\n}\n");
    Write("LoginScript\\SndList.ini", "SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=snd\\beep.wav\n}\n");
    ASSERT_TRUE(pm.ReadPicList("LoginScript\\PicList.ini", 0, false));
    ASSERT_TRUE(pm.ReadSndList("LoginScript\\SndList.ini", 0, false));
  }
  // An animation file with the given header lines and frames.
  static std::string AniFile(const std::string& head, const std::vector<std::string>& frames)
  {
    // The frame count always agrees with the frames given, so a test for a wrong count has to
    // write its file by hand.
    std::string s = "//test\n" + head + "FRAME_COUNT=" + std::to_string(frames.size()) + "\n";
    for (size_t j = 0; j < frames.size(); ++j)
      s += "FRAME_ITEM " + std::to_string(j) + "\n{\n" + frames[j] + "}\n\n";
    return s;
  }
  bool ReadOne(const std::string& file)
  {
    // The same file and list are overwritten at each call, so one test can try many contents in
    // turn.
    Write("LoginScript\\Ani\\Wait.ini", file);
    Write("AniList.ini", "ANICOUNT=1\nANI_ITEM 0\n{\nFNAME=LoginScript\\Ani\\Wait.ini\n}\n");
    return pm.ReadAniList("AniList.ini", 0, false);
  }
};

TEST_F(AniListTest, ReadsAnimationFiles)
{
  ASSERT_TRUE(ReadOne(AniFile("ANI_W=40\nANI_H=30\nCENTER_X=-4\nSTEP=-1\nREPEAT=2\nSNDFNAME=\\SND\\Beep.wav\n",
                              {"PICFNAME=ani\\a.png\nDRAWMODE=BLIT_TRANS\nALPHA=16\n",
                               "PICFNAME=\\ANI\\B.PNG\noff_X=-3\noff_Y=4\nDRAWMODE=BLIT_ADDITIVE\nALPHA=40\nWAIT=6\n",
                               "PICFNAME=ani\\c.png\nDRAWMODE=BLIT_SUBTRACT\nALPHA=16\nTRUEALPHA=200\n"})))
      << pm.LastError();
  EXPECT_EQ(pm.AniCount(), 1);
  const AniPlayData* a = pm.GetAniPlayData(0);
  ASSERT_NE(a, nullptr);
  // An animation is named by its file's path in lower case without the extension.
  EXPECT_STREQ(a->szName, "loginscript\\ani\\wait");
  EXPECT_EQ(a->nAniW, 40);
  EXPECT_EQ(a->nAniH, 30);
  EXPECT_EQ(a->nCenterX, -4);
  EXPECT_EQ(a->nCenterY, 0);
  EXPECT_EQ(a->nStep, -1);
  EXPECT_EQ(a->wRepeat, 2);
  // The file says \SND\Beep.wav and the list snd\beep.wav: a leading backslash and the case do not
  // matter when a file name is looked up.
  EXPECT_EQ(a->wSndID, 0);
  EXPECT_EQ(a->wSndFrame, 0);  // this reader's default
  ASSERT_EQ(a->Frames.size(), 3u);
  EXPECT_EQ(a->Frames[0].pPic, pm.GetPic(0));
  // ALPHA is on a smaller scale than the stored value: 16 becomes 128, and 40 becomes the full
  // 255.
  EXPECT_EQ(a->Frames[0].byAlpha, 128);
  EXPECT_EQ(a->Frames[0].byDrawMode, BLIT_TRANS);
  EXPECT_EQ(a->Frames[0].wWait, 1);
  EXPECT_EQ(a->Frames[1].pPic, pm.GetPic(1));
  EXPECT_EQ(a->Frames[1].byAlpha, 255);
  EXPECT_EQ(a->Frames[1].off_X, -3);
  EXPECT_EQ(a->Frames[1].off_Y, 4);
  EXPECT_EQ(a->Frames[1].wWait, 6);
  // TRUEALPHA is taken as it stands and wins over the ALPHA=16 in the same frame, which would have
  // given 128.
  EXPECT_EQ(a->Frames[2].byAlpha, 200);
  EXPECT_EQ(a->Frames[2].byDrawMode, BLIT_SUBTRACT);

  // Preset to another value, so that the 0 found below must have been written by the lookup.
  WORD id = 0xFFFF;
  EXPECT_TRUE(pm.GetAniID("LOGINSCRIPT\\ANI\\WAIT", 0, id));
  EXPECT_EQ(id, 0);
  // Looking up an animation ignores case but, unlike the file names above, not a leading
  // backslash. The group has to match as well.
  EXPECT_FALSE(pm.GetAniID("\\loginscript\\ani\\wait", 0, id));
  EXPECT_FALSE(pm.GetAniID("loginscript\\ani\\wait", 1, id));
  EXPECT_EQ(pm.GetAniPlayData(1), nullptr);
  EXPECT_TRUE(Logged("ERROR!GetAniPlayData()，id = 1. > m_wAniDataCount = 1."));
}

TEST_F(AniListTest, AnimationFileRefusals)
{
  const std::string snd = "SNDFNAME=snd\\beep.wav\n";
  const std::string pic = "PICFNAME=ani\\a.png\n";
  // Draw modes are matched with their case, so blit_trans is refused. The sound is looked up even
  // when there are no frames, and a missing picture is reported by its lower-case name.
  struct Case {
    std::string file, message;
  } cases[] = {
    {"SNDFNAME=snd\\beep.wav\n", "FRAME_COUNT = 0，读取动画失败！"},
    {AniFile("", {pic + "DRAWMODE=BLIT_TRANS\n"}), "ERROR!读取动画数据到第0项的'SNDFNAME'时失败！"},
    {AniFile("SNDFNAME=snd\\none.wav\n", {}), "ERROR!读取动画数据到第0项的'SNDNAME'时失败，找不到文件snd\\none.wav！"},
    {AniFile(snd, {pic + "DRAWMODE=blit_trans\n"}),
     "ERROR!读取动画数据到第0项第0帧的'DRAWMODE'时失败！DRAWMODE = blit_trans."},
    {AniFile(snd, {pic}), "ERROR!读取动画数据到第0项第0帧的'DRAWMODE'时失败，字段无内容！"},
    {AniFile(snd, {"DRAWMODE=BLIT_MASK\n"}), "ERROR!读取动画数据到第0项第0帧的'PICFNAME'时失败！"},
    {AniFile(snd, {pic + "DRAWMODE=BLIT_MASK\n", "PICFNAME=\\Ani\\Z.PNG\nDRAWMODE=BLIT_MASK\n"}),
     "ERROR!读取动画数据到第0项第1帧的'FNAME'时失败，找不到文件\\ani\\z.png！"},
    {snd + "FRAME_COUNT=2\nFRAME_ITEM 0\n{\n" + pic + "DRAWMODE=BLIT_COMMON\n}\n",
     "ERROR!读取动画数据到第0项第1帧时失败！"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadOne(c.file)) << c.message;
    EXPECT_EQ(pm.LastError(), c.message);
    // Nothing of a refused file stays behind, even when its first frame was read without trouble.
    EXPECT_EQ(pm.AniCount(), 0);
  }
  // A file with no frames is an animation without frames.
  EXPECT_TRUE(ReadOne(snd + "FRAME_COUNT=0\n"));
  // A count of 0 that is written out is accepted, while the same file without the count line is
  // refused above.
  EXPECT_TRUE(pm.GetAniPlayData(0)->Frames.empty());
}

TEST_F(AniListTest, AniListRefusals)
{
  // A missing count reads as 0 and is refused like a written 0, and 30000 is already too many. A
  // count without its items, an item without a file name and a file that cannot be opened have
  // messages of their own.
  struct Case {
    std::string list, message;
  } cases[] = {
    {"", "ANICOUNT = 0，读取动画失败！"},
    {"ANICOUNT=0\n", "ANICOUNT = 0，读取动画失败！"},
    {"ANICOUNT=30000\n", "ANICOUNT = 30000，读取动画失败！"},
    {"ANICOUNT=2\n", "ANICOUNT = 2，但只读取0项！"},
    {"ANICOUNT=1\nANI_ITEM 0\n{\nNAME=x\n}\n", "ANICOUNT = 1，创建内存动画索引失败！"},
    {"ANICOUNT=1\nANI_ITEM 0\n{\nFNAME=none.ini\n}\n", "打开文件none.ini失败！"},
  };
  for (const Case& c : cases) {
    Write("AniList.ini", c.list);
    EXPECT_FALSE(pm.ReadAniList("AniList.ini", 0, false)) << c.message;
    EXPECT_EQ(pm.LastError(), c.message);
  }
}

TEST_F(AniListTest, AniIdxMapsPicturesAndSoundsByTheirBases)
{
  AniPlayData head;
  head.Reset();
  strcpy(head.szName, "btn\\ok");
  head.wSndID = 1;
  head.nStep = 2;
  BYTE raw[ANI_PLAY_DATA_SIZE];
  StoreAniHead(head, raw);
  std::string block(reinterpret_cast<char*>(raw), sizeof raw);
  // Stored a second time with the value that means no sound, to show that the sound base is not
  // added to it.
  head.wSndID = 0xFFFF;
  StoreAniHead(head, raw);
  std::string silent(reinterpret_cast<char*>(raw), sizeof raw);
  auto frame = [](unsigned pic, int mode) {
    return U32(pic) + U16(0) + U16(0) + char(mode) + "\xFF" + U16(1);
  };
  Write("AniIdx.Bin", U16(2) + block + U32(2) + frame(0, 2) + frame(0x70001, 0) + silent + U32(0));
  // The arguments are the group, the picture base and the sound base: 5, 1 and 10.
  ASSERT_TRUE(pm.ReadAniIdx("AniIdx.Bin", 5, 1, 10)) << pm.LastError();
  EXPECT_EQ(pm.AniCount(), 2);
  const AniPlayData* a = pm.GetAniPlayData(0);
  // Base 10 plus the stored 1. Only one sound is loaded here, so the number is accepted without a
  // check that the sound exists.
  EXPECT_EQ(a->wSndID, 11);
  EXPECT_EQ(a->nStep, 2);
  // The group comes from the call, and the lookup by name at the end has to use it too.
  EXPECT_EQ(a->byGroup, 5);
  ASSERT_EQ(a->Frames.size(), 2u);
  EXPECT_EQ(a->Frames[0].pPic, pm.GetPic(1));  // base 1 + number 0
  EXPECT_EQ(a->Frames[1].pPic, pm.GetPic(2));  // low 16 bits of the number
  EXPECT_EQ(a->Frames[0].byDrawMode, BLIT_TRANS);
  EXPECT_EQ(pm.GetAniPlayData(1)->wSndID, 0xFFFF);  // no sound stays none
  WORD id = 0;
  EXPECT_TRUE(pm.GetAniID("BTN\\OK", 5, id));
}

TEST_F(AniListTest, AniIdxRefusals)
{
  AniPlayData head;
  head.Reset();
  BYTE raw[ANI_PLAY_DATA_SIZE];
  StoreAniHead(head, raw);
  std::string block(reinterpret_cast<char*>(raw), sizeof raw);
  std::string frame0 = U32(0) + U16(0) + U16(0) + "\x02\xFF" + U16(1);
  // Three pictures are loaded, numbered 0 to 2, so 3 is the first number that does not exist.
  std::string frame3 = U32(3) + U16(0) + U16(0) + "\x02\xFF" + U16(1);
  struct Case {
    std::string file, message;
    // Unlike a refused text file, a broken index keeps the animations read before the fault: the
    // case that fails in its second animation leaves one.
    int countAfter;
  } cases[] = {
    {"\x01", "动画索引ani.bin的文件头不完整，读取动画失败！", 0},
    {U16(30001) + block, "动画索引ani.bin有30001项，原有0，超过上限30000，读取动画失败！", 0},
    {U16(1) + block.substr(0, 95), "读取第0项动画数据头失败！", 0},
    {U16(1) + block + "\x01\x00", "读取第0项动画数据帧数失败！", 0},
    {U16(1) + block + U32(0x80000000), "读取第0项动画数据帧数失败！", 0},
    {U16(2) + block + U32(1) + frame0 + block + U32(2) + frame0 + frame0.substr(0, 11), "读取第1项动画第1帧失败！", 1},
    {U16(1) + block + U32(1) + frame3, "读取第0项动画第0帧失败，图片3不存在（共3张图片）！", 0},
  };
  for (const Case& c : cases) {
    // A new manager for each case, because animations kept from an earlier one would change both
    // the count and the existing number quoted in the message.
    PicManager fresh;
    ASSERT_TRUE(fresh.ReadPicList("LoginScript\\PicList.ini", 0, false));
    Write("ani.bin", c.file);
    EXPECT_FALSE(fresh.ReadAniIdx("ani.bin", 0, 0, 0)) << c.message;
    EXPECT_EQ(fresh.LastError(), c.message);
    EXPECT_EQ(fresh.AniCount(), c.countAfter) << c.message;
  }
  EXPECT_FALSE(pm.ReadAniIdx("none.bin", 0, 0, 0));
  EXPECT_EQ(pm.LastError(), "打开动画索引none.bin失败");
}

TEST_F(AniListTest, ClearReleasesTheFramesPicturesWhenAsked)
{
  AniPlayData a;
  for (int i = 0; i < 2; ++i) {
    auto* s = new Surface;
    s->Create(2, 2);
    FrameData f;
    // The manager is given the surface and the frame only points to its picture, so nothing is
    // deleted here.
    f.pPic = pm.GetPic(pm.AddTempPic(s, nullptr));
    a.Frames.push_back(f);
  }
  // A real file is needed this time, so that listed picture 0 has a surface which can be released
  // later.
  WritePng("ani\\a.png", 2, 2);
  FrameData still;
  still.pPic = pm.LoadPic(0);
  a.Frames.push_back(still);
  a.nStep = 4;
  a.wCurFrame = 2;

  // The copy has a frame list of its own but points to the same pictures, so clearing it without
  // release must leave them usable for the first one.
  AniPlayData kept = a;
  kept.Clear(false, &pm);
  EXPECT_TRUE(kept.Frames.empty());
  EXPECT_EQ(kept.nStep, 1);
  EXPECT_EQ(kept.wCurFrame, 0);
  EXPECT_NE(pm.GetPic(40239), nullptr);

  // Frame 2 is the listed picture, and its surface is present before the release; the null found
  // afterwards is therefore the work of Clear.
  ASSERT_NE(a.GetCurSurface(pm), nullptr);
  a.Clear(true, &pm);
  EXPECT_EQ(pm.GetPic(40239), nullptr);
  EXPECT_EQ(pm.GetPic(40238), nullptr);
  // The two temporary pictures are gone altogether, while the listed one keeps its entry and loses
  // only its surface.
  EXPECT_EQ(pm.GetPic(0)->pSurface, nullptr);
  EXPECT_EQ(a.wSndID, 0xFFFF);
  EXPECT_EQ(a.wRepeat, 0xFFFF);
}

}  // namespace
