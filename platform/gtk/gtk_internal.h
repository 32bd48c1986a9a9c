// Inside the platform layer: the window record behind HWND and the calls the GTK files share.
// Other platform files (tree control, web view) place their widgets with PlatformChildContainer.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

struct PlatformWindow {
  WNDPROC proc = nullptr;
  bool alive = true;
  // Widgets; all null for a window made without display (tests).
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* area = nullptr;  // the client area: events in, the front buffer out
  GtkWidget* fixed = nullptr; // child widgets over the client area
  GtkIMContext* im = nullptr;

  int x = 0, y = 0;           // screen position (outer = client: no frame)
  int width = 0, height = 0;  // client size last reported with WM_SIZE
  bool minimized = false;
  CursorKind cursor = CURSOR_ARROW;
  bool paintQueued = false;

  // Front buffer: B, G, R, X rows of width * 4 bytes, painted by the draw handler.
  std::mutex frontLock;
  std::vector<uint8_t> front;
  int frontWidth = 0, frontHeight = 0;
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
};

// The fixed container laid over the client area, or null (no display).
GtkFixed* PlatformChildContainer(HWND hwnd);
GtkWindow* PlatformTopLevel(HWND hwnd);

namespace gtkplat {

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
// A message sent straight to the procedure (as SendMessage does), outside the loop's wrapper.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a WM_PAINT for the window (at most one waiting).
void PostPaint(HWND hwnd);

bool HasDisplay();

// Input (gtk_input.cpp): connects the event handlers of a new window.
void ConnectInput(HWND hwnd);
// Present (gtk_present.cpp): the draw handler and the front buffer's size.
void ConnectPresent(HWND hwnd);
void ResizeFrontBuffer(HWND hwnd, int width, int height);
// The window that has the keyboard focus changed (focus events of the toolkit).
void NoteFocus(HWND hwnd, bool in);
// Cursors (gtk_cursor.cpp): applies the window's cursor to its client area.
void ApplyCursor(HWND hwnd);

}  // namespace gtkplat
