/*
 * Checks the index files that a picture manager writes when it reads text lists with the generate
 * flag set. A small set of lists goes into a temporary folder, the manager reads pictures, then
 * sounds, then animations, and the output below "生成" is compared byte for byte. Fresh managers
 * then read the output back, to show that text and binary forms carry the same tables. Later tests
 * cover start-up from the binary indexes and the command-line tool, which is run as a separate
 * process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>

#include "media_fixture.h"

namespace {

class IndexGenTest : public MediaTest {
protected:
  // A small list set: three pictures, three sounds, two animations under "动画脚本\".
  void WriteLists() const
  {
    // Offsets are left out of items 1 and 2 to show their default of 0, and a.b.png has no folder,
    // which decides whether it gets a line in the generated header.
    Write("LoginScript\\PicList.ini",
          "PICCOUNT=3\n"
          "PIC_ITEM 0\n{\nFNAME=LoginScript\\Btn\\OK.png\nW=60\nH=20\noff_X=-1\noff_Y=3\n}\n"
          "PIC_ITEM 1\n{\nFNAME=a.b.png\nW=1\nH=2\n}\n"
          "PIC_ITEM 2\n{\nFNAME=x\\y.z.png\nW=5\nH=6\n}\n");
    // Items 1 and 2 have no TYPE and come out as SND_COMMON.
    Write("LoginScript\\SndList.ini",
          "SNDCOUNT=3\nMEMORY=1\n"
          "SND_ITEM 0\n{\nFNAME=LoginScript\\Snd\\Beep.wav\nTYPE=SND_PHONE\n}\n"
          "SND_ITEM 1\n{\nFNAME=x.wav\n}\n"
          "SND_ITEM 2\n{\nFNAME=snd\\a.b.wav\n}\n");
    Write("LoginScript\\AniList.ini",
          "ANICOUNT=2\nANI_ITEM 0\n{\nFNAME=动画脚本\\Btn\\OK.ini\n}\nANI_ITEM 1\n{\nFNAME=动画脚本\\wait.ini\n}\n");
    // The list above says Btn\OK.ini while the file is stored as btn\ok.ini, and the picture and
    // sound are spelt in another case than in their lists, so loading depends on names matching
    // without regard to case.
    Write("动画脚本\\btn\\ok.ini",
          "ANI_W=10\nANI_H=20\nCENTER_X=1\nCENTER_Y=2\nSNDFNAME=LoginScript\\snd\\beep.wav\nFRAME_COUNT=1\n"
          "FRAME_ITEM 0\n{\nPICFNAME=loginscript\\btn\\ok.png\noff_X=-2\nDRAWMODE=BLIT_TRANS\nALPHA=16\nWAIT=3\n}\n");
    // Leaves out the size, the centre and the WAIT lines to show their defaults. Frame 1 gives
    // TRUEALPHA directly, where the other file uses ALPHA.
    Write("动画脚本\\wait.ini",
          "REPEAT=2\nSTEP=-1\nSNDFRAME=1\nSNDFNAME=x.wav\nFRAME_COUNT=2\n"
          "FRAME_ITEM 0\n{\nPICFNAME=a.b.png\nDRAWMODE=BLIT_COMMON\n}\n"
          "FRAME_ITEM 1\n{\nPICFNAME=x\\y.z.png\noff_Y=4\nDRAWMODE=BLIT_SUBTRACT\nTRUEALPHA=7\n}\n");
  }
  // The order matters: animation frames refer to pictures and sounds by name, and these are turned
  // into ids from tables that must already be filled. A failed ASSERT leaves just this helper, so
  // the calling test is marked failed but runs on.
  void ReadAll(PicManager& m, bool generate) const
  {
    ASSERT_TRUE(m.ReadPicList("LoginScript\\PicList.ini", 0, generate)) << m.LastError();
    ASSERT_TRUE(m.ReadSndList("LoginScript\\SndList.ini", 0, generate)) << m.LastError();
    ASSERT_TRUE(m.ReadAniList("LoginScript\\AniList.ini", 0, generate)) << m.LastError();
  }
};

// Expected header of one stored animation, 96 bytes: 32 bytes of numbers and a 64-byte name field.
// A negative step goes through unsigned, so -1 is stored as FF FF FF FF.
std::string AniHead(const std::string& name, int w, int h, int cx, int cy, unsigned repeat, int step, unsigned snd,
                    unsigned sndFrame)
{
  std::string field = name;
  // Pads or cuts the name to 63 bytes; the '\0' added at the end of the sum makes the field 64
  // bytes and keeps it terminated.
  field.resize(63, '\0');
  return U32(unsigned(w)) + U32(unsigned(h)) + U32(unsigned(cx)) + U32(unsigned(cy)) + U16(0) + U16(0) + U16(repeat) +
         U16(0) + U32(unsigned(step)) + U16(snd) + U16(sndFrame) + field + '\0';
}

// Expected bytes of one frame, 12 in all. Offsets keep their low 16 bits, so -2 becomes 0xFFFE and
// is stored as FE FF.
std::string FrameBytes(unsigned pic, int offX, int offY, int mode, int alpha, unsigned wait)
{
  return U32(pic) + U16(unsigned(offX) & 0xFFFF) + U16(unsigned(offY) & 0xFFFF) + char(mode) + char(alpha) + U16(wait);
}

TEST_F(IndexGenTest, PictureOutputs)
{
  WriteLists();
  ASSERT_TRUE(pm.ReadPicList("LoginScript\\PicList.ini", 0, true));
  // Offsets are printed as unsigned 16-bit numbers, hence 65535 for -1, and missing ones are
  // written out as 0.
  EXPECT_EQ(Read("生成\\生成PICINDEX.INI"),
            "PICCOUNT=3\n"
            "PIC_ITEM 0\n{\nFNAME=loginscript\\btn\\ok.png\nW=60\nH=20\noff_X=65535\noff_Y=3\n}\n"
            "PIC_ITEM 1\n{\nFNAME=a.b.png\nW=1\nH=2\noff_X=0\noff_Y=0\n}\n"
            "PIC_ITEM 2\n{\nFNAME=x\\y.z.png\nW=5\nH=6\noff_X=0\noff_Y=0\n}\n");
  // The macro name is the part after the last '\', in upper case with dots turned into '_':
  // x\y.z.png gives Y_Z_PNG. a.b.png has no folder and gets no line, yet keeps id 1, so the
  // numbers jump from 0 to 2.
  EXPECT_EQ(Read("生成\\生成PIC.H"), "#define PIC_OK_PNG\t\t\t0\n#define PIC_Y_Z_PNG\t\t\t2\n");
  EXPECT_EQ(Read("生成\\生成PICIDX.BIN"), U16(3) + U16(3) + PicRecord("loginscript\\btn\\ok.png", 60, 20, -1, 3, 0) +
                                             PicRecord("a.b.png", 1, 2, 0, 0, 1) + PicRecord("x\\y.z.png", 5, 6, 0, 0, 2));

  // Both outputs read back to the same table; off_X 65535 is -1 again.
  for (const char* path : {"生成\\生成PICINDEX.INI", "生成\\生成PICIDX.BIN"}) {
    // Not passed to InitManager, which succeeds once per process; reading and looking up these
    // tables works without it.
    PicManager again;
    bool binary = strstr(path, ".BIN") != nullptr;
    ASSERT_TRUE(binary ? again.ReadPicIdx(path, 0) : again.ReadPicList(path, 0, false)) << path;
    ASSERT_EQ(again.PicCount(), 3);
    EXPECT_EQ(again.GetPic(0)->off_X, -1);
    EXPECT_EQ(again.GetPic(0)->off_Y, 3);
    EXPECT_STREQ(again.GetPic(2)->FNAME, "x\\y.z.png");
  }
}

TEST_F(IndexGenTest, SoundOutputs)
{
  WriteLists();
  ASSERT_TRUE(pm.ReadSndList("LoginScript\\SndList.ini", 0, true));
  EXPECT_EQ(Read("生成\\生成SNDINDEX.INI"),
            "SNDCOUNT=3\nMEMORY=1\n"
            "SND_ITEM 0\n{\nFNAME=loginscript\\snd\\beep.wav\nTYPE=SND_PHONE\n}\n"
            "SND_ITEM 1\n{\nFNAME=x.wav\nTYPE=SND_COMMON\n}\n"
            "SND_ITEM 2\n{\nFNAME=snd\\a.b.wav\nTYPE=SND_COMMON\n}\n");
  // Unlike the picture header, the extension is dropped: snd\a.b.wav gives A_B. x.wav has no
  // folder and is left out, but still uses up id 1.
  EXPECT_EQ(Read("生成\\生成SND.H"), "#define SND_BEEP\t\t\t0\n#define SND_A_B\t\t\t2\n");
  // The first byte is the inverse of the MEMORY line: MEMORY=1 in the text is stored as 0, and
  // MEMORY=0 further down as 1.
  EXPECT_EQ(Read("生成\\生成SNDIDX.BIN"), std::string(1, '\0') + U16(3) + SndRecord("loginscript\\snd\\beep.wav", 1) +
                                             SndRecord("x.wav", 0) + SndRecord("snd\\a.b.wav", 0));
  PicManager again;
  ASSERT_TRUE(again.ReadSndIdx("生成\\生成SNDIDX.BIN", 0));
  EXPECT_EQ(again.MemoryFlag(), 0);
  EXPECT_EQ(again.GetSnd(0)->TYPE, SND_PHONE);

  // A list without items gives an index without records, which reads back.
  Write("LoginScript\\SndList.ini", "SNDCOUNT=2\nMEMORY=0\n");
  ASSERT_TRUE(pm.ReadSndList("LoginScript\\SndList.ini", 0, true)) << pm.LastError();
  EXPECT_EQ(Read("生成\\生成SNDIDX.BIN"), std::string(1, '\1') + U16(0));
  // The count written is that of the items found, 0, and not the 2 that the list announced.
  EXPECT_EQ(Read("生成\\生成SNDINDEX.INI"), "SNDCOUNT=0\nMEMORY=0\n");
  PicManager empty;
  EXPECT_TRUE(empty.ReadSndIdx("生成\\生成SNDIDX.BIN", 0)) << empty.LastError();
  EXPECT_EQ(empty.SndCount(), 0);
}

TEST_F(IndexGenTest, AnimationOutputs)
{
  WriteLists();
  ReadAll(pm, true);
  // The list keeps the "动画脚本\" prefix, although the files themselves are written without it,
  // directly below "生成".
  EXPECT_EQ(Read("生成\\生成ANIINDEX.INI"),
            "ANICOUNT=2\nANI_ITEM 0\n{\nFNAME=动画脚本\\btn\\ok.ini\n}\nANI_ITEM 1\n{\nFNAME=动画脚本\\wait.ini\n}\n");
  // There is no REPEAT line because the source gave none; the binary index stores 0xFFFF in that
  // case. ALPHA=16 comes out as TRUEALPHA=128, and off_X=-2 as 65534.
  EXPECT_EQ(Read("生成\\btn\\ok.ini"),
            "//btn\\ok\nANI_W=10\nANI_H=20\nCENTER_X=1\nCENTER_Y=2\nSTEP=1\nFRAME_COUNT=1\nSNDFRAME=0\n"
            "SNDFNAME=loginscript\\snd\\beep.wav\n"
            "FRAME_ITEM 0\n{\nPICFNAME=loginscript\\btn\\ok.png\noff_X=65534\noff_Y=0\nDRAWMODE=BLIT_TRANS\nWAIT=3\n"
            "TRUEALPHA=128\n}\n\n");
  // Values missing from the source are written out: WAIT as 1 and the alpha as 255.
  EXPECT_EQ(Read("生成\\wait.ini"),
            "//wait\nANI_W=0\nANI_H=0\nCENTER_X=0\nCENTER_Y=0\nSTEP=-1\nREPEAT=2\nFRAME_COUNT=2\nSNDFRAME=1\n"
            "SNDFNAME=x.wav\n"
            "FRAME_ITEM 0\n{\nPICFNAME=a.b.png\noff_X=0\noff_Y=0\nDRAWMODE=BLIT_COMMON\nWAIT=1\nTRUEALPHA=255\n}\n\n"
            "FRAME_ITEM 1\n{\nPICFNAME=x\\y.z.png\noff_X=0\noff_Y=4\nDRAWMODE=BLIT_SUBTRACT\nWAIT=1\nTRUEALPHA=7\n}\n\n");
  EXPECT_EQ(Read("生成\\生成ANI.H"), "#define ANI_OK\t\t\t0\n#define ANI_WAIT\t\t\t1\n");
  // Names lose both the folder and ".ini". Frames hold picture ids in place of names: x\y.z.png is
  // 2. The modes BLIT_TRANS, BLIT_COMMON and BLIT_SUBTRACT are stored as 2, 0 and 5.
  EXPECT_EQ(Read("生成\\生成ANIIDX.BIN"),
            U16(2) + AniHead("btn\\ok", 10, 20, 1, 2, 0xFFFF, 1, 0, 0) + U32(1) + FrameBytes(0, -2, 0, 2, 128, 3) +
                AniHead("wait", 0, 0, 0, 0, 2, -1, 1, 1) + U32(2) + FrameBytes(1, 0, 0, 0, 255, 1) +
                FrameBytes(2, 0, 4, 5, 7, 1));

  // The names in memory lost their folder.
  WORD id = 0;
  // Generating changes the loaded table too, so later lookups need the short name. A plain read
  // keeps the folder, as the start-up test shows.
  EXPECT_TRUE(pm.GetAniID("btn\\ok", 0, id));
  EXPECT_FALSE(pm.GetAniID("动画脚本\\btn\\ok", 0, id));

  // The binary index reads back into the same animations.
  PicManager again;
  // Pictures and sounds come first again, since the animation index stores just their ids.
  ASSERT_TRUE(again.ReadPicIdx("生成\\生成PICIDX.BIN", 0));
  ASSERT_TRUE(again.ReadSndIdx("生成\\生成SNDIDX.BIN", 0));
  ASSERT_TRUE(again.ReadAniIdx("生成\\生成ANIIDX.BIN", 0, 0, 0)) << again.LastError();
  ASSERT_TRUE(again.GetAniID("WAIT", 0, id));
  const AniPlayData* wait = again.GetAniPlayData(id);
  EXPECT_EQ(wait->wRepeat, 2);
  EXPECT_EQ(wait->nStep, -1);
  ASSERT_EQ(wait->Frames.size(), 2u);
  // The frame points into this manager's own picture table; the stored id 2 was resolved while
  // reading.
  EXPECT_EQ(wait->Frames[1].pPic, again.GetPic(2));
  EXPECT_EQ(wait->Frames[1].byAlpha, 7);
}

TEST_F(IndexGenTest, GeneratedAnimationListReadsBack)
{
  WriteLists();
  ReadAll(pm, true);
  // The regenerated lists in their own folder layout: "动画脚本\" + the generated files.
  Write("动画脚本\\btn\\ok.ini", Read("生成\\btn\\ok.ini"));
  // The generated list names its files below "动画脚本\", so they must be put there before it can be
  // read.
  Write("动画脚本\\wait.ini", Read("生成\\wait.ini"));
  Write("copy.ini", Read("生成\\生成ANIINDEX.INI"));
  PicManager again;
  ASSERT_TRUE(again.ReadPicList("生成\\生成PICINDEX.INI", 0, false));
  ASSERT_TRUE(again.ReadSndList("生成\\生成SNDINDEX.INI", 0, false));
  ASSERT_TRUE(again.ReadAniList("copy.ini", 0, false)) << again.LastError();
  EXPECT_EQ(again.MemoryFlag(), pm.MemoryFlag());
  const AniPlayData* wait = again.GetAniPlayData(1);
  EXPECT_EQ(wait->wRepeat, 2);  // the play count survives the regenerated file
  EXPECT_EQ(wait->wSndFrame, 1);
  EXPECT_EQ(wait->Frames[1].byDrawMode, BLIT_SUBTRACT);
}

TEST_F(IndexGenTest, ShortAnimationNamesAreReported)
{
  WriteLists();
  // The name has no "动画脚本\" in front, so there is no folder to take off.
  Write("LoginScript\\AniList.ini", "ANICOUNT=1\nANI_ITEM 0\n{\nFNAME=w.ini\n}\n");
  Write("w.ini", "SNDFNAME=x.wav\nFRAME_COUNT=0\n");
  ReadAll(pm, true);
  // The problem is logged without failing the read: ReadAll still succeeds and the header still
  // gets a line for the animation.
  EXPECT_TRUE(Logged("生成动画 w 失败，找不到正确动画名!"));
  EXPECT_EQ(Read("生成\\生成ANI.H"), "#define ANI_W\t\t\t0\n");
}

TEST_F(IndexGenTest, WithoutTheFlagNothingIsWritten)
{
  WriteLists();
  ReadAll(pm, false);
  // Not even the output folder is created.
  EXPECT_FALSE(Exists("生成"));
}

TEST_F(IndexGenTest, StartUpReadsTheIndexesOrInDevelopmentTheLists)
{
  WriteLists();
  {
    // A separate manager does the generating, so pm is still empty when start-up is tested.
    PicManager gen;
    ReadAll(gen, true);
  }
  Write("LoginScript\\PicIdx.Bin", Read("生成\\生成PICIDX.BIN"));
  Write("LoginScript\\SndIdx.Bin", Read("生成\\生成SNDIDX.BIN"));
  Write("LoginScript\\AniIdx.Bin", Read("生成\\生成ANIIDX.BIN"));
  // One sprite pack entry is a 64-byte path followed by three 16-bit numbers. The path begins with
  // "..\", yet the file it leads to is written below Public in the test folder.
  std::string pack = "..\\Public\\Spr\\s.idx";
  pack.resize(64, '\0');
  Write("Public\\Spr\\SpiritePartType.Bin", pack + U16(0) + U16(0) + U16(0));
  Write("Public\\Spr\\s.idx", U16(1) + PicRecord("spr\\p.png", 1, 1));

  // Clears a value that the shell running the tests may have set.
  unsetenv("HALLGATE_DEV_LISTS");
  Write("LoginScript\\PicList.ini", "broken");  // not read by default
  ASSERT_TRUE(pm.ReadStartupResources()) << pm.LastError();
  // Three pictures from PicIdx.Bin and one from the sprite pack.
  EXPECT_EQ(pm.PicCount(), 4);
  EXPECT_EQ(pm.AniCount(), 2);
  WORD id = 0;
  EXPECT_TRUE(pm.GetAniID("btn\\ok", 0, id));

  setenv("HALLGATE_DEV_LISTS", "1", 1);
  PicManager dev;
  EXPECT_FALSE(dev.ReadStartupResources());
  // With the variable set the broken list is read; it has no PICCOUNT, and start-up passes on the
  // reader's message.
  EXPECT_EQ(dev.LastError(), "PICCOUNT = 0，读取图片失败！");
  WriteLists();
  PicManager dev2;
  ASSERT_TRUE(dev2.ReadStartupResources()) << dev2.LastError();
  EXPECT_TRUE(dev2.GetAniID("动画脚本\\btn\\ok", 0, id));  // read from the lists, nothing generated
  unsetenv("HALLGATE_DEV_LISTS");
}

// Runs the tool on a folder; its exit code, standard output and standard error.
struct ToolRun {
  int code;
  std::string out, err;
};

// The output files lie beside the test folder and are named after it: for /tmp/abc they are
// /tmp/abc.out and /tmp/abc.out.err. The arguments go to the shell as they are, so callers must
// quote paths.
ToolRun RunIndexGen(const TestFolder& where, const std::string& args)
{
  std::string out = where.Native() + "/../" + std::filesystem::path(where.Native()).filename().string() + ".out";
  std::string cmd = std::string(HG_DIST_DIR) + "/hallgate-indexgen " + args + " >" + out + " 2>" + out + ".err";
  int status = std::system(cmd.c_str());
  // std::system returns a wait status and not the exit code, so it has to be unpacked; -1 stands
  // for an abnormal end.
  ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
  std::ifstream o(out), e(out + ".err");
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  std::filesystem::remove(out);
  std::filesystem::remove(out + ".err");
  return r;
}

TEST_F(IndexGenTest, ToolGeneratesQuietlyAndFailsWithTheReadersMessage)
{
  WriteLists();
  // Read, Write and Exists build their paths from m_folder, so they go on working after this
  // change.
  std::filesystem::current_path(m_previous);  // the tool is told the folder
  ToolRun ok = RunIndexGen(m_folder, "'" + m_folder.Native() + "'");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(ok.err, "");
  for (const char* f : {"生成\\生成PICIDX.BIN", "生成\\生成SNDIDX.BIN", "生成\\生成ANIIDX.BIN", "生成\\生成PIC.H",
                        "生成\\生成SNDINDEX.INI", "生成\\btn\\ok.ini"})
    EXPECT_TRUE(Exists(f)) << f;
  EXPECT_EQ(Read("生成\\生成PIC.H"), "#define PIC_OK_PNG\t\t\t0\n#define PIC_Y_Z_PNG\t\t\t2\n");

  // Draw modes are compared exactly, so the lower-case blit_mask is refused. Items and frames
  // count from 0: wait.ini is item 1 and its only frame is 0.
  Write("动画脚本\\wait.ini", "SNDFNAME=x.wav\nFRAME_COUNT=1\nFRAME_ITEM 0\n{\nPICFNAME=a.b.png\nDRAWMODE=blit_mask\n}\n");
  ToolRun bad = RunIndexGen(m_folder, "'" + m_folder.Native() + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  // The reader's messages are GBK; the tool prints them as UTF-8 behind its own name.
  EXPECT_EQ(bad.err,
            "hallgate-indexgen: " + GbkToUtf8("ERROR!读取动画数据到第1项第0帧的'DRAWMODE'时失败！DRAWMODE = blit_mask.") + "\n");
  EXPECT_FALSE(Exists("生成\\生成ANIIDX.BIN"));  // no stale output is left behind

  std::filesystem::remove_all(std::filesystem::path(m_folder.Native()) / "LoginScript");
  ToolRun none = RunIndexGen(m_folder, "'" + m_folder.Native() + "'");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find(GbkToUtf8("打开文件LoginScript\\PicList.ini失败！")), std::string::npos) << none.err;

  // A folder that does not exist gives 2, distinct from the 1 for lists that cannot be read.
  EXPECT_EQ(RunIndexGen(m_folder, "'" + m_folder.Native() + "/nowhere'").code, 2);
}

}  // namespace
