// The popup menu's items while it is open, the same for every backend: a choice is posted to
// the owner as WM_COMMAND, through the message loop like every other message.
#include "platform/popup_menu.h"

#include <string>
#include <vector>

#include "platform/backend.h"

namespace {

struct OpenMenu {
  HWND owner = nullptr;
  std::vector<UINT> ids;
};
OpenMenu g_open;

}  // namespace

void TrackPopupMenu(HWND owner, const PopupMenuItem* items, int count) { TrackPopupMenuAt(owner, nullptr, items, count); }

void TrackPopupMenuAt(HWND owner, const POINT* at, const PopupMenuItem* items, int count)
{
  if (!g_open.ids.empty())
    Backend().PopupClose();
  g_open = OpenMenu{};
  if (!IsWindow(owner) || !items || count <= 0)
    return;
  for (int i = 0; i < count; ++i)
    g_open.ids.push_back(items[i].id);
  g_open.owner = owner;
  if (!Backend().PopupShow(owner, items, count, at))
    g_open = OpenMenu{};
}

int GetOpenPopupMenuItemCount() { return int(g_open.ids.size()); }

bool ChooseOpenPopupMenuItem(UINT id)
{
  for (UINT i : g_open.ids)
    if (i == id)
      return Backend().PopupChoose(id);
  return false;
}

void PopupMenuChosen(UINT id)
{
  HWND owner = g_open.owner;
  g_open = OpenMenu{};
  if (IsWindow(owner))
    PostMessageA(owner, WM_COMMAND, WPARAM(id & 0xFFFF), 0);
}

void PopupMenuDismissed() { g_open = OpenMenu{}; }

void PopupMenuOwnerGone(HWND owner)
{
  if (!g_open.ids.empty() && g_open.owner == owner) {
    Backend().PopupClose();
    g_open = OpenMenu{};
  }
}
