// The hall: the top bar with its buttons, the game-list title and the user card.
#pragma once
#include "engine/static_layer.h"

namespace lobby {

class HallFrameLayer : public StaticLayer {
public:
  // Builds the frame under parent; a second call succeeds at once.
  bool Create(const char* name, BaseLayer* parent);
};

}  // namespace lobby
