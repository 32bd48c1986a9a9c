/*
 * Builds a popup menu from an optional title and a list of items. The title and buttons are made
 * first, because their measured sizes decide how large the background must be. Only then is the
 * background picture created, filled and bordered, and the children are placed on it from top to
 * bottom. Until that placement the label and buttons are held by local variables alone, so each
 * failure path deletes them itself.
 */
#include "engine/menu_layer.h"

#include <algorithm>

#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/button_layer.h"
#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "media/surface.h"

MenuLayer::MenuLayer() { m_pTypeName = "MenuLayer"; }

bool MenuLayer::CreateMenu(const char* name, const char* title, DWORD background, DWORD textColor,
                           DWORD itemBackground, DWORD highlight, HFONT font,
                           const std::vector<std::pair<std::string, int>>& items)
{
  SetName(name);
  RemoveAllChildren(true);
  int w = 0, h = 0;
  StaticTextLayer* label = nullptr;
  if (title && *title) {
    label = new StaticTextLayer();
    label->SetName(title);
    if (!label->CreateLabel(StaticTextLayer::STYLE_SHADOW, textColor, highlight, font, 20, 1, this) ||
        !label->SetText(title)) {
      LogPrint(1, "创建标准菜单'%s'的标题'%s'时失败！", name, title);
      delete label;
      return false;
    }
    w = label->GetWidth();
    h = label->GetHeight();
  }
  std::vector<ButtonLayer*> buttons;
  for (const auto& [text, command] : items) {
    SIZE s = TextExtent(text, font);
    // The button width is capped: a 260-pixel text gets a 200-pixel button.
    int iw = std::min<int>(s.cx, kMaxItemWidth);
    w = std::max(w, iw);
    h += s.cy + kItemSpacing;
    LogPrint(0, "CreateMenuLayer1");
    auto* button = new ButtonLayer();
    if (!button->CreateTextButton(text.c_str(), iw, s.cy, font, textColor, highlight, itemBackground, command, this)) {
      LogPrint(1, "创建标准菜单'%s'的子层'%s'时失败！", name, text.c_str());
      delete button;
      for (ButtonLayer* b : buttons)
        delete b;
      // label is null without a title, and deleting null does nothing.
      delete label;
      return false;
    }
    buttons.push_back(button);
    LogPrint(0, "CreateMenuLayer1 OK!");
  }
  // A 20-pixel title and two 16-pixel items give h = 20 + 18 + 18 = 56 and a height of 68. The
  // items then sit at y 28 and 46, so the last ends at 62, one margin above the bottom.
  if (!CreateBlank(w + 2 * kMargin, h + 2 * kMargin, BLIT_COMMON, 255, POINT{0, 0},
                   g_Engine.root)) {
    LogPrint(1, "创建标准菜单背景层'%s'时失败！", name);
    for (ButtonLayer* b : buttons)
      delete b;
    delete label;
    return false;
  }
  Surface* s = CurSurface();
  // The alpha byte is forced to 255, whatever the caller's colour carries.
  s->FillAll((background & 0xFFFFFF) | 0xFF000000);
  LogPrint(0, "CreateMenuLayer4");
  const DWORD border = (highlight & 0xFFFFFF) | 0xFF000000;
  const int mw = s->Width(), mh = s->Height();
  s->DrawLine(1, 1, mw - 1, 1, border);
  s->DrawLine(1, mh - 2, mw - 1, mh - 2, border);
  s->DrawLine(1, 1, 1, mh - 1, border);
  s->DrawLine(mw - 2, 1, mw - 2, mh - 1, border);
  LogPrint(0, "CreateMenuLayer5");
  int y = kMargin;
  if (label) {
    AddChild(label, (GetWidth() - label->GetWidth()) / 2, kMargin);
    y = kMargin + label->GetHeight() + kItemSpacing;
  }
  LogPrint(0, "CreateMenuLayer6");
  for (ButtonLayer* b : buttons) {
    AddChild(b, (GetWidth() - b->GetWidth()) / 2, y);
    y += b->GetHeight() + kItemSpacing;
  }
  LogPrint(0, "CreateMenuLayer OK!");
  return true;
}
