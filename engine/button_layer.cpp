#include "engine/button_layer.h"

#include <cstring>
#include <memory>

#include "base/log.h"
#include "engine/command.h"
#include "engine/text_layer.h"
#include "engine/text_util.h"
#include "media/pic_manager.h"
#include "media/surface.h"

ButtonLayer::ButtonLayer()
{
  m_pTypeName = "ButtonLayer";
  SetFlagA(IS_SPECIALHITTEST | IS_SPECIALMOUSE, true);
}

bool ButtonLayer::CreateByCommand(const StrStrMap& map, BaseLayer* parent, int group, bool print)
{
  map.GetText("COMMAND_STR", m_strCommand);
  const st_LayerCommand& c = ParseLayerCommand(map, print);
  if (c.methon != "FromAni_Btn") {
    LogPrint(0, "无法识别的按钮创建指令：%s", c.methon.c_str());
    return false;
  }
  // Copied out because c refers to the one process-wide record, which the next ParseLayerCommand
  // call overwrites.
  const bool show = c.boolVar1, hideAtEnd = c.boolVar2, isUrl = c.intVar1 != 0;
  const int x = c.x, y = c.y;
  const std::string name = c.name, echo = c.echoOrUrl;
  WORD id = 0;
  if (!g_Engine.pics || !g_Engine.pics->GetAniID(c.picName.c_str(), BYTE(group), id)) {
    LogPrint(0, "Can't GetAniID[%s]", c.picName.c_str());
    SetFlagB(IS_PLAYENDHIDE, hideAtEnd);
    return false;
  }
  // The animation id is passed twice: it is also the command id, so two buttons with the same
  // animation send their parent the same id.
  bool ok = CreateFromAnimation(name.c_str(), id, id, POINT{x, y}, parent);
  SetFlagB(IS_PLAYENDHIDE, hideAtEnd);
  if (!ok || !parent || !parent->AddChild(this, x, y))
    return false;
  SetVisible(show);
  if (!echo.empty())
    SetEcho(echo.c_str(), isUrl);
  return true;
}

BaseLayer* ButtonLayer::SpecialTestMouseLayer(UINT, WPARAM, LPARAM) { return this; }

// Pictures with ids below TEMP_PIC_BASE are tested by pixel. Temporary ones, such as those of a
// text button, and a button without a picture react over the whole rectangle.
bool ButtonLayer::TestMouseIn(POINT pt)
{
  FrameData* f = CurFrame();
  if (f && f->pPic && f->pPic->id < TEMP_PIC_BASE)
    return TestPixel(pt);
  return PointInRect(m_rect, pt.x, pt.y);
}

// Release goes back to the hover frame; frame 0 returns with OnMouseLeave.
int ButtonLayer::SpecialMouseMessage(UINT message, WPARAM, LPARAM)
{
  if (message == WM_LBUTTONDOWN)
    ShowState(2);
  else if (message == WM_LBUTTONUP)
    ShowState(1);
  return 1;
}

void ButtonLayer::OnMouseEnter(int, int) { ShowState(1); }

void ButtonLayer::OnMouseLeave() { ShowState(0); }

int ButtonLayer::OnLeftClick(POINT)
{
  if (m_PlayData.wSndFrame == m_PlayData.wCurFrame && g_Engine.pics)
    g_Engine.pics->PlaySound(m_PlayData.wSndID, 0);
  if (m_pParent)
    m_pParent->OnChildNotify(this, m_nCommandId, 0);
  return 1;
}

void ButtonLayer::ShowState(unsigned n)
{
  size_t count = m_PlayData.Frames.size();
  if (!count)
    return;
  // With two frames, n = 2 gives 2 % 2 = 0, so a press shows the normal picture. The empty case
  // has to return earlier, since the remainder by zero is undefined.
  size_t frame = n % 3;
  if (frame >= count)  // an animation with fewer than three frames keeps to the ones it has
    frame %= count;
  Invalidate();
  m_PlayData.wCurFrame = WORD(frame);
  Invalidate();
}

bool ButtonLayer::CreateFromAnimation(const char* name, WORD aniId, int commandId, POINT pos, BaseLayer* parent)
{
  if (!InitFromAnimation(name, aniId, pos, parent))
    return false;
  m_nCommandId = commandId;
  m_bMultiFrame = m_PlayData.Frames.size() > 1;
  return true;
}

