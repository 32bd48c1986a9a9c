// QzUpdateControl, the updater program.
#include <cstdio>

#include "base/program_options.h"
#include "platform/cmdline.h"
#include "platform/process.h"
#include "platform/window.h"
#include "updater/updater_app.h"

namespace {

const char kUsage[] =
    u8"Usage: QzUpdateControl \"(SERVER) (PORT) (PACKAGE) (DESTINATION) (COMPLETION) (MESSAGE)\"\n"
    u8"       QzUpdateControl --help | --version\n"
    u8"\n"
    u8"The updater the HallGate lobby starts: it downloads the signed package PACKAGE from\n"
    u8"SERVER:PORT, installs it into the folder DESTINATION, shows MESSAGE and then starts\n"
    u8"COMPLETION (when it is not empty). It loads libQzDownCtrl.so from the folder it is\n"
    u8"started in. Its logs are in $XDG_DATA_HOME/QzGame/UpdateControl (else ~/.local/share).\n"
    u8"\n"
    u8"  --help       show this text and exit\n"
    u8"  --version    show the version and exit\n";

}  // namespace

int main(int argc, char** argv)
{
  if (AnswerInfoOption(argc, argv, "QzUpdateControl", kUsage))
    return 0;
  SetProcessArgs(argc, argv);
  if (!PlatformInit(nullptr, ToolkitGl::Off)) {
    fprintf(stderr, "QzUpdateControl: cannot open the display.\n");
    return 1;
  }
  // The worker may be in the middle of a round: end at once, tearing nothing down.
  ExitProcess(updater::RunUpdater());
}
