// The updater program: start-up, the window and its procedure, and the engine start on the
// window's first size.
#pragma once
#include <string>
#include "platform/types.h"

namespace updater {

class MainThread;
class GameFrameLayer;

extern MainThread* g_pMainThread;
extern GameFrameLayer* g_pGameFrame;

LRESULT UpdaterWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the whole program; returns the process's exit code.
int RunUpdater();
// The log's folder: appdata\QzGame\UpdateControl (made if missing) on the system versions that
// have per-user application data, which this platform always answers; the working folder when
// that cannot be had (after a box that says so).
std::string ChooseLogFolder(const std::string& workFolder);

}  // namespace updater
