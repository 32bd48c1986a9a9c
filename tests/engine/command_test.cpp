// Command maps: typed look-ups, the command record, creation and runtime commands, layer dumps.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/command.h"
#include "engine/edit_input_layer.h"
#include "engine/str_str_map.h"
#include "engine/text_layer.h"
#include "engine_fixture.h"

namespace {

// Turns a braced list of key/value literals into a StrStrMap with one Set call for each pair, so a
// test can write a command inline the way a script would give it. Values are always text; turning
// them into numbers, switches or colours is left to the typed look-ups and ParseLayerCommand.
StrStrMap Map(std::initializer_list<std::pair<const char*, const char*>> items)
{
  StrStrMap m;
  for (const auto& [k, v] : items)
    m.Set(k, v);
  return m;
}

// The starting values are chosen to differ from what each look-up must give, so a target that was
// left alone cannot pass for one that was written.
TEST(StrStrMapTest, TypedLookups)
{
  // "  -42xyz" covers leading blanks, a sign and trailing letters in one value: reading gives -42
  // and stops at the x. The two hex values cover a text with the 0x prefix and one without.
  StrStrMap m = Map({{"I", "  -42xyz"}, {"J", "abc"}, {"K", "+7"}, {"H", "0x1F"}, {"G", "ff"}, {"T", "text"}});
  int32_t i = 99;
  EXPECT_TRUE(m.GetInt("I", i));
  EXPECT_EQ(i, -42);
  // A key that is present but holds no number still writes the target: -42 becomes 0. Only an
  // absent key leaves an integer as it was.
  m.GetInt("J", i);
  EXPECT_EQ(i, 0);
  m.GetInt("K", i);
  EXPECT_EQ(i, 7);
  i = 5;
  EXPECT_FALSE(m.GetInt("absent", i));
  EXPECT_EQ(i, 5);  // absent keys leave the target alone
  uint32_t h = 0;
  m.GetHex("H", h);
  EXPECT_EQ(h, 0x1Fu);
  m.GetHex("G", h);
  EXPECT_EQ(h, 0xFFu);
  std::string t = "old";
  m.GetText("T", t);
  EXPECT_EQ(t, "text");
  // t holds "text" from the look-up before, so the empty result can only come from this call.
  m.GetText("absent", t);
  EXPECT_EQ(t, "");  // but a text target is cleared
  // Keys are case-sensitive and ordered byte-wise.
  EXPECT_FALSE(m.Has("t"));
  // G was set fifth and still comes first, because its byte value is the lowest among G, H, I, J,
  // K and T.
  EXPECT_EQ(m.Items().begin()->first, "G");
}

TEST(CommandRecord, DefaultsAndConversions)
{
  // An empty map shows the defaults a command gets for keys it leaves out. Each record in this
  // test is checked before the next parse, so no check depends on an earlier result staying
  // unchanged.
  const st_LayerCommand& d = ParseLayerCommand(StrStrMap(), false);
  EXPECT_EQ(d.drawMode, 2);
  EXPECT_EQ(d.alpha, 255);
  EXPECT_EQ(d.color1, 0xFFFF00FFu);
  EXPECT_EQ(d.color3, 0xFFFF00FFu);
  EXPECT_FALSE(d.boolVar1);
  EXPECT_EQ(d.name, "");

  // One map with the four record fields expected from it. Fields the map does not mention are
  // expected at their defaults, so each row also shows that one key does not disturb the others.
  struct Case {
    StrStrMap map;
    int drawMode, alpha;
    std::string echo, context;
  };
  // 300 does not fit the alpha range and ends as 255, while 17 passes through unchanged. The text
  // "_NULL" stands for an empty string, not for itself.
  const Case cases[] = {
      {Map({{"DRAWMODE", "BLIT_ADDITIVE"}}), 4, 255, "", ""},
      {Map({{"DRAWMODE", "blit_mask"}}), 2, 255, "", ""},  // names are exact: unknown keeps BLIT_TRANS
      {Map({{"ALPHA", "300"}}), 2, 255, "", ""},
      {Map({{"ALPHA", "17"}}), 2, 17, "", ""},
      {Map({{"ECHO_OR_URL", "_NULL"}, {"CONTEXT", "_NULL"}}), 2, 255, "", ""},
      {Map({{"ECHO_OR_URL", "tip"}, {"CONTEXT", "hi"}}), 2, 255, "tip", "hi"},
  };
  for (const Case& c : cases) {
    const st_LayerCommand& r = ParseLayerCommand(c.map, false);
    EXPECT_EQ(r.drawMode, c.drawMode);
    EXPECT_EQ(r.alpha, c.alpha);
    EXPECT_EQ(r.echoOrUrl, c.echo);
    EXPECT_EQ(r.context, c.context);
  }
  // The temporary string lives until the end of this full expression, so its c_str() stays valid
  // while the map is built and parsed. The 40 characters are cut to 31, and "3" shows that a
  // switch is on for a value other than 1.
  const st_LayerCommand& n = ParseLayerCommand(Map({{"NAME", std::string(40, 'n').c_str()}, {"BOOL_VAR1", "3"}}), false);
  EXPECT_EQ(n.name.size(), 31u);
  EXPECT_TRUE(n.boolVar1);
}

// Adds nothing to the fixture; it only groups the tests that need its frame, log and ticks. The
// tests above parse maps without any layer and so use plain TEST.
class CommandTest : public EngineTest {};

TEST_F(CommandTest, PrintLogsMapThenRecord)
{
  // Empties the log gathered so far, so the positions found below come from this one parse.
  TakeLog();
  ParseLayerCommand(Map({{"METHON", "MoveTo"}, {"X", "5"}}), true);
  const std::string log = TakeLog();
  const size_t start = log.find("----> Print StrStrMap");
  const size_t pair = log.find("METHON=MoveTo");
  const size_t end = log.find("<---- Print StrStrMap");
  const size_t mode = log.find("DRAWMODE=BLIT_TRANS");
  const size_t color = log.find("COLOR1=0xffff00ff");
  ASSERT_NE(start, std::string::npos);
  // The comparisons form a chain. find gives npos, the largest size_t, for a missing text, so a
  // missing pair or end marker fails the comparison after it.
  EXPECT_LT(start, pair);
  EXPECT_LT(pair, end);
  EXPECT_LT(end, mode);
  EXPECT_NE(color, std::string::npos);
  // The map has no Y, so Y=0 must come from the parsed record, which is printed with its defaults
  // filled in.
  EXPECT_NE(log.find("X=5,Y=0"), std::string::npos);
}

TEST_F(CommandTest, CreateStaticAndNullLayers)
{
  // Made with new and not deleted in these tests, because a successful creation hangs the layer
  // under m_frame. The failure cases use layers on the stack, which must never stay attached.
  auto* l = new BaseLayer();
  ASSERT_TRUE(l->CreateByCommand(Map({{"METHON", "CreateStatic"}, {"NAME", "box"}, {"W", "6"}, {"H", "4"}, {"X", "3"},
                                      {"Y", "2"}, {"COLOR1", "FF00FF00"}, {"BOOL_VAR1", "1"}, {"ECHO_OR_URL", "tip"}}),
                                 m_frame.get(), 0, false));
  EXPECT_EQ(l->GetParent(), m_frame.get());
  EXPECT_EQ(l->GetWidth(), 6);
  EXPECT_EQ(l->X(), 3);
  EXPECT_TRUE(l->IsVisible());
  EXPECT_EQ(l->GetEcho(), "tip");
  // (5, 3) is the last pixel of a 6 x 4 picture counted from 0, so the colour there shows that the
  // fill reaches the far corner.
  EXPECT_EQ(TestPics().GetPicSurface(l->CurFrame()->pPic->id)->GetPixel(5, 3), 0xFF00FF00u);

  auto* n = new BaseLayer();
  // The same METHON with HEX_VAR1 set gives a null layer, which still takes its size from W and H.
  ASSERT_TRUE(n->CreateByCommand(Map({{"METHON", "CreateStatic"}, {"NAME", "null"}, {"W", "50"}, {"H", "40"},
                                      {"HEX_VAR1", "1"}}),
                                 m_frame.get(), 0, false));
  EXPECT_TRUE(n->FlagA(BaseLayer::IS_NULLLAYER));
  EXPECT_FALSE(n->IsVisible());  // BOOL_VAR1 absent
  EXPECT_EQ(n->GetWidth(), 50);
  EXPECT_EQ(n->GetHeight(), 40);

  // The dump uses the same keys as the commands and writes numbers and switches as text, hence "1"
  // and "6".
  StrStrMap info;
  ASSERT_TRUE(l->GetLayerInfo(info));
  EXPECT_EQ(*info.Find("NAME"), "box");
  EXPECT_EQ(*info.Find("TYPENAME"), "BaseLayer");
  EXPECT_EQ(*info.Find("IS_SHOW"), "1");
  EXPECT_EQ(*info.Find("IS_MOVING"), "0");
  EXPECT_EQ(*info.Find("W"), "6");
  EXPECT_EQ(*info.Find("X"), "3");
  EXPECT_EQ(*info.Find("ECHO_OR_URL"), "tip");
}

TEST_F(CommandTest, CreationFailures)
{
  struct Case {
    StrStrMap map;
    const char* logged;
  };
  // The third row differs from a working command only in case, which shows that METHON is matched
  // exactly.
  const Case cases[] = {
      {Map({{"METHON", "FromPicFile"}, {"NAME", "x"}, {"PICNAME", "nope.png"}}), "Can't GetPicID[nope.png]"},
      {Map({{"METHON", "FromAniFile"}, {"NAME", "x"}, {"PICNAME", "nope"}}), "Can't GetAniID[nope]"},
      {Map({{"METHON", "createstatic"}, {"NAME", "x"}}), "Error!Methon [createstatic] Not Support ! 不支持的图层创建方式。"},
      {Map({{"METHON", "FromGif"}, {"NAME", "x"}, {"PICNAME", "missing.gif"}}), "读取GIF文件[missing.gif]失败!"},
  };
  for (const Case& c : cases) {
    // A fresh layer for each row, gone at the end of the pass. If a failed creation left it among
    // the frame's children, the frame would keep a pointer to a dead object.
    BaseLayer l;
    TakeLog();
    EXPECT_FALSE(l.CreateByCommand(c.map, m_frame.get(), 0, false));
    EXPECT_NE(TakeLog().find(c.logged), std::string::npos) << c.logged;
    EXPECT_EQ(m_frame->Children().size(), 0u);
  }
  // No NAME: the layer is made but its parent refuses it.
  BaseLayer unnamed;
  EXPECT_FALSE(unnamed.CreateByCommand(Map({{"METHON", "CreateStatic"}, {"W", "2"}, {"H", "2"}}), m_frame.get(), 0, false));
  EXPECT_EQ(m_frame->Children().size(), 0u);
}

TEST_F(CommandTest, FromPicAndAniFiles)
{
  auto* pic = new BaseLayer();
  ASSERT_TRUE(pic->CreateByCommand(Map({{"METHON", "FromPicFile"}, {"NAME", "p"}, {"PICNAME", "\\PICS\\BTN1.PNG"},
                                        {"OFFSIT_X", "2"}, {"BOOL_VAR1", "1"}}),
                                   m_frame.get(), 0, false));
  EXPECT_EQ(pic->CurFrame()->pPic->id, PIC_BTN1);
  EXPECT_EQ(pic->CurFrame()->byDrawMode, BLIT_TRANS);
  // The 2 comes from OFFSIT_X alone, as X is absent; in the GIF test below the left edge comes
  // from X alone. Both keys therefore move the rectangle.
  EXPECT_EQ(pic->Rect().left, 2);

  auto* ani = new BaseLayer();
  ASSERT_TRUE(ani->CreateByCommand(Map({{"METHON", "FromAniFile"}, {"NAME", "a"}, {"PICNAME", "ANI\\PLAY"},
                                        {"BOOL_VAR1", "1"}, {"BOOL_VAR2", "1"}}),
                                   m_frame.get(), 0, false));
  EXPECT_EQ(ani->PlayData().Frames.size(), 3u);
  EXPECT_TRUE(ani->FlagB(BaseLayer::IS_PLAYENDHIDE));
  // Two ticks are enough to end a play of three frames, and BOOL_VAR2 at creation made the layer
  // hide at that point.
  Ticks(2);
  EXPECT_FALSE(ani->IsVisible());
}

TEST_F(CommandTest, RuntimeCommands)
{
  auto* l = new BaseLayer();
  ASSERT_TRUE(l->CreateByCommand(Map({{"METHON", "CreateStatic"}, {"NAME", "box"}, {"W", "4"}, {"H", "4"},
                                      {"BOOL_VAR1", "1"}}),
                                 m_frame.get(), 0, false));
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "MoveTo"}, {"X", "10"}, {"Y", "4"}}), false));
  EXPECT_EQ(l->X(), 10);  // at once
  // With FRAME the move is spread over that many ticks instead of happening at once, so the layer
  // is still moving until both ticks have run.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "MoveTo"}, {"X", "20"}, {"FRAME", "2"}, {"BOOL_VAR1", "1"}, {"BOOL_VAR2", "1"}}), false));
  EXPECT_TRUE(l->IsMoving());
  Ticks(2);
  EXPECT_EQ(l->X(), 20);
  EXPECT_FALSE(l->IsVisible());  // hide at the end of the movement
  // The move above ended by hiding the layer, so it has to be shown again before the later
  // commands.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetVisible"}, {"BOOL_VAR1", "1"}}), false));
  EXPECT_TRUE(l->IsVisible());
  // The limit seen in the parsed record applies here too: 300 becomes 255. The 200 that follows
  // shows that the command really sets the frame's alpha.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetAlpha"}, {"ALPHA", "300"}}), false));
  EXPECT_EQ(l->CurFrame()->byAlpha, 255);
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetAlpha"}, {"ALPHA", "200"}}), false));
  EXPECT_EQ(l->CurFrame()->byAlpha, 200);
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "AddPathPoint"}, {"OFFSIT_X", "1"}}), false));
  // With BOOL_VAR1 the new point becomes the next one on the path: front() is 5, not the 1 added
  // before it.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "AddPathPoint"}, {"OFFSIT_X", "5"}, {"BOOL_VAR1", "1"}}), false));
  EXPECT_EQ(l->Path().front().x, 5);
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "StopMove"}}), false));
  EXPECT_FALSE(l->IsMoving());
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetPause"}, {"BOOL_VAR1", "1"}}), false));
  EXPECT_TRUE(l->FlagB(BaseLayer::IS_PAUSE));
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetCanClick"}, {"BOOL_VAR1", "0"}}), false));
  EXPECT_FALSE(l->FlagB(BaseLayer::IS_CANCLICK));
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetEchoOrUrl"}, {"ECHO_OR_URL", "a.b"}, {"BOOL_VAR1", "1"}}), false));
  EXPECT_TRUE(l->FlagB(BaseLayer::IS_URLLAYER));
  // FRAME sets how many frames the play list holds afterwards, here 5.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "DoLightAni"}, {"INT_VAR1", "0"}, {"INT_VAR2", "255"}, {"FRAME", "5"}}), false));
  EXPECT_EQ(l->PlayData().Frames.size(), 5u);

  TakeLog();
  EXPECT_FALSE(l->DoCommand(Map({{"METHON", "moveto"}, {"X", "1"}}), false));
  EXPECT_NE(TakeLog().find("Error!Methon [moveto] Not Support ! 不支持的操作指令。"), std::string::npos);
}

