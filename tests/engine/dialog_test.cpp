// Placement, the message box, the hover tip and the popup menu.
#include <gtest/gtest.h>

#include "engine/button_layer.h"
#include "engine/menu_layer.h"
#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "engine/tip_layer.h"
#include "engine/warn_msg_layer.h"
#include "engine_fixture.h"

namespace {

TEST(PlaceInsideTest, FirstFittingCornerElseCentred)
{
  struct Case {
    int x, y, w, h;
    int dir;
    POINT at;
  };
  const Case cases[] = {
      {50, 50, 20, 10, 0, {50, 40}},      // room above and to the right
      {50, 5, 20, 10, 1, {50, 5}},        // near the top: below right
      {95, 50, 20, 10, 2, {75, 40}},      // near the right edge: above left
      {95, 5, 20, 10, 3, {75, 5}},        // top-right corner: below left
      {10, 10, 200, 10, 0, {-50, 45}},    // wider than the area: centred
  };
  for (const Case& c : cases) {
    POINT at{};
    EXPECT_EQ(PlaceInside(c.x, c.y, 100, 100, c.w, c.h, &at), c.dir) << c.x << "," << c.y;
    EXPECT_EQ(at.x, c.at.x);
    EXPECT_EQ(at.y, c.at.y);
  }
}

class DialogTest : public EngineTest {
protected:
  std::vector<std::string> events;
};

TEST_F(DialogTest, MessageBoxLayoutAndResult)
{
  WORD ids[9];
  FrameIds(ids);
  WarnMsgLayer box;
  ASSERT_TRUE(box.Create(ids, 0, 0xFFFFFF00, nullptr));

  struct SetCase {
    int set;
    std::vector<std::string> captions;
  };
  const SetCase sets[] = {
      {0, {"确定"}}, {1, {"确定", "取消"}}, {2, {"放弃", "重试", "忽略"}},
      {3, {"是", "否", "取消"}}, {4, {"是", "否"}}, {5, {"重试", "取消"}},
  };
  for (const SetCase& c : sets) {
    box.Show("hi", 0xFFFFFFFF, nullptr, 40, c.set);
    std::vector<std::string> shown;
    for (BaseLayer* child : box.Children())
      if (std::string(child->GetTypeName()) == "ButtonLayer")
        shown.push_back(child->GetName());
    EXPECT_EQ(shown, c.captions) << c.set;
  }

  box.Show("hi", 0xFFFFFFFF, nullptr, 40, 1);
  const int lw = box.Label()->GetWidth(), lh = box.Label()->GetHeight();
  ASSERT_LT(lw, 200);
  // A short message: as wide as two 80-pixel buttons plus 20 each, in 8-pixel tiles.
  EXPECT_EQ(box.Columns(), 25);
  EXPECT_EQ(box.Rows(), (20 + lh + 10 + 7) / 8);
  EXPECT_EQ(box.GetWidth(), 8 * 27);
  ButtonLayer* ok = box.Button(0);
  ButtonLayer* cancel = box.Button(1);
  EXPECT_EQ(ok->X(), 8 + (100 - 80) / 2);
  EXPECT_EQ(cancel->X(), ok->X() + 100);
  EXPECT_EQ(ok->Y(), 8 + lh + 8);
  EXPECT_EQ(cancel->Y(), ok->Y());
  EXPECT_EQ(box.Label()->X(), 8 + (8 * 25 - lw) / 2);
  EXPECT_EQ(box.Label()->Y(), 8);

  // Opened modally; pressing 取消 gives the owner 2 and closes the box.
  auto* owner = new ProbeLayer("owner", &events);
  ASSERT_TRUE(owner->Make(m_frame.get(), 0, 0, 4, 4, 0xFF000000));
  m_root->ShowModal(&box, owner);
  const int cx = cancel->AbsX() + 40, cy = cancel->AbsY() + 10;
  Mouse(WM_MOUSEMOVE, cx, cy);
  Mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, cx, cy, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"owner.modal:2"}));
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));

  // A long message widens the box to its label.
  box.Show("a long message that is much wider than the two buttons of the box", 0xFFFFFFFF, nullptr, 100, 1);
  EXPECT_GT(box.Label()->GetWidth(), 200);
  EXPECT_EQ(box.Columns(), (box.Label()->GetWidth() + 7) / 8);
}

TEST_F(DialogTest, MessageBoxIsDrawnWithItsFrame)
{
  WORD ids[9];
  FrameIds(ids);
  WarnMsgLayer box;
  ASSERT_TRUE(box.Create(ids, 0, 0xFFFFFF00, nullptr));
  box.Show("hi", 0xFFFFFFFF, nullptr, 40, 0);
  m_root->ShowModal(&box, m_root.get());
  Ticks(1);
  const int x = box.AbsX(), y = box.AbsY(), w = box.GetWidth(), h = box.GetHeight();
  EXPECT_EQ(WindowPixel(x + 1, y + 1), 0xFF101010u);          // top-left tile
  EXPECT_EQ(WindowPixel(x + w - 2, y + 1), 0xFF303030u);      // top-right
  EXPECT_EQ(WindowPixel(x + 1, y + h - 2), 0xFF707070u);      // bottom-left
  EXPECT_EQ(WindowPixel(x + w - 2, y + h - 2), 0xFF909090u);  // bottom-right
  EXPECT_EQ(WindowPixel(x + 9, y + h - 2), 0xFF808080u);      // bottom edge
  // The owner is the root itself: the result is dropped, the box closes.
  m_root->OnChildNotify(&box, 1, 0);
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MODAL));
  EXPECT_TRUE(m_posted.empty());
}

