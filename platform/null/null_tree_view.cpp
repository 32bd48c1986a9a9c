// The null backend's tree layout: one row of 18 pixels per shown item from the top, no
// scrolling; per level 19 pixels of indent, the first 19 pixels of an item holding its
// open/close button; then the 16-pixel image, 3 pixels, and the text at 7 pixels a byte with
// 2 pixels on each side. Clicks at a point act as a user's clicks on a desktop tree.
#include "platform/null/null_internal.h"
#include "platform/tree_model.h"

namespace {

constexpr int kRow = 18, kIndent = 19, kImage = 16, kGap = 3, kCharWidth = 7, kPad = 2;

// Counts shown rows up to item (its row number), or finds the item at a row.
bool Walk(std::vector<std::unique_ptr<PlatformTreeItem>>& items, int* row, const PlatformTreeItem* want,
          PlatformTreeItem** found, int wantRow)
{
  for (auto& it : items) {
    if (it.get() == want || *row == wantRow) {
      *found = it.get();
      return true;
    }
    ++*row;
    if (it->expanded && Walk(it->children, row, want, found, wantRow))
      return true;
  }
  return false;
}

int TextLeft(const PlatformTreeItem* item) { return kIndent * (TreeItemDepth(item) + 1) + kImage + kGap - kPad; }

}  // namespace

bool nullplat::TreeTextRect(HWND tree, PlatformTreeItem* item, RECT* rc)
{
  int row = 0;
  PlatformTreeItem* found = nullptr;
  if (!Walk(tree->tree->top, &row, item, &found, -1))
    return false;
  int top = row * kRow;
  if (top >= tree->height)
    return false;  // below the visible rows
  int left = TextLeft(item);
  *rc = RECT{left, top, left + kPad + int(item->text.size()) * kCharWidth + kPad, top + kRow};
  return true;
}

bool nullplat::TreeKeyDown(HWND tree, int virtualKey)
{
  TreeUserKey(tree, virtualKey);
  return true;
}

bool nullplat::TreeClickAt(HWND tree, int x, int y, int button, bool doubleClick)
{
  if (x < 0 || y < 0 || x >= tree->width || y >= tree->height)
    return false;
  // The pointer is where the user clicked: the parent asks for it (GetCursorPos) when notified.
  POINT at{x, y};
  if (ClientToScreen(tree, &at))
    SetHeadlessCursorPos(at.x, at.y);
  int row = 0;
  PlatformTreeItem* item = nullptr;
  Walk(tree->tree->top, &row, nullptr, &item, y / kRow);
  if (button == 3) {
    TreeUserClick(tree, item, 3, false);  // anywhere in the control; a row is selected
    return true;
  }
  if (button != 1)
    return false;
  if (!item)
    return true;
  int depth = TreeItemDepth(item);
  if (x >= kIndent * depth && x < kIndent * (depth + 1)) {
    if (!item->children.empty() && !doubleClick)
      TreeUserExpand(tree, item, !item->expanded);
    return true;
  }
  if (x >= kIndent * (depth + 1))
    TreeUserSelect(tree, item);
  if (doubleClick)
    TreeUserClick(tree, item, 1, true);
  return true;
}