TEST_F(CommandTest, FrameAndPlayCommands)
{
  auto* l = new BaseLayer();
  ASSERT_TRUE(l->CreateByCommand(Map({{"METHON", "FromAniFile"}, {"NAME", "a"}, {"PICNAME", "ANI\\PLAY"},
                                      {"BOOL_VAR1", "1"}}),
                                 m_frame.get(), 0, false));
  ASSERT_EQ(l->PlayData().Frames.size(), 3u);
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "GoFrame"}, {"FRAME", "4"}}), false));
  EXPECT_EQ(l->CurFrameIndex(), 1);  // modulo the frame count
  // The step wraps like the frame number does: 5 modulo 3 frames is 2. It is put back to 1 before
  // the replay checks.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetFrameStep"}, {"INT_VAR1", "5"}}), false));
  EXPECT_EQ(l->PlayData().nStep, 2);
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetFrameStep"}, {"INT_VAR1", "1"}}), false));
  // BOOL_VAR1 starts the play again from frame 0 and BOOL_VAR2 makes INT_VAR1 count. 65539 is
  // 65536 + 3, so a 16-bit repeat count keeps 3.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "RePlayAni"}, {"BOOL_VAR1", "1"}, {"BOOL_VAR2", "1"}, {"INT_VAR1", "65539"}}),
                           false));
  EXPECT_EQ(l->CurFrameIndex(), 0);
  EXPECT_EQ(l->PlayData().wRepeat, 3);  // the low 16 bits
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "RePlayAni"}, {"BOOL_VAR1", "1"}, {"INT_VAR1", "9"}}), false));
  EXPECT_EQ(l->PlayData().wRepeat, 1);  // without the count switch: once
  // Without BOOL_VAR1 this hides the layer, so the visibility checked below must come from
  // RePlayAni.
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "SetVisible"}}), false));
  EXPECT_TRUE(l->DoCommand(Map({{"METHON", "RePlayAni"}}), false));  // finish: shown on its last frame
  EXPECT_TRUE(l->IsVisible());
  EXPECT_EQ(l->CurFrameIndex(), 2);
  for (const char* m : {"SetMoveEndHide", "SetPlayEndHide"}) {
    // The fourth letter tells the two names apart: M for the move flag, P for the play flag. Each
    // flag is set with BOOL_VAR1 and cleared by leaving it out.
    const BYTE flag = m[3] == 'M' ? BaseLayer::IS_MOVEENDHIDE : BaseLayer::IS_PLAYENDHIDE;
    EXPECT_TRUE(l->DoCommand(Map({{"METHON", m}, {"BOOL_VAR1", "1"}}), false));
    EXPECT_TRUE(l->FlagB(flag)) << m;
    EXPECT_TRUE(l->DoCommand(Map({{"METHON", m}}), false));
    EXPECT_FALSE(l->FlagB(flag)) << m;
  }
}

