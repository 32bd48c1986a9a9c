#include "engine/focus_order.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/back_layer.h"
#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/engine.h"
#include "media/surface.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

// The ring: a line of kRingLine pixels, kRingGap pixels outside the control, dark outside
// and light inside so that it shows on every background.
constexpr int kRingGap = 1;
constexpr int kRingLine = 2;
constexpr DWORD kRingOuter = 0xFF000000;
constexpr DWORD kRingInner = 0xFFFFD040;

struct Listener {
  int id;
  FocusListener call;
};

struct FocusState {
  std::vector<std::pair<const BaseLayer*, FocusChain>> chains;
  std::vector<Listener> listeners;
  int nextListener = 1;
  BaseLayer* notified = nullptr;           // the focus layer last reported (compared only)
  std::unique_ptr<LayerWatch> notifiedWatch;  // and whether it still exists
  const BaseLayer* focusScreen = nullptr;  // and the screen and place it stood at then
  int focusIndex = -1;
  const BaseLayer* lostScreen = nullptr;   // a focus that went with its control, to pass on
  int lostIndex = -1;
  bool lostDestroyed = false;              // and left the order (the next one took its place)
  BaseLayer* box = nullptr;                // the box last seen open
  std::unique_ptr<LayerWatch> beforeBox;   // the focus before it opened
  std::unique_ptr<LayerWatch> ring;
  bool inWindow = true;
  bool byKeys = false;  // the keyboard was used since the last mouse press
};

FocusState& S()
{
  static FocusState state;
  return state;
}

bool TypeIs(const BaseLayer* layer, const char* type) { return layer && std::strcmp(layer->GetTypeName(), type) == 0; }
bool IsButton(const BaseLayer* layer) { return TypeIs(layer, "ButtonLayer") || TypeIs(layer, "CheckButtonLayer"); }
bool IsField(const BaseLayer* layer) { return TypeIs(layer, "EditInputLayer"); }
bool IsControl(const BaseLayer* layer) { return IsButton(layer) || IsField(layer); }

void CollectControls(const BaseLayer* layer, std::vector<FocusStop>& out)
{
  for (BaseLayer* child : layer->Children()) {
    if (IsControl(child))
      out.push_back(FocusStop{child, nullptr});
    else
      CollectControls(child, out);
  }
}

// Every place of the screen, shown or not.
std::vector<FocusStop> AllStops(const BaseLayer* screen)
{
  std::vector<FocusStop> stops;
  if (!screen)
    return stops;
  for (const auto& [owner, chain] : S().chains)
    if (owner == screen && chain)
      return chain();
  CollectControls(screen, stops);
  return stops;
}

// Shown, and in what the root shows now: each layer among its parent's children (a closed
// box's buttons, or those a box took out for another message, are not).
bool LayerShown(const BaseLayer* layer)
{
  BackLayer* root = g_Engine.root;
  if (!layer || !root)
    return false;
  for (const BaseLayer* l = layer; l != root; l = l->GetParent()) {
    const BaseLayer* parent = l->GetParent();
    if (!l->IsVisible() || !parent)
      return false;
    const auto& siblings = parent->Children();
    if (std::find(siblings.begin(), siblings.end(), l) == siblings.end())
      return false;
  }
  return root->IsVisible();
}

bool Eligible(const FocusStop& stop, bool uiThread)
{
  if (stop.layer)
    return LayerShown(stop.layer);
  return uiThread && stop.window && IsWindow(stop.window) && IsWindowVisible(stop.window);
}

std::vector<FocusStop> ShownStops(const BaseLayer* screen, bool uiThread)
{
  std::vector<FocusStop> stops = AllStops(screen);
  stops.erase(std::remove_if(stops.begin(), stops.end(), [&](const FocusStop& s) { return !Eligible(s, uiThread); }),
              stops.end());
  return stops;
}

int IndexOfLayer(const std::vector<FocusStop>& stops, const BaseLayer* layer)
{
  for (size_t i = 0; layer && i < stops.size(); ++i)
    if (stops[i].layer == layer)
      return int(i);
  return -1;
}

// The focus layer moves; the desktop's focus comes back to the drawing when the caller may ask.
void FocusLayer(BaseLayer* layer, bool selectText, bool uiThread)
{
  if (uiThread && g_Engine.hwnd && IsWindow(g_Engine.hwnd) && GetFocus() != g_Engine.hwnd)
    SetFocus(g_Engine.hwnd);
  SetFocusLayer(layer);
  if (selectText && IsField(layer) && g_Engine.focus == layer)
    static_cast<EditInputLayer*>(layer)->SelectAll();
}

