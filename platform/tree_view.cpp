// The tree control's items, selection, expansion and notifications, the same for every
// backend: the backend only shows them and reports the user's clicks.
#include <cstring>

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/path.h"
#include "platform/tree_model.h"

namespace {

// A handle is looked up by its pointer value and is not dereferenced first, so one kept from
// before the tree was emptied gives null instead of touching freed memory. A null tree state or
// null item also gives null, which lets callers pass TreeOf's result straight in.
PlatformTreeItem* Live(TreeState* t, HTREEITEM item)
{
  return t && item && t->live.count(item) ? item : nullptr;
}

// A null item travels as a null handle with data 0. The result is the handler's answer; only the
// double click looks at it. The handler may change or empty the tree, so callers must look items
// up again afterwards.
LRESULT Notify(HWND tree, int code, PlatformTreeItem* oldItem, PlatformTreeItem* newItem)
{
  NMTREEVIEW nm{};
  nm.hdr = NMHDR{tree, uintptr_t(tree->id), code};
  nm.itemOld = oldItem;
  nm.itemNew = newItem;
  nm.lParamOld = oldItem ? oldItem->data : 0;
  nm.lParamNew = newItem ? newItem->data : 0;
  return plat::DispatchNotify(tree, nm);
}

// The walk starts at the parent, so an item is not its own ancestor; a null item has none.
bool IsAncestor(const PlatformTreeItem* a, const PlatformTreeItem* item)
{
  for (const PlatformTreeItem* p = item ? item->parent : nullptr; p; p = p->parent)
    if (p == a)
      return true;
  return false;
}

// Choosing the item already selected sends nothing. The new selection is stored before the
// notification, so a handler that asks for it gets the new item. With fromUser the backend is not
// told, because its view already shows the change.
void ChangeSelection(HWND tree, PlatformTreeItem* item, bool fromUser)
{
  TreeState* t = tree->tree;
  if (t->selection == item)
    return;
  PlatformTreeItem* old = t->selection;
  t->selection = item;
  if (!fromUser)
    Backend().TreeChanged(tree, TreeChange::Selected, item);
  Notify(tree, TVN_SELCHANGED, old, item);
}

// With A > B > C and C selected, collapsing A selects A and sends TVN_SELCHANGED, while B keeps
// its own expanded flag. If A itself was selected, nothing more happens. Opening an item never
// moves the selection.
void SetExpanded(HWND tree, PlatformTreeItem* item, bool expanded, bool fromUser)
{
  if (item->expanded == expanded)
    return;
  item->expanded = expanded;
  if (!fromUser)
    Backend().TreeChanged(tree, expanded ? TreeChange::Expanded : TreeChange::Collapsed, item);
  // A collapsed item takes the selection from an item it hides, as the user sees it.
  if (!expanded && IsAncestor(item, tree->tree->selection))
    ChangeSelection(tree, item, false);
}

}  // namespace

TreeState* TreeOf(HWND tree) { return tree && tree->alive ? tree->tree : nullptr; }

const BYTE* TreeImage(HWND tree, int index)
{
  TreeState* t = TreeOf(tree);
  // The sign test comes first: a negative index cast to size_t would become a huge number.
  if (!t || index < 0 || size_t(index) >= t->images.size() || t->images[size_t(index)].empty())
    return nullptr;
  return t->images[size_t(index)].data();
}

// Requires a non-null item. With A > B > C, C passes B and A and gets 2.
int TreeItemDepth(const PlatformTreeItem* item)
{
  int d = 0;
  for (const PlatformTreeItem* p = item->parent; p; p = p->parent)
    ++d;
  return d;
}

bool TreeItemShown(const PlatformTreeItem* item)
{
  for (const PlatformTreeItem* p = item->parent; p; p = p->parent)
    if (!p->expanded)
      return false;
  return true;
}

void TreeUserSelect(HWND tree, PlatformTreeItem* item)
{
  TreeState* t = TreeOf(tree);
  // Null is let through because it clears the selection; a stale handle is ignored.
  if (t && (!item || Live(t, item)))
    ChangeSelection(tree, item, true);
}

void TreeUserExpand(HWND tree, PlatformTreeItem* item, bool expanded)
{
  TreeState* t = TreeOf(tree);
  if (t && Live(t, item))
    SetExpanded(tree, item, expanded, true);
}

