// Inside the GTK backend: the widgets it hangs on a window record and the calls its files share.
// Only platform/gtk/ includes this.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dispatch.h"

struct GtkParts : BackendParts {
  // A top level: GtkWindow > GtkOverlay > GtkDrawingArea (the client area) + GtkFixed (child
  // windows and controls over it). A child window: a GtkFixed in its parent's fixed. A tree:
  // GtkScrolledWindow > GtkTreeView in its parent's fixed.
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* fixed = nullptr;  // what children are put into
  GtkWidget* outer = nullptr;  // a child's or control's own widget in its parent's fixed
  GtkIMContext* im = nullptr;
  bool focusAsked = false;  // the focus was asked for before the top level was first shown

  // The tree control.
  GtkWidget* view = nullptr;
  GtkTreeStore* store = nullptr;
  GtkTreeViewColumn* column = nullptr;
  GtkCellRenderer* textCell = nullptr;
  std::vector<GdkPixbuf*> pixbufs;  // the image list, index for index (null: no image)
  int quiet = 0;  // selection and expansion changes the code makes itself are not the user's

  // The area still to repaint, and whether a repaint is queued (any thread, under dirtyLock).
  std::mutex dirtyLock;
  RECT dirty{0, 0, 0, 0};
  bool redrawQueued = false;

  // The last button press, for double clicks and for starting a drag.
  int lastButton = 0;
  uint32_t lastPressTime = 0;
  int lastPressX = 0, lastPressY = 0;
  double lastRootX = 0, lastRootY = 0;
  bool lastWasDouble = false;

  // A key press being translated: characters the input method commits during it carry its
  // scan code.
  bool inKeyPress = false;
  bool committedInKeyPress = false;
  std::string pendingText;
  double wheelRest = 0;  // smooth scrolling not yet a whole notch
  // The last key press a child widget (the page) had first: the page hands back a key it did
  // not use, after it may have given the keyboard away for it (Tab past its last link).
  guint32 childKeyTime = 0;
  guint childKeyval = 0;

  // A top level where the desktop places windows itself: maximised by a move to the work area.
  bool maximized = false;
  guint settleTimer = 0;  // ends a maximise the desktop does not answer
};

namespace gtkplat {

// The window's GTK parts, or null (a window that has none, or is gone).
inline GtkParts* Parts(HWND hwnd) { return hwnd ? static_cast<GtkParts*>(hwnd->parts) : nullptr; }
// The fixed container a child of hwnd goes into, or null.
GtkFixed* ChildContainer(HWND hwnd);

// Windows (gtk_window.cpp).
bool CreateTopLevel(HWND hwnd, const char* titleUtf8, int iconId);
void ShowNewTopLevel(HWND hwnd);
bool CreateChild(HWND child);
// What the visible children of a top level's child layer cover, in the coordinates of the
// window the layer draws on (the caller destroys it).
cairo_region_t* ChildLayerArea(GtkWidget* fixed);
// Places a child's or control's widget in its parent at the record's place and size.
bool PlaceChildWidget(HWND child, GtkWidget* widget);
void DestroyWidgets(HWND hwnd);
bool Moved(HWND hwnd);
bool ScreenPos(HWND hwnd, int* x, int* y);
void SetTitle(HWND hwnd, const char* titleUtf8);
void Show(HWND hwnd, int cmd);
void BeginDrag(HWND hwnd);
void Flash(HWND hwnd);
bool WindowActive(HWND hwnd);
void Focus(HWND hwnd);
// The top level got or lost the keyboard: GetFocus names the child window holding it inside.
void NoteKeyboardFocus(HWND hwnd, bool in);
bool CursorPos(POINT* pt);
void Desktop(RECT* screen, RECT* work, int* depth);
// Whether programs place their own windows here (X11), or the compositor does (Wayland), which
// also tells no program where its windows are.
bool PlacesWindows();

// Input (gtk_input.cpp): the event handlers of a new top level; key state; input method.
void ConnectInput(HWND hwnd);
short KeyState(int virtualKey);
void ImeCaret(HWND hwnd, const RECT& rc);
void ImeReset(HWND hwnd);
// The last button press on any of our widgets (a menu opened later pops up for it), or null.
const GdkEvent* LastButtonEvent();
void NoteButtonEvent(const GdkEvent* ev);
// A pointer event on one of our widgets: the pointer's last known place, in its top level's
// client coordinates (GetCursorPos).
void NotePointerEvent(const GdkEvent* ev);
// An event's position in the client area of the top level it went to; false when it has none.
bool EventClientPoint(const GdkEvent* ev, HWND* topLevel, POINT* pt);
// The pointer's place in the client area of one of our top levels: the event being handled, else
// where it is now over the top level it was last seen over; false when it has been over none.
bool PointerInClient(HWND* topLevel, POINT* pt);
// The pointer's place relative to a top level's client area, asked of that window (no screen
// position: on Wayland, its place on the surface it is over).
bool DevicePosition(HWND topLevel, POINT* pt);
// The screen origin the platform reports for a top level's client area (GetWindowRect's).
POINT ClientOrigin(HWND topLevel);

// Present (gtk_present.cpp).
void ConnectPresent(HWND hwnd);
void Presented(HWND hwnd, const RECT& rc);
void ApplyCursor(HWND hwnd);

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
bool SetClipboardText(const std::string& utf8);
bool GetClipboardText(std::string* utf8);

// The tree control (gtk_tree_view.cpp).
bool TreeCreate(HWND tree);
void TreeChanged(HWND tree, TreeChange what, PlatformTreeItem* item);
bool TreeTextRect(HWND tree, PlatformTreeItem* item, RECT* rc);
void TreeDestroyed(HWND tree);

PlatformWebView* CreateWebView(HWND host);

bool PopupShow(HWND owner, const PopupMenuItem* items, int count, const POINT* at);
void PopupClose();
bool PopupChoose(UINT id);

bool FileIcon16(const char* nativePath, BYTE* bgra16x16);

// Accessibility (gtk_accessible.cpp): the client area's accessible children follow the
// description; a window's or the tree's accessible name.
void AccessibleChanged(HWND hwnd, const AccessibleTree& tree);
void AccessibleName(HWND hwnd, const char* utf8);
// A top level's client area: a drawing area whose accessible lists the drawn controls (named
// by the title until the program names it).
GtkWidget* NewClientArea(HWND hwnd, const char* titleUtf8);

}  // namespace gtkplat
