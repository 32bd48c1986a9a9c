/*
 * Tests the manager's picture and sound tables: how ids are given out, how text lists and binary
 * indexes fill the tables, what is refused with which message, and when picture files are loaded.
 * Permanent pictures have ids from 0 up to 29999 in the order they are read, while temporary ones
 * come from a separate pool above them. Most tests write a small file, read it with pm or a fresh
 * manager, and compare the table, LastError or the log. The last test repeats part of this with
 * the smaller table limits of the updater.
 */
#include <gtest/gtest.h>

#include <functional>

#include "media_fixture.h"

namespace {

using PicManagerTest = MediaTest;

// Builds one list item. Sizes are passed as text so that a case can give "0"; extra is put before
// the closing brace, and each line in it must bring its own line end.
std::string PicItem(int n, const std::string& fname, const std::string& w = "4", const std::string& h = "2",
                    const std::string& extra = "")
{
  return "PIC_ITEM " + std::to_string(n) + "\n{\nFNAME=" + fname + "\nW=" + w + "\nH=" + h + "\n" + extra + "}\n";
}

TEST_F(PicManagerTest, InitialisesOncePerProcess)
{
  // The fixture has already initialised pm, so this is the second try in the process.
  PicManager second;
  EXPECT_FALSE(second.InitManager());
  EXPECT_EQ(second.LastError(), "PicManager只能被初始化1次!");
}

TEST_F(PicManagerTest, TemporaryIdsComeFromTheTopOfThePool)
{
  // An accepted surface is handed over to the manager and therefore comes from new. The refused
  // ones further down stay with the caller and can live on the stack.
  auto add = [&] {
    auto* s = new Surface;
    s->Create(3, 2);
    return pm.AddTempPic(s, nullptr);
  };
  EXPECT_EQ(add(), 40239);
  EXPECT_EQ(add(), 40238);
  EXPECT_EQ(add(), 40237);
  const st_FilePic* pic = pm.GetPic(40238);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->W, 3);
  EXPECT_EQ(pic->H, 2);
  EXPECT_EQ(pm.GetPicSurface(40238), pic->pSurface);
  pm.ReleasePic(40238);
  EXPECT_EQ(pm.GetPic(40238), nullptr);
  EXPECT_EQ(add(), 40238);  // the last freed slot first
  // Once the freed slot is used up, ids go on downwards from where they stopped.
  EXPECT_EQ(add(), 40236);

  // Three ids that have no picture: 30000 is just past the permanent ones, 30001 is the lowest
  // temporary slot and not handed out yet, and 40240 lies above the top of the pool.
  EXPECT_EQ(pm.GetPic(30000), nullptr);
  EXPECT_EQ(pm.GetPic(30001), nullptr);
  EXPECT_EQ(pm.GetPic(40240), nullptr);
  // A surface without pixels is refused like a null pointer. The result 0 means failure here,
  // although 0 is a valid id for a permanent picture.
  Surface empty;
  EXPECT_EQ(pm.AddTempPic(&empty, nullptr), 0);
  EXPECT_EQ(pm.AddTempPic(nullptr, nullptr), 0);
}

TEST_F(PicManagerTest, TemporaryPoolRunsOutAfterSlot1)
{
  // The pool runs from 40239 down to 30001, which makes 10239 slots; the last pass has i = 10238
  // and gets 40239 - 10238 = 30001.
  for (int i = 0; i < 10239; ++i) {
    auto* s = new Surface;
    s->Create(1, 1);
    ASSERT_EQ(pm.AddTempPic(s, nullptr), 40239 - i);
  }
  Surface last;
  last.Create(1, 1);
  EXPECT_EQ(pm.AddTempPic(&last, nullptr), 0);
  EXPECT_TRUE(Logged("ERROR！临时id出错，ID池已耗尽！"));
  // A drained pool recovers as soon as one id is released.
  pm.ReleasePic(30001);
  auto* s = new Surface;
  s->Create(1, 1);
  EXPECT_EQ(pm.AddTempPic(s, nullptr), 30001);
}

