// Access rights of folders as the current user has them.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/path.h"

bool FolderWritable(const char* winPath)
{
  std::string native;
  if (!winPath || !NativePath(winPath, native))
    return false;
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return access(native.c_str(), W_OK | X_OK) == 0;
}
