#include "engine/back_layer.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "engine/focus_order.h"
#include "engine/accessible.h"
#include "media/pic_manager.h"
#include "media/surface.h"

namespace {
// Indexed by slot number, so the order must follow the slot constants.
const char* const kSlotNames[SLOT_COUNT] = {"_游戏框架层", "_弹出菜单层", "_模态对话层", "_浮动提示层"};
}  // namespace

// Tries the box to the upper right of the point, then lower right, upper left and lower left,
// testing only the corner away from the point. For (700, 50) in an 800 by 600 area, a 200 by 100
// box fails three times and lands at (500, 50) with result 3. If none fits it is centred and the
// result is 0.
int PlaceInside(int x, int y, int areaW, int areaH, int w, int h, POINT* topLeft)
{
  auto inside = [&](int cx, int cy) { return cx >= 0 && cx <= areaW && cy >= 0 && cy <= areaH; };
  struct Candidate {
    int left, top, cornerX, cornerY;
  };
  const Candidate c[4] = {
      {x, y - h, x + w, y - h},
      {x, y, x + w, y + h},
      {x - w, y - h, x - w, y - h},
      {x - w, y, x - w, y + h},
  };
  for (int d = 0; d < 4; ++d)
    if (inside(c[d].cornerX, c[d].cornerY)) {
      if (topLeft)
        *topLeft = POINT{c[d].left, c[d].top};
      return d;
    }
  if (topLeft)
    *topLeft = POINT{(areaW - w) / 2, (areaH - h) / 2};
  return 0;
}

BackLayer::BackLayer()
{
  m_pTypeName = "BackLayer";
  SetName("BackLayer");
  m_nAbsX = m_nAbsY = 0;
}

BackLayer::~BackLayer()
{
  // The layers in the slots belong to whoever made them; only the placeholders are ours.
  for (int i = 0; i < SLOT_COUNT; ++i)
    if (m_pPlaceholder[i] && size_t(i) < m_Children.size())
      m_Children[size_t(i)] = m_pPlaceholder[i];
  // Another root may have taken over by now; its pointers are left alone.
  if (g_Engine.root == this) {
    g_Engine.root = nullptr;
    g_Engine.canvas = nullptr;
  }
}

bool BackLayer::CreateMain(int width, int height, HWND window, PicManager* pics)
{
  m_hWnd = window;
  if (pics)
    g_Engine.pics = pics;
  // Everything is drawn at the window's device pixels, the pictures loaded at its scale.
  g_Engine.scale = WindowScale(window);
  if (g_Engine.pics)
    g_Engine.pics->SetScale(g_Engine.scale);
  // The canvas may grow to width x height; its block holds what the window shows now and grows
  // with it (a block of the screen's size at the screen's scale would be most of the program's
  // memory while a small dialog shows).
  m_nMaxWidth = width;
  m_nMaxHeight = height;
  RECT client{0, 0, 0, 0};
  if (GetEngineHost().getClientRect && GetEngineHost().getClientRect(window, &client) && client.right > 0 &&
      client.bottom > 0) {
    width = std::min<int>(width, client.right);
    height = std::min<int>(height, client.bottom);
  }
  if (!CreateBlank(width, height, BLIT_COMMON, 255, POINT{0, 0}, nullptr, true)) {
    LogPrint(0, "无法创建主背景图！hdc = %d,w = %d,h = %d,layer = %d.", 0, width, height, 0);
    return false;
  }
  m_pCanvas = CurSurface();
  FrameData* f = CurFrame();
  m_hCanvas = f && f->pPic ? f->pPic->hBitmap : nullptr;
  m_bCanvasStale = false;
  g_Engine.canvas = m_pCanvas;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    auto* placeholder = new StaticLayer();
    if (!placeholder->CreateBlank(4, 1, BLIT_TRANS, 0, POINT{0, 0}, this)) {
      LogPrint(0, "无法Create主背景图下的固定图层%d！", i);
      delete placeholder;
      return false;
    }
    placeholder->SetName(kSlotNames[i]);
    AddChild(placeholder, 0, 0);
    placeholder->SetVisible(false);
    m_pPlaceholder[i] = placeholder;
  }
  return true;
}

