// Inside the platform layer: the tree control's items, kept the same way for every backend.
// The backend shows them (or not, headless) and reports what the user does through the
// TreeUser* calls, so notifications come in one order whatever draws the tree.
#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/tree_view.h"
#include "platform/window_record.h"

struct PlatformTreeItem {
  std::string text;  // GBK
  int image = -1, selectedImage = -1;
  LPARAM data = 0;
  PlatformTreeItem* parent = nullptr;  // null at the top level
  size_t index = 0;                    // place among its siblings (items are only appended)
  std::vector<std::unique_ptr<PlatformTreeItem>> children;
  bool expanded = false;
  void* row = nullptr;  // the backend's row, freed by the backend when the items go
};

struct TreeState {
  std::vector<std::unique_ptr<PlatformTreeItem>> top;
  std::unordered_set<const PlatformTreeItem*> live;  // handles the caller may still use
  PlatformTreeItem* selection = nullptr;
  std::vector<std::vector<BYTE>> images;  // 16 * 16 * 4 bytes each; empty after a clear
  unsigned generation = 0;                // counts DeleteAllItems: older notifications are stale
};

// The tree of a control's window, or null.
TreeState* TreeOf(HWND tree);
// An image of the list (16 * 16 B, G, R, A), or null.
const BYTE* TreeImage(HWND tree, int index);
// Depth of an item: 0 at the top level.
int TreeItemDepth(const PlatformTreeItem* item);
// The item shows: every parent is expanded.
bool TreeItemShown(const PlatformTreeItem* item);

// The user selected item (null: nothing), expanded or collapsed it, or clicked: button 1 with
// doubleClick, or button 3 (the release of a right click). item is the one under the pointer.
void TreeUserSelect(HWND tree, PlatformTreeItem* item);
void TreeUserExpand(HWND tree, PlatformTreeItem* item, bool expanded);
void TreeUserClick(HWND tree, PlatformTreeItem* item, int button, bool doubleClick);
// The user pressed a key (virtual key code) while the control had the keyboard focus: Enter
// (NM_RETURN) or the menu key VK_APPS, also Shift+F10 (WM_CONTEXTMENU to the parent, wParam
// the control, lParam -1).
void TreeUserKey(HWND tree, int virtualKey);
