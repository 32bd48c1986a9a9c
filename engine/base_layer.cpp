#include "engine/base_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/back_layer.h"
#include "base/log.h"
#include "media/pic_manager.h"
#include "media/surface.h"

namespace {

// Messages shown to the user only on their first occurrence in the process.
bool g_reportedNoFrame = false;
bool g_reportedNoSurface = false;
bool g_reportedNoSpecialDraw = false;

LayerWatch* g_watches = nullptr;  // the watches in use, newest first

// Returns 1 on the first call for a flag and 0 on later ones. The result goes in as LogPrint's
// first argument, so a draw failure that recurs every frame is not raised each time.
int FirstTime(bool& reported)
{
  int flag = reported ? 0 : 1;
  reported = true;
  return flag;
}

}  // namespace

BaseLayer::BaseLayer()
{
  m_byFlagsA = IS_SHOW;
  m_byFlagsB = IS_CANCLICK;
}

// Links itself in as the new head of the list. The list holds the watch's own address, so a watch
// has to stay where it was built.
LayerWatch::LayerWatch(BaseLayer* layer) : m_pLayer(layer), m_pNext(g_watches) { g_watches = this; }

// Walks the links rather than the watches, so removing the head and removing one from the middle
// are the same assignment, and watches may end in any order.
LayerWatch::~LayerWatch()
{
  for (LayerWatch** w = &g_watches; *w; w = &(*w)->m_pNext)
    if (*w == this) {
      *w = m_pNext;
      break;
    }
}

// Goes through the whole list without stopping at a match, because several watches can refer to
// one layer at the same time.
void LayerWatch::Forget(const BaseLayer* layer)
{
  for (LayerWatch* w = g_watches; w; w = w->m_pNext)
    if (w->m_pLayer == layer)
      w->m_pLayer = nullptr;
}

BaseLayer::~BaseLayer()
{
  // Comes first, so that a caller further up the stack sees the layer as gone whatever the steps
  // below set off.
  LayerWatch::Forget(this);
  // The root is left out because its BackLayer part has already been destroyed when this base
  // destructor runs.
  if (g_Engine.root && g_Engine.root != this)
    g_Engine.root->ForgetSlotLayer(this);
  m_strEcho.clear();
  m_bHasEcho = false;
  RemoveAllChildren(true);
  ReleaseFrames();
  ClearEngineRefs();
}

// ---- Virtual operations ------------------------------------------------------------------

void BaseLayer::OnSpecialFrameTime()
{
  LogPrint(1, "ERROR！%s没有自己处理OnSpecialFrameTime()函数！", m_szName);
}

// Hiding comes before the notice because the parent's handler may delete this layer; nothing here
// may touch a member after that call.
void BaseLayer::OnPlayEnd()
{
  if (FlagB(IS_PLAYENDHIDE))
    SetVisible(false);
  if (m_pParent)
    m_pParent->OnChildNotify(this, NOTIFY_PLAY_END, 0);
}

// Same order as OnPlayEnd: hide first, notify last. A parent that wants the layer to stay visible
// can show it again in its handler.
void BaseLayer::OnMoveEnd()
{
  if (FlagB(IS_MOVEENDHIDE))
    SetVisible(false);
  if (m_pParent)
    m_pParent->OnChildNotify(this, NOTIFY_MOVE_END, 0);
}

BaseLayer* BaseLayer::SpecialTestMouseLayer(UINT, WPARAM, LPARAM)
{
  LogPrint(1, "%s没有实现其SpecialTestMouseLayer()函数！", m_szName);
  return this;
}

bool BaseLayer::TestMouseIn(POINT pt) { return PointInRect(m_rect, pt.x, pt.y); }

// Decides by the current frame's draw mode: masked pictures miss on the colour key, ignoring the
// top byte, and BLIT_TRANS pictures miss where the pixel's top byte is 0. Other modes report a
// miss.
bool BaseLayer::TestPixel(POINT pt)
{
  if (!PointInRect(m_rect, pt.x, pt.y))
    return false;
  FrameData* f = CurFrame();
  Surface* s = CurSurface();
  if (!f || !s)
    return false;
  int px = pt.x - m_rect.left, py = pt.y - m_rect.top;
  // m_rect can be larger than the picture: with SetSize(200, 50) over a 64 pixel wide surface, a
  // point 100 pixels in passes the rectangle test but has no pixel to read.
  if (px < 0 || py < 0 || px >= s->Width() || py >= s->Height()) {
    LogPrint(0, "Error!检测透明点时发生越界检测，可能引发程序崩溃！");
    return false;
  }
  DWORD pixel = s->GetPixel(px, py);
  if (f->byDrawMode == BLIT_MASK)
    return (pixel & 0xFFFFFF) != (COLOR_KEY & 0xFFFFFF);
  if (f->byDrawMode == BLIT_TRANS)
    return (pixel >> 24) != 0;
  return false;
}