void TreeUserClick(HWND tree, PlatformTreeItem* item, int button, bool doubleClick)
{
  TreeState* t = TreeOf(tree);
  if (!t)
    return;
  item = Live(t, item);
  if (button == 3) {
    // The row under the pointer is selected first, so the menu it opens is that row's.
    if (item)
      ChangeSelection(tree, item, false);  // the view does not select on this button: it is shown
    // The selection notification just sent may have closed the tree, so it is tested again.
    if (TreeOf(tree))
      Notify(tree, NM_RCLICK, nullptr, nullptr);
    return;
  }
  if (button != 1 || !doubleClick)
    return;
  LRESULT handled = Notify(tree, NM_DBLCLK, nullptr, nullptr);
  // Unless the parent took it, a double click opens or closes a group, as the desktop's trees do.
  // The parent may have emptied the tree meanwhile.
  t = TreeOf(tree);
  // The item is checked again before its children are read, since the handler may have freed it.
  // An item without children has nothing to toggle.
  if (!handled && t && Live(t, item) && !item->children.empty())
    SetExpanded(tree, item, !item->expanded, false);
}

void TreeUserKey(HWND tree, int virtualKey)
{
  // The control keeps its navigation keys; Enter is the parent's, as on the desktop's trees.
  if (!TreeOf(tree))
    return;
  if (virtualKey == VK_RETURN) {
    Notify(tree, NM_RETURN, nullptr, nullptr);
  } else if (virtualKey == VK_APPS && IsWindow(tree->parent)) {
    // The menu key (or Shift+F10): the parent's context menu, asked from the keyboard.
    plat::DispatchEvent(tree->parent, WM_CONTEXTMENU, WPARAM(tree), LPARAM(-1));
  }
}

// The backend is told first, while the items still exist, because it owns what each row pointer
// refers to. The selection and the live set go before the items they point to. No TVN_SELCHANGED
// is sent, and the state object itself stays.
void TreeRelease(HWND tree)
{
  TreeState* t = tree->tree;
  Backend().TreeChanged(tree, TreeChange::Cleared, nullptr);
  t->selection = nullptr;
  t->live.clear();
  t->top.clear();
  t->images.clear();
  ++t->generation;
}

HWND CreateTreeView(HWND parent, int id, int x, int y, int width, int height)
{
  HWND tree = NewChildRecord(parent, WindowKind::Tree, id, x, y, width, height);
  if (!tree)
    return nullptr;
  // The state is attached before the backend call, so it is there while the control is being made.
  tree->tree = new TreeState;
  if (!Backend().TreeCreate(tree)) {
    DestroyWindow(tree);
    return nullptr;
  }
  return tree;
}

int TreeViewAddImage(HWND tree, const BYTE* bgra16x16)
{
  TreeState* t = TreeOf(tree);
  if (!t || !bgra16x16)
    return -1;
  // Copies 16 * 16 * 4 = 1024 bytes, so the caller keeps its buffer. The returned index is what
  // items store; after a clear, numbering starts again at 0.
  t->images.emplace_back(bgra16x16, bgra16x16 + 16 * 16 * 4);
  Backend().TreeChanged(tree, TreeChange::ImagesChanged, nullptr);
  return int(t->images.size() - 1);
}

void TreeViewClearImages(HWND tree)
{
  TreeState* t = TreeOf(tree);
  if (!t)
    return;
  t->images.clear();
  Backend().TreeChanged(tree, TreeChange::ImagesChanged, nullptr);
}

HTREEITEM TreeViewInsertItem(HWND tree, HTREEITEM parent, const char* text, int image, int selectedImage,
                             LPARAM data)
{
  TreeState* t = TreeOf(tree);
  // A null parent means the top level, but a stale one is refused.
  if (!t || (parent && !Live(t, parent)))
    return nullptr;
  auto item = std::make_unique<PlatformTreeItem>();
  item->text = text ? text : "";
  item->image = image;
  item->selectedImage = selectedImage;
  item->data = data;
  item->parent = parent;
  auto& siblings = parent ? parent->children : t->top;
  // The index is taken before the append: the third child gets 2.
  item->index = siblings.size();
  PlatformTreeItem* p = item.get();
  siblings.push_back(std::move(item));
  // The handle becomes live before the backend hears of the item. Moving the unique_ptr left the
  // item's address unchanged.
  t->live.insert(p);
  Backend().TreeChanged(tree, TreeChange::Inserted, p);
  return p;
}