TEST_F(PicManagerTest, PicListStoresNamesLowerCaseAndFindsThemInTheirGroup)
{
  Write("LoginScript\\PicList.ini", "PICCOUNT=5\n" + PicItem(0, "\\LoginScript\\A.PNG", "10", "20", "off_X=-1\noff_Y=7\n") +
                                        PicItem(1, "b\\表.png") + PicItem(2, "c.png"));
  ASSERT_TRUE(pm.ReadPicList("LoginScript\\PicList.ini", 0, false)) << pm.LastError();
  EXPECT_EQ(pm.PicCount(), 3);  // 5 announced, 3 present
  const st_FilePic* a = pm.GetPic(0);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->FNAME, "loginscript\\a.png");
  EXPECT_EQ(a->W, 10);
  EXPECT_EQ(a->H, 20);
  EXPECT_EQ(a->off_X, -1);
  EXPECT_EQ(a->off_Y, 7);
  EXPECT_EQ(a->pSurface, nullptr);  // nothing is loaded before the first draw

  // Starts with a value that is not expected, so that the 0 below must have been set by the call.
  WORD id = 0xFFFF;
  EXPECT_TRUE(pm.GetPicID("\\LOGINSCRIPT\\a.png", 0, id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(pm.GetPicID("B\\表.PNG", 0, id));
  EXPECT_EQ(id, 1);
  // The same name in another group is not a match, and the manager does not fall back to group 0.
  EXPECT_FALSE(pm.GetPicID("\\LOGINSCRIPT\\a.png", 1, id));
  EXPECT_FALSE(pm.GetPicID("\\\\loginscript\\a.png", 0, id));  // only one '\' is skipped

  // A second list appends, in another group.
  Write("g1.ini", "PICCOUNT=1\n" + PicItem(0, "loginscript\\a.png"));
  ASSERT_TRUE(pm.ReadPicList("g1.ini", 1, false));
  EXPECT_TRUE(pm.GetPicID("loginscript\\a.png", 1, id));
  // The id follows from the place in the whole table, three pictures being there already, and not
  // from the number after PIC_ITEM.
  EXPECT_EQ(id, 3);
  EXPECT_EQ(pm.GetPic(3)->id, 3);
}

TEST_F(PicManagerTest, PicListRefusals)
{
  // The two sides of the length limit: 62 characters are accepted, 63 are refused.
  const std::string name62(62, 'x'), name63(63, 'x');
  // A missing PICCOUNT and one of 0 give different messages. The count is cut to 16 bits, so 65536
  // turns into 0 and is refused as such. An item without W or H counts as empty, the same as one
  // with a size of 0.
  struct Case {
    std::string list, message;
  } cases[] = {
    {"W=1\n", "PICCOUNT = 0，读取图片失败！"},
    {"PICCOUNT=0\n" + PicItem(0, "a.png"), "PICCOUNT = 0，原有0，读取图片失败！"},
    {"PICCOUNT=30000\n" + PicItem(0, "a.png"), "PICCOUNT = 30000，原有0，读取图片失败！"},
    {"PICCOUNT=65536\n" + PicItem(0, "a.png"), "PICCOUNT = 0，原有0，读取图片失败！"},
    {"PICCOUNT=2\n" + PicItem(0, "a.png") + PicItem(1, "b.png", "0"), "ERROR!第 1 项为空图片 b.png"},
    {"PICCOUNT=1\n" + PicItem(0, "a.png", "3", "0"), "ERROR!第 0 项为空图片 a.png"},
    {"PICCOUNT=1\nPIC_ITEM 0\n{\nFNAME=a.png\nW=3\n}\n", "ERROR!第 0 项为空图片 a.png"},
    {"PICCOUNT=1\n" + PicItem(0, name63), "ERROR!FNAME = " + name63 + "，文件长度不正确！"},
    {"PICCOUNT=1\nPIC_ITEM 0\n{\nW=3\nH=3\n}\n", "ERROR!FNAME = ，文件长度不正确！"},
    {"PICCOUNT=2\n", "PICCOUNT = 2，但只读取0项！"},
    {std::string("\x01\xff garbage\n\0\0\0", 14), "PICCOUNT = 0，读取图片失败！"},
  };
  for (const Case& c : cases) {
    PicManager fresh;
    Write("PicList.ini", c.list);
    EXPECT_FALSE(fresh.ReadPicList("PicList.ini", 0, false)) << c.message;
    EXPECT_EQ(fresh.LastError(), c.message);
    // A refused list leaves nothing behind, not even the good item 0 that comes before an empty
    // item 1. Binary indexes behave differently, as BinaryIndexRefusals shows.
    EXPECT_EQ(fresh.PicCount(), 0);
  }
  EXPECT_FALSE(pm.ReadPicList("missing.ini", 0, false));
  EXPECT_EQ(pm.LastError(), "打开文件missing.ini失败！");

  Write("PicList.ini", "PICCOUNT=1\n" + PicItem(0, name62));
  EXPECT_TRUE(pm.ReadPicList("PicList.ini", 0, false));
  // The log line gives the item number, the id and the name.
  EXPECT_TRUE(Logged("读入第0项:0," + name62));
  EXPECT_TRUE(Logged("PICINDEX = 1! Read 1 Items."));
}

TEST_F(PicManagerTest, PicIdxReadsRecordsFieldByField)
{
  std::string name = "LoginScript\\Btn.PNG";
  // The id 999 and the group 7 are there to be ignored: the id comes from the place in the table
  // and the group from the caller, here 4.
  std::string rec = PicRecord(name, 640, 480, -3, 5, 999, 7);
  rec[12] = '\x55';  // run-time bytes in a file are never used
  rec[82] = 'Z';     // the name ends at byte 82 at the latest
  // Fills the whole 63-byte name field with no terminator; the reader keeps 62 characters and ends
  // the name itself.
  std::string full = PicRecord(std::string(63, 'q'), 1, 1);
  Write("PicIdx.Bin", U16(2) + U16(2) + rec + full);
  ASSERT_TRUE(pm.ReadPicIdx("PicIdx.Bin", 4)) << pm.LastError();
  ASSERT_EQ(pm.PicCount(), 2);
  const st_FilePic* p = pm.GetPic(0);
  EXPECT_EQ(p->id, 0);
  EXPECT_EQ(p->W, 640);
  EXPECT_EQ(p->H, 480);
  EXPECT_EQ(p->off_X, -3);
  EXPECT_EQ(p->off_Y, 5);
  EXPECT_EQ(p->group, 4);
  EXPECT_EQ(p->pSurface, nullptr);
  EXPECT_EQ(p->hBitmap, nullptr);
  EXPECT_STREQ(p->FNAME, "loginscript\\btn.png");
  EXPECT_EQ(std::string(pm.GetPic(1)->FNAME), std::string(62, 'q'));
  EXPECT_EQ(pm.GetPic(1)->id, 1);

  // A record stored and loaded again keeps its bytes.
  BYTE out[FILE_PIC_SIZE];
  StoreFilePic(*p, out);
  // Equal to the input except for what reading changed: lower-case name, id 0, group 4 and cleared
  // run-time bytes.
  std::string expect = PicRecord("loginscript\\btn.png", 640, 480, -3, 5, 0, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), expect);
}