int BaseLayer::SpecialMouseMessage(UINT, WPARAM, LPARAM)
{
  LogPrint(0, "%s未处理SpecialMouseMessage消息.", m_szName);
  return 1;
}

void BaseLayer::OnMouseEnter(int, int)
{
  if (!IsLobbyProfile())
    return;
  int index = FlagB(IS_URLLAYER) ? 1 : 0;
  size_t count = g_Engine.cursors.size();
  // The remainder keeps the index inside the list: with a single cursor loaded, a link's index 1
  // becomes 0.
  g_Engine.cursor = count ? int(size_t(index) % count) : 0;
}

void BaseLayer::OnMouseLeave() {}

void BaseLayer::OnMouseHover()
{
  // The tip text is passed as a pointer into m_strEcho, valid only until the echo changes or the
  // layer dies.
  if (m_bHasEcho && !FlagB(IS_URLLAYER) && g_Engine.root)
    g_Engine.root->OnMessage(MSG_SHOW_TIP, 0, LPARAM(m_strEcho.c_str()));
}

int BaseLayer::OnLeftClick(POINT)
{
  if (!IsLobbyProfile()) {
    LogPrint(0, "%s左键单击，未响应！", m_szName);
    return 1;
  }
  if (FlagB(IS_URLLAYER) && m_bHasEcho && !m_strEcho.empty()) {
    // The scheme is added here, so a link layer's echo must hold the address without it.
    std::string url = "http://" + m_strEcho;
    if (GetEngineHost().shellOpen)
      GetEngineHost().shellOpen(g_Engine.hwnd, "open", url.c_str());
    return 1;
  }
  return 0;
}

int BaseLayer::OnRightClick(POINT) { return 1; }

int BaseLayer::OnDrag(POINT pt, int button)
{
  if (IsLobbyProfile() && FlagA(IS_DRAGLAYER)) {
    // An empty bounds rectangle, the default, pins the layer, yet the drag still counts as
    // handled. Otherwise the step is the distance from the last point: from x 100 to x 110 moves
    // it by 10.
    if (button == 0 && m_rcDragBounds.right - m_rcDragBounds.left >= 1) {
      DragBy(pt.x - g_Engine.lastDrag.x, pt.y - g_Engine.lastDrag.y);
      g_Engine.lastDrag = pt;
    }
    return 1;
  }
  // A layer that does not move itself offers the drag to its parent, naming itself as the child;
  // without a parent the answer is 0.
  return m_pParent ? m_pParent->OnChildDrag(pt, button, this) : 0;
}

int BaseLayer::OnChildDrag(POINT, int, BaseLayer* child)
{
  if (!IsLobbyProfile())
    LogPrint(0, "%s未处理子层%s的Drag消息.", m_szName, child ? child->GetName() : "");
  return 0;
}

void BaseLayer::OnChildMoved(POINT, POINT, BaseLayer*) {}

int BaseLayer::OnDrop(POINT pt, int button) { return m_pParent ? m_pParent->OnChildDrop(pt, button, this) : 0; }

int BaseLayer::OnChildDrop(POINT, int, BaseLayer* child)
{
  LogPrint(0, "%s%s%s的Drop消息%s", m_szName, "未处理子层", child ? child->GetName() : "", "+.");
  return 0;
}

bool BaseLayer::OnSetFocus() { return false; }
bool BaseLayer::OnKillFocus() { return false; }

void BaseLayer::SpecialDraw()
{
  LogPrint(FirstTime(g_reportedNoSpecialDraw), "ERROR!%s没有SpecialDraw()的实现!", m_szName);
}

int BaseLayer::OnKey(UINT message, WPARAM wParam, LPARAM lParam)
{
  // In the lobby profile a drag layer answers 1 to every key message, not only the arrows, so none
  // of them reaches the focus layer from here.
  if (IsLobbyProfile() && FlagA(IS_DRAGLAYER)) {
    if (message == WM_KEYDOWN) {
      switch (int(wParam)) {
        case VK_LEFT: DragBy(-1, 0); break;
        case VK_UP: DragBy(0, -1); break;
        case VK_RIGHT: DragBy(1, 0); break;
        case VK_DOWN: DragBy(0, 1); break;
        default: break;
      }
    }
    return 1;
  }
  // A focus layer that is this layer would forward to itself forever through OnMessage only,
  // which does not come back here.
  return g_Engine.focus ? g_Engine.focus->OnMessage(message, wParam, lParam) : 0;
}