// Replaces the pointer only; the layer that was there is neither deleted nor told. A null layer
// brings the placeholder back. A negative i becomes a huge size_t and is turned away by the range
// check, as is every slot before CreateMain.
void BackLayer::PutInSlot(int i, BaseLayer* layer)
{
  if (size_t(i) >= m_Children.size())
    return;
  if (!layer)
    layer = m_pPlaceholder[i];
  m_Children[size_t(i)] = layer;
  layer->SetParentRef(this);
}

void BackLayer::CloseSlot(int i)
{
  BaseLayer* layer = Slot(i);
  // The area must be marked while the layer is still in the slot and visible, or its image would
  // stay on the canvas.
  if (layer && layer->IsVisible())
    layer->Invalidate();
  PutInSlot(i, nullptr);
}

void BackLayer::SetFrameLayer(BaseLayer* layer)
{
  if (BaseLayer* old = Slot(SLOT_FRAME))
    old->Invalidate();
  PutInSlot(SLOT_FRAME, layer);
  if (layer && m_bScaleChanged)
    layer->RedrawAtScale();
  if (layer) {
    layer->SetPos(layer->X(), layer->Y());
    layer->Invalidate();
  }
}

// A second dialog is refused while one is open, so the first must be closed before the next is
// shown. The owner is set last, after the dialog is in place. For a client width of 800 a dialog
// 300 wide starts at 250.
void BackLayer::ShowModal(BaseLayer* dialog, BaseLayer* owner)
{
  if (!SlotEmpty(SLOT_MODAL)) {
    LogPrint(1, "错误！上一个模态框还没有结束，不允许弹出新模态框！");
    return;
  }
  if (!dialog)
    return;
  g_Engine.modalOwner = nullptr;
  PutInSlot(SLOT_MODAL, dialog);
  dialog->SetPos((g_Engine.clientWidth - dialog->GetWidth()) / 2, (g_Engine.clientHeight - dialog->GetHeight()) / 2);
  g_Engine.modalOwner = owner;
}

void BackLayer::PopupMenu(BaseLayer* menu, int x, int y, BaseLayer* owner)
{
  if (!menu)
    return;
  // An open menu is replaced without a message to its owner, who is forgotten here first.
  g_Engine.menuOwner = nullptr;
  if (BaseLayer* old = Slot(SLOT_MENU); old && old->IsVisible())
    old->Invalidate();
  PutInSlot(SLOT_MENU, menu);
  POINT at{0, 0};
  PlaceInside(x, y, g_Engine.clientWidth, g_Engine.clientHeight, menu->GetWidth(), menu->GetHeight(), &at);
  menu->SetPos(at.x, at.y);
  menu->SetVisible(true);
  g_Engine.menuOwner = owner;
}

void BackLayer::CloseMenu()
{
  g_Engine.menuOwner = nullptr;
  CloseSlot(SLOT_MENU);
}

void BackLayer::CloseModal()
{
  g_Engine.modalOwner = nullptr;
  CloseSlot(SLOT_MODAL);
}

// Takes a layer out of whichever slot holds it, without notifying the owner. The layer must still
// be alive, because CloseSlot calls it to mark its area.
void BackLayer::ForgetSlotLayer(BaseLayer* layer)
{
  for (int i = 0; i < SLOT_COUNT; ++i) {
    if (!layer || layer == m_pPlaceholder[i] || Slot(i) != layer)
      continue;
    if (i == SLOT_MENU)
      g_Engine.menuOwner = nullptr;
    else if (i == SLOT_MODAL)
      g_Engine.modalOwner = nullptr;
    CloseSlot(i);
  }
}

