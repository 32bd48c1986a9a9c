// The generic mouse handling: hit testing, pressed layers, clicks, drags, drops, hover and focus.
#include "base/log.h"
#include "engine/base_layer.h"

// Descends from start to the deepest layer under the mouse. start itself is not tested against the
// point, so the result is start when no child accepts it, and null when start is null. A layer
// with IS_SPECIALHITTEST ends the walk and chooses the result itself.
BaseLayer* HitTest(BaseLayer* start, UINT message, WPARAM wParam, LPARAM lParam)
{
  BaseLayer* layer = start;
  const POINT pt{g_Engine.mouseX, g_Engine.mouseY};
  while (layer) {
    if (layer->FlagA(BaseLayer::IS_SPECIALHITTEST))
      return layer->SpecialTestMouseLayer(message, wParam, lParam);
    BaseLayer* next = nullptr;
    const auto& children = layer->Children();
    // Children are tried from last to first, so of two overlapping ones the later in the list
    // wins.
    for (size_t i = children.size(); i-- > 0;) {
      BaseLayer* c = children[i];
      if (c->IsVisible() && c->FlagB(BaseLayer::IS_CANCLICK) && c->TestMouseIn(pt)) {
        next = c;
        break;
      }
    }
    if (!next)
      return layer;
    layer = next;
  }
  return nullptr;
}

int DispatchMouse(BaseLayer* target, UINT message, WPARAM wParam, LPARAM)
{
  EngineContext& g = g_Engine;
  const POINT pt{g.mouseX, g.mouseY};
  // Drag and leave handlers may destroy the target.
  LayerWatch watch(target);
  switch (message) {
    case WM_MOUSEMOVE: {
      if (g.leftPressed) {
        if (!(wParam & MK_LBUTTON)) {
          g.leftPressed = nullptr;
          LogPrint(0, "松开左键！");
        } else if (g.leftPressed->FlagA(BaseLayer::IS_DRAGMSG)) {
          // A non-zero result ends the move here, leaving the hover state as it was.
          int r = g.leftPressed->OnDrag(pt, 0);
          if (r)
            return r;
        }
      }
      if (g.rightPressed) {
        if (!(wParam & MK_RBUTTON)) {
          g.rightPressed = nullptr;
        } else if (g.rightPressed->FlagA(BaseLayer::IS_DRAGMSG)) {
          int r = g.rightPressed->OnDrag(pt, 1);
          if (r)
            return r;
        }
      }
      // While a button is held the hovered layer does not change.
      if (g.buttons != 0 || !watch.Alive())
        return 1;
      if (target != g.hovered) {
        if (g.hovered)
          g.hovered->OnMouseLeave();
        // OnMouseLeave may have destroyed the target, which must then not be stored as hovered.
        if (!watch.Alive())
          return 1;
        g.hovered = target;
        target->OnMouseEnter(pt.x, pt.y);
      }
      return 1;
    }
    case WM_LBUTTONDOWN:
      g.leftPressed = target;
      LogPrint(0, "左键按下！%d.", int(intptr_t(target)));
      g.leftPress = pt;
      g.lastDrag = pt;
      if ((target->FlagB(BaseLayer::IS_EDITLAYER) || (IsLobbyProfile() && target->FlagA(BaseLayer::IS_DRAGLAYER))) &&
          g.focus != target)
        SetFocusLayer(target);
      return 1;
    case WM_LBUTTONUP: {
      LogPrint(0, "松开左键！");
      BaseLayer* p = g.leftPressed;
      // Cleared before the click or drop handler runs, so that handler already sees no pressed
      // layer.
      g.leftPressed = nullptr;
      // A press and release on different layers is neither a click nor a drop.
      if (target != p)
        return 1;
      if (!target->FlagA(BaseLayer::IS_DRAGMSG))
        return target->OnLeftClick(pt);
      // For a layer taking drag messages, one pixel of movement decides: pressed at (10,10) and
      // released there is a click, released at (11,10) a drop.
      if (pt.x == g.leftPress.x && pt.y == g.leftPress.y)
        return target->OnLeftClick(pt);
      return target->OnDrop(pt, 0);
    }
    case WM_RBUTTONDOWN:
      g.rightPressed = target;
      g.rightPress = pt;
      return 1;
    case WM_RBUTTONUP: {
      LogPrint(0, "松开右键！");
      BaseLayer* p = g.rightPressed;
      g.rightPressed = nullptr;
      if (target != p)
        return 1;
      if (target->FlagA(BaseLayer::IS_DRAGMSG) && (pt.x != g.rightPress.x || pt.y != g.rightPress.y))
        return target->OnDrop(pt, 1);
      return target->OnRightClick(pt);
    }
    default:
      return 1;
  }
}
