// The root of a window's layer tree: the canvas every layer draws into, four fixed slots (the
// current screen, a popup menu, a modal dialog, the hover tip), the tick that updates, redraws
// the dirty rectangle and presents it, and the entry of the window's mouse and keys.
#pragma once
#include "engine/static_layer.h"

class PicManager;

enum : int { SLOT_FRAME = 0, SLOT_MENU = 1, SLOT_MODAL = 2, SLOT_TIP = 3, SLOT_COUNT = 4 };

// Places a w x h box with a corner at (x, y) inside areaW x areaH: 0 above right, 1 below right,
// 2 above left, 3 below left, the first that fits; centred (and 0) when none does.
int PlaceInside(int x, int y, int areaW, int areaH, int w, int h, POINT* topLeft);

class BackLayer : public StaticLayer {
public:
  BackLayer();
  ~BackLayer() override;

  // The canvas of up to width x height (the lobby passes the screen size) and the four slots.
  // Its block is the client area's size (at the window's scale), and grows with the window.
  bool CreateMain(int width, int height, HWND window, PicManager* pics);

  void SetFrameLayer(BaseLayer* layer);
  BaseLayer* GetFrameLayer() const { return Slot(SLOT_FRAME); }
  BaseLayer* GetModalSlot() const { return Slot(SLOT_MODAL); }
  BaseLayer* GetMenuSlot() const { return Slot(SLOT_MENU); }
  BaseLayer* GetTipLayer() const { return Slot(SLOT_TIP); }
  bool SlotEmpty(int slot) const { return Slot(slot) == m_pPlaceholder[slot]; }

  void ShowModal(BaseLayer* dialog, BaseLayer* owner);
  void PopupMenu(BaseLayer* menu, int x, int y, BaseLayer* owner);
  void SetTipLayer(BaseLayer* tip, int x, int y);
  // Closes the popup menu / the modal dialog without telling its owner.
  void CloseMenu();
  void CloseModal();
  // A layer being destroyed leaves the slot it is in (its placeholder comes back, and the owner
  // of that menu or dialog is forgotten), so no slot points at freed memory.
  void ForgetSlotLayer(BaseLayer* layer);

  int OnKey(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnMessage(UINT id, WPARAM wParam, LPARAM lParam) override;
  void OnChildNotify(BaseLayer* child, int code, intptr_t param) override;
  void OnModalMessage(BaseLayer* dialog, int code, intptr_t param) override;
  virtual int OnWindowMouse(UINT message, WPARAM wParam, LPARAM lParam);
  // The pointer left the client area (for the desktop, or for a child window over it): the
  // hovered layer is left and the tip hidden, as a move onto nothing would do.
  void OnWindowLeave();
  virtual void OnTick();
  // Draws the dirty area into the canvas and presents it, as a tick does, without ticking.
  void PresentDirty();
  // Ticks the owner may leave out before the next one that shows or does anything: 0 while
  // something is dirty, moving, playing on its next tick or the hover tip is due, kTicksNever
  // when the window is still. The owner of the tick sleeps that long and, on waking, hands the
  // ticks it left out (at most that many) to SkipIdleTicks before its OnTick, so the tick
  // counter, the animation frame times and the caret's blink keep their pace.
  DWORD TicksUntilChange() const;
  void SkipIdleTicks(DWORD n);

  Surface* Canvas() { return m_pCanvas; }
  // The platform's block behind the canvas; a present of a whole frame may exchange its pixels
  // for the front buffer's, after which the canvas holds an older frame (see OnTick).
  HBITMAP CanvasBitmap() const { return m_hCanvas; }
  // Fills the whole canvas, which then holds what the next redraw starts from.
  void FillCanvas(DWORD colour);
  HWND Window() const { return m_hWnd; }

private:
  BaseLayer* Slot(int i) const { return size_t(i) < m_Children.size() ? m_Children[size_t(i)] : nullptr; }
  void PutInSlot(int i, BaseLayer* layer);
  // A new black canvas of width x height at scale, the window dirty; false (the old canvas
  // kept) when it cannot be made.
  bool RebuildCanvas(int width, int height, int scale);
  // Grows the canvas to the engine's client size, up to the size CreateMain was given.
  void FitCanvas();
  // A new canvas at scale (the same logical size), the pictures at it, the window dirty.
  void ApplyScale(int scale);
  // Draws the four slots into an area of the canvas (a copy: the engine's dirty rectangle is
  // narrowed to each band meanwhile and is the area again afterwards).
  void DrawInBands(const RECT area);
  // About what a core's cache holds beside the pictures drawn into it.
  static constexpr size_t kBandBytes = size_t(2) << 20;
  void CloseSlot(int i);

  HWND m_hWnd = nullptr;
  Surface* m_pCanvas = nullptr;
  HBITMAP m_hCanvas = nullptr;
  // The canvas was exchanged for the front buffer: where the frame layer does not paint every
  // pixel, a redraw starts from the front buffer's pixels, which are the last frame's.
  bool m_bCanvasStale = false;
  bool m_bRebuildFailReported = false;
  bool m_bScaleChanged = false;  // since the start: frames coming into the slot draw their text again
  int m_nMaxWidth = 0, m_nMaxHeight = 0;
  // The hover-rest record: the last qualifying mouse move and the tick it came at.
  DWORD m_dwHoverTick = 0;
  WPARAM m_wHoverParam = 0;
  LPARAM m_lHoverParam = 0;
  StaticLayer* m_pPlaceholder[SLOT_COUNT] = {};
};
