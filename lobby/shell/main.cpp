// HallGate, the lobby program.
#include <cstdio>

#include "lobby/shell/startup.h"
#include "platform/cmdline.h"
#include "platform/process.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
  SetProcessArgs(argc, argv);
  if (!PlatformInit()) {
    fprintf(stderr, "HallGate: cannot open the display.\n");
    return 1;
  }
  // The session thread may be in the middle of a step: end at once, tearing nothing down.
  ExitProcess(lobby::RunLobby());
}
