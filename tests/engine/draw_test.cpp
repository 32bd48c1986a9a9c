// Whole frames: a scene drawn through the tick equals the same scene composed with the blits.
#include <gtest/gtest.h>

#include <random>

#include "engine_fixture.h"

namespace {

class DrawTest : public EngineTest {
protected:
  struct Item {
    BaseLayer* layer;
    WORD pic;
    int mode;
    int alpha;
  };

  // A picture of w x h with varied pixels (alphas 0, 255 and between; some colour keys).
  WORD NoisePic(int w, int h, unsigned seed)
  {
    WORD id = MakeTempPic(w, h, 0);
    Surface* s = TestPics().GetPicSurface(id);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        DWORD c = rng();
        switch (rng() % 4) {
          case 0: c &= 0x00FFFFFF; break;
          case 1: c |= 0xFF000000; break;
          case 2: c = (rng() % 3 == 0) ? COLOR_KEY : c; break;
          default: break;
        }
        s->Fill(x, y, x + 1, y + 1, c);
      }
    return id;
  }

  Item Add(BaseLayer* parent, int x, int y, WORD pic, int mode, int alpha)
  {
    auto* l = new BaseLayer();
    l->SetName("item");
    EXPECT_TRUE(l->InitFromPicture(TestPics().GetPic(pic), mode, POINT{0, 0}, POINT{0, 0}, alpha, parent));
    EXPECT_TRUE(parent->AddChild(l, x, y));
    return Item{l, pic, mode, alpha};
  }

  // The reference: the frame's background, then every item in order, with the blits.
  void Compose(Surface& out, const std::vector<Item>& items)
  {
    ASSERT_EQ(out.Create(kClientW, kClientH), 0);
    TestPics().GetPicSurface(m_frame->CurFrame()->pPic->id)->BlitCommon(&out, 0, 0, 0, 0, kClientW, kClientH);
    for (const Item& it : items) {
      if (!it.layer->IsVisible())
        continue;
      Surface* s = TestPics().GetPicSurface(it.pic);
      const int x = it.layer->AbsX(), y = it.layer->AbsY(), w = s->Width(), h = s->Height();
      switch (it.mode) {
        case BLIT_COMMON: s->BlitCommon(&out, 0, 0, x, y, w, h); break;
        case BLIT_MASK: s->BlitMask(&out, 0, 0, x, y, w, h); break;
        case BLIT_TRANS: s->BlitTrans(&out, 0, 0, x, y, w, h, BYTE(it.alpha)); break;
        case BLIT_TRANSMASK: s->BlitTransMask(&out, 0, 0, x, y, w, h, BYTE(it.alpha)); break;
        case BLIT_ADDITIVE: s->BlitAdditive(&out, 0, 0, x, y, w, h); break;
        case BLIT_SUBTRACT: s->BlitSubtract(&out, 0, 0, x, y, w, h); break;
      }
    }
  }

  int Differences(const Surface& expected)
  {
    int bad = 0;
    for (int y = 0; y < kClientH; ++y)
      for (int x = 0; x < kClientW; ++x)
        bad += WindowPixel(x, y) != expected.GetPixel(x, y);
    return bad;
  }
};

TEST_F(DrawTest, TickEqualsBlitComposition)
{
  m_frame->FillColour(0xFF336699);
  std::vector<Item> items;
  const int modes[] = {BLIT_COMMON, BLIT_MASK, BLIT_TRANS, BLIT_TRANSMASK, BLIT_ADDITIVE, BLIT_SUBTRACT, BLIT_TRANS};
  const int alphas[] = {255, 255, 255, 128, 255, 255, 1};
  for (int i = 0; i < 7; ++i)
    items.push_back(Add(m_frame.get(), 13 + 37 * i, 20 + 23 * i, NoisePic(31 + i, 27 + 2 * i, unsigned(i)), modes[i],
                        alphas[i]));
  // A child inside a parent, and one hanging out of the window.
  items.push_back(Add(items[2].layer, 5, 7, NoisePic(17, 9, 99), BLIT_TRANS, 200));
  items.push_back(Add(m_frame.get(), kClientW - 10, kClientH - 6, NoisePic(25, 25, 7), BLIT_TRANS, 255));
  // Items in tree order: the child is drawn right after its parent.
  std::vector<Item> order = {items[0], items[1], items[2], items[7], items[3], items[4], items[5], items[6], items[8]};

  InvalidateWindow();
  Ticks(1);
  Surface expected;
  Compose(expected, order);
  EXPECT_EQ(Differences(expected), 0);

  // Moving and hiding redraw only the areas they touch, and the frame still matches.
  m_presented.clear();
  items[2].layer->SetPos(100, 150);
  items[4].layer->SetVisible(false);
  Ticks(1);
  ASSERT_EQ(m_presented.size(), 1u);
  const RECT& r = m_presented[0];
  EXPECT_LT(r.right - r.left, kClientW);
  Compose(expected, order);
  EXPECT_EQ(Differences(expected), 0);

  // The layer hanging out of the window is presented only inside the client area.
  items[8].layer->SetPos(kClientW - 12, kClientH - 5);
  m_presented.clear();
  Ticks(1);
  ASSERT_EQ(m_presented.size(), 1u);
  EXPECT_LE(m_presented[0].right, kClientW);
  EXPECT_LE(m_presented[0].bottom, kClientH);
  Compose(expected, order);
  EXPECT_EQ(Differences(expected), 0);
}

TEST_F(DrawTest, IdleTickPresentsNothing)
{
  InvalidateWindow();
  Ticks(1);
  m_presented.clear();
  Ticks(5);
  EXPECT_TRUE(m_presented.empty());
}

TEST_F(DrawTest, ClipChildrenKeepsThemInsideTheParent)
{
  m_frame->FillColour(0xFF000000);
  WORD parentPic = MakeTempPic(20, 20, 0xFF0000FF);
  WORD childPic = MakeTempPic(30, 30, 0xFFFF0000);
  Item parent = Add(m_frame.get(), 40, 40, parentPic, BLIT_COMMON, 255);
  Add(parent.layer, 10, 10, childPic, BLIT_COMMON, 255);
  parent.layer->SetFlagB(BaseLayer::IS_CLIPCHILDREN, true);
  InvalidateWindow();
  Ticks(1);
  EXPECT_EQ(WindowPixel(55, 55), 0xFFFF0000u);  // child, inside the parent
  EXPECT_EQ(WindowPixel(65, 65), 0xFF000000u);  // child outside the parent: clipped
  EXPECT_EQ(WindowPixel(45, 45), 0xFF0000FFu);
}

}  // namespace
