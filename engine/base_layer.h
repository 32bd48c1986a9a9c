// The layer every element of a window derives from: a rectangle in a tree that shows the
// current frame of its play data, moves along a path, and takes part in hit testing.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/str_str_map.h"
#include "media/ani_data.h"
#include "platform/messages.h"
#include "platform/ticks.h"
#include "platform/types.h"

// Notification codes passed up through OnChildNotify, and the hover-tip message.
enum : int {
  NOTIFY_MOVE_END = 2024,
  NOTIFY_PLAY_END = 2025,
  MSG_SHOW_TIP = 2026,
};

class BaseLayer {
public:
  // Flags A, from the lowest bit.
  enum : BYTE {
    IS_SHOW = 0x01,
    IS_SPECIALDRAW = 0x02,       // SpecialDraw instead of the engine's drawing
    IS_SPECIALFRAME = 0x04,      // OnSpecialFrameTime instead of advancing the animation
    IS_SPECIALMOUSE = 0x08,      // SpecialMouseMessage sees every mouse message
    IS_SPECIALHITTEST = 0x10,    // SpecialTestMouseLayer picks the target below the layer
    IS_DRAGMSG = 0x20,           // moves with a button held go to OnDrag, releases away to OnDrop
    IS_DRAGLAYER = 0x40,         // moves itself when dragged or by arrow keys
    IS_NULLLAYER = 0x80,         // its size is its stored rect, not its picture's
  };
  // Flags B, from the lowest bit (bit 1 is always clear).
  enum : BYTE {
    IS_EDITLAYER = 0x01,
    IS_PAUSE = 0x04,
    IS_MOVEENDHIDE = 0x08,
    IS_PLAYENDHIDE = 0x10,
    IS_URLLAYER = 0x20,
    IS_CLIPCHILDREN = 0x40,
    IS_CANCLICK = 0x80,
  };

  BaseLayer();
  // Frees the echo, destroys the children (last first) and releases the frames. The owner takes
  // the layer out of its parent first.
  virtual ~BaseLayer();
  BaseLayer(const BaseLayer&) = delete;
  BaseLayer& operator=(const BaseLayer&) = delete;

