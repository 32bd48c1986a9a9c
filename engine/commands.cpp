// Layers built and driven by text commands, and the layer dump.
#include <memory>

#include "base/log.h"
#include "engine/base_layer.h"
#include "engine/command.h"
#include "media/image_file.h"
#include "media/pic_manager.h"
#include "media/surface.h"

bool BaseLayer::CreateStaticPicture(int w, int h, int drawMode, int alpha, POINT pos, POINT offset, bool windowBacked)
{
  if (!g_Engine.pics)
    return false;
  auto surface = std::make_unique<Surface>();
  HBITMAP bitmap = nullptr;
  if (windowBacked) {
    bitmap = surface->CreateDIB(nullptr, w, h, g_Engine.scale);
    if (!bitmap) {
      LogPrint(0, "%s创建位图失败！", m_szName);
      return false;
    }
  } else if (surface->Create(w, h, g_Engine.scale) != 0 || surface->IsEmpty()) {
    LogPrint(0, "%s创建位图失败！", m_szName);
    return false;
  }
  Surface* raw = surface.get();
  WORD id = g_Engine.pics->AddTempPic(raw, bitmap);
  if (id == 0) {
    if (bitmap)
      raw->FreeDIB(bitmap);
    return false;  // the manager has said why
  }
  surface.release();  // the manager owns it now
  return InitFromPicture(g_Engine.pics->GetPic(id), drawMode, pos, offset, alpha, m_pParent);
}

bool BaseLayer::CreateFromGif(BaseLayer* parent)
{
  const st_LayerCommand& c = LayerCommand();
  std::unique_ptr<ImageBitmap> gif = OpenImageFrames(c.picName.c_str());
  if (!gif) {
    LogPrint(0, "读取GIF文件[%s]失败!", c.picName.c_str());
    return false;
  }
  ReleaseFrames();
  const UINT count = gif->GetFrameCount();
  const std::vector<UINT> delays = gif->GetFrameDelays();
  const int width = gif->GetWidth(), height = gif->GetHeight();
  std::vector<WORD> ids;
  for (UINT i = 0; i < count; ++i) {
    gif->SelectActiveFrame(i);
    auto s = std::make_unique<Surface>();
    if (s->FromGdipBitmap(gif.get(), g_Engine.scale) != 0)
      break;
    WORD id = g_Engine.pics->AddTempPic(s.get(), nullptr);
    if (id == 0)
      break;
    s.release();
    ids.push_back(id);
  }
  // The null layer's placeholder, then the frames of the animation in its place.
  m_pParent = parent;
  if (!CreateStaticPicture(2, 1, BLIT_TRANS, 0, POINT{c.x, c.y}, POINT{0, 0}, false)) {
    LogPrint(0, "%s创建位图失败！", m_szName);
    LogPrint(0, "创建GIF层[%s]失败！", c.name.c_str());
    for (WORD id : ids)
      g_Engine.pics->ReleasePic(id);
    return false;
  }
  SetFlagA(IS_NULLLAYER, true);
  SetName(c.name.c_str());
  ReleasePictures();
  m_rect = RECT{m_nAbsX, m_nAbsY, m_nAbsX + width, m_nAbsY + height};
  m_PlayData.nAniW = width;
  m_PlayData.nAniH = height;
  m_PlayData.nStep = 1;
  m_PlayData.wSndFrame = 0xFFFF;
  for (size_t i = 0; i < ids.size(); ++i) {
    FrameData f;
    f.pPic = g_Engine.pics->GetPic(ids[i]);
    f.off_X = 0;
    f.off_Y = 0;
    f.byDrawMode = BLIT_TRANS;
    f.byAlpha = 255;
    UINT delay = i < delays.size() ? delays[i] : 0;
    f.wWait = WORD((delay + 1) / 3);
    m_PlayData.Frames.push_back(f);
  }
  return true;
}

// Picks the creation method by c.methon and sets up the layer's own content. Joining the parent,
// visibility and the echo are left to CreateByCommand.
bool BaseLayer::CreateFromRecord(BaseLayer* parent, int group)
{
  const st_LayerCommand& c = LayerCommand();
  PicManager* pics = g_Engine.pics;
  if (c.methon == "CreateStatic") {
    m_pParent = parent;
    // Zero makes a real picture of w by h filled with color1. Any other value makes a null layer:
    // a 2 by 1 picture with alpha 0, stretched to w by h by SetSize, so a large area needs no
    // surface of that size.
    if (c.hexVar1 == 0) {
      if (!CreateStaticPicture(c.w, c.h, c.drawMode, c.alpha, POINT{c.x, c.y}, POINT{c.offsetX, c.offsetY}, false))
        return false;
      if (Surface* s = CurSurface())
        s->FillAll(c.color1);
    } else {
      if (!CreateStaticPicture(2, 1, c.drawMode, 0, POINT{c.x, c.y}, POINT{c.offsetX, c.offsetY}, false))
        return false;
      SetFlagA(IS_NULLLAYER, true);
      SetSize(c.w, c.h);
    }
    return true;
  }
  if (c.methon == "FromPicFile") {
    WORD id = 0;
    if (!pics || !pics->GetPicID(c.picName.c_str(), BYTE(group), id)) {
      LogPrint(0, "Can't GetPicID[%s]", c.picName.c_str());
      return false;
    }
    return InitFromPicture(pics->LoadPic(id), c.drawMode, POINT{c.x, c.y}, POINT{c.offsetX, c.offsetY}, c.alpha, parent);
  }
  if (c.methon == "FromAniFile") {
    WORD id = 0;
    if (!pics || !pics->GetAniID(c.picName.c_str(), BYTE(group), id)) {
      LogPrint(0, "Can't GetAniID[%s]", c.picName.c_str());
      return false;
    }
    if (!InitFromAnimation(c.name.c_str(), id, POINT{c.x, c.y}, parent))
      return false;
    SetFlagB(IS_PLAYENDHIDE, c.boolVar2);
    return true;
  }
  if (c.methon == "FromGif") {
    if (!pics || !CreateFromGif(parent))
      return false;
    SetFlagB(IS_PLAYENDHIDE, c.boolVar2);
    return true;
  }
  LogPrint(0, "Error!Methon [%s] Not Support ! 不支持的图层创建方式。", c.methon.c_str());
  return false;
}