bool ButtonLayer::CreateFromAnimation(const char* name, WORD aniId, int commandId, BaseLayer* parent)
{
  return CreateFromAnimation(name, aniId, commandId, POINT{0, 0}, parent);
}

bool ButtonLayer::CreateFromPictures(const char* name, int width, int height, WORD soundId, const WORD ids[3],
                                     int commandId, BaseLayer* parent)
{
  PicManager* pics = g_Engine.pics;
  if (!pics)
    return false;
  m_PlayData.Clear(false, pics);
  for (int i = 0; i < 3; ++i) {
    const bool temporary = ids[i] >= TEMP_PIC_BASE;
    st_FilePic* pic = temporary ? pics->GetPic(ids[i]) : pics->LoadPic(ids[i]);
    if (!pic)
      return false;
    FrameData f;
    f.pPic = pic;
    f.byDrawMode = temporary ? BLIT_MASK : BLIT_TRANS;
    f.byAlpha = 255;
    f.wWait = 1;
    m_PlayData.Frames.push_back(f);
  }
  m_nCommandId = commandId;
  SetName(name);
  m_PlayData.nAniW = width;
  m_PlayData.nAniH = height;
  m_PlayData.wSndID = soundId;
  m_PlayData.wSndFrame = 3;  // no frame plays it
  m_PlayData.nStep = 0;
  m_pParent = parent;
  m_bMultiFrame = true;
  m_rect = ComputeRect();
  return true;
}

bool ButtonLayer::CreateTextButton(const char* name, int width, int height, HFONT font, DWORD c1, DWORD c2, DWORD b,
                                   int commandId, BaseLayer* parent)
{
  PicManager* pics = g_Engine.pics;
  if (!pics)
    return false;
  width &= ~3;
  WORD ids[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto s = std::make_unique<Surface>();
    HBITMAP bitmap = s->CreateDIB(nullptr, width, height, g_Engine.scale);
    WORD id = bitmap ? pics->AddTempPic(s.get(), bitmap) : 0;
    if (!id) {
      if (bitmap)
        s->FreeDIB(bitmap);
      LogPrint(0, "创建%s文字按钮位图%d时失败！", name, i);
      for (int k = 0; k < i; ++k)
        pics->ReleasePic(ids[k]);
      return false;
    }
    s.release();
    ids[i] = id;
  }
  if (!CreateFromPictures(name, width, height, 0, ids, commandId, parent))
    return false;
  const SIZE extent = TextExtent(name, font);
  struct Face {
    DWORD fill, text;
    int mode;
    DWORD back;
  };
  const Face faces[3] = {{b, c1, TRANSPARENT, b}, {b, c2, OPAQUE, b}, {c2, b, OPAQUE, c2}};
  for (int i = 0; i < 3; ++i) {
    Surface* s = pics->GetPicSurface(ids[i]);
    if (!s)
      continue;
    s->FillAll(faces[i].fill);
    DrawTextToPixels(CanvasOf(s), font, (s->Width() - extent.cx) / 2, (s->Height() - extent.cy) / 2, name,
                     int(strlen(name)), ArgbToColorRef(faces[i].text), faces[i].mode, ArgbToColorRef(faces[i].back));
  }
  return true;
}

CheckButtonLayer::CheckButtonLayer() { m_pTypeName = "CheckButtonLayer"; }

bool CheckButtonLayer::TestMouseIn(POINT pt) { return PointInRect(m_rect, pt.x, pt.y); }

int CheckButtonLayer::SpecialMouseMessage(UINT, WPARAM, LPARAM) { return 0; }

// Left empty, like OnMouseLeave: ShowState here would overwrite the frame that holds the checked
// state.
void CheckButtonLayer::OnMouseEnter(int, int) {}

void CheckButtonLayer::OnMouseLeave() {}

// A click does not toggle anything. The parent receives the current frame index, and the state
// changes when SetChecked is called.
int CheckButtonLayer::OnLeftClick(POINT)
{
  if (m_pParent)
    m_pParent->OnChildNotify(this, m_nCommandId, CurFrameIndex());
  return 0;
}

void CheckButtonLayer::SetChecked(bool on)
{
  Invalidate();
  // IsChecked compares with index 2, so the button needs at least three frames: 2 % 3 stays 2,
  // while 2 % 2 would be 0.
  if (!m_PlayData.Frames.empty())
    m_PlayData.wCurFrame = WORD((on ? 2u : 1u) % m_PlayData.Frames.size());
  Invalidate();
}