void FocusPlace(const FocusStop& stop, bool selectText, bool uiThread)
{
  if (stop.layer) {
    FocusLayer(stop.layer, selectText, uiThread);
  } else if (stop.window && uiThread) {
    SetFocusLayer(nullptr);
    S().lostIndex = -1;  // given away, not lost
    S().lostScreen = nullptr;
    SetFocus(stop.window);
  }
}

// The box's answer for Escape: its Cancel, else its No, else its only button.
BaseLayer* CancelButton(const BaseLayer* box)
{
  std::vector<FocusStop> stops = ShownStops(box, false);
  for (int code : {IDCANCEL, IDNO})
    for (const FocusStop& s : stops)
      if (TypeIs(s.layer, "ButtonLayer") && static_cast<ButtonLayer*>(s.layer)->GetCommandId() == code)
        return s.layer;
  if (stops.size() == 1 && IsButton(stops[0].layer))
    return stops[0].layer;
  return nullptr;
}

BaseLayer* FirstButton(const BaseLayer* box)
{
  for (const FocusStop& s : ShownStops(box, false))
    if (IsButton(s.layer))
      return s.layer;
  return nullptr;
}

BaseLayer* RingLayer() { return S().ring ? S().ring->Get() : nullptr; }

void HideRing()
{
  if (BaseLayer* ring = RingLayer(); ring && ring->IsVisible())
    ring->SetVisible(false);
}

void PlaceRing(const RECT& control)
{
  BackLayer* root = g_Engine.root;
  const int w = control.right - control.left + 2 * (kRingGap + kRingLine);
  const int h = control.bottom - control.top + 2 * (kRingGap + kRingLine);
  const int x = control.left - kRingGap - kRingLine, y = control.top - kRingGap - kRingLine;
  auto* ring = static_cast<StaticLayer*>(RingLayer());
  if (!ring) {
    ring = new StaticLayer("_键盘焦点框");
    ring->SetFlagB(BaseLayer::IS_CANCLICK, false);
    ring->SetVisible(false);
    root->AddChild(ring, 0, 0);
    S().ring = std::make_unique<LayerWatch>(ring);
  }
  if (ring->GetWidth() != w || ring->GetHeight() != h || !ring->Picture()) {
    ring->Invalidate();
    if (!ring->CreateBlank(w, h, BLIT_TRANS, 255, POINT{x, y}, root) || !ring->Picture()) {
      HideRing();
      return;
    }
    Surface* s = ring->Picture();
    s->FillAll(0);
    s->Fill(0, 0, w, h, kRingOuter);
    s->Fill(1, 1, w - 1, h - 1, kRingInner);
    s->Fill(kRingLine, kRingLine, w - kRingLine, h - kRingLine, 0);
  }
  if (ring->X() != x || ring->Y() != y) {
    ring->Invalidate();
    ring->SetPos(x, y);
  }
  if (!ring->IsVisible())
    ring->SetVisible(true);
  ring->Invalidate();
}

void SyncRing()
{
  BaseLayer* f = g_Engine.focus;
  if (!f || !S().inWindow || !S().byKeys || !IsControl(f) || !LayerShown(f) || !g_Engine.root) {
    HideRing();
    return;
  }
  const RECT rc = f->Rect();
  if (RectEmpty(rc)) {
    HideRing();
    return;
  }
  BaseLayer* ring = RingLayer();
  const int x = rc.left - kRingGap - kRingLine, y = rc.top - kRingGap - kRingLine;
  if (ring && ring->IsVisible() && ring->X() == x && ring->Y() == y &&
      ring->GetWidth() == rc.right - rc.left + 2 * (kRingGap + kRingLine) &&
      ring->GetHeight() == rc.bottom - rc.top + 2 * (kRingGap + kRingLine))
    return;
  PlaceRing(rc);
}

}  // namespace

void SetFocusChain(const BaseLayer* screen, FocusChain chain)
{
  ForgetFocusChain(screen);
  if (screen && chain)
    S().chains.emplace_back(screen, std::move(chain));
}

void ForgetFocusChain(const BaseLayer* screen)
{
  auto& chains = S().chains;
  chains.erase(std::remove_if(chains.begin(), chains.end(), [&](const auto& c) { return c.first == screen; }),
               chains.end());
  if (S().focusScreen == screen)
    S().focusScreen = nullptr;
  if (S().lostScreen == screen) {
    S().lostScreen = nullptr;
    S().lostIndex = -1;
  }
}

BaseLayer* FocusScreen()
{
  BackLayer* root = g_Engine.root;
  if (!root)
    return nullptr;
  if (!root->SlotEmpty(SLOT_MODAL))
    return root->GetModalSlot();
  if (root->SlotEmpty(SLOT_FRAME))
    return nullptr;
  return root->GetFrameLayer();
}

