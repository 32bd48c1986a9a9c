/*
 * Shows a text in a frame built of square tiles, with one corner replaced by a pointer. Create
 * registers the first style and makes the label, MSG_SHOW_TIP lays out the text and places the
 * tip, and SpecialDraw paints from the columns, rows and direction stored by that message. Create
 * needs the engine's picture manager and root to be set up.
 */
#include "engine/tip_layer.h"

#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/frame_box.h"
#include "engine/text_layer.h"
#include "media/pic_manager.h"
#include "media/surface.h"

namespace {
// Rounds up: 100 pixels in tiles of 16 need 7. A divisor of 0 gives 0.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }
}  // namespace

TipLayer::TipLayer()
{
  m_pTypeName = "TipLayer";
  SetName("TipLayer");
  SetFlagA(IS_SPECIALDRAW | IS_NULLLAYER, true);
}

bool TipLayer::AddStyle(const TipStyle& style)
{
  PicManager* pics = g_Engine.pics;
  Surface* first = pics ? pics->GetPicSurface(style.frame[0]) : nullptr;
  // The first picture sets the tile size for the style, and the other twelve must match it.
  if (!first || first->Width() != first->Height() || first->Width() % 4 != 0 || first->Width() > 128) {
    LogPrint(1, "添加TIP风格失败！图片不是正方形，或不能被4整除，或者大于128*128！");
    return false;
  }
  const int s = first->Width();
  for (int k = 1; k < 13; ++k) {
    // Runs through frame[1] to frame[8], then corner[0] to corner[3] for k = 9 to 12.
    WORD id = k < 9 ? style.frame[k] : style.corner[k - 9];
    Surface* p = pics->GetPicSurface(id);
    if (!p || p->Width() != s || p->Height() != s) {
      LogPrint(1, "添加TIP风格失败！第%d张图片%d的尺寸与第0张不符！", k, int(id));
      return false;
    }
  }
  TipStyle added = style;
  // The tile size comes from the pictures, so whatever the caller put in this field is replaced.
  added.tile = s;
  m_Styles.push_back(added);
  return true;
}

bool TipLayer::Create(const char* name, const TipStyle& style)
{
  SetName(name);
  // Without a style the tip has nothing to draw its frame with.
  if (!AddStyle(style))
    return false;
  if (!CreateBlank(2, 2, BLIT_TRANS, 0, POINT{0, 0}, g_Engine.root))
    return false;
  SetFlagA(IS_NULLLAYER, true);
  m_pLabel = new StaticTextLayer();
  m_pLabel->SetName("TIP文本层");
  if (!m_pLabel->CreateLabel(StaticTextLayer::STYLE_PLAIN, style.textColor, style.textColor, style.font,
                             style.wrapWidth, style.lineSpacing, this)) {
    LogPrint(1, "添加TIP的子文字层new失败！");
    // The label is not a child yet, so nothing else would free it; after AddChild it belongs to
    // the tip.
    delete m_pLabel;
    m_pLabel = nullptr;
    return false;
  }
  AddChild(m_pLabel, 0, 0);
  return true;
}

int TipLayer::OnMessage(UINT id, WPARAM, LPARAM lParam)
{
  if (id != MSG_SHOW_TIP || m_Styles.empty() || !m_pLabel)
    return 1;
  // A style index out of range falls back to the first style, here and in SpecialDraw.
  const TipStyle& style = m_Styles[m_wStyle < m_Styles.size() ? m_wStyle : 0];
  // The settings must precede SetText, which is what lays out the text with them.
  m_pLabel->SetFont(style.font);
  m_pLabel->SetColors(style.textColor, style.textColor);
  m_pLabel->SetWrapWidth(style.wrapWidth);
  m_pLabel->SetLineSpacing(style.lineSpacing);
  m_pLabel->SetText(reinterpret_cast<const char*>(lParam));
  const int s = style.tile;
  m_nTextW = m_pLabel->GetWidth();
  m_nTextH = m_pLabel->GetHeight();
  m_nColumns = CeilDiv(m_nTextW, s);
  m_nRows = CeilDiv(m_nTextH, s);
  // Centres the text in the whole tiles inside a border one tile wide. A 100 x 30 text with tile
  // 16 gives 7 columns and 2 rows, the label at (22, 17) and a tip of 144 x 64.
  m_pLabel->SetPos(s + (s * m_nColumns - m_nTextW) / 2, s + (s * m_nRows - m_nTextH) / 2);
  SetSize(s * (m_nColumns + 2), s * (m_nRows + 2));
  POINT at{0, 0};
  // Placement needs the final size of the tip, so it follows SetSize.
  int d = PlaceInside(g_Engine.mouseX, g_Engine.mouseY, g_Engine.clientWidth, g_Engine.clientHeight, GetWidth(),
                      GetHeight(), &at);
  LogPrint(0, "TIP方向%d.", d);
  m_wDirection = WORD(d);
  Invalidate();
  SetPos(at.x, at.y);
  SetVisible(true);
  return 1;
}

void TipLayer::SpecialDraw()
{
  if (m_Styles.empty())
    return;
  const TipStyle& style = m_Styles[m_wStyle < m_Styles.size() ? m_wStyle : 0];
  // A copy, so that putting in the pointer does not alter the stored style.
  WORD ids[9];
  for (int i = 0; i < 9; ++i)
    ids[i] = style.frame[i];
  // The corner that touches the mouse point becomes the pointer.
  static const int kCornerOf[4] = {6, 0, 8, 2};
  // The mask keeps the index within the four directions; direction 1, for example, replaces piece
  // 0.
  ids[kCornerOf[m_wDirection & 3]] = style.corner[m_wDirection & 3];
  DrawFrameBox(g_Engine.canvas, POINT{m_nAbsX, m_nAbsY}, ids, m_nColumns, m_nRows, g_Engine.dirty);
  DrawNormal();
}
