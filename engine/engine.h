// The engine context: one per process, shared by every layer. The tree, the dirty rectangle,
// the input state and the non-owning references to layers the engine keeps track of.
#pragma once
#include <functional>
#include <vector>

#include "platform/accessible.h"
#include "platform/types.h"
#include "platform/window.h"

class BaseLayer;
class BackLayer;
class PicManager;
class Surface;

// Which program the engine serves. The updater's engine has no URL layers, no drag layers, no
// cursor changes, no popup menu and no hover tip, and no command-driven creation.
enum class EngineProfile { Lobby, Updater };

// The few platform calls the engine makes; tests replace them to watch the frames and posts.
// The default present exchanges a whole frame of the root's canvas for the front buffer (a
// replaced one sees every frame as a copy, and the canvas keeps it).
struct EngineHost {
  std::function<void(HWND, const BYTE* pixels, int stride, int width, int height, const RECT&)> present;
  std::function<bool(HWND, UINT, WPARAM, LPARAM)> postMessage;
  std::function<bool(HWND, RECT*)> getClientRect;
  std::function<bool(HWND, const char* verb, const char* file)> shellOpen;
  std::function<short(int virtualKey)> getKeyState;
  std::function<void(HWND, const AccessibleTree&)> publishAccessible;
};
// The key is held down (GetKeyState's high bit).
bool KeyHeld(int virtualKey);
// The hooks in use; defaults call the platform.
EngineHost& GetEngineHost();
// Restores the platform calls.
void ResetEngineHost();

struct EngineContext {
  HWND hwnd = nullptr;
  BackLayer* root = nullptr;
  PicManager* pics = nullptr;
  Surface* canvas = nullptr;  // the root's picture every layer draws into
  // The window's device pixels per logical pixel: the canvas and every picture are made at it.
  int scale = 1;
  EngineProfile profile = EngineProfile::Lobby;
  int clientWidth = 0, clientHeight = 0;
  RECT dirty{0, 0, 0, 0};  // empty while right == left
  DWORD tick = 0;          // incremented by the root at each tick
  DWORD startTick = 0;
  int mouseX = 0, mouseY = 0;
  WPARAM buttons = 0;      // wParam of the last mouse message
  BaseLayer* focus = nullptr;
  BaseLayer* leftPressed = nullptr;
  POINT leftPress{0, 0};
  BaseLayer* rightPressed = nullptr;
  POINT rightPress{0, 0};
  POINT lastDrag{0, 0};    // where the last drag step of a drag layer ended
  BaseLayer* hovered = nullptr;
  BaseLayer* menuOwner = nullptr;
  BaseLayer* modalOwner = nullptr;
  std::vector<CursorKind> cursors;
  int cursor = 0;
};

extern EngineContext g_Engine;

bool IsLobbyProfile();

// Registers a cursor; start-up registers the arrow (index 0) and the hand (index 1).
void RegisterCursor(CursorKind kind);
// The cursor to show: the current index modulo the number registered (the arrow without any).
CursorKind CurrentCursor();

// Stores the window, the root and the picture manager, reads the client size, builds the
// draw-mode tables; the profile picks the program's behaviour.
void EngineInit(HWND window, BackLayer* root, PicManager* pics, EngineProfile profile = EngineProfile::Lobby);
// Forgets the context (tests).
void EngineReset();

// The whole client area becomes dirty (WM_PAINT).
void InvalidateWindow();
bool IsDirty();
void AddDirty(const RECT& rc);
void SetClientSize(int width, int height);

// Moves the keyboard focus, telling the old focus and the new one.
void SetFocusLayer(BaseLayer* layer);

// Rectangle helpers: empty means right <= left or bottom <= top.
bool RectEmpty(const RECT& rc);
RECT RectUnion(const RECT& a, const RECT& b);
RECT RectIntersect(const RECT& a, const RECT& b);
bool PointInRect(const RECT& rc, int x, int y);