bool BaseLayer::CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  // Set before creation so that error messages, which print m_szName, carry the new name.
  SetName(c.name.c_str());
  if (!CreateFromRecord(parent, group))
    return false;
  // The record may be overwritten by commands run from the handlers below; keep what is needed.
  const int x = c.x, y = c.y;
  const bool show = c.boolVar1;
  const std::string echo = c.echoOrUrl;
  const bool isUrl = c.intVar1 != 0;
  if (!parent || !parent->AddChild(this, x, y))
    return false;
  SetVisible(show);
  if (!echo.empty())
    SetEcho(echo.c_str(), isUrl);
  return true;
}

// Runs one command on an existing layer. The general fields change meaning with the command:
// boolVar1 is the visibility for SetVisible, the pause state for SetPause and the choice between a
// gradual and an immediate move for MoveTo.
bool BaseLayer::DoCommand(const StrStrMap& map, bool print)
{
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  const std::string& m = c.methon;
  if (m == "MoveTo") {
    if (c.boolVar1) {
      SetFlagB(IS_MOVEENDHIDE, c.boolVar2);
      MoveTo(c.x, c.y, c.frame);
    } else {
      // The first call marks the area being left, the second the area moved to; with one of them
      // missing, part of the screen would stay stale.
      Invalidate();
      SetPos(c.x, c.y);
      Invalidate();
    }
  } else if (m == "SetVisible") {
    SetVisible(c.boolVar1);
  } else if (m == "SetAlpha") {
    // Only the frame now showing changes; the other frames of an animation keep their own alpha.
    if (FrameData* f = CurFrame())
      f->byAlpha = BYTE(c.alpha);
    Invalidate();
  } else if (m == "GoFrame") {
    GoFrame(unsigned(c.frame));
  } else if (m == "SetPause") {
    SetFlagB(IS_PAUSE, c.boolVar1);
  } else if (m == "RePlayAni") {
    // intVar1 reaches Replay only when boolVar2 is set; otherwise the argument is 1. With boolVar1
    // clear the command ends the playing instead.
    if (c.boolVar1)
      Replay(c.boolVar2 ? WORD(c.intVar1) : WORD(1));
    else
      FinishPlay();
  } else if (m == "SetFrameStep") {
    SetFrameStep(c.intVar1);
  } else if (m == "AddPathPoint") {
    AddPathStep(c.offsetX, c.offsetY, c.boolVar1);
  } else if (m == "StopMove") {
    StopMove();
  } else if (m == "DoLightAni") {
    DoLightAni(BYTE(c.intVar1), BYTE(c.intVar2), WORD(c.frame));
  } else if (m == "SetEchoOrUrl") {
    SetEcho(c.echoOrUrl.c_str(), c.boolVar1);
  } else if (m == "SetMoveEndHide") {
    SetFlagB(IS_MOVEENDHIDE, c.boolVar1);
  } else if (m == "SetPlayEndHide") {
    SetFlagB(IS_PLAYENDHIDE, c.boolVar1);
  } else if (m == "SetCanClick") {
    SetFlagB(IS_CANCLICK, c.boolVar1);
  } else {
    LogPrint(0, "Error!Methon [%s] Not Support ! 不支持的操作指令。", m.c_str());
    return false;
  }
  return true;
}

bool BaseLayer::GetLayerInfo(StrStrMap& map)
{
  // Clears what the map held, so an override has to call this version before it adds its own keys.
  map.Clear();
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  map.Set("NAME", m_szName);
  map.Set("TYPENAME", m_pTypeName ? m_pTypeName : "");
  map.Set("ECHO_OR_URL", m_strEcho);
  map.Set("IS_SHOW", flag(FlagA(IS_SHOW)));
  map.Set("IS_NULLLAYER", flag(FlagA(IS_NULLLAYER)));
  map.Set("IS_DRAGLAYER", flag(FlagA(IS_DRAGLAYER)));
  map.Set("IS_EDITLAYER", flag(FlagB(IS_EDITLAYER)));
  map.Set("IS_PAUSE", flag(FlagB(IS_PAUSE)));
  map.Set("IS_URLLAYER", flag(FlagB(IS_URLLAYER)));
  // No flag is kept for this: a layer counts as moving while its path still has steps.
  map.Set("IS_MOVING", flag(!m_Path.empty()));
  map.Set("X", std::to_string(m_nX));
  map.Set("Y", std::to_string(m_nY));
  map.Set("W", std::to_string(GetWidth()));
  map.Set("H", std::to_string(GetHeight()));
  map.Set("FRAME", std::to_string(CurFrameIndex()));
  return true;
}
