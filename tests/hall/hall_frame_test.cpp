// HallFrameLayer on the program folder's skin: its children, the top bar widened from picture
// 278 (and the narrow case), the button places and the user card's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/log.h"
#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/sprite_layer.h"
#include "lobby/screens/hall_frame.h"
#include "media/pic_manager.h"
#include "media/surface.h"
#include "tests/core/test_folder.h"

using namespace lobby;

namespace {

class HallFrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(HG_DIST_DIR);
    LogResetForTests();
    LogSetFolder(m_log.Win().c_str());
    LogOpen(0, false);
    PicManager::ResetInitOnceForTests();
    ASSERT_TRUE(m_pics.InitManager());
    ASSERT_TRUE(m_pics.ReadStartupResources()) << m_pics.LastError();
    GetEngineHost().getClientRect = [](HWND, RECT* rc) {
      *rc = RECT{0, 0, 1024, 768};
      return true;
    };
    GetEngineHost().present = [](HWND, const BYTE*, int, int, int, const RECT&) {};
    HWND fake = reinterpret_cast<HWND>(uintptr_t(0x1000));
    m_root = std::make_unique<BackLayer>();
    ASSERT_TRUE(m_root->CreateMain(1024, 768, fake, &m_pics));
    EngineInit(fake, m_root.get(), &m_pics, EngineProfile::Lobby);
    m_font = CreateFontA(14, "宋体");
  }
  void TearDown() override
  {
    m_halls.clear();
    m_root.reset();
    ResetEngineHost();
    EngineReset();
    DeleteFont(m_font);
    std::filesystem::current_path(m_previous);
    LogResetForTests();
  }
  HallFrameLayer* NewHall(const UserInfo* user)
  {
    m_halls.push_back(std::make_unique<HallFrameLayer>());
    HallFrameLayer* hall = m_halls.back().get();
    EXPECT_TRUE(hall->Create("ZX棋牌大厅框架", m_root.get()));
    hall->SetCardSource(m_font, user);
    return hall;
  }
  // Column x of a surface, top to bottom.
  static std::vector<DWORD> Column(Surface* s, int x)
  {
    std::vector<DWORD> out;
    for (int y = 0; y < s->Height(); ++y)
      out.push_back(s->GetPixel(x, y));
    return out;
  }

  PicManager m_pics;
  std::unique_ptr<BackLayer> m_root;
  std::vector<std::unique_ptr<HallFrameLayer>> m_halls;
  HFONT m_font = nullptr;
  TestFolder m_log;
  std::filesystem::path m_previous;
};

}  // namespace

TEST_F(HallFrameTest, TheHallsPicturesAreReadWhenItIsFirstLaidOutWithTheEightButtonsInMemberOrder)
{
  // The hall's own pictures (LoginScript/Hall), loaded or not.
  auto hallPicturesLoaded = [this] {
    int n = 0;
    for (WORD id = 0; id < m_pics.PicCount(); ++id) {
      const st_FilePic* pic = m_pics.GetPic(id);
      n += pic && pic->pSurface && strstr(pic->FNAME, "\\hall\\");
    }
    return n;
  };
  HallFrameLayer* hall = NewHall(nullptr);
  EXPECT_TRUE(hall->Create("again", m_root.get()));  // nothing more is made
  EXPECT_STREQ(hall->GetName(), "ZX棋牌大厅框架");
  // Built at start-up behind the login screen, which shows none of them.
  EXPECT_TRUE(hall->Children().empty());
  EXPECT_EQ(hallPicturesLoaded(), 0);

  hall->Layout(RECT{0, 0, 1024, 768});
  hall->Layout(RECT{0, 0, 1280, 1024});  // nothing more is made
  EXPECT_EQ(hallPicturesLoaded(), 3 * HALL_BUTTON_COUNT - 6);  // minimise and close have pictures elsewhere
  ASSERT_EQ(hall->Children().size(), size_t(HALL_BUTTON_COUNT) + 4);
  for (int b = 0; b < HALL_BUTTON_COUNT; ++b) {
    auto* button = dynamic_cast<ButtonLayer*>(hall->Children()[size_t(b) + 2]);
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->GetName(), kHallButtons[b].name);
    EXPECT_EQ(button->GetCommandId(), kHallButtons[b].command);
    EXPECT_EQ(hall->Button(HallButton(b)), button);
  }
}