int BaseLayer::OnMessage(UINT, WPARAM, LPARAM) { return 1; }

void BaseLayer::OnChildNotify(BaseLayer*, int code, intptr_t param)
{
  if (m_pParent) {
    // Passes itself on in place of the original sender, so each ancestor sees one of its direct
    // children. At the top only the code goes into WM_COMMAND; the sender and param are dropped.
    m_pParent->OnChildNotify(this, code, param);
    return;
  }
  if (GetEngineHost().postMessage)
    GetEngineHost().postMessage(g_Engine.hwnd, WM_COMMAND, WPARAM(code), 0);
}

void BaseLayer::OnMenuMessage(BaseLayer*, int, intptr_t) { LogPrint(1, "%s菜单消息，未响应！", m_szName); }

void BaseLayer::OnModalMessage(BaseLayer*, int, intptr_t) { LogPrint(1, "%s模态消息，未响应！", m_szName); }

// ---- Tree ----------------------------------------------------------------------------------

static bool CheckChildNames(BaseLayer* child)
{
  const char* type = child->GetTypeName();
  // Makes naming a precondition of attaching: SetName or an Init method that sets the name has to
  // run before AddChild or InsertChild.
  if (child->GetName()[0] == 0 || !type || !type[0]) {
    LogPrint(1, "层名[%s],类型[%s]。都不能为空字符串！", child->GetName(), type ? type : "");
    return false;
  }
  return true;
}

// The child goes last in the list and is therefore drawn over its siblings. It is not taken out of
// a former parent's list; the caller does that first.
bool BaseLayer::AddChild(BaseLayer* child, int x, int y)
{
  if (!child || !CheckChildNames(child))
    return false;
  child->m_pParent = this;
  // Needs m_pParent already set, since the absolute position is computed from the parent's.
  child->SetPos(x, y);
  m_Children.push_back(child);
  child->Invalidate();
  return true;
}

bool BaseLayer::InsertChild(BaseLayer* child, int x, int y, int index, bool after)
{
  if (!child || !CheckChildNames(child))
    return false;
  if (index < 0)
    index = 0;
  // With four children, index 1 and after gives place 2, while index 3 and after is a plain
  // append. Without after, an index of 9 is cut to 4, the end.
  if (after && size_t(index) + 1 >= m_Children.size())
    return AddChild(child, x, y);
  size_t at = std::min(m_Children.size(), size_t(index) + (after ? 1 : 0));
  child->m_pParent = this;
  child->SetPos(x, y);
  m_Children.insert(m_Children.begin() + long(at), child);
  child->Invalidate();
  return true;
}

// Returns false for a layer that is not a direct child and leaves it alone. A child removed
// without being destroyed passes to the caller and keeps its old parent reference.
bool BaseLayer::RemoveChild(BaseLayer* child, bool destroy)
{
  auto it = std::find(m_Children.begin(), m_Children.end(), child);
  if (it == m_Children.end())
    return false;
  // The area has to be marked while the child still exists, and the list entry goes before the
  // delete so that the destructor never runs on a listed child.
  child->Invalidate();
  m_Children.erase(it);
  if (destroy)
    delete child;
  return true;
}

// Takes the last child off the list before deleting it and looks at the list afresh each round, so
// a destructor that changes the list does no harm to the loop.
void BaseLayer::RemoveAllChildren(bool destroy)
{
  while (!m_Children.empty()) {
    BaseLayer* child = m_Children.back();
    child->Invalidate();
    m_Children.pop_back();
    if (destroy)
      delete child;
  }
}

// ---- Geometry and state -----------------------------------------------------------------

void BaseLayer::SetPos(int x, int y)
{
  Invalidate();  // the old area
  m_nX = x;
  m_nY = y;
  int oldAbsX = m_nAbsX, oldAbsY = m_nAbsY;
  // Without a parent the absolute position stays as it was: x and y are stored, but both
  // differences below are 0 and the rectangle does not move.
  if (m_pParent) {
    m_nAbsX = m_pParent->m_nAbsX + x;
    m_nAbsY = m_pParent->m_nAbsY + y;
  }
  // The rect keeps its size and its place relative to the layer's position.
  int dx = m_nAbsX - oldAbsX, dy = m_nAbsY - oldAbsY;
  // A picture offset survives the move: a layer at absolute x 100 whose rectangle starts at 110,
  // moved to 130, gets a rectangle starting at 140.
  m_rect.left += dx;
  m_rect.right += dx;
  m_rect.top += dy;
  m_rect.bottom += dy;
  Invalidate();
  // Children keep their relative positions; setting them again recomputes their absolute ones, and
  // so on down the subtree.
  for (BaseLayer* child : m_Children)
    child->SetPos(child->m_nX, child->m_nY);
}

