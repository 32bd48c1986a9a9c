// Inside the platform layer: how events reach a window procedure (message_loop.cpp).
#pragma once
#include "platform/tree_view.h"
#include "platform/window_record.h"

namespace plat {

struct Msg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The one way events and posted messages reach a window procedure while the message loop runs:
// the loop's lock, the loop's before-dispatch step, the procedure, unlock. The messages of one
// event (WM_SETCURSOR before WM_MOUSEMOVE) go in one dispatch.
void DispatchEvent(HWND hwnd, const Msg* msgs, int count);
inline void DispatchEvent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  Msg m{msg, wParam, lParam};
  DispatchEvent(hwnd, &m, 1);
}
// A control's WM_NOTIFY to its parent, dispatched the same way; the procedure's answer, or 0
// when it has to wait (it then carries its own copy of nm, and is dropped when the tree's
// items were deleted meanwhile).
LRESULT DispatchNotify(HWND control, const NMTREEVIEW& nm);
// A message sent straight to the procedure (as SendMessage does), outside the loop's wrapper.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