TEST_F(HallFrameTest, LayoutAt1024)
{
  UserInfo user{};
  user.wGrade = 7;
  const BYTE avatar[4] = {5, 1, 3, 9};
  memcpy(&user.dwAvatar, avatar, 4);
  HallFrameLayer* hall = NewHall(&user);
  hall->Layout(RECT{0, 0, 1024, 768});
  EXPECT_EQ(hall->GetWidth(), 1024);
  EXPECT_EQ(hall->GetHeight(), 768);

  // Beneath everything: the title, then the bar; the card and the avatar on top.
  const auto& kids = hall->Children();
  ASSERT_EQ(kids.size(), size_t(HALL_BUTTON_COUNT) + 4);
  EXPECT_EQ(kids[0], hall->ListTitle());
  EXPECT_EQ(kids[1], hall->TopBar());
  EXPECT_EQ(kids[kids.size() - 2], hall->UserDetails());
  EXPECT_EQ(kids.back(), hall->Avatar());
  EXPECT_EQ(hall->TopBar()->X(), 1);
  EXPECT_EQ(hall->TopBar()->Y(), 1);
  EXPECT_EQ(hall->ListTitle()->Y(), 85);
  const int x[HALL_BUTTON_COUNT] = {948, 984, 128, 418, 266, 570, 722, 874};
  for (int b = 0; b < HALL_BUTTON_COUNT; ++b)
    EXPECT_EQ(hall->Button(HallButton(b))->X(), x[b]) << kHallButtons[b].name;

  // The bar: 1024 wide; the picture's column width - 8 repeated, its seven last columns at the end.
  Surface* bar = hall->TopBar()->Picture();
  Surface* picture = m_pics.GetPicSurface(kTopBarPicture);
  ASSERT_NE(picture, nullptr);
  const int pw = picture->Width();
  ASSERT_EQ(bar->Width(), 1024);
  ASSERT_EQ(bar->Height(), picture->Height());
  EXPECT_EQ(Column(bar, 10), Column(picture, 10));
  EXPECT_EQ(Column(bar, 700), Column(picture, pw - 8));
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(Column(bar, 1024 - i), Column(picture, pw - i)) << i;

  // The card: 220 x 158, keyed but for the four lines in the VIP red; the avatar's parts.
  Surface* card = hall->UserDetails()->Picture();
  ASSERT_EQ(card->Width(), 220);
  ASSERT_EQ(card->Height(), 158);
  int red = 0, other = 0;
  for (int y = 0; y < card->Height(); ++y)
    for (int cx = 0; cx < card->Width(); ++cx) {
      DWORD p = card->GetPixel(cx, y);
      if ((p & 0xFFFFFF) == 0xBD032F) {
        ++red;
        EXPECT_GE(cx, 76);
        EXPECT_LT(y, 64);
      } else if (p != COLOR_KEY) {
        ++other;
      }
    }
  EXPECT_GT(red, 100);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(hall->Avatar()->Parts(), (std::vector<WORD>{5, 1, 3}));
  EXPECT_EQ(hall->Avatar()->X(), 4);
  EXPECT_EQ(hall->Avatar()->Y(), 118);
}

TEST_F(HallFrameTest, NarrowBarTakesItsEndsFromBothSidesOfThePicture)
{
  HallFrameLayer* hall = NewHall(nullptr);
  hall->Layout(RECT{0, 0, 300, 400});
  Surface* bar = hall->TopBar()->Picture();
  Surface* picture = m_pics.GetPicSurface(kTopBarPicture);
  ASSERT_NE(picture, nullptr);
  const int pw = picture->Width();
  ASSERT_EQ(bar->Width(), 300);
  EXPECT_EQ(Column(bar, 150), Column(picture, 150));  // the left 151 columns
  EXPECT_EQ(Column(bar, 151), Column(picture, pw - 149));
  EXPECT_EQ(Column(bar, 299), Column(picture, pw - 1));
  // Below 260 the five buttons walk left; the layout still places them.
  hall->Layout(RECT{0, 0, 200, 400});
  EXPECT_EQ(hall->Button(BTN_BACK)->X(), 184);
  EXPECT_EQ(hall->Button(BTN_HELP)->X(), 136);
}

