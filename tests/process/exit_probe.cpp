// Loaded into a program under test with LD_PRELOAD: when the program's end runs the destructors
// of its libraries (a return from main, exit()), this one leaves the file named by
// $HG_EXIT_PROBE behind. A process ended at once (_exit) leaves nothing.
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>

__attribute__((destructor)) static void MarkTheEnd()
{
  const char* file = getenv("HG_EXIT_PROBE");
  if (!file)
    return;
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0)
    close(fd);
}
