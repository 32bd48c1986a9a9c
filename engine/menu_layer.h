// A popup menu of text items on a plain box with a border; the owner opens it with the root's
// PopupMenu and hears the chosen item's command id through OnMenuMessage.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/static_layer.h"
#include "platform/text.h"

class MenuLayer : public StaticLayer {
public:
  static constexpr int kMargin = 6;
  static constexpr int kItemSpacing = 2;
  static constexpr int kMaxItemWidth = 200;

  MenuLayer();

  // Items are (text, command id) pairs; colours are 0xAARRGGBB.
  bool CreateMenu(const char* name, const char* title, DWORD background, DWORD textColor, DWORD itemBackground,
                  DWORD highlight, HFONT font, const std::vector<std::pair<std::string, int>>& items);
};