void BaseLayer::SetSize(int w, int h)
{
  // Starts at the layer's position without picture offsets. On a layer that draws a picture, the
  // next DrawNormal replaces this rectangle by the picture's; with IS_NULLLAYER it stays.
  m_rect = RECT{m_nAbsX, m_nAbsY, m_nAbsX + w, m_nAbsY + h};
  Invalidate();
}

int BaseLayer::GetWidth() const
{
  return FlagA(IS_NULLLAYER) ? m_rect.right - m_rect.left : m_PlayData.nAniW;
}

int BaseLayer::GetHeight() const
{
  return FlagA(IS_NULLLAYER) ? m_rect.bottom - m_rect.top : m_PlayData.nAniH;
}

// May load the picture, since the size comes from its surface; a failed load gives an empty
// rectangle. With the layer at x 100, a frame offset of 4 and a picture offset of 6, left is 110.
RECT BaseLayer::ComputeRect()
{
  if (FlagA(IS_NULLLAYER))
    return m_rect;
  FrameData* f = CurFrame();
  if (!f || !f->pPic)
    return m_rect;
  st_FilePic* p = f->pPic;
  if (!p->pSurface) {
    if (!g_Engine.pics || !g_Engine.pics->LoadPic(p->id))
      return RECT{0, 0, 0, 0};
  }
  int left = int(WORD(f->off_X)) + int(WORD(p->off_X)) + m_nAbsX;
  int top = int(WORD(f->off_Y)) + int(WORD(p->off_Y)) + m_nAbsY;
  return RECT{left, top, left + p->pSurface->Width(), top + p->pSurface->Height()};
}

bool BaseLayer::CoversOpaquely(const RECT& rc)
{
  if (!IsVisible() || FlagA(IS_SPECIALDRAW) || FlagA(IS_NULLLAYER))
    return false;
  FrameData* f = CurFrame();
  if (!f || !f->pPic || f->byDrawMode != BLIT_COMMON)
    return false;
  RECT r = ComputeRect();
  return r.left <= rc.left && r.top <= rc.top && r.right >= rc.right && r.bottom >= rc.bottom;
}

void BaseLayer::Invalidate()
{
  // A hidden layer marks nothing, so changes made while it is hidden cost no redraw.
  if (!IsVisible())
    return;
  // Marks both the stored rectangle, where the layer was last placed or drawn, and the one for the
  // current frame, which may differ in size or offset.
  AddDirty(m_rect);
  if (!FlagA(IS_NULLLAYER))
    AddDirty(ComputeRect());
}

void BaseLayer::SetVisible(bool show)
{
  // Invalidate works only on a visible layer, so the call before the change serves hiding and the
  // one after it serves showing.
  Invalidate();
  SetFlagA(IS_SHOW, show);
  Invalidate();
  if (!show) {
    // A hidden field stops its caret as if the focus had moved on.
    if (g_Engine.focus && Contains(g_Engine.focus))
      SetFocusLayer(nullptr);
    // Runs after the focus has been moved away properly; on its own it would only null the
    // pointer, without the focus change.
    ClearEngineRefs();
  }
}

bool BaseLayer::Contains(const BaseLayer* layer) const
{
  for (; layer; layer = layer->m_pParent)
    if (layer == this)
      return true;
  return false;
}

void BaseLayer::ClearEngineRefs()
{
  // A hidden or destroyed layer takes its subtree out of the input as well.
  for (BaseLayer* child : m_Children)
    child->ClearEngineRefs();
  // Nobody would hear the result of a menu or dialog whose owner went away: it closes.
  BackLayer* root = g_Engine.root;
  if (g_Engine.menuOwner == this && root && root != this)
    root->CloseMenu();
  if (g_Engine.modalOwner == this && root && root != this)
    root->CloseModal();
  // These pointers are nulled directly, with no leave or focus handler called. The owners are in
  // the list as well, for when there is no root or this layer is the root.
  BaseLayer** refs[] = {&g_Engine.focus, &g_Engine.leftPressed, &g_Engine.rightPressed,
                        &g_Engine.hovered, &g_Engine.menuOwner, &g_Engine.modalOwner};
  for (BaseLayer** r : refs)
    if (*r == this)
      *r = nullptr;
}