std::vector<FocusStop> FocusStops(BaseLayer* screen) { return ShownStops(screen, true); }

std::vector<FocusStop> DrawnFocusStops(const BaseLayer* screen) { return ShownStops(screen, false); }

int FocusIndex(const std::vector<FocusStop>& stops)
{
  if (HWND desktop = GetFocus(); desktop && desktop != g_Engine.hwnd)
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i].window == desktop)
        return int(i);
  return IndexOfLayer(stops, g_Engine.focus);
}

void FocusStopNow(const FocusStop& stop, bool selectText)
{
  S().byKeys = true;
  FocusPlace(stop, selectText, true);
  SyncFocus(true);
}

bool MoveFocus(int direction)
{
  std::vector<FocusStop> stops = FocusStops(FocusScreen());
  const int n = int(stops.size());
  if (n == 0)
    return false;
  const int at = FocusIndex(stops);
  const int next = at < 0 ? (direction > 0 ? 0 : n - 1) : ((at + direction) % n + n) % n;
  FocusStopNow(stops[size_t(next)], true);
  return true;
}

bool MoveFocusToPane(int direction)
{
  std::vector<FocusStop> stops = FocusStops(FocusScreen());
  std::vector<int> panes;
  for (size_t i = 0; i < stops.size(); ++i)
    if (i == 0 || stops[i].window || stops[i - 1].window)
      panes.push_back(int(i));
  const int m = int(panes.size());
  if (m == 0)
    return false;
  const int at = FocusIndex(stops);
  int pane = -1;
  for (int k = 0; k < m; ++k)
    if (at >= 0 && panes[size_t(k)] <= at)
      pane = k;
  const int next = pane < 0 ? (direction > 0 ? 0 : m - 1) : ((pane + direction) % m + m) % m;
  FocusStopNow(stops[size_t(panes[size_t(next)])], true);
  return true;
}

bool PressFocusedControl(BaseLayer* control)
{
  if (!IsButton(control) || !LayerShown(control))
    return false;
  const RECT& rc = control->Rect();
  control->OnLeftClick(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
  return true;
}

bool FocusKey(UINT message, WPARAM wParam, LPARAM lParam)
{
  BackLayer* root = g_Engine.root;
  if (message != WM_KEYDOWN || !root)
    return false;
  if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_MENU)
    S().byKeys = true;
  SyncFocus(true);
  const bool repeat = (DWORD(lParam) & (DWORD(1) << 30)) != 0;
  const bool boxOpen = !root->SlotEmpty(SLOT_MODAL);
  BaseLayer* focus = g_Engine.focus;
  bool taken = false;
  switch (int(wParam)) {
  case VK_TAB:
    taken = !KeyHeld(VK_MENU) && MoveFocus(KeyHeld(VK_SHIFT) ? -1 : 1);
    break;
  case VK_F6:
    taken = MoveFocusToPane(KeyHeld(VK_SHIFT) ? -1 : 1);
    break;
  case VK_ESCAPE:
    if (BaseLayer* menu = root->GetMenuSlot(); !root->SlotEmpty(SLOT_MENU) && menu->IsVisible()) {
      root->CloseMenu();
      taken = true;
    } else if (boxOpen) {
      // A box is closed with its negative answer; one without any closes unanswered.
      if (BaseLayer* cancel = CancelButton(root->GetModalSlot()))
        PressFocusedControl(cancel);
      else
        root->CloseModal();
      taken = true;
    }
    break;
  case VK_SPACE:
    if (IsButton(focus) && LayerShown(focus))
      taken = repeat || PressFocusedControl(focus);
    break;
  case VK_RETURN:
    if (IsButton(focus) && LayerShown(focus)) {
      taken = repeat || PressFocusedControl(focus);
    } else if (boxOpen && !IsField(focus)) {
      // Enter in a box is its first (default) button.
      if (BaseLayer* def = FirstButton(root->GetModalSlot()); def && !repeat)
        PressFocusedControl(def);
      taken = true;
    }
    break;
  default:
    break;
  }
  if (taken)
    SyncFocus(true);
  return taken;
}