void BackLayer::SetTipLayer(BaseLayer* tip, int x, int y)
{
  PutInSlot(SLOT_TIP, tip);
  if (tip) {
    tip->SetPos(x, y);
    // A new tip starts hidden and is shown later.
    tip->SetVisible(false);
  }
}

int BackLayer::OnKey(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The focus order's keys first (Tab, F6, pressing a focused button, answering a box).
  if (FocusKey(message, wParam, lParam))
    return 1;
  BaseLayer* focus = g_Engine.focus;
  if (SlotEmpty(SLOT_MODAL)) {
    if (focus)
      focus->OnKey(message, wParam, lParam);
    return 0;
  }
  BaseLayer* dialog = Slot(SLOT_MODAL);
  BaseLayer* l = focus;
  for (int i = 0; i < 4 && l; ++i, l = l->GetParent())
    if (l == dialog)
      return focus->OnKey(message, wParam, lParam);
  return 0;
}

int BackLayer::OnMessage(UINT id, WPARAM wParam, LPARAM lParam)
{
  if (id != MSG_SHOW_TIP)
    return 1;
  BaseLayer* tip = Slot(SLOT_TIP);
  if (!tip)
    return 1;
  tip->Invalidate();
  return tip->OnMessage(id, wParam, lParam);
}

void BackLayer::OnChildNotify(BaseLayer* child, int code, intptr_t param)
{
  // The slot is closed before the owner hears the result, so that the owner may open the next
  // dialog or menu from its handler.
  if (child && child == Slot(SLOT_MODAL) && !SlotEmpty(SLOT_MODAL) && g_Engine.modalOwner) {
    BaseLayer* owner = g_Engine.modalOwner;
    g_Engine.modalOwner = nullptr;
    CloseSlot(SLOT_MODAL);
    owner->OnModalMessage(child, code, param);
    return;
  }
  // Unlike a dialog, whose message goes on to the base class when there is no owner, a menu's
  // choice always ends here.
  if (child && child == Slot(SLOT_MENU) && !SlotEmpty(SLOT_MENU)) {
    BaseLayer* owner = g_Engine.menuOwner;
    g_Engine.menuOwner = nullptr;
    CloseSlot(SLOT_MENU);
    // A menu item is never a window command: without an owner the choice goes nowhere.
    if (owner)
      owner->OnMenuMessage(child, code, param);
    return;
  }
  if (child && std::strcmp(child->GetTypeName(), "MenuLayer") == 0)
    return;  // a menu no longer open
  BaseLayer::OnChildNotify(child, code, param);
}

void BackLayer::OnModalMessage(BaseLayer*, int, intptr_t) {}

int BackLayer::OnWindowMouse(UINT message, WPARAM wParam, LPARAM lParam)
{
  EngineContext& g = g_Engine;
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
    ShowFocusRing(false);  // the mouse's user needs no ring
  g.buttons = wParam;
  g.mouseX = LOWORD(uintptr_t(lParam));
  g.mouseY = HIWORD(uintptr_t(lParam));
  BaseLayer* target;
  if (SlotEmpty(SLOT_MODAL)) {
    target = HitTest(this, message, wParam, lParam);
    if (!target)
      return 1;
  } else {
    target = HitTest(Slot(SLOT_MODAL), message, wParam, lParam);
  }
  BaseLayer* tip = Slot(SLOT_TIP);
  if ((target != g.hovered || g.buttons != 0) && tip && tip->IsVisible())
    tip->SetVisible(false);
  if (message == WM_MOUSEMOVE && (!tip || !tip->IsVisible())) {
    m_wHoverParam = wParam;
    m_lHoverParam = lParam;
    m_dwHoverTick = g.tick;
  }
  if (BaseLayer* menu = Slot(SLOT_MENU); !SlotEmpty(SLOT_MENU) && menu->IsVisible() &&
                                          (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) &&
                                          !menu->TestMouseIn(POINT{g.mouseX, g.mouseY}))
    CloseMenu();
  // The click handler may destroy the layer (a dialog closing itself): then it is not used again.
  LayerWatch watch(target);
  DispatchMouse(target, message, wParam, lParam);
  if (!watch.Alive() || target == this)
    return 1;
  if (target->FlagA(IS_SPECIALMOUSE))
    return target->SpecialMouseMessage(message, wParam, lParam);
  return 1;
}

