// Inside the null backend: the parts of its table that live in files of their own.
#pragma once
#include "platform/backend.h"

namespace nullplat {

// Frame dumps (null_frame_dump.cpp): a new window notes the folder HALLGATE_FRAME_DUMP names.
void OpenFrameDump(HWND hwnd);
void Presented(HWND hwnd, const RECT& rc);

// The tree's fixed layout (null_tree_view.cpp).
bool TreeTextRect(HWND tree, PlatformTreeItem* item, RECT* rc);
bool TreeClickAt(HWND tree, int x, int y, int button, bool doubleClick);
bool TreeKeyDown(HWND tree, int virtualKey);

PlatformWebView* CreateWebView(HWND host);

}  // namespace nullplat