  // The virtual operations, in their fixed order.
  virtual bool CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print);
  virtual bool DoCommand(const StrStrMap& map, bool print);
  virtual bool GetLayerInfo(StrStrMap& map);
  virtual void OnSpecialFrameTime();
  virtual void OnPlayEnd();
  virtual void OnMoveEnd();
  virtual BaseLayer* SpecialTestMouseLayer(UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool TestMouseIn(POINT pt);
  virtual bool TestPixel(POINT pt);
  virtual int SpecialMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnMouseEnter(int x, int y);
  virtual void OnMouseLeave();
  virtual void OnMouseHover();
  virtual int OnLeftClick(POINT pt);
  virtual int OnRightClick(POINT pt);
  virtual int OnDrag(POINT pt, int button);
  virtual int OnChildDrag(POINT pt, int button, BaseLayer* child);
  virtual void OnChildMoved(POINT oldPos, POINT newPos, BaseLayer* child);
  virtual int OnDrop(POINT pt, int button);
  virtual int OnChildDrop(POINT pt, int button, BaseLayer* child);
  virtual bool OnSetFocus();
  virtual bool OnKillFocus();
  virtual void SpecialDraw();
  virtual int OnKey(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int OnMessage(UINT id, WPARAM wParam, LPARAM lParam);
  virtual void OnChildNotify(BaseLayer* child, int code, intptr_t param);
  virtual void OnMenuMessage(BaseLayer* menu, int code, intptr_t param);
  virtual void OnModalMessage(BaseLayer* dialog, int code, intptr_t param);

  // The window's scale changed and every picture was brought to it: a layer that draws its own
  // text draws it again at the new device size. The default passes it to the children.
  virtual void RedrawAtScale();

  // Tree.
  bool AddChild(BaseLayer* child, int x, int y);
  bool InsertChild(BaseLayer* child, int x, int y, int index, bool after);
  bool RemoveChild(BaseLayer* child, bool destroy);
  void RemoveAllChildren(bool destroy);
  BaseLayer* GetParent() const { return m_pParent; }
  void SetParentRef(BaseLayer* parent) { m_pParent = parent; }
  const std::vector<BaseLayer*>& Children() const { return m_Children; }
  std::vector<BaseLayer*>& ChildrenRef() { return m_Children; }

  // Geometry and state.
  void SetPos(int x, int y);
  void SetSize(int w, int h);
  int GetWidth() const;
  int GetHeight() const;
  RECT ComputeRect();
  // The layer's own picture sets every pixel of rc when drawn (shown, drawn plainly, opaque).
  bool CoversOpaquely(const RECT& rc);
  void Invalidate();
  // Hiding also takes the layer and its subtree out of the input: a focus inside loses it
  // (OnKillFocus), and a menu or dialog one of them opened closes.
  void SetVisible(bool show);
  bool IsVisible() const { return (m_byFlagsA & IS_SHOW) != 0; }
  // This layer or one below it (by parent references).
  bool Contains(const BaseLayer* layer) const;
  void ClearEngineRefs();
  void ReleaseFrames();
  // The play data back to its defaults, each picture of its frames released once.
  void ReleasePictures();
  void SetEcho(const char* text, bool isUrl);
  const std::string& GetEcho() const { return m_strEcho; }
  bool HasEcho() const { return m_bHasEcho; }

  void SetName(const char* name);
  const char* GetName() const { return m_szName; }
  const char* GetTypeName() const { return m_pTypeName; }

  bool FlagA(BYTE f) const { return (m_byFlagsA & f) != 0; }
  bool FlagB(BYTE f) const { return (m_byFlagsB & f) != 0; }
  void SetFlagA(BYTE f, bool on) { m_byFlagsA = on ? BYTE(m_byFlagsA | f) : BYTE(m_byFlagsA & ~f); }
  void SetFlagB(BYTE f, bool on) { m_byFlagsB = on ? BYTE(m_byFlagsB | f) : BYTE(m_byFlagsB & ~f); }

  // Picture and animation.
  bool InitFromPicture(st_FilePic* pic, int drawMode, POINT pos, POINT offset, int alpha, BaseLayer* parent);
  bool InitFromAnimation(const char* name, WORD aniId, POINT pos, BaseLayer* parent);
  bool InitFromAnimation(const char* name, WORD aniId, POINT pos, int width, int height, BaseLayer* parent);
  void GoFrame(unsigned n);
  void SetFrameStep(int n);
  void Replay(WORD times);
  void FinishPlay();
  void DoLightAni(BYTE from, BYTE to, WORD ticks);
  AniPlayData& PlayData() { return m_PlayData; }
  const AniPlayData& PlayData() const { return m_PlayData; }
  FrameData* CurFrame();
  int CurFrameIndex() const;

  // Movement. A straight movement takes at most kMaxMoveSteps ticks (about 55 minutes at 20
  // ticks a second); a larger count is taken as that many, so a count from a script cannot make
  // the path grow without bound.
  static constexpr int kMaxMoveSteps = 65535;
  void MoveTo(int x, int y, int steps);
  void AddPathStep(int dx, int dy, bool atFront);
  void StopMove();
  bool IsMoving() const { return !m_Path.empty(); }
  const std::deque<POINT>& Path() const { return m_Path; }
  void DragBy(int dx, int dy);
  void SetDragBounds(const RECT& rc) { m_rcDragBounds = rc; }

  // Per tick.
  void Update();
  void Draw();
  // How many of the coming ticks would change nothing in this layer and its subtree (no frame,
  // no step of a path, no handler): 0 when the next one does, kTicksNever when none would.
  // SkipTicks(n), with n at most that, leaves the subtree as n such updates would.
  static constexpr DWORD kTicksNever = ::kTicksNever;
  DWORD IdleTicks(DWORD tick) const;
  void SkipTicks(DWORD n);
  // The own frame step (OnSpecialFrameTime) acts only on ticks that are a multiple of this
  // period (0: never, 1: every tick, the default), so that a sleeping owner wakes for it.
  void SetSpecialFramePeriod(WORD ticks) { m_wSpecialFramePeriod = ticks; }

  int X() const { return m_nX; }
  int Y() const { return m_nY; }
  int AbsX() const { return m_nAbsX; }
  int AbsY() const { return m_nAbsY; }
  const RECT& Rect() const { return m_rect; }

protected:
  // Builds the layer from the parsed command record (the base creation methods).
  bool CreateFromRecord(BaseLayer* parent, int group);
  bool CreateFromGif(BaseLayer* parent);
  // The blank picture of a static or null layer (CreateStatic), registered as a temporary
  // picture; width rounded up to 4 when window-backed.
  bool CreateStaticPicture(int w, int h, int drawMode, int alpha, POINT pos, POINT offset, bool windowBacked);
  // The Surface of the current frame's picture (loading it), or null.
  Surface* CurSurface();
  // The engine's drawing of the current frame and the children (what Draw does without the
  // own-drawing flag).
  void DrawNormal();

  BYTE m_byFlagsA = 0;
  BYTE m_byFlagsB = 0;
  int m_nX = 0, m_nY = 0;
  int m_nAbsX = 0, m_nAbsY = 0;
  RECT m_rect{0, 0, 0, 0};
  RECT m_rcDragBounds{0, 0, 0, 0};
  AniPlayData m_PlayData;
  std::deque<POINT> m_Path;
  BaseLayer* m_pParent = nullptr;
  std::vector<BaseLayer*> m_Children;
  char m_szName[32] = {};
  const char* m_pTypeName = "BaseLayer";
  std::string m_strEcho;
  bool m_bHasEcho = false;
  WORD m_wSpecialFramePeriod = 1;
};

// A reference to a layer that becomes null when the layer is destroyed. Code that calls a
// handler which may destroy the layer it is working on (a click, a move-end or play-end notice)
// watches the layer and stops when it is gone.
class LayerWatch {
public:
  explicit LayerWatch(BaseLayer* layer);
  ~LayerWatch();
  LayerWatch(const LayerWatch&) = delete;
  LayerWatch& operator=(const LayerWatch&) = delete;
  BaseLayer* Get() const { return m_pLayer; }
  bool Alive() const { return m_pLayer != nullptr; }
  // Called by a layer's destructor.
  static void Forget(const BaseLayer* layer);

private:
  BaseLayer* m_pLayer;
  LayerWatch* m_pNext;  // the watches in use, newest first
};

// The deepest visible, clickable layer under the mouse point at or below start.
BaseLayer* HitTest(BaseLayer* start, UINT message, WPARAM wParam, LPARAM lParam);
// The generic mouse handling on a target layer.
int DispatchMouse(BaseLayer* target, UINT message, WPARAM wParam, LPARAM lParam);