TEST_F(CommandTest, TextLayersByCommand)
{
  auto* label = new StaticTextLayer();
  ASSERT_TRUE(label->CreateByCommand(Map({{"METHON", "Create_StaticText"}, {"NAME", "lbl"}, {"CONTEXT", "hello"},
                                          {"INT_VAR1", "20"}, {"BOOL_VAR1", "1"}}),
                                     m_frame.get(), 0, false));
  EXPECT_EQ(label->GetText(), "hello");
  EXPECT_TRUE(label->DoCommand(Map({{"METHON", "StaticText_SetStr"}, {"CONTEXT", "bye"}}), false));
  StrStrMap info;
  label->GetLayerInfo(info);
  EXPECT_EQ(*info.Find("CONTEXT"), "bye");
  EXPECT_TRUE(label->DoCommand(Map({{"METHON", "SetVisible"}}), false));  // base commands still work
  EXPECT_FALSE(label->IsVisible());

  auto* edit = new EditInputLayer();
  ASSERT_TRUE(edit->CreateByCommand(Map({{"METHON", "Create_Edit"}, {"NAME", "ed"}, {"W", "81"}, {"H", "16"},
                                         {"INT_VAR1", "8"}, {"CONTEXT", "abc"}, {"BOOL_VAR1", "1"}}),
                                    m_frame.get(), 0, false));
  EXPECT_STREQ(edit->GetText(), "abc");
  // The edit does not keep W as given: 81 becomes 84, the next multiple of 4.
  EXPECT_EQ(edit->GetWidth(), 84);
  // INT_VAR1 set the limit of 8 at creation. The ten characters are neither cut to eight nor
  // ignored: the earlier "abc" is gone as well.
  EXPECT_TRUE(edit->DoCommand(Map({{"METHON", "Edit_SetStr"}, {"CONTEXT", "0123456789"}}), false));
  EXPECT_STREQ(edit->GetText(), "");  // does not fit the limit of 8: nothing taken
  // This is the map the label was dumped into, so the edit's own dump has to write these keys for
  // the checks to hold.
  edit->GetLayerInfo(info);
  EXPECT_EQ(*info.Find("TYPENAME"), "EditInputLayer");
  EXPECT_EQ(*info.Find("IS_EDITLAYER"), "1");

  // A text label accepts its own creation command but not the base layer's CreateStatic, although
  // base runtime commands such as SetVisible do reach it.
  StaticTextLayer wrongLabel;
  TakeLog();
  EXPECT_FALSE(wrongLabel.CreateByCommand(Map({{"METHON", "CreateStatic"}, {"NAME", "w"}}), m_frame.get(), 0, false));
  EXPECT_NE(TakeLog().find("无法识别的静态文本创建指令：CreateStatic"), std::string::npos);
}