void BackLayer::OnWindowLeave()
{
  EngineContext& g = g_Engine;
  if (BaseLayer* tip = Slot(SLOT_TIP); tip && tip->IsVisible())
    tip->SetVisible(false);
  if (BaseLayer* left = g.hovered) {
    g.hovered = nullptr;
    left->OnMouseLeave();
  }
}

bool BackLayer::RebuildCanvas(int width, int height, int scale)
{
  FrameData* f = CurFrame();
  Surface next;
  HBITMAP block = next.CreateDIB(nullptr, width, height, scale);
  if (!block || !f || !f->pPic) {
    if (!m_bRebuildFailReported)
      LogPrint(0, "无法创建主背景图！hdc = %d,w = %d,h = %d,layer = %d.", 0, width, height, 0);
    m_bRebuildFailReported = true;
    if (block)
      next.FreeDIB(block);
    return false;
  }
  m_pCanvas->FreeDIB(m_hCanvas);
  *m_pCanvas = std::move(next);
  m_pCanvas->FillAll(0xFF000000);
  m_hCanvas = block;
  f->pPic->hBitmap = block;
  f->pPic->W = WORD(m_pCanvas->Width());
  f->pPic->H = WORD(m_pCanvas->Height());
  m_bCanvasStale = false;
  InvalidateWindow();
  return true;
}

void BackLayer::FitCanvas()
{
  const EngineContext& g = g_Engine;
  const int w = std::min(std::max(g.clientWidth, m_pCanvas->Width()), m_nMaxWidth);
  const int h = std::min(std::max(g.clientHeight, m_pCanvas->Height()), m_nMaxHeight);
  if (w > m_pCanvas->Width() || h > m_pCanvas->Height())
    RebuildCanvas(w, h, m_pCanvas->Scale());
}

void BackLayer::ApplyScale(int scale)
{
  if (!RebuildCanvas(m_pCanvas->Width(), m_pCanvas->Height(), scale))
    return;
  g_Engine.scale = scale;
  if (g_Engine.pics)
    g_Engine.pics->SetScale(scale);
  // Text drawn at the old scale was brought over pixel by pixel: the layers in the slots draw
  // theirs again, and a frame put into the slot later does so as it comes.
  m_bScaleChanged = true;
  for (BaseLayer* child : m_Children)
    child->RedrawAtScale();
}

void BackLayer::DrawInBands(const RECT area)
{
  // A large area is drawn a band of rows at a time, every layer clipped to the band, so that
  // the band of the canvas stays in the processor's cache while the background and each layer
  // over it are drawn, and goes out to memory once. Bands split rows only: every layer gives
  // the pixels one pass would (blended pixel pairs included).
  EngineContext& g = g_Engine;
  const int scale = m_pCanvas->Scale();
  const size_t rowBytes = size_t(std::max<LONG>(area.right - area.left, 1)) * size_t(scale) * 4;
  const int bandRows = int(std::max<size_t>(kBandBytes / rowBytes / size_t(scale), 8));
  for (LONG top = area.top; top < area.bottom; top += bandRows) {
    g.dirty = RECT{area.left, top, area.right, std::min<LONG>(top + bandRows, area.bottom)};
    for (size_t i = 0; i < m_Children.size(); ++i)
      m_Children[i]->Draw();
  }
  g.dirty = area;
}