void SyncFocus(bool uiThread)
{
  FocusState& s = S();
  BackLayer* root = g_Engine.root;
  if (!root)
    return;
  if (g_Engine.focus != s.notified)
    NotifyFocusChanged();  // the focus layer was destroyed

  BaseLayer* box = root->SlotEmpty(SLOT_MODAL) ? nullptr : root->GetModalSlot();
  if (box != s.box) {
    const bool wasOpen = s.box != nullptr;
    s.box = box;
    if (box) {
      if (!wasOpen)
        s.beforeBox = std::make_unique<LayerWatch>(g_Engine.focus);
      if (BaseLayer* first = FirstButton(box))
        FocusLayer(first, false, uiThread);
      else if (std::vector<FocusStop> stops = ShownStops(box, false); !stops.empty())
        FocusLayer(stops[0].layer, false, uiThread);
    } else {
      BaseLayer* back = s.beforeBox ? s.beforeBox->Get() : nullptr;
      s.beforeBox.reset();
      if (back && LayerShown(back)) {
        FocusLayer(back, false, uiThread);
      } else if (g_Engine.focus && !LayerShown(g_Engine.focus)) {
        // The focus was in the box: it goes to the screen's first drawn control.
        std::vector<FocusStop> stops = ShownStops(FocusScreen(), false);
        FocusLayer(stops.empty() ? nullptr : stops[0].layer, false, uiThread);
      }
    }
    s.lostIndex = -1;
  } else if (BaseLayer* first = box && g_Engine.focus && !LayerShown(g_Engine.focus) ? FirstButton(box) : nullptr) {
    // The box was laid out again for another message: its first button takes the focus.
    FocusLayer(first, false, uiThread);
    s.lostIndex = -1;
  }

  if (!g_Engine.focus && s.lostIndex >= 0) {
    const int from = s.lostDestroyed ? s.lostIndex - 1 : s.lostIndex;
    const bool here = s.lostScreen == FocusScreen() && s.inWindow;
    s.lostIndex = -1;
    s.lostScreen = nullptr;
    if (here) {
      std::vector<FocusStop> all = AllStops(FocusScreen());
      const int n = int(all.size());
      for (int k = 1; k <= n; ++k) {
        const FocusStop& next = all[size_t(((from + k) % n + n) % n)];
        if (Eligible(next, uiThread)) {
          FocusPlace(next, false, uiThread);
          break;
        }
      }
    }
  }
  SyncRing();
}

void SetKeyboardInWindow(bool in)
{
  if (S().inWindow == in)
    return;
  S().inWindow = in;
  // The next tick draws the ring or takes it away.
  if (BaseLayer* f = g_Engine.focus)
    AddDirty(f->Rect());
  if (BaseLayer* ring = RingLayer())
    ring->Invalidate();
  if (!in)
    HideRing();
}

bool KeyboardInWindow() { return S().inWindow; }

void ShowFocusRing(bool byKeys)
{
  if (S().byKeys == byKeys)
    return;
  S().byKeys = byKeys;
  if (!byKeys)
    HideRing();
  else if (BaseLayer* f = g_Engine.focus)
    AddDirty(f->Rect());
}

BaseLayer* FocusRing()
{
  BaseLayer* ring = RingLayer();
  return ring && ring->IsVisible() ? ring : nullptr;
}

int AddFocusListener(FocusListener listener)
{
  const int id = S().nextListener++;
  S().listeners.push_back(Listener{id, std::move(listener)});
  return id;
}

void RemoveFocusListener(int id)
{
  auto& l = S().listeners;
  l.erase(std::remove_if(l.begin(), l.end(), [&](const Listener& x) { return x.id == id; }), l.end());
}

void NotifyFocusChanged()
{
  FocusState& s = S();
  BaseLayer* now = g_Engine.focus;
  if (now == s.notified)
    return;
  // Lost, to be passed on, when its control went out of sight or away; a focus taken on
  // purpose from a control still shown stays taken.
  BaseLayer* before = s.notifiedWatch ? s.notifiedWatch->Get() : nullptr;
  const bool gone = s.notified && (!before || !LayerShown(before));
  s.notified = now;
  s.notifiedWatch = now ? std::make_unique<LayerWatch>(now) : nullptr;
  if (!now) {
    s.lostScreen = gone ? s.focusScreen : nullptr;
    s.lostIndex = gone ? s.focusIndex : -1;
    s.lostDestroyed = !before;
  } else {
    s.focusScreen = FocusScreen();
    s.focusIndex = IndexOfLayer(AllStops(s.focusScreen), now);
    s.lostIndex = -1;
    s.lostScreen = nullptr;
    AddDirty(now->Rect());  // the ring comes round it at the next tick
  }
  if (BaseLayer* ring = RingLayer(); ring && ring->IsVisible())
    ring->Invalidate();
  std::vector<Listener> listeners = s.listeners;  // one may remove itself
  for (const Listener& l : listeners)
    if (l.call)
      l.call(now);
}

void FocusOrderReset()
{
  FocusState& s = S();
  s.chains.clear();
  s.listeners.clear();
  s.notified = nullptr;
  s.notifiedWatch.reset();
  s.focusScreen = s.lostScreen = nullptr;
  s.focusIndex = s.lostIndex = -1;
  s.box = nullptr;
  s.beforeBox.reset();
  s.ring.reset();
  s.inWindow = true;
  s.byKeys = false;
}
