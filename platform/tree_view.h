// The tree control: text items (GBK) with a 16 x 16 image and a data word each, in a child
// window over the parent's client area. Notifications reach the parent's window procedure as
// WM_NOTIFY with the Windows codes: wParam the control's id, lParam an NMHDR* (an NMTREEVIEW*
// for TVN_SELCHANGED), valid during that call only. A user's action is dispatched as every
// other message is (the message loop's lock and notice step first); a notification caused by a
// call comes inside that call. UI thread only.
#pragma once
#include <string>
#include "platform/types.h"

struct PlatformTreeItem;
using HTREEITEM = PlatformTreeItem*;

struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  int code;
};
struct NMTREEVIEW {
  NMHDR hdr;
  HTREEITEM itemOld;
  HTREEITEM itemNew;
  LPARAM lParamOld;  // the items' data words
  LPARAM lParamNew;
};
enum : int {
  NM_DBLCLK = -3,          // a double click anywhere in the control
  NM_RETURN = -4,          // Enter while the control has the keyboard focus
  NM_RCLICK = -5,          // a right click anywhere in the control (a row: selected first)
  TVN_SELCHANGED = -402,   // the selection changed (by the user or by TreeViewSelectItem)
  TVN_GETINFOTIP = -413,   // never sent here; the code is named so that callers can skip it
};

// Creates the control as a visible child of parent at (x, y) in parent's client coordinates.
// Null when it cannot be made. MoveWindow, ShowWindow, GetClientRect, ScreenToClient,
// IsWindow and DestroyWindow work on it.
HWND CreateTreeView(HWND parent, int id, int x, int y, int width, int height);

// The image list: 16 x 16 pictures, B, G, R, A rows top-down (straight alpha). Returns the new
// image's index (0, 1, 2, ... in the order added), or -1.
int TreeViewAddImage(HWND tree, const BYTE* bgra16x16);
// Removes every image; items keep their indexes (an index without image shows none).
void TreeViewClearImages(HWND tree);

// Appends an item as the last child of parent (null: the top level). Null on failure.
HTREEITEM TreeViewInsertItem(HWND tree, HTREEITEM parent, const char* text, int image, int selectedImage,
                             LPARAM data);
// Removes every item; no TVN_SELCHANGED is sent for the lost selection.
bool TreeViewDeleteAllItems(HWND tree);
// Opens an item that has children (false when it has none).
bool TreeViewExpand(HWND tree, HTREEITEM item);
bool TreeViewIsExpanded(HWND tree, HTREEITEM item);
// Selects item (null: nothing), opening its parents, and sends TVN_SELCHANGED (when the
// selection changes). A user's click selects too, a right click the row under it before its
// NM_RCLICK. Collapsing an item
// that hides the selection moves the selection to it (TVN_SELCHANGED). A double click that the
// parent answers with 0 opens or closes an item that has children.
bool TreeViewSelectItem(HWND tree, HTREEITEM item);
HTREEITEM TreeViewGetSelection(HWND tree);
LPARAM TreeViewGetItemData(HWND tree, HTREEITEM item);
bool TreeViewGetItemText(HWND tree, HTREEITEM item, std::string* text);
bool TreeViewSetItemText(HWND tree, HTREEITEM item, const char* text);
int TreeViewGetItemImage(HWND tree, HTREEITEM item);
// The rectangle of the item's text, in the tree's client coordinates; false when the item is
// not shown (inside a collapsed parent or scrolled out of view).
bool TreeViewGetItemTextRect(HWND tree, HTREEITEM item, RECT* rc);
// Walking the tree: the first top-level item, the first child, the next sibling; null at the end.
HTREEITEM TreeViewGetRoot(HWND tree);
HTREEITEM TreeViewGetChild(HWND tree, HTREEITEM item);
HTREEITEM TreeViewGetNextSibling(HWND tree, HTREEITEM item);

// Tests without display: a user's click at (x, y) of the tree's client area, button 1 (with
// doubleClick: the second press of a double click) or 3, as the null backend lays the items out
// (rows of 18 pixels from the top; per level 19 pixels of indent, the first 19 holding the
// open/close button; then the 16-pixel image, 3 pixels, the text at 7 pixels a byte). False
// where there is no such layout (a desktop: use real input).
bool TreeViewClickAt(HWND tree, int x, int y, int button, bool doubleClick);
// Tests without display: a key pressed while the control has the keyboard focus (virtual key
// code; VK_APPS asks the parent for its context menu with WM_CONTEXTMENU, lParam -1). False
// on a desktop.
bool TreeViewKeyDown(HWND tree, int virtualKey);

// The desktop's 16 x 16 icon for a file (Windows-form path), for a program file its own icon
// where the desktop knows one; B, G, R, A rows top-down. False when there is none.
bool GetFileIcon16(const char* path, BYTE* bgra16x16);
