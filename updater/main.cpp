// QzUpdateControl, the updater program.
#include <cstdio>

#include "platform/cmdline.h"
#include "platform/process.h"
#include "platform/window.h"
#include "updater/updater_app.h"

int main(int argc, char** argv)
{
  SetProcessArgs(argc, argv);
  if (!PlatformInit()) {
    fprintf(stderr, "QzUpdateControl: cannot open the display.\n");
    return 1;
  }
  // The worker may be in the middle of a round: end at once, tearing nothing down.
  ExitProcess(updater::RunUpdater());
}
