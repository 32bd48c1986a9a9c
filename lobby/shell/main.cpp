// HallGate, the lobby program.
#include <cstdio>

#include "lobby/shell/startup.h"
#include "platform/cmdline.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
  SetProcessArgs(argc, argv);
  if (!PlatformInit()) {
    fprintf(stderr, "HallGate: cannot open the display.\n");
    return 1;
  }
  return lobby::RunLobby();
}
