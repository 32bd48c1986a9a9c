#include "updater/game_frame.h"

#include <string>

#include <algorithm>

#include "engine/accessible.h"
#include "engine/back_layer.h"
#include "base/log.h"
#include "engine/button_layer.h"
#include "engine/text_layer.h"
#include "media/pic_manager.h"
#include "platform/path.h"
#include "updater/progress.h"

namespace updater {

namespace {

// Text alpha comes from the brightest channel, so dark text must be pure black to stay solid.
constexpr DWORD kTitleColour = 0xFF000000;
constexpr DWORD kStatusColour = 0xFF000000;
constexpr int kStatusWrapBytes = 52;  // the status lines stay inside the face

}  // namespace

GameFrameLayer::GameFrameLayer() { m_pTypeName = "GameFrameLayer"; }

BaseLayer* GameFrameLayer::AddPicture(PicManager* pics, const char* file, const char* name, int drawMode, int alpha,
                                      int x, int y)
{
  WORD id = pics->AddPicItemFromFileName(file);
  st_FilePic* pic = id == RES_ID_NONE ? nullptr : pics->GetPic(id);
  if (!pic) {
    LogPrint(0, "错误！无法载入图片%s！", file);
    return nullptr;
  }
  auto* layer = new StaticLayer(name);
  if (!layer->InitFromPicture(pic, drawMode, POINT{x, y}, POINT{0, 0}, alpha, this) || !AddChild(layer, x, y)) {
    delete layer;
    return nullptr;
  }
  return layer;
}

StaticTextLayer* GameFrameLayer::AddLabel(const char* name, const char* text, DWORD colour, HFONT font, int x, int y)
{
  auto* label = new StaticTextLayer();
  label->SetName(name);
  if (!label->CreateLabel(StaticTextLayer::STYLE_PLAIN, colour, 0xFF000000, font, kStatusWrapBytes, 0, this) ||
      !label->SetText(text) || !AddChild(label, x, y)) {
    LogPrint(0, "错误！无法创建文字层%s！", name);
    delete label;
    return nullptr;
  }
  return label;
}

bool GameFrameLayer::Build(BackLayer* root, PicManager* pics, HFONT font)
{
  m_pRoot = root;
  // A picture of its own that draws nothing: 2 x 1, fully transparent.
  if (!CreateBlank(2, 1, BLIT_TRANS, 0, POINT{0, 0}, root)) {
    LogPrint(0, "创建GameFrameLayerCreate失败！可能找不到空图片！");
    return false;
  }
  SetName("QZEngine版本控制");
  // Its rectangle is the window's, not its tiny picture's, and the mouse reaches the button
  // through it.
  SetFlagA(IS_NULLLAYER, true);
  SetFlagB(IS_CANCLICK, true);
  SetSize(kUpdaterWidth, kUpdaterHeight);

  if (!AddPicture(pics, "Update\\bg_Step.png", "进度条背景", BLIT_COMMON, 255, 37, kProgressBarY))
    return false;
  m_pBar = AddPicture(pics, "Update\\fg_Step.png", "进度条前景", BLIT_TRANS, 255, ProgressBarX(0) - 1, kProgressBarY);
  if (!m_pBar)
    return false;
  // The face lies above the bar, which shows only where the face is clear.
  if (!AddPicture(pics, "Update\\bg_Update.png", "缕空窗口背景", BLIT_TRANS, 255, 0, 0) ||
      !AddPicture(pics, "Update\\GameIcon.png", "程序图标", BLIT_TRANS, 255, 0, 0))
    return false;

  // The close button: its normal picture, and the hover and pressed ones where the skin has them.
  WORD ids[3];
  ids[0] = pics->AddPicItemFromFileName("Update\\mbtn_Close0.png");
  m_pClose = new ButtonLayer();
  bool ok = ids[0] != RES_ID_NONE;
  if (ok) {
    for (int i = 1; i < 3; ++i) {
      std::string name = "Update\\mbtn_Close" + std::to_string(i) + ".png";
      ids[i] = FileExists(name.c_str()) ? pics->AddPicItemFromFileName(name.c_str()) : RES_ID_NONE;
      if (ids[i] == RES_ID_NONE)
        ids[i] = ids[0];
    }
    m_pClose->SetFlagB(IS_CANCLICK, true);
    ok = m_pClose->CreateFromPictures("btn_Close", 36, 28, RES_ID_NONE, ids, 2002, this) &&
         AddChild(m_pClose, kUpdaterWidth - 40, 0);
  }
  if (!ok) {
    LogPrint(0, "错误！标题栏创建按钮失败！");
    delete m_pClose;
    m_pClose = nullptr;
    return false;
  }
  if (!AddLabel("标题字符串", "(QZGAMES)自动下载/升级 V2.0", kTitleColour, font, 32, 6))
    return false;
  m_pStatus = AddLabel("下载情况", "", kStatusColour, font, 16, 42);
  m_pProgress = AddLabel("下载情况2", "", kStatusColour, font, 16, 90);
  if (!m_pStatus || !m_pProgress)
    return false;
  SetLayerAccessibleName(this, "自动下载/升级");
  SetLayerAccessibleName(m_pClose, "关闭");
  SetLayerAccessibleLive(m_pStatus);
  ShowProgress(0, 0, 0, "准备下载");
  return true;
}

void GameFrameLayer::ShowProgress(int percent, int done, int total, const char* status)
{
  if (status && m_pStatus)
    m_pStatus->SetText(status);
  if (m_pProgress)
    m_pProgress->SetText(FormatProgressText(percent, done, total).c_str());
  if (m_pBar) {
    SetLayerAccessibleValue(m_pBar, "下载进度", std::clamp(percent, 0, 100), 0, 100);
    m_pBar->Invalidate();
    m_pBar->SetPos(ProgressBarX(percent), kProgressBarY);
    m_pBar->Invalidate();
  }
}

void GameFrameLayer::Tick()
{
  if (m_pRoot)
    m_pRoot->OnTick();
}

DWORD GameFrameLayer::TicksUntilChange() { return m_pRoot ? m_pRoot->TicksUntilChange() : 0; }

void GameFrameLayer::SkipTicks(DWORD n)
{
  if (m_pRoot)
    m_pRoot->SkipIdleTicks(n);
}

}  // namespace updater
