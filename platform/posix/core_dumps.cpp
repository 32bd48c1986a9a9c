// A program that holds a typed password keeps it out of core files and away from other
// processes of the same user that would read its memory.
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/process.h"

bool ForbidCoreDumps()
{
  // Not dumpable: no core file, and no ptrace attach or /proc/<pid>/mem reading by the same
  // user. A system set to dump such processes for root (suid_dumpable 2) still honours a
  // zero core limit, also through a core helper.
  bool quiet = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  struct rlimit none {0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0 && quiet;
}