void BaseLayer::ReleasePictures()
{
  // Frames may share a picture (a fade repeats its template): each goes back once.
  std::vector<WORD> ids;
  for (const FrameData& f : m_PlayData.Frames)
    if (f.pPic && std::find(ids.begin(), ids.end(), f.pPic->id) == ids.end())
      ids.push_back(f.pPic->id);
  // The ids must be collected before this line because clearing empties the frames. Frames using
  // pictures 7, 7 and 9 give the ids 7 and 9, released as 9, then 7.
  m_PlayData.Clear(false, g_Engine.pics);
  if (g_Engine.pics)
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
      g_Engine.pics->ReleasePic(*it);
}

// Also drops the focus, hover and press references and closes a menu or dialog the layer owns, so
// rebuilding a live layer takes it out of the input.
void BaseLayer::ReleaseFrames()
{
  ReleasePictures();
  ClearEngineRefs();
}

void BaseLayer::SetEcho(const char* text, bool isUrl)
{
  // Null means no echo at all; an empty string counts as an echo, though OnLeftClick will not open
  // it as a link.
  m_bHasEcho = text != nullptr;
  m_strEcho = text ? text : "";
  SetFlagB(IS_URLLAYER, isUrl);
}

void BaseLayer::SetName(const char* name)
{
  // Clearing first guarantees the terminator: at most 31 bytes are copied and longer names are
  // cut. The argument must not point at this layer's own name, which is already gone by then.
  std::memset(m_szName, 0, sizeof m_szName);
  if (name)
    std::strncpy(m_szName, name, sizeof m_szName - 1);
}

// ---- Pictures and animation -----------------------------------------------------------------

FrameData* BaseLayer::CurFrame() { return m_PlayData.GetCurFrameData(); }

int BaseLayer::CurFrameIndex() const { return m_PlayData.wCurFrame; }

Surface* BaseLayer::CurSurface()
{
  FrameData* f = CurFrame();
  if (!f || !f->pPic || !g_Engine.pics)
    return nullptr;
  return g_Engine.pics->GetPicSurface(f->pPic->id);
}

bool BaseLayer::InitFromPicture(st_FilePic* pic, int drawMode, POINT pos, POINT offset, int alpha, BaseLayer* parent)
{
  // The old frames go before the argument is checked, so a null picture leaves the layer without
  // frames and with the new parent.
  ReleaseFrames();
  m_pParent = parent;
  if (!pic)
    return false;
  FrameData f;
  f.pPic = pic;
  f.off_X = int16_t(WORD(offset.x));
  f.off_Y = int16_t(WORD(offset.y));
  f.byDrawMode = BYTE(drawMode);
  f.byAlpha = BYTE(alpha);
  f.wWait = 0xFFFF;
  m_PlayData.Frames.push_back(f);
  m_PlayData.nAniW = pic->W;
  m_PlayData.nAniH = pic->H;
  if (pic->pSurface) {
    m_PlayData.nAniW = pic->pSurface->Width();
    m_PlayData.nAniH = pic->pSurface->Height();
  }
  m_PlayData.nStep = 0;
  SetPos(pos.x, pos.y);
  // Follows SetPos because the rectangle is built from the absolute position that call has just
  // set.
  m_rect = ComputeRect();
  return true;
}

bool BaseLayer::InitFromAnimation(const char* name, WORD aniId, POINT pos, BaseLayer* parent)
{
  SetName(name);
  m_pParent = parent;
  AniPlayData* data = g_Engine.pics ? g_Engine.pics->GetAniPlayData(aniId) : nullptr;
  if (!data) {
    LogPrint(1, "获取'%s'层数据时失败！", m_szName);
    return false;
  }
  // Every frame's picture must load before the play data is copied. On failure the old play data
  // stays, but the name and parent have already changed.
  for (FrameData& f : data->Frames)
    if (!f.pPic || !g_Engine.pics->LoadPic(f.pPic->id))
      return false;
  m_PlayData = *data;
  SetPos(pos.x, pos.y);
  m_rect = ComputeRect();
  return true;
}

bool BaseLayer::InitFromAnimation(const char* name, WORD aniId, POINT pos, int width, int height, BaseLayer* parent)
{
  if (!InitFromAnimation(name, aniId, pos, parent))
    return false;
  // Must come after the base version, which sets the rectangle from the picture and would
  // overwrite the given size.
  SetSize(width, height);
  return true;
}

