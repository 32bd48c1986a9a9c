// HallGate, the lobby program.
#include <cstdio>

#include "build_settings.h"
#include "lobby/shell/startup.h"
#include "platform/cmdline.h"
#include "platform/process.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
  SetProcessArgs(argc, argv);
  // Its windows carry its desktop entry's id.
  if (!PlatformInit(HALLGATE_APP_ID)) {
    fprintf(stderr, "HallGate: cannot open the display.\n");
    return 1;
  }
  // The session thread may be in the middle of a step: end at once, tearing nothing down.
  ExitProcess(lobby::RunLobby());
}
