#include "engine/engine.h"

#include <algorithm>

#include "base/log.h"
#include "engine/back_layer.h"
#include "engine/base_layer.h"
#include "engine/command.h"
#include "engine/focus_order.h"
#include "media/sound.h"
#include "platform/process.h"
#include "platform/ticks.h"

EngineContext g_Engine;

namespace {

EngineHost DefaultHost()
{
  EngineHost h;
  h.present = [](HWND w, const BYTE* p, int stride, int width, int height, const RECT& rc) {
    // The root's canvas is the platform's block, whose whole frames are exchanged, not copied.
    HBITMAP canvas = g_Engine.root ? g_Engine.root->CanvasBitmap() : nullptr;
    if (canvas && canvas->pBits == p)
      PresentFrame(w, canvas, rc, g_Engine.scale);
    else
      PresentRect(w, p, stride, width, height, rc, g_Engine.scale);
  };
  h.postMessage = [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(w, m, wp, lp); };
  h.getClientRect = [](HWND w, RECT* rc) { return GetClientRect(w, rc); };
  h.shellOpen = [](HWND w, const char* verb, const char* file) {
    return ShellExecuteA(w, verb, file, nullptr, nullptr);
  };
  h.getKeyState = [](int key) { return GetKeyState(key); };
  h.publishAccessible = [](HWND w, const AccessibleTree& tree) { PublishAccessible(w, tree); };
  return h;
}

EngineHost g_host = DefaultHost();

}  // namespace

EngineHost& GetEngineHost() { return g_host; }
void ResetEngineHost() { g_host = DefaultHost(); }

bool KeyHeld(int virtualKey) { return g_host.getKeyState && (g_host.getKeyState(virtualKey) & 0x8000) != 0; }

bool IsLobbyProfile() { return g_Engine.profile == EngineProfile::Lobby; }

void RegisterCursor(CursorKind kind) { g_Engine.cursors.push_back(kind); }

CursorKind CurrentCursor()
{
  if (g_Engine.cursors.empty())
    return CURSOR_ARROW;
  // The modulo wraps an index beyond the list: with two cursors registered, index 3 picks entry 1.
  return g_Engine.cursors[size_t(g_Engine.cursor) % g_Engine.cursors.size()];
}

void EngineInit(HWND window, BackLayer* root, PicManager* pics, EngineProfile profile)
{
  if (g_Engine.cursors.size() < 2 && profile == EngineProfile::Lobby)
    LogPrint(1, "警告：注册的光标不足2种！");
  g_Engine.hwnd = window;
  g_Engine.root = root;
  g_Engine.pics = pics;
  g_Engine.profile = profile;
  RECT rc{0, 0, 0, 0};
  if (g_host.getClientRect && g_host.getClientRect(window, &rc)) {
    g_Engine.clientWidth = rc.right - rc.left;
    g_Engine.clientHeight = rc.bottom - rc.top;
  }
  g_Engine.startTick = GetTickCount();
  // The updater's picture manager holds pictures only (it has no sound list), so it never plays
  // a sound: it opens no sound device, whose mixer would hold a third of its memory for nothing.
  if (profile != EngineProfile::Updater)
    SoundInit(window);
  BuildDrawModeTables();
}

void EngineReset()
{
  std::vector<CursorKind> cursors = std::move(g_Engine.cursors);
  g_Engine = EngineContext();
  g_Engine.cursors = std::move(cursors);
  FocusOrderReset();
}

void InvalidateWindow()
{
  RECT rc{0, 0, 0, 0};
  if (!g_host.getClientRect || !g_host.getClientRect(g_Engine.hwnd, &rc)) {
    LogPrint(1, "ERROR！GetClientRect() return FALSE!");
    return;
  }
  g_Engine.dirty = rc;
}

bool IsDirty() { return g_Engine.dirty.right != g_Engine.dirty.left; }

void AddDirty(const RECT& rc) { g_Engine.dirty = RectUnion(g_Engine.dirty, rc); }

void SetClientSize(int width, int height)
{
  g_Engine.clientWidth = width;
  g_Engine.clientHeight = height;
}

void SetFocusLayer(BaseLayer* layer)
{
  if (g_Engine.focus == layer)
    return;
  // The old focus is let go first, so that its handler hiding it does not come back here; the
  // new one is watched in case that handler destroys it.
  BaseLayer* old = g_Engine.focus;
  g_Engine.focus = nullptr;
  LayerWatch next(layer);
  if (old)
    old->OnKillFocus();
  if (layer && next.Alive()) {
    if (g_Engine.focus) {  // the handler gave the focus to another layer: take it from that one too
      SetFocusLayer(layer);
      return;
    }
    g_Engine.focus = layer;
    layer->OnSetFocus();
  }
  NotifyFocusChanged();
}

bool RectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

RECT RectUnion(const RECT& a, const RECT& b)
{
  // An empty rectangle adds nothing; otherwise a zero dirty rectangle would stretch the union to
  // the origin. {0,0,0,0} joined with {50,40,90,60} gives {50,40,90,60}.
  if (RectEmpty(a))
    return RectEmpty(b) ? RECT{0, 0, 0, 0} : b;
  if (RectEmpty(b))
    return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT RectIntersect(const RECT& a, const RECT& b)
{
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that lie apart give crossed edges: x ranges 0 to 10 and 20 to 30 yield left 20 and
  // right 10, which becomes the zero rectangle.
  if (RectEmpty(r))
    return RECT{0, 0, 0, 0};
  return r;
}

// The right and bottom edges are outside, so a point on the border between two adjacent rectangles
// belongs to only one of them.
bool PointInRect(const RECT& rc, int x, int y) { return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom; }
