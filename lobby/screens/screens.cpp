// The screens' fixed layers and windows: made by the first-size set-up, never destroyed.
#include "lobby/screens/screens.h"

namespace lobby {

PicManager* g_pPicManager = nullptr;
BackLayer* g_pBackLayer = nullptr;
GameFrameLayer* g_pLoginFrame = nullptr;
HallFrameLayer* g_pHallFrame = nullptr;
CreateNickNameFrameLayer* g_pCreateNickNameFrame = nullptr;
TipLayer* g_pTipLayer = nullptr;
WarnMsgLayer* g_pWarnMsgLayer = nullptr;
HWND g_hBrowserHost = nullptr;
HWND g_hGameTree = nullptr;

}  // namespace lobby