void BaseLayer::GoFrame(unsigned n)
{
  SetVisible(true);
  size_t count = m_PlayData.Frames.size();
  if (!count)
    return;  // nothing to show
  // Wraps past the end: frame 7 of 5 shows frame 2. SetVisible has already marked the old frame's
  // area, and the Invalidate below marks the new one's.
  m_PlayData.wCurFrame = WORD(n % count);
  m_PlayData.wFrameTick = 0;
  Invalidate();
}

void BaseLayer::SetFrameStep(int n)
{
  int count = int(m_PlayData.Frames.size());
  // The remainder keeps its sign: with 5 frames, -7 gives -2 and 5 gives 0. Without frames the
  // step stays unchanged.
  if (count)
    m_PlayData.nStep = n % count;
}

void BaseLayer::Replay(WORD times)
{
  SetVisible(true);
  // Marks the area of the frame being left; the call at the end marks that of frame 0, which may
  // differ.
  Invalidate();
  m_PlayData.wCurFrame = 0;
  m_PlayData.wFrameTick = 0;
  m_PlayData.wPlayed = 0;
  m_PlayData.wRepeat = times;
  Invalidate();
}

void BaseLayer::FinishPlay()
{
  SetVisible(true);
  m_PlayData.Finish();
  Invalidate();
}

void BaseLayer::DoLightAni(BYTE from, BYTE to, WORD ticks)
{
  if (from == to || ticks <= 2 || m_PlayData.Frames.empty())
    return;
  // Copied by value because the list it comes from is emptied next. Each frame of the fade shares
  // this one's picture.
  FrameData tmpl = m_PlayData.Frames.front();
  m_PlayData.Frames.clear();
  // DrawNormal applies byAlpha only in these two modes, so a picture in another mode has to change
  // to BLIT_TRANS to fade.
  if (tmpl.byDrawMode != BLIT_TRANSMASK)
    tmpl.byDrawMode = BLIT_TRANS;
  const double d = (double(to) - double(from)) / ticks;
  const double bias = to > from ? 0.49 : -0.49;
  FrameData f = tmpl;
  f.byAlpha = from;
  f.wWait = 1;
  m_PlayData.Frames.push_back(f);
  for (int g = 1; g < ticks; ++g) {
    int a = int(g * d + from + bias);
    a = std::clamp(a, 0, 255);
    FrameData& last = m_PlayData.Frames.back();
    // Ticks with equal alpha become one frame with a longer wait, and the waits add up to ticks.
    // From 0 to 4 in 8 ticks gives alphas 0, 1, 2 and 3, each held for 2.
    if (a == last.byAlpha) {
      ++last.wWait;
    } else {
      f.byAlpha = BYTE(a);
      f.wWait = 1;
      m_PlayData.Frames.push_back(f);
    }
  }
  m_PlayData.wRepeat = 1;
  m_PlayData.nStep = 1;
  // Also sets the current frame to 0, which is needed since the old index may lie beyond the new
  // list.
  Replay(1);
}

// ---- Movement ----------------------------------------------------------------------------------

void BaseLayer::MoveTo(int x, int y, int steps)
{
  // A count of 0 or less does nothing: the layer does not jump to the target, and a path already
  // under way goes on.
  if (steps <= 0)
    return;
  steps = std::min(steps, kMaxMoveSteps);
  SetVisible(true);
  m_Path.clear();
  const int dx = x - m_nX, dy = y - m_nY;
  // Each step is the difference between two truncated positions on the line, so rounding never
  // adds up. A distance of 10 in 4 steps gives 2, 3, 2 and a last step of 3.
  int ex = 0, ey = 0;
  for (int i = 1; i < steps; ++i) {
    int nx = int(double(i) * dx / steps), ny = int(double(i) * dy / steps);
    m_Path.push_back(POINT{nx - ex, ny - ey});
    ex = nx;
    ey = ny;
  }
  m_Path.push_back(POINT{dx - ex, dy - ey});
}

// Steps are relative, one taken per tick. A step of 0, 0 makes the layer wait a tick, as Update
// removes it without moving.
void BaseLayer::AddPathStep(int dx, int dy, bool atFront)
{
  if (atFront)
    m_Path.push_front(POINT{dx, dy});
  else
    m_Path.push_back(POINT{dx, dy});
}

// Sends no move-end notice; that comes only from the tick in Update that takes the last step.
void BaseLayer::StopMove() { m_Path.clear(); }