TEST_F(PicManagerTest, BinaryIndexRefusals)
{
  std::string rec = PicRecord("a.png", 1, 1);
  std::string snd = SndRecord("a.wav", 0);
  // The header of a picture index has two counts and the second one rules: with 9 and 65535 the
  // message speaks of 65535 items. The cut records are one byte short, 83 of 84 for a picture and
  // 71 of 72 for a sound.
  struct Case {
    std::string file;
    bool picture;
    std::string message;
    int countAfter;
  } cases[] = {
    {"", true, "图片索引idx.bin的文件头不完整，读取图片失败！", 0},
    {U16(1) + "\x01", true, "图片索引idx.bin的文件头不完整，读取图片失败！", 0},
    {U16(2) + U16(2) + rec + rec.substr(0, 83), true, "读取第1项图片索引失败！", 1},
    {U16(1) + U16(1) + rec.substr(0, 1), true, "读取第0项图片索引失败！", 0},
    {U16(1) + U16(30001) + rec, true, "图片索引idx.bin有30001项，原有0，超过上限30000，读取图片失败！", 0},
    {U16(9) + U16(0xFFFF) + rec, true, "图片索引idx.bin有65535项，原有0，超过上限30000，读取图片失败！", 0},
    {"\x01", false, "声音索引idx.bin的文件头不完整，读取声音失败！", 0},
    {std::string("\x01", 1) + U16(3) + snd + snd + snd.substr(0, 71), false, "读取第2项声音索引失败！", 2},
    {std::string("\x01", 1) + U16(30001), false, "声音索引idx.bin有30001项，原有0，超过上限30000，读取声音失败！", 0},
  };
  for (const Case& c : cases) {
    PicManager fresh;
    Write("idx.bin", c.file);
    bool ok = c.picture ? fresh.ReadPicIdx("idx.bin", 0) : fresh.ReadSndIdx("idx.bin", 0);
    EXPECT_FALSE(ok) << c.message;
    EXPECT_EQ(fresh.LastError(), c.message);
    // Records read before the broken one stay in the table, so a file cut in its second picture
    // leaves a count of 1.
    EXPECT_EQ(c.picture ? fresh.PicCount() : fresh.SndCount(), c.countAfter) << c.message;
  }
  EXPECT_FALSE(pm.ReadPicIdx("none.bin", 0));
  EXPECT_EQ(pm.LastError(), "无法打开none.bin!");
  EXPECT_FALSE(pm.ReadSndIdx("none.bin", 0));
  EXPECT_EQ(pm.LastError(), "无法打开none.bin!");
}

