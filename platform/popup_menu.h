// A one-level popup menu at the pointer (the right-button menu of a control).
#pragma once
#include "platform/types.h"

struct PopupMenuItem {
  UINT id;
  const char* text;  // GBK
};

// Shows the items at the pointer, owned by owner; the item the user chooses arrives at owner as
// WM_COMMAND with its id in the low word of wParam. Returns at once; nothing arrives when the
// menu is dismissed. UI thread only.
void TrackPopupMenu(HWND owner, const PopupMenuItem* items, int count);
// The same with its top-left corner at a point of owner's client area (a menu asked for from the
// keyboard opens at what it is about); null: at the pointer.
void TrackPopupMenuAt(HWND owner, const POINT* at, const PopupMenuItem* items, int count);
// Tests: the items of the menu now open (none: empty), and choosing one of them as a user would.
int GetOpenPopupMenuItemCount();
bool ChooseOpenPopupMenuItem(UINT id);