// A GIF of three 1 x 1 frames with the delays given (hundredths of a second).
void WriteGif(const std::string& path, const std::vector<int>& delays)
{
  // One frame is appended for each delay, so the length of the list sets the frame count; the test
  // below passes four.
  std::vector<unsigned char> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  for (int d : delays) {
    // The delay takes two bytes, low byte first: 300 is written as 0x2C, 0x01. Only 16 bits are
    // kept, so delays must lie between 0 and 65535.
    const unsigned char frame[] = {0x21, 0xF9, 4, 0, (unsigned char)(d & 0xFF), (unsigned char)(d >> 8), 0, 0,
                                   0x2C, 0,    0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0};
    g.insert(g.end(), frame, frame + sizeof frame);
  }
  g.push_back(0x3B);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when the caller goes on to load it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(g.data()), std::streamsize(g.size()));
}

TEST_F(CommandTest, GifFramesLastTheirDelays)
{
  // The file must exist before the command runs, since creation itself reads it and fails without
  // it. PICNAME then gives only the bare name.
  WriteGif(TestFolder() + "/anim.gif", {10, 0, 1, 5});
  auto* l = new BaseLayer();
  ASSERT_TRUE(l->CreateByCommand(Map({{"METHON", "FromGif"}, {"NAME", "gif"}, {"PICNAME", "anim.gif"}, {"X", "7"},
                                      {"BOOL_VAR1", "1"}}),
                                 m_frame.get(), 0, false));
  ASSERT_EQ(l->PlayData().Frames.size(), 4u);
  std::vector<int> waits;
  for (const FrameData& f : l->PlayData().Frames) {
    waits.push_back(f.wWait);
    EXPECT_EQ(f.byDrawMode, BLIT_TRANS);
    EXPECT_GT(f.pPic->id, TEMP_PIC_BASE);
  }
  // Waits are counted in ticks, not hundredths: 10 becomes 3, 5 becomes 2, and 1 and 0 both become
  // 0. Getting 2 from 5 where 10 gives 3 rules out plain rounding down.
  EXPECT_EQ(waits, (std::vector<int>{3, 0, 0, 2}));
  EXPECT_TRUE(l->FlagA(BaseLayer::IS_NULLLAYER));
  // The command has no W, so the width comes from the GIF itself.
  EXPECT_EQ(l->GetWidth(), 1);
  EXPECT_EQ(l->Rect().left, 7);
  // A frame of 10 hundredths stays three ticks; one of 0 a single tick.
  Ticks(2);
  EXPECT_EQ(l->CurFrameIndex(), 0);
  Ticks(1);
  EXPECT_EQ(l->CurFrameIndex(), 1);
  Ticks(1);
  EXPECT_EQ(l->CurFrameIndex(), 2);
}

}  // namespace