TEST_F(PicManagerTest, IndexesAndListsWithoutRecordsAreRead)
{
  // One picture is loaded beforehand, so an empty index that wrongly cleared the table would show
  // as 0 in place of 1.
  Write("PicList.ini", "PICCOUNT=1\n" + PicItem(0, "pic\\a.png"));
  ASSERT_TRUE(pm.ReadPicList("PicList.ini", 0, false));
  Write("Spr\\empty.idx", U16(0));
  // Each case brings its own read and count functions, because the readers differ in arguments and
  // in the table they fill. The sprite case pads its 13-character path to 64 bytes.
  struct Case {
    const char* what;
    std::string file;
    std::function<bool(PicManager&)> read;
    std::function<int(PicManager&)> count;
    int countAfter;
  } cases[] = {
    {"picture index", U16(0) + U16(0), [](PicManager& m) { return m.ReadPicIdx("idx.bin", 0); },
     [](PicManager& m) { return int(m.PicCount()); }, 1},
    {"sound index", std::string("\x01", 1) + U16(0), [](PicManager& m) { return m.ReadSndIdx("idx.bin", 0); },
     [](PicManager& m) { return int(m.SndCount()); }, 0},
    {"animation index", U16(0), [](PicManager& m) { return m.ReadAniIdx("idx.bin", 0, 0, 0); },
     [](PicManager& m) { return int(m.AniCount()); }, 0},
    {"sprite picture index", std::string("Spr\\empty.idx") + std::string(64 - 13, '\0') + U16(0) + U16(0) + U16(0),
     [](PicManager& m) { return m.ReadSpritePack("idx.bin", 0, false); }, [](PicManager& m) { return int(m.PicCount()); },
     1},
    {"sound list without items", "SNDCOUNT=3\nMEMORY=1\n", [](PicManager& m) { return m.ReadSndList("idx.bin", 0, false); },
     [](PicManager& m) { return int(m.SndCount()); }, 0},
  };
  for (const Case& c : cases) {
    // The text list is written under this name as well; the reader is chosen by the call and not
    // by the extension.
    Write("idx.bin", c.file);
    EXPECT_TRUE(c.read(pm)) << c.what << ": " << pm.LastError();
    EXPECT_EQ(c.count(pm), c.countAfter) << c.what;
  }
  // The sound index case set the flag to 1 before, so the 0 shows that the later list replaced it.
  EXPECT_EQ(pm.MemoryFlag(), 0);  // from the sound list's MEMORY=1
}

