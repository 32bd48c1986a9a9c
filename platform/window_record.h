// Inside the platform layer: the record behind an HWND, the same for every backend. A backend
// hangs its own parts (widgets) on it. Records are never freed: other threads may still hold a
// handle after its window is gone, and find it dead.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dib.h"
#include "platform/window.h"

struct TreeState;

// What a backend keeps for one window (widgets); each backend derives its own.
struct BackendParts {
  virtual ~BackendParts() = default;
};

enum class WindowKind { TopLevel, Child, Tree };

struct PlatformWindow {
  WindowKind kind = WindowKind::TopLevel;
  WNDPROC proc = nullptr;
  bool alive = true;
  HWND parent = nullptr;         // child windows and controls
  std::vector<HWND> children;
  int id = 0;                    // a control's id (WM_NOTIFY's wParam)

  int x = 0, y = 0;              // top level: screen position; child: place in the parent's client area
  int width = 0, height = 0;     // client size last reported (WM_SIZE for a top level)
  bool visible = true;
  bool minimized = false;
  bool sizePending = false;      // a MoveWindow's size is the desktop's to give (WindowSizePending)
  CursorKind cursor = CURSOR_ARROW;
  bool paintQueued = false;

  // The device pixels per logical pixel of a top level's screen, as the desktop reports it
  // (written on the UI thread, read by the thread that draws). Everything in the record and in
  // the messages is in logical pixels; only the front buffer is in device pixels.
  std::atomic<int> scale{1};

  // Front buffer of a top level: the top-left frontWidth x frontHeight device pixels (the client
  // area at frontScale) of the block frontBlock, B, G, R, X rows nStride bytes apart.
  // PresentRect copies into it; PresentFrame may exchange the whole block with the back
  // surface's, so the block can be larger than the client area (it then has the back surface's
  // shape).
  std::mutex frontLock;
  HBITMAP frontBlock = nullptr;
  int frontWidth = 0, frontHeight = 0;
  int frontScale = 1;
  uint8_t* FrontRow(int y) const { return frontBlock->pBits + size_t(y) * size_t(frontBlock->nStride); }

  TreeState* tree = nullptr;     // the tree control's items (tree_view.cpp)
  BackendParts* parts = nullptr; // the backend's widgets; null without any
};