TipStyle Style()
{
  TipStyle s;
  FrameIds(s.frame);
  CornerIds(s.corner);
  s.textColor = 0xFFFFFF00;
  s.wrapWidth = 60;
  s.lineSpacing = 2;
  return s;
}

TEST_F(DialogTest, TipDirectionNearEachCorner)
{
  TipLayer tip;
  ASSERT_TRUE(tip.Create("tip", Style()));
  m_root->SetTipLayer(&tip, 0, 0);
  struct Case {
    int x, y, dir, cornerIndex;  // the frame piece replaced by the pointer
    int px, py;                  // where that corner lies relative to the mouse (tile 8)
  };
  const Case cases[] = {
      {5, 5, 1, 0, 1, 1},                     // top-left: below right, top-left corner
      {kClientW - 5, 5, 3, 2, -2, 1},         // top-right: below left, top-right corner
      {5, kClientH - 5, 0, 6, 1, -2},         // bottom-left: above right, bottom-left corner
      {kClientW - 5, kClientH - 5, 2, 8, -2, -2},  // bottom-right: above left
  };
  for (const Case& c : cases) {
    g_Engine.mouseX = c.x;
    g_Engine.mouseY = c.y;
    EXPECT_EQ(m_root->OnMessage(MSG_SHOW_TIP, 0, LPARAM("tip text")), 1);
    EXPECT_EQ(tip.Direction(), c.dir);
    EXPECT_TRUE(tip.IsVisible());
    Ticks(1);
    // The corner touching the mouse shows the pointer picture of the direction.
    const DWORD pointer = 0xFF000000u | (0x101010u * DWORD(9 + c.dir + 1));
    EXPECT_EQ(WindowPixel(c.x + c.px, c.y + c.py), pointer) << c.dir;
    tip.SetVisible(false);
    Ticks(1);
  }
  m_root->SetTipLayer(nullptr, 0, 0);
}

TEST_F(DialogTest, TipStylesMustBeSquareTilesOfOneSize)
{
  TipLayer tip;
  TipStyle big = Style();
  big.frame[0] = PIC_BIG;
  TipStyle odd = Style();
  odd.frame[0] = PIC_ODD;
  TipStyle narrow = Style();
  narrow.corner[0] = PIC_NARROW;
  TakeNotices();
  EXPECT_FALSE(tip.AddStyle(big));
  EXPECT_FALSE(tip.AddStyle(odd));
  EXPECT_FALSE(tip.AddStyle(narrow));
  auto n = TakeNotices();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_NE(n[0].find("添加TIP风格失败！图片不是正方形，或不能被4整除，或者大于128*128！"), std::string::npos);
  EXPECT_NE(n[1].find("添加TIP风格失败！图片不是正方形"), std::string::npos);
  EXPECT_NE(n[2].find("添加TIP风格失败！第9张图片18的尺寸与第0张不符！"), std::string::npos);
  EXPECT_TRUE(tip.Styles().empty());
  EXPECT_TRUE(tip.AddStyle(Style()));
  EXPECT_EQ(tip.Styles()[0].tile, 8);
}

TEST_F(DialogTest, MenuItemsCappedAndRouted)
{
  MenuLayer menu;
  const std::string longText(60, 'W');
  ASSERT_GT(TextExtent(longText, nullptr).cx, 200);
  ASSERT_TRUE(menu.CreateMenu("m", "", 0xFF202020, 0xFFFFFFFF, 0xFF404040, 0xFF00FF00, nullptr,
                              {{longText, 5}, {"ok", 6}}));
  ASSERT_EQ(menu.Children().size(), 2u);
  BaseLayer* first = menu.Children()[0];
  BaseLayer* second = menu.Children()[1];
  EXPECT_EQ(first->GetWidth(), 200);
  EXPECT_EQ(menu.GetWidth(), 212);
  EXPECT_EQ(first->X(), 6);
  EXPECT_EQ(first->Y(), 6);
  EXPECT_EQ(second->X(), (212 - second->GetWidth()) / 2);
  EXPECT_EQ(second->Y(), 6 + first->GetHeight() + 2);
  // Border in the highlight colour one pixel in.
  EXPECT_EQ(menu.Picture()->GetPixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(menu.Picture()->GetPixel(0, 0), 0xFF202020u);

  auto* owner = new ProbeLayer("owner", &events);
  ASSERT_TRUE(owner->Make(m_frame.get(), 0, 0, 4, 4, 0xFF000000));
  m_root->PopupMenu(&menu, kClientW - 10, kClientH - 10, owner);  // near the bottom-right: above left
  EXPECT_EQ(menu.X(), kClientW - 10 - 212);
  EXPECT_EQ(menu.Y(), kClientH - 10 - menu.GetHeight());
  const int x = second->AbsX() + 2, y = second->AbsY() + 2;
  Mouse(WM_MOUSEMOVE, x, y);
  Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, x, y, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"owner.menu:6"}));
  EXPECT_TRUE(m_root->SlotEmpty(SLOT_MENU));
}

}  // namespace