void BaseLayer::DragBy(int dx, int dy)
{
  POINT oldPos{m_nX, m_nY};
  // The right and bottom limits are applied last and win if the layer is larger than its bounds.
  // With bounds 0 to 200 and width 50, dragging from 140 by 30 gives 170, which is pulled back to
  // 150.
  int nx = std::max(m_nX + dx, int(m_rcDragBounds.left));
  if (nx + GetWidth() >= m_rcDragBounds.right)
    nx = m_rcDragBounds.right - GetWidth();
  int ny = std::max(m_nY + dy, int(m_rcDragBounds.top));
  if (ny + GetHeight() >= m_rcDragBounds.bottom)
    ny = m_rcDragBounds.bottom - GetHeight();
  Invalidate();
  SetPos(nx, ny);
  Invalidate();
  if (m_pParent)
    m_pParent->OnChildMoved(oldPos, POINT{nx, ny}, this);
}

// ---- Per tick ----------------------------------------------------------------------------------

void BaseLayer::Update()
{
  // Pausing or hiding a layer also stops its whole subtree, since the children are updated from
  // here.
  if (!IsVisible() || FlagB(IS_PAUSE))
    return;
  // The end notices go to handlers that may destroy this layer (or an ancestor's handler may
  // destroy it): after each, stop when it is gone. The watch is made only before the first
  // handler or child update, so a still leaf (most layers, every tick) costs nothing more.
  std::optional<LayerWatch> self;
  if (!m_Path.empty()) {
    POINT step = m_Path.front();
    m_Path.pop_front();
    if (step.x != 0 || step.y != 0) {
      Invalidate();
      SetPos(m_nX + step.x, m_nY + step.y);
      Invalidate();
    }
    if (m_Path.empty()) {
      self.emplace(this);
      // The path is already empty here, so the handler may start a new one; its first step is
      // taken on the next tick.
      OnMoveEnd();
      // Only destruction ends the update: a layer that the handler has just hidden still finishes
      // this tick.
      if (!self->Alive())
        return;
    }
  }
  if (FlagA(IS_SPECIALFRAME)) {
    if (!self)
      self.emplace(this);
    OnSpecialFrameTime();
  } else if (m_PlayData.Tick()) {
    Invalidate();
    if (m_PlayData.wCurFrame == m_PlayData.wSndFrame && g_Engine.pics)
      g_Engine.pics->PlaySound(m_PlayData.wSndID, 0);
    if (m_PlayData.wPlayed >= m_PlayData.wRepeat) {
      if (!self)
        self.emplace(this);
      OnPlayEnd();
    }
  }
  if (self && !self->Alive())
    return;
  if (m_Children.empty())
    return;
  if (!self)
    self.emplace(this);
  // By index: a handler above may have changed the children. A child that left the list during
  // its own update leaves its place to the next one, which is not skipped.
  for (size_t i = 0; i < m_Children.size();) {
    BaseLayer* child = m_Children[i];
    child->Update();
    if (!self->Alive())
      return;
    // The child may have been freed by its update, so it is compared only by address and not used.
    if (i < m_Children.size() && m_Children[i] == child)
      ++i;
  }
}

DWORD BaseLayer::IdleTicks(DWORD tick) const
{
  if (!IsVisible() || FlagB(IS_PAUSE))
    return kTicksNever;
  if (!m_Path.empty())
    return 0;
  DWORD idle = kTicksNever;
  if (FlagA(IS_SPECIALFRAME)) {
    // The next tick is tick + 1; the step acts on the first multiple of the period from there.
    if (DWORD p = m_wSpecialFramePeriod)
      idle = (p - (tick + 1) % p) % p;
  } else {
    const AniPlayData& a = m_PlayData;
    int64_t n = int64_t(a.Frames.size());
    if (a.nStep != 0 && a.wPlayed < a.wRepeat && n > 0) {
      int64_t cur = a.wCurFrame % n;
      // A step that lands on the same frame never shows anything new.
      if (((cur + a.nStep) % n + n) % n != cur) {
        DWORD wait = a.Frames[size_t(cur)].wWait;
        idle = a.wFrameTick + 1u >= wait ? 0 : wait - a.wFrameTick - 1u;
      }
    }
  }
  for (const BaseLayer* child : m_Children) {
    if (idle == 0)
      break;
    idle = std::min(idle, child->IdleTicks(tick));
  }
  return idle;
}