namespace {

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The device-pixel box of what differs from a layer's top-left pixel (its ground), and the
// 2 x 2 device blocks in it that are not one colour (none when the text was enlarged).
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, finer = 0;
};
Ink InkOf(const Surface* s)
{
  Ink ink;
  const DWORD ground = s->Row(0)[0];
  for (int y = 0; y < s->PixelHeight(); ++y)
    for (int x = 0; x < s->PixelWidth(); ++x)
      if (s->Row(y)[x] != ground) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
  for (int y = 0; y + 1 < s->PixelHeight(); y += 2)
    for (int x = 0; x + 1 < s->PixelWidth(); x += 2) {
      const DWORD p = s->Row(y)[x];
      ink.finer += p != s->Row(y)[x + 1] || p != s->Row(y + 1)[x] || p != s->Row(y + 1)[x + 1];
    }
  return ink;
}

}  // namespace

TEST_F(HallFrameTest, TheBackgroundsCardAndStartNoticeFollowTheWindowsScale)
{
  // A window of the null backend, whose screen changes from scale 1 to 2.
  static const bool registered = RegisterWindowClass("HallFrameScale", QuietProc, 0);
  ASSERT_TRUE(registered);
  HWND hwnd = CreateMainWindow("HallFrameScale", "", 0, 0, 1024, 768);
  ASSERT_NE(hwnd, nullptr);
  m_root = std::make_unique<BackLayer>();
  ASSERT_TRUE(m_root->CreateMain(1024, 768, hwnd, &m_pics));
  EngineInit(hwnd, m_root.get(), &m_pics, EngineProfile::Lobby);
  UserInfo user{};
  std::memcpy(user.szNickName, "小青", sizeof "小青");
  HallFrameLayer* hall = NewHall(&user);
  hall->Layout(RECT{0, 0, 1024, 768});
  m_root->SetFrameLayer(hall);
  hall->SetStartNotice("首次运行需要准备 Wine 环境，请稍候……");
  ASSERT_NE(hall->StartNoticeLayer(), nullptr);
  InvalidateWindow();
  m_root->OnTick();
  StaticLayer* layers[] = {hall->UserDetails(), hall->StartNoticeLayer()};
  Ink one[2];
  for (int i = 0; i < 2; ++i) {
    one[i] = InkOf(layers[i]->Picture());
    ASSERT_GT(one[i].right, one[i].left) << i;
  }

  SetHeadlessWindowScale(hwnd, 2);
  m_root->OnTick();
  for (int i = 0; i < 2; ++i) {
    Surface* s = layers[i]->Picture();
    ASSERT_EQ(s->Scale(), 2) << i;
    const Ink two = InkOf(s);
    // The text where it was, at twice the pixels (to a logical pixel or so: glyphs set at the
    // device size are not the small ones doubled), and drawn again, not enlarged.
    EXPECT_NEAR(two.left, 2 * one[i].left, 3) << i;
    EXPECT_NEAR(two.top, 2 * one[i].top, 3) << i;
    EXPECT_NEAR(two.right, 2 * one[i].right + 1, 4) << i;
    EXPECT_NEAR(two.bottom, 2 * one[i].bottom + 1, 4) << i;
    EXPECT_GT(two.finer, 40) << i;
  }
  // The backgrounds from their pictures at the new scale (their twins), device pixel for pixel.
  struct Background {
    StaticLayer* layer;
    WORD picture;
  } backgrounds[] = {{hall->TopBar(), kTopBarPicture}, {hall->ListTitle(), kListTitlePicture}};
  for (const Background& b : backgrounds) {
    Surface* picture = m_pics.GetPicSurface(b.picture);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Scale(), 2);
    Surface* s = b.layer->Picture();
    const int w = 2 * (picture->Width() - 8), h = std::min(picture->PixelHeight(), s->PixelHeight());
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        differ += s->Row(y)[x] != picture->Row(y)[x];
    EXPECT_EQ(differ, 0) << b.picture;
    m_pics.ReleasePic(b.picture);
  }
  m_root->SetFrameLayer(nullptr);
  m_halls.clear();
  m_root.reset();
  DestroyWindow(hwnd);
}
