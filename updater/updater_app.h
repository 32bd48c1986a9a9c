// The updater program: start-up, the window and its procedure, and the engine start on the
// window's first size.
#pragma once
#include "platform/types.h"

namespace updater {

class MainThread;
class GameFrameLayer;

extern MainThread* g_pMainThread;
extern GameFrameLayer* g_pGameFrame;

LRESULT UpdaterWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the whole program; returns the process's exit code.
int RunUpdater();

}  // namespace updater
