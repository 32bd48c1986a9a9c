// A program that holds a typed password keeps it out of core files and away from other
// processes of the same user that would read its memory.
#include <sys/prctl.h>

#include "platform/process.h"

bool ForbidCoreDumps()
{
  // Not dumpable: no core file of this user's, and no ptrace attach or /proc/<pid>/mem reading
  // by the same user. A system set to dump such processes anyway (suid_dumpable 2) writes the
  // core for root alone, who may read the memory in any case. The flag is this process's own:
  // execve resets it, so the games and Wine the lobby starts keep the core limit the player set
  // (a zero core limit would be inherited by all of them).
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
