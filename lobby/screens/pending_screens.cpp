// Placeholders of the hall and the create-character dialog until they are built; each owner
// replaces its part (and this file goes when both have).
#include "base/log.h"
#include "lobby/screens/create_nickname_frame.h"
#include "lobby/screens/hall_frame.h"
#include "lobby/screens/screens.h"

namespace lobby {

bool HallFrameLayer::Create(const char* name, BaseLayer* parent) { return CreateBlank(1, 1, 0, 255, POINT{0, 0}, parent); }
void ShowHall(HWND) { LogPrint(0, "ShowHall: not built yet"); }
void FillGameTree() {}
void OnGameTreeNotify(HWND, const NMHDR*) {}
int LaunchGame(const GameListItem*) { return 0; }
void LaunchSelectedGame(bool) {}

bool CreateNickNameFrameLayer::Create(const char* name, BaseLayer* parent) { return CreateBlank(1, 1, 0, 255, POINT{0, 0}, parent); }
void CreateNickNameFrameLayer::ShowForm(const BYTE*, int) {}

}  // namespace lobby