TEST_F(PicManagerTest, BinaryIndexesStopAtTheTableSize)
{
  std::string recs;
  // One short of the limit, so the next two files can test both sides of it.
  for (int i = 0; i < 29999; ++i)
    recs += PicRecord("p" + std::to_string(i), 1, 1);
  Write("big.bin", U16(29999) + U16(29999) + recs);
  ASSERT_TRUE(pm.ReadPicIdx("big.bin", 0));
  Write("two.bin", U16(2) + U16(2) + PicRecord("x", 1, 1) + PicRecord("y", 1, 1));
  // 29999 + 2 = 30001 is over the limit. The check comes before any record is added, which is why
  // the single picture further down still fits and gets id 29999.
  EXPECT_FALSE(pm.ReadPicIdx("two.bin", 0));
  EXPECT_EQ(pm.LastError(), "图片索引two.bin有2项，原有29999，超过上限30000，读取图片失败！");
  Write("one.bin", U16(1) + U16(1) + PicRecord("x", 1, 1));
  EXPECT_TRUE(pm.ReadPicIdx("one.bin", 0));
  EXPECT_EQ(pm.PicCount(), 30000);
  EXPECT_EQ(pm.GetPic(29999)->id, 29999);
  EXPECT_EQ(pm.GetPic(30000), nullptr);
}

TEST_F(PicManagerTest, SndListAndIndex)
{
  // Announces four items and holds three. MEMORY is stored inverted, so MEMORY=0 gives a flag of
  // 1.
  Write("SndList.ini",
        "SNDCOUNT=4\nMEMORY=0\n"
        "SND_ITEM 0\n{\nFNAME=\\Snd\\Click.WAV\nTYPE=SND_PHONE\n}\n"
        "SND_ITEM 1\n{\nFNAME=snd\\b.wav\nTYPE=snd_phone\n}\n"
        "SND_ITEM 2\n{\nFNAME=snd\\c.wav\n}\n");
  ASSERT_TRUE(pm.ReadSndList("SndList.ini", 0, false)) << pm.LastError();
  EXPECT_EQ(pm.SndCount(), 3);
  EXPECT_EQ(pm.MemoryFlag(), 1);
  EXPECT_STREQ(pm.GetSnd(0)->FNAME, "snd\\click.wav");
  EXPECT_EQ(pm.GetSnd(0)->TYPE, SND_PHONE);
  EXPECT_EQ(pm.GetSnd(1)->TYPE, SND_COMMON);  // compared exactly
  EXPECT_EQ(pm.GetSnd(2)->TYPE, SND_COMMON);
  WORD id = 0;
  EXPECT_TRUE(pm.GetSndID("\\SND\\C.wav", 0, id));
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(pm.GetSndID("snd\\c.wav", 3, id));

  // A list starts the table afresh; the index appends and takes the memory flag in group 0 only.
  Write("SndList.ini", "SNDCOUNT=1\nMEMORY=1\nSND_ITEM 0\n{\nFNAME=x.wav\n}\n");
  ASSERT_TRUE(pm.ReadSndList("SndList.ini", 0, false));
  EXPECT_EQ(pm.SndCount(), 1);
  EXPECT_EQ(pm.MemoryFlag(), 0);
  // The first byte is the memory flag, 5 here, a value that cannot be mistaken for one from a
  // list. The group 9 in the first record must give way to the caller's group, and the second name
  // has no terminator.
  Write("SndIdx.Bin", std::string("\x05", 1) + U16(2) + SndRecord("a.wav", 1, 9) + SndRecord(std::string(63, 'n'), 0));
  ASSERT_TRUE(pm.ReadSndIdx("SndIdx.Bin", 2));
  EXPECT_EQ(pm.MemoryFlag(), 0);
  // One sound from the list and two appended by the index.
  EXPECT_EQ(pm.SndCount(), 3);
  EXPECT_STREQ(pm.GetSnd(1)->FNAME, "a.wav");
  EXPECT_EQ(pm.GetSnd(1)->TYPE, 1);
  EXPECT_EQ(pm.GetSnd(1)->group, 2);
  EXPECT_EQ(std::string(pm.GetSnd(2)->FNAME), std::string(62, 'n'));
  ASSERT_TRUE(pm.ReadSndIdx("SndIdx.Bin", 0));
  // Read again as group 0, the same file now sets the flag, and its value is taken unchanged.
  EXPECT_EQ(pm.MemoryFlag(), 5);
}