bool TreeViewDeleteAllItems(HWND tree)
{
  if (!TreeOf(tree))
    return false;
  // The images are set aside because TreeRelease clears them too; item image numbers stay valid
  // for the next fill.
  std::vector<std::vector<BYTE>> images = std::move(tree->tree->images);
  TreeRelease(tree);
  tree->tree->images = std::move(images);  // the image list is not the items'
  return true;
}

bool TreeViewExpand(HWND tree, HTREEITEM item)
{
  TreeState* t = TreeOf(tree);
  // An item without children cannot open and gives false; one already open gives true.
  if (!Live(t, item) || item->children.empty())
    return false;
  SetExpanded(tree, item, true, false);
  return true;
}

bool TreeViewIsExpanded(HWND tree, HTREEITEM item)
{
  return Live(TreeOf(tree), item) && item->expanded;
}

bool TreeViewSelectItem(HWND tree, HTREEITEM item)
{
  TreeState* t = TreeOf(tree);
  if (!t || (item && !Live(t, item)))
    return false;
  // The selected item is brought into view: its parents open.
  for (PlatformTreeItem* p = item ? item->parent : nullptr; p; p = p->parent)
    SetExpanded(tree, p, true, false);
  // Opening the parents sends no notification, so the parent window hears only of the selection,
  // and only if it changed.
  ChangeSelection(tree, item, false);
  return true;
}

HTREEITEM TreeViewGetSelection(HWND tree)
{
  TreeState* t = TreeOf(tree);
  return t ? t->selection : nullptr;
}

LPARAM TreeViewGetItemData(HWND tree, HTREEITEM item)
{
  return Live(TreeOf(tree), item) ? item->data : 0;
}

bool TreeViewGetItemText(HWND tree, HTREEITEM item, std::string* text)
{
  if (!text || !Live(TreeOf(tree), item))
    return false;
  *text = item->text;
  return true;
}

bool TreeViewSetItemText(HWND tree, HTREEITEM item, const char* text)
{
  if (!Live(TreeOf(tree), item))
    return false;
  item->text = text ? text : "";
  Backend().TreeChanged(tree, TreeChange::TextChanged, item);
  return true;
}

int TreeViewGetItemImage(HWND tree, HTREEITEM item)
{
  return Live(TreeOf(tree), item) ? item->image : -1;
}

bool TreeViewGetItemTextRect(HWND tree, HTREEITEM item, RECT* rc)
{
  // An item under a collapsed parent, or in a hidden control, has no rectangle.
  if (!rc || !Live(TreeOf(tree), item) || !TreeItemShown(item) || !tree->visible)
    return false;
  return Backend().TreeTextRect(tree, item, rc);
}

HTREEITEM TreeViewGetRoot(HWND tree)
{
  TreeState* t = TreeOf(tree);
  return t && !t->top.empty() ? t->top.front().get() : nullptr;
}

HTREEITEM TreeViewGetChild(HWND tree, HTREEITEM item)
{
  if (!Live(TreeOf(tree), item) || item->children.empty())
    return nullptr;
  return item->children.front().get();
}

HTREEITEM TreeViewGetNextSibling(HWND tree, HTREEITEM item)
{
  TreeState* t = TreeOf(tree);
  if (!Live(t, item))
    return nullptr;
  auto& siblings = item->parent ? item->parent->children : t->top;
  // Works because items are only appended: among three siblings, index 2 gives 3 < 3, so null.
  return item->index + 1 < siblings.size() ? siblings[item->index + 1].get() : nullptr;
}

bool TreeViewClickAt(HWND tree, int x, int y, int button, bool doubleClick)
{
  return TreeOf(tree) && Backend().TreeClickAt(tree, x, y, button, doubleClick);
}

bool TreeViewKeyDown(HWND tree, int virtualKey)
{
  return TreeOf(tree) && Backend().TreeKeyDown(tree, virtualKey);
}

bool GetFileIcon16(const char* path, BYTE* bgra16x16)
{
  std::string native;
  // Program resolution is tried first; the plain path conversion is the fallback.
  if (!path || !bgra16x16 || !(ResolveProgram(path, native) || NativePath(path, native)))
    return false;
  return Backend().FileIcon16(native.c_str(), bgra16x16);
}
