// The plain picture layer that screens, dialogs and text fields derive from.
#pragma once
#include "engine/base_layer.h"

class StaticLayer : public BaseLayer {
public:
  StaticLayer();
  explicit StaticLayer(const char* name);

  // Tells the parent the click command, when there is one.
  int OnLeftClick(POINT pt) override;

  // Fills the current picture with the colour's low 24 bits at alpha 255.
  void FillColour(DWORD colour);
  // A blank picture of w x h in the draw mode and alpha at pos (the parent reference set first).
  bool CreateBlank(int w, int h, int drawMode, int alpha, POINT pos, BaseLayer* parent, bool windowBacked = false);
  Surface* Picture() { return CurSurface(); }

  int m_nClickCommand = -1;  // none
};