TEST_F(PicManagerTest, SndListRefusals)
{
  // SNDCOUNT keeps its sign, so -2 is reported as -2. The limit is checked before any item is
  // read, which is why a list of 30000 needs no items to be refused.
  struct Case {
    std::string list, message;
  } cases[] = {
    {"MEMORY=1\n", "SNDCOUNT = 0，读取声音索引失败！"},
    {"SNDCOUNT=0\n", "SNDCOUNT = 0，读取声音失败！"},
    {"SNDCOUNT=30000\n", "SNDCOUNT = 30000，读取声音失败！"},
    {"SNDCOUNT=-2\n", "SNDCOUNT = -2，读取声音失败！"},
    {"SNDCOUNT=1\nSND_ITEM 0\n{\nFNAME=\n}\n", "ERROR!FNAME = ，文件长度不正确！"},
  };
  for (const Case& c : cases) {
    PicManager fresh;
    Write("SndList.ini", c.list);
    EXPECT_FALSE(fresh.ReadSndList("SndList.ini", 0, false)) << c.message;
    EXPECT_EQ(fresh.LastError(), c.message);
    EXPECT_EQ(fresh.SndCount(), 0);
  }
}

TEST_F(PicManagerTest, PicturesLoadOnFirstUseAndAFailureIsKeptUntilReleased)
{
  // Both pictures are listed but just the first file exists at the start. The sizes in the list
  // are 4 by 2, while a.png is 5 by 3: the loaded surface has the size of the file.
  Write("PicList.ini", "PICCOUNT=2\n" + PicItem(0, "pic\\a.png") + PicItem(1, "pic\\late.png"));
  ASSERT_TRUE(pm.ReadPicList("PicList.ini", 0, false));
  WritePng("pic\\a.png", 5, 3);

  Surface* s = pm.GetPicSurface(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Width(), 5);
  EXPECT_EQ(pm.GetPicSurface(0), s);  // loaded once
  EXPECT_EQ(pm.LoadedPicCount(), 1);

  // The message holds the full path in Windows form, the id, and the number of pictures loaded so
  // far, which is 1 because of a.png.
  const std::string failed = "Error!无法载入BMP文件" + m_folder.Win() + "\\pic\\late.png，id = 1,已经载入1.";
  EXPECT_EQ(pm.GetPicSurface(1), nullptr);
  EXPECT_TRUE(Logged(failed));
  EXPECT_EQ(pm.GetPic(1)->pSurface, nullptr);
  // Every draw asks again: the failure is remembered, the file is not read (nor the failure
  // logged) on each.
  WritePng("pic\\late.png", 2, 2);
  for (int draw = 0; draw < 3; ++draw) {
    EXPECT_EQ(pm.GetPicSurface(1), nullptr);
    EXPECT_EQ(pm.LoadPic(1), nullptr);
  }
  size_t logged = 0;
  // Counts how often the message occurs in the log, stepping one character past each match.
  for (size_t at = Log().find(failed); at != std::string::npos; at = Log().find(failed, at + 1))
    ++logged;
  EXPECT_EQ(logged, 1u);
  pm.ReleasePic(1);  // released, the picture is tried again on its next use
  EXPECT_NE(pm.GetPicSurface(1), nullptr);
  EXPECT_EQ(pm.LoadedPicCount(), 2);

  pm.ReleasePic(0);
  EXPECT_EQ(pm.GetPic(0)->pSurface, nullptr);
  // Releasing a listed picture drops its surface and the load count, but the table entry stays.
  EXPECT_EQ(pm.LoadedPicCount(), 1);
  EXPECT_NE(pm.GetPicSurface(0), nullptr);  // a permanent picture comes back on its next use

  // Id 2 is past the end of a table of two, which is logged differently from a file that fails to
  // load.
  EXPECT_EQ(pm.LoadPic(2), nullptr);
  EXPECT_TRUE(Logged("Error!试图载入不存在的图片，ID=2."));
}

