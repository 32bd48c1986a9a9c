/*
 * Renders a text label into the layer's own picture. Creation, the set-text command and a scale
 * change go through SetText, which wraps the text, measures the lines, makes a new picture if
 * needed, draws, and turns brightness into alpha. Style, colours, font, wrap width and spacing are
 * only stored by their setters, so they show at the next SetText.
 */
#include "engine/text_layer.h"

#include <algorithm>

#include "base/log.h"
#include "engine/command.h"
#include "engine/text_util.h"
#include "media/pic_manager.h"
#include "media/surface.h"

TextCanvas CanvasOf(Surface* surface)
{
  // The canvas points into the surface's own rows, so it is good only while that surface lives; a
  // null or empty surface gives the default canvas.
  TextCanvas c;
  if (surface && !surface->IsEmpty()) {
    c.rows = reinterpret_cast<BYTE* const*>(surface->Bits()->rows);
    c.width = surface->PixelWidth();
    c.height = surface->PixelHeight();
    c.scale = surface->Scale();
  }
  return c;
}

StaticTextLayer::StaticTextLayer()
{
  m_pTypeName = "StaticTextLayer";
  SetFlagA(IS_NULLLAYER, true);
}

bool StaticTextLayer::CreateLabel(int style, DWORD textColor, DWORD shadowColor, HFONT font, int wrapWidth,
                                  int lineSpacing, BaseLayer* parent)
{
  m_nStyle = style;
  m_dwTextColor = textColor;
  m_dwShadowColor = shadowColor;
  m_hFont = font;
  m_nWrapWidth = wrapWidth;
  m_nLineSpacing = std::max(lineSpacing, 0);
  m_pParent = parent;
  return SetText("Static");
}

bool StaticTextLayer::SetText(const char* text)
{
  // Marks the old area before the size changes; the call at the end marks the new one.
  Invalidate();
  m_strText = text ? text : "";
  m_Lines.clear();
  m_LineSizes.clear();
  WrapText(m_strText.c_str(), m_Lines, 50, m_nWrapWidth);
  int w = 0, h = 0;
  for (const std::string& line : m_Lines) {
    SIZE s = TextExtent(line, m_hFont);
    m_LineSizes.push_back(s);
    w = std::max(w, int(s.cx));
    h += s.cy;
  }
  // Spacing lies only between lines: three lines of 12 pixels with spacing 2 and a shadow need 36
  // + 4 + 1 = 41 pixels of height.
  const int gaps = std::max(int(m_Lines.size()) - 1, 0) * m_nLineSpacing;
  const bool shadow = m_nStyle == STYLE_SHADOW;
  if (shadow) {
    w += 1;
    h += gaps + 1;
  } else {
    h += gaps;
  }

  // Equality counts too, so setting the same text again makes a new picture, which RedrawAtScale
  // relies on. Only a text smaller in both directions reuses the old one.
  if (w >= GetWidth() || h >= GetHeight() || !CurSurface()) {
    ReleasePictures();
    if (w < 1 || h < 1) {
      LogPrint(1, "%s 文本层重新创建失败！尺寸为0！", m_szName);
      return false;
    }
    if (!CreateStaticPicture(w, h, BLIT_TRANS, 255, POINT{m_nX, m_nY}, POINT{0, 0}, true)) {
      LogPrint(1, "%s 文本层重新创建失败！未能创建背景图！", m_szName);
      return false;
    }
    SetFlagA(IS_NULLLAYER, true);
  }

  Surface* s = CurSurface();
  if (!s)
    return false;
  s->FillAll(0xFF000000);
  const TextCanvas canvas = CanvasOf(s);
  // Whole-pixel glyphs, as GDI draws these small faces: the alpha taken from the brightness
  // below would turn blended edges of dark text into grey smudges.
  auto pass = [&](int offset, DWORD colour) {
    int y = offset;
    for (size_t i = 0; i < m_Lines.size(); ++i) {
      DrawTextToPixels(canvas, m_hFont, offset, y, m_Lines[i].c_str(), int(m_Lines[i].size()), ArgbToColorRef(colour),
                       TRANSPARENT, 0, false);
      y += m_LineSizes[i].cy + m_nLineSpacing;
    }
  };
  // The shadow goes first, one pixel right and down, so that the text covers it where they
  // overlap.
  if (shadow)
    pass(1, m_dwShadowColor);
  pass(0, m_dwTextColor);
  s->AlphaFromText();
  SetSize(w, h);
  Invalidate();
  return true;
}

void StaticTextLayer::RedrawAtScale()
{
  if (CurSurface()) {
    // SetText overwrites m_strText, so it gets a copy rather than a pointer into the string being
    // replaced.
    const std::string text = m_strText;
    SetText(text.c_str());
  }
  BaseLayer::RedrawAtScale();
}

bool StaticTextLayer::CreateByCommand(const StrStrMap& map, BaseLayer* parent, int, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  SetName(c.name.c_str());
  if (c.methon != "Create_StaticText") {
    LogPrint(0, "无法识别的静态文本创建指令：%s", c.methon.c_str());
    return false;
  }
  const int x = c.x, y = c.y;
  const bool show = c.boolVar1;
  const std::string context = c.context;
  m_dwShadowColor = c.color2;
  m_dwTextColor = c.color1;
  m_nStyle = int(c.hexVar1 & 1);
  m_nWrapWidth = c.intVar1;
  m_nLineSpacing = std::max(c.intVar2, 0);
  m_hFont = nullptr;
  m_pParent = parent;
  // The placeholder gives the label a picture and a size before it joins the parent; it stays when
  // the command carries no text.
  if (!SetText("Static"))
    return false;
  if (!parent || !parent->AddChild(this, x, y))
    return false;
  if (!context.empty())
    SetText(context.c_str());
  SetVisible(show);
  return true;
}

bool StaticTextLayer::DoCommand(const StrStrMap& map, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  if (c.methon == "StaticText_SetStr") {
    const std::string text = c.context;
    SetText(text.c_str());
    return true;
  }
  return BaseLayer::DoCommand(map, false);
}

bool StaticTextLayer::GetLayerInfo(StrStrMap& map)
{
  BaseLayer::GetLayerInfo(map);
  map.Set("CONTEXT", m_strText);
  return true;
}