void BackLayer::OnTick()
{
  EngineContext& g = g_Engine;
  ++g.tick;
  SyncFocus(false);
  // The window went to a screen of another scale: the canvas and the pictures follow it.
  if (m_pCanvas && !m_pCanvas->IsEmpty() && m_pCanvas->Scale() != WindowScale(m_hWnd) && IsWindow(m_hWnd))
    ApplyScale(WindowScale(m_hWnd));
  // The window grew past the canvas: the canvas follows, up to the size it was made for.
  if (m_pCanvas && !m_pCanvas->IsEmpty())
    FitCanvas();
  for (size_t i = 0; i < m_Children.size(); ++i)
    m_Children[i]->Update();
  const bool drew = IsDirty();
  PresentDirty();
  if (m_dwHoverTick + 5 == g.tick) {
    BaseLayer* hit = HitTest(this, WM_MOUSEMOVE, m_wHoverParam, m_lHoverParam);
    if (hit && hit == g.hovered)
      hit->OnMouseHover();
  }
  RefreshAccessible(this, drew);
}

void BackLayer::PresentDirty()
{
  EngineContext& g = g_Engine;
  if (IsDirty()) {
    RECT& d = g.dirty;
    d.left = std::max<LONG>(d.left, 0);
    d.top = std::max<LONG>(d.top, 0);
    d.right = std::min<LONG>(d.right, g.clientWidth);
    d.bottom = std::min<LONG>(d.bottom, g.clientHeight);
    if (m_pCanvas) {  // never past the canvas, even when the window outgrew it
      d.right = std::min<LONG>(d.right, m_pCanvas->Width());
      d.bottom = std::min<LONG>(d.bottom, m_pCanvas->Height());
    }
    if (!RectEmpty(d) && m_pCanvas) {
      // The canvas is in device pixels; so are the front buffer and what is presented to it.
      const int scale = m_pCanvas->Scale();
      const RECT device = DeviceRect(d, scale);
      // Pixels no layer covers keep the last frame's: after an exchange the front buffer holds
      // them. An opaque frame layer paints every pixel, so nothing is fetched under it.
      if (m_bCanvasStale) {
        BaseLayer* frame = GetFrameLayer();
        if (!frame || SlotEmpty(SLOT_FRAME) || !frame->CoversOpaquely(d))
          ReadFrontRect(m_hWnd, m_pCanvas->Pixels(), m_pCanvas->Stride(), m_pCanvas->PixelWidth(),
                        m_pCanvas->PixelHeight(), device, scale);
      }
      Surface* saved = g.canvas;
      g.canvas = m_pCanvas;
      DrawInBands(d);
      g.canvas = saved;
      if (GetEngineHost().present)
        GetEngineHost().present(m_hWnd, m_pCanvas->Pixels(), m_pCanvas->Stride(), m_pCanvas->PixelWidth(),
                                m_pCanvas->PixelHeight(), device);
      else
        LogPrint(0, "Error!BitBlt Faile!");
      if (m_hCanvas && m_hCanvas->pBits != m_pCanvas->Pixels()) {
        m_pCanvas->FollowDIB(m_hCanvas);
        m_bCanvasStale = true;
      }
    }
    d = RECT{0, 0, 0, 0};
  }
}

void BackLayer::FillCanvas(DWORD colour)
{
  if (!m_pCanvas)
    return;
  m_pCanvas->FillAll(colour);
  m_bCanvasStale = false;
}

DWORD BackLayer::TicksUntilChange() const
{
  const EngineContext& g = g_Engine;
  if (IsDirty())
    return 0;
  DWORD idle = kTicksNever;
  // The hover test runs at the tick where the rest record is five ticks old.
  int32_t toHover = int32_t(m_dwHoverTick + 5 - g.tick);
  if (toHover >= 1)
    idle = DWORD(toHover - 1);
  for (const BaseLayer* child : m_Children) {
    if (idle == 0)
      break;
    idle = std::min(idle, child->IdleTicks(g.tick));
  }
  return idle;
}

void BackLayer::SkipIdleTicks(DWORD n)
{
  if (n == 0)
    return;
  g_Engine.tick += n;
  for (BaseLayer* child : m_Children)
    child->SkipTicks(n);
}