class UpdaterPicManagerTest : public MediaTest {
protected:
  // Runs before SetUp, which passes these limits to InitManager.
  UpdaterPicManagerTest() { m_nMaxPics = 100; m_nMaxAnis = 100; }
};

TEST_F(UpdaterPicManagerTest, AddPicItemFromFileName)
{
  WritePng("Update\\bk.png", 7, 4);
  // Adds a picture without a list. The size comes from the file and the surface is loaded at once,
  // unlike listed pictures, which wait for their first use.
  WORD id = pm.AddPicItemFromFileName("Update\\BK.png");
  ASSERT_EQ(id, 0);
  EXPECT_STREQ(pm.GetPic(0)->FNAME, "update\\bk.png");
  EXPECT_EQ(pm.GetPic(0)->W, 7);
  EXPECT_EQ(pm.GetPic(0)->H, 4);
  EXPECT_NE(pm.GetPic(0)->pSurface, nullptr);

  // 0xFFFF means failure, since 0 is a valid id here.
  EXPECT_EQ(pm.AddPicItemFromFileName("Update\\missing.png"), 0xFFFF);
  EXPECT_TRUE(Logged("AddPicItem Failed:Update\\missing.png"));
  EXPECT_EQ(pm.PicCount(), 1);  // the id was given back
  EXPECT_EQ(pm.AddPicItemFromFileName(""), 0xFFFF);
  EXPECT_TRUE(Logged("AddPicItemFromFileName Failed,()pathname len = 0"));
  // One character over the limit; the 63-character name below is accepted.
  std::string long64(64, 'a');
  EXPECT_EQ(pm.AddPicItemFromFileName(long64.c_str()), 0xFFFF);
  EXPECT_TRUE(Logged("pathname len = 64"));

  // A 63-character name fits the updater's field.
  std::string name63 = "Update\\" + std::string(52, 'c') + ".png";
  ASSERT_EQ(name63.size(), 63u);
  WritePng(name63, 1, 1);
  // Id 1 shows that none of the failed calls above used up a slot.
  EXPECT_EQ(pm.AddPicItemFromFileName(name63.c_str()), 1);

  // A name that is already in the table is not looked up but added again under a new id, so this
  // fills slots 2 to 99.
  for (int i = 2; i < 100; ++i)
    ASSERT_EQ(pm.AddPicItemFromFileName("Update\\bk.png"), i);
  // All 100 slots are taken, so the call fails although the file itself can be loaded.
  EXPECT_EQ(pm.AddPicItemFromFileName("Update\\bk.png"), 0xFFFF);
  EXPECT_TRUE(Logged("ID OverFlow,AddPicItem Failed:Update\\bk.png"));
}

}  // namespace