void BaseLayer::SkipTicks(DWORD n)
{
  if (n == 0 || !IsVisible() || FlagB(IS_PAUSE))
    return;
  if (!FlagA(IS_SPECIALFRAME)) {
    AniPlayData& a = m_PlayData;
    int64_t frames = int64_t(a.Frames.size());
    if (a.nStep != 0 && a.wPlayed < a.wRepeat && frames > 0) {
      // The frame's counter runs on (and, on a frame that never changes, starts again at 0 after
      // each wait) exactly as n updates would leave it.
      DWORD wait = a.Frames[size_t(a.wCurFrame % frames)].wWait;
      uint64_t t;
      if (a.wFrameTick >= wait)  // the first update starts the frame's count again
        t = wait == 0 ? 0 : (n - 1) % wait;
      else if (a.wFrameTick + uint64_t(n) < wait)
        t = a.wFrameTick + n;
      else  // past the first wait: whole waits taken off
        t = (a.wFrameTick + uint64_t(n) - wait) % wait;
      a.wFrameTick = WORD(t);
    }
  }
  for (BaseLayer* child : m_Children)
    child->SkipTicks(n);
}

void BaseLayer::RedrawAtScale()
{
  for (BaseLayer* child : m_Children)
    child->RedrawAtScale();
}

void BaseLayer::Draw()
{
  if (!IsVisible())
    return;
  if (FlagA(IS_SPECIALDRAW)) {
    // Takes the place of the children's drawing too; an override that wants them has to draw them
    // or call DrawNormal.
    SpecialDraw();
    return;
  }
  DrawNormal();
}

void BaseLayer::DrawNormal()
{
  FrameData* f = CurFrame();
  // Returns before the children are reached, so a layer needs a frame with a picture for its
  // children to show.
  if (!f || !f->pPic) {
    LogPrint(FirstTime(g_reportedNoFrame), "%s:%s GetCurFrameData() = NULL", m_pTypeName, m_szName);
    return;
  }
  Surface* src = g_Engine.pics ? g_Engine.pics->GetPicSurface(f->pPic->id) : nullptr;
  if (!src) {
    LogPrint(FirstTime(g_reportedNoSurface), "ERROR!%s:%s准备绘图时使用了空的指针!图片id = %d.", m_pTypeName, m_szName,
             int(f->pPic->id));
    return;
  }
  // Refreshed on each draw, so the mouse tests work on the place where the layer was last drawn.
  m_rect = ComputeRect();
  RECT clip = RectIntersect(m_rect, g_Engine.dirty);
  Surface* dst = g_Engine.canvas;
  if (!RectEmpty(clip) && dst) {
    // The source starts where the clip cuts into the picture: a rectangle from 100 to 164 with a
    // dirty area from 120 to 300 copies 44 pixels from source x 20.
    int sx = clip.left - m_rect.left, sy = clip.top - m_rect.top;
    int w = clip.right - clip.left, h = clip.bottom - clip.top;
    switch (f->byDrawMode) {
      case BLIT_COMMON: src->BlitCommon(dst, sx, sy, clip.left, clip.top, w, h); break;
      case BLIT_MASK: src->BlitMask(dst, sx, sy, clip.left, clip.top, w, h); break;
      case BLIT_TRANS:
        if (f->byAlpha)
          src->BlitTrans(dst, sx, sy, clip.left, clip.top, w, h, f->byAlpha);
        break;
      case BLIT_TRANSMASK:
        if (f->byAlpha)
          src->BlitTransMask(dst, sx, sy, clip.left, clip.top, w, h, f->byAlpha);
        break;
      case BLIT_ADDITIVE: src->BlitAdditive(dst, sx, sy, clip.left, clip.top, w, h); break;
      case BLIT_SUBTRACT: src->BlitSubtract(dst, sx, sy, clip.left, clip.top, w, h); break;
      default: LogPrint(0, "%s错误的贴图模式!", m_szName); break;
    }
  }
  // Children may reach outside their parent, so by default they are drawn even when the parent's
  // own clip is empty.
  if (!FlagB(IS_CLIPCHILDREN)) {
    for (size_t i = 0; i < m_Children.size(); ++i)
      m_Children[i]->Draw();
  } else if (!RectEmpty(clip)) {
    RECT saved = g_Engine.dirty;
    // Narrowing the shared dirty rectangle clips the whole subtree, and nested clipping layers
    // narrow it further. It has to be put back afterwards, or layers drawn later would be cut to
    // this one.
    g_Engine.dirty = clip;
    for (size_t i = 0; i < m_Children.size(); ++i)
      m_Children[i]->Draw();
    g_Engine.dirty = saved;
  }
}
