/*
 * Posts through PostMessageA, so the caller never waits for the window procedure.
 */
#include "lobby/session/session_screens.h"

#include "platform/window.h"

namespace lobby {

bool SessionScreens::PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  return PostMessageA(hwnd, msg, wParam, lParam);
}

}  // namespace lobby
