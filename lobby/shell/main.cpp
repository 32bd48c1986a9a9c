// HallGate, the lobby program.
#include <cstdio>

#include "base/program_options.h"
#include "build_settings.h"
#include "lobby/shell/startup.h"
#include "platform/cmdline.h"
#include "platform/process.h"
#include "platform/window.h"

namespace {

const char kUsage[] =
    u8"Usage: HallGate [--help | --version]\n"
    u8"\n"
    u8"The lobby of the 青枫游戏 board and card game platform: log in, pick a game from the\n"
    u8"list and play; games that are not installed yet are downloaded and installed.\n"
    u8"\n"
    u8"The folder HallGate is started in is its program folder (SitInfo.xml, LoginScript,\n"
    u8"Public, ...). The launcher `hallgate` starts it in its installed folder.\n"
    u8"\n"
    u8"Per-user files, in $XDG_DATA_HOME (else ~/.local/share):\n"
    u8"  VantorGames/ZXHallGate/        logs; the games this user installed, when the\n"
    u8"                                 program folder is not the user's to write\n"
    u8"  QzGame/HallGate/               the saved account\n"
    u8"\n"
    u8"  --help       show this text and exit\n"
    u8"  --version    show the version and exit\n";

}  // namespace

int main(int argc, char** argv)
{
  if (AnswerInfoOption(argc, argv, "HallGate", kUsage))
    return 0;
  SetProcessArgs(argc, argv);
  // Its windows carry its desktop entry's id.
  if (!PlatformInit(HALLGATE_APP_ID)) {
    fprintf(stderr, "HallGate: cannot open the display.\n");
    return 1;
  }
  // The session thread may be in the middle of a step: end at once, tearing nothing down.
  ExitProcess(lobby::RunLobby());
}
