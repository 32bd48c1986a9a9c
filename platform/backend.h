// Inside the platform layer: the seam between the generic code (windows, the message loop, the
// front buffer, the tree's items, menus, boxes) and what shows them. One table per backend,
// chosen once by PlatformInit: GTK on a desktop, null without one (tests, frame dumps). The
// generic code calls only through this table; no backend branches elsewhere.
#pragma once
#include <string>

#include "platform/accessible.h"
#include "platform/popup_menu.h"
#include "platform/window_record.h"

struct PlatformTreeItem;
struct PlatformWebView;

enum class TreeChange { Inserted, Cleared, TextChanged, Expanded, Collapsed, Selected, ImagesChanged };

struct PlatformBackend {
  const char* name;

  // Windows. The record holds the place and size; these make the widgets follow it.
  bool (*CreateTopLevel)(HWND hwnd, const char* titleUtf8, int iconId);
  void (*ShowNewTopLevel)(HWND hwnd);  // after WM_CREATE and the first WM_SIZE
  bool (*CreateChild)(HWND child);     // a child window or control in its parent's client area
  void (*DestroyWidgets)(HWND hwnd);
  // False when the desktop, not the program, gives a top level its size (a maximise where
  // programs cannot place themselves): the record keeps the size it has, and SizeSettled
  // reports the new one.
  bool (*Moved)(HWND hwnd);
  // Where the desktop has put it; false (the record's own place stands) where none is known.
  bool (*ScreenPos)(HWND topLevel, int* x, int* y);
  void (*SetTitle)(HWND hwnd, const char* titleUtf8);
  void (*Show)(HWND hwnd, int cmd);
  void (*BeginDrag)(HWND hwnd);
  void (*Flash)(HWND hwnd);  // UI thread
  void (*Focus)(HWND hwnd);
  short (*KeyState)(int virtualKey);
  bool (*CursorPos)(POINT* pt);
  void (*ApplyCursor)(HWND hwnd);
  void (*ImeCaret)(HWND hwnd, const RECT& rc);  // UI thread
  void (*ImeReset)(HWND hwnd);                  // UI thread

  // The desktop: screen rectangle, work area, colour depth.
  void (*Desktop)(RECT* screen, RECT* work, int* depth);

  // The front buffer took rc (any thread, the front buffer's lock not held).
  void (*Presented)(HWND hwnd, const RECT& rc);

  // A message box on the UI thread; 0 when this backend shows none.
  int (*MessageBox)(HWND owner, const char* text, const char* caption, UINT type);

  // The clipboard's text in UTF-8.
  bool (*SetClipboardText)(const std::string& utf8);
  bool (*GetClipboardText)(std::string* utf8);

  // The tree control: the widgets of a new control, and each change of its items.
  bool (*TreeCreate)(HWND tree);
  void (*TreeChanged)(HWND tree, TreeChange what, PlatformTreeItem* item);
  bool (*TreeTextRect)(HWND tree, PlatformTreeItem* item, RECT* rc);
  bool (*TreeClickAt)(HWND tree, int x, int y, int button, bool doubleClick);  // tests, headless
  bool (*TreeKeyDown)(HWND tree, int virtualKey);                              // tests, headless

  // The popup menu: show (the generic code remembers the items), close without a choice.
  bool (*PopupShow)(HWND owner, const PopupMenuItem* items, int count, const POINT* at);  // at: owner client point, or null: the pointer
  void (*PopupClose)();
  bool (*PopupChoose)(UINT id);  // tests: as a user's click on the item

  bool (*FileIcon16)(const char* nativePath, BYTE* bgra16x16);

  // Whether a top level is the desktop's active window (UI thread). Null: this backend shows
  // nothing on a desktop, which then has nothing to be told (no notifications, no progress).
  bool (*WindowActive)(HWND topLevel);
  // UI thread: a top level's drawn controls are now these (null: nobody is told); the name a
  // screen reader reads for a window or control (UTF-8).
  void (*AccessibleChanged)(HWND hwnd, const AccessibleTree& tree);
  void (*AccessibleName)(HWND hwnd, const char* utf8);
};

const PlatformBackend& Backend();
const PlatformBackend& NullBackend();
// Null when no display can be opened. applicationId and gl: PlatformInit's.
const PlatformBackend* OpenGtkBackend(const char* applicationId, bool gl);

// Generic calls the backends make.
void PostPaintMessage(HWND hwnd);  // a WM_PAINT, at most one waiting
void ResizeFrontBuffer(HWND hwnd, int width, int height);
// The desktop has given a top level the size a MoveWindow left to it (hwnd->width and height):
// ends WindowSizePending and sends the WM_SIZE.
void SizeSettled(HWND hwnd);
void NoteWindowFocus(HWND hwnd, bool in);  // the keyboard focus came or went
// A record for a child window or control of parent (window.cpp), before its widgets exist.
HWND NewChildRecord(HWND parent, WindowKind kind, int id, int x, int y, int width, int height);
void PopupMenuChosen(UINT id);  // the user chose an item of the open menu
void PopupMenuDismissed();      // the open menu went away without a choice
