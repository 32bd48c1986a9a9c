// The updater's one screen: the window's face over a sliding progress bar, the program icon,
// the close button, the title and the two status lines.
#pragma once
#include "engine/static_layer.h"
#include "platform/text.h"
#include "updater/main_thread.h"

class BackLayer;
class ButtonLayer;
class PicManager;
class StaticTextLayer;

namespace updater {

constexpr int kUpdaterWidth = 400;
constexpr int kUpdaterHeight = 180;
constexpr int kCloseButtonX = 360;  // the title strip ends here
constexpr int kTitleStripHeight = 25;

class GameFrameLayer : public StaticLayer, public DownloadView {
public:
  GameFrameLayer();

  // Builds the frame and its children on root; false after logging what failed.
  bool Build(BackLayer* root, PicManager* pics, HFONT font);

  void ShowProgress(int percent, int done, int total, const char* status) override;
  void Tick() override;
  DWORD TicksUntilChange() override;
  void SkipTicks(DWORD n) override;

  StaticTextLayer* StatusLabel() const { return m_pStatus; }
  StaticTextLayer* ProgressLabel() const { return m_pProgress; }
  BaseLayer* Bar() const { return m_pBar; }

private:
  BaseLayer* AddPicture(PicManager* pics, const char* file, const char* name, int drawMode, int alpha, int x, int y);
  StaticTextLayer* AddLabel(const char* name, const char* text, DWORD colour, HFONT font, int x, int y);

  BackLayer* m_pRoot = nullptr;
  BaseLayer* m_pBar = nullptr;
  ButtonLayer* m_pClose = nullptr;
  StaticTextLayer* m_pStatus = nullptr;
  StaticTextLayer* m_pProgress = nullptr;
};

}  // namespace updater
