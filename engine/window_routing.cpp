/*
 * Passes the main window's messages on to the root layer and the focus order. Each routing
 * function accepts a null root; only RouteKey still acts then, as Escape closes the window.
 */
#include "engine/window_routing.h"

#include "engine/back_layer.h"
#include "engine/engine.h"
#include "engine/focus_order.h"
#include "media/surface.h"
#include "platform/window.h"

bool IsClientMouseMessage(UINT msg)
{
  switch (msg) {
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK:
  case WM_MOUSELEAVE:
    return true;
  default:
    return false;
  }
}

void RouteMouse(BackLayer* root, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (!root)
    return;
  if (msg == WM_MOUSELEAVE)
    root->OnWindowLeave();
  else
    root->OnWindowMouse(msg, wParam, lParam);
}

void RouteWheel(HWND hwnd, BackLayer* root, WPARAM wParam, LPARAM lParam)
{
  if (!root)
    return;
  RECT rc{0, 0, 0, 0};
  GetWindowRect(hwnd, &rc);
  // The wheel message carries screen coordinates, unlike the other mouse messages. With the
  // window's corner at (100, 50), a wheel turn at (130, 90) becomes (30, 40).
  LPARAM local = MAKELPARAM(GET_X_LPARAM(lParam) - rc.left, GET_Y_LPARAM(lParam) - rc.top);
  root->OnWindowMouse(WM_MOUSEWHEEL, wParam, local);
}

int RouteKey(HWND hwnd, BackLayer* root, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // The root sees the key first; Escape destroys the window only if it was not taken and no modal
  // box is open.
  int taken = root ? root->OnKey(msg, wParam, lParam) : 0;
  // Escape with a box open is the box's, whoever had the focus: it never ends the program.
  if (taken == 0 && msg == WM_KEYDOWN && wParam == VK_ESCAPE && !(root && !root->SlotEmpty(SLOT_MODAL)))
    DestroyWindow(hwnd);
  return taken;
}

void RouteFocus(BackLayer* root, UINT msg)
{
  if (!root)
    return;
  SetKeyboardInWindow(msg == WM_SETFOCUS);
}

bool RouteFocusStep(BackLayer* root, WPARAM previous)
{
  return root && MoveFocus(previous ? -1 : 1);
}

void RoutePaint(BackLayer* root)
{
  if (root)
    InvalidateWindow();
}

bool RouteClientSize(BackLayer* root, int width, int height, bool force)
{
  // A minimised window reports a size of zero, which must not replace the stored one.
  if (!root || width == 0 || height == 0)
    return false;
  bool store = force || width != g_Engine.clientWidth || height != g_Engine.clientHeight;
  if (store) {
    SetClientSize(width, height);
    root->FillCanvas(0xFF000000);
  }
  // Repaints even when the size is unchanged; the result tells only whether it was stored.
  InvalidateWindow();
  return store;
}
