// Access rights of folders as the current user has them.
#include <sys/stat.h>
#include <sys/statvfs.h>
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

std::string FolderUnwritableReason(const char* winPath)
{
  std::string native;
  if (!winPath || !NativePath(winPath, native))
    return "路径无法转换";
  // The folder itself, or the nearest folder above it that exists (where it had to be made).
  std::string at = native;
  bool missing = false;
  struct stat st;
  while (stat(at.c_str(), &st) != 0) {
    missing = true;
    size_t slash = at.find_last_of('/');
    if (slash == std::string::npos || at.size() <= 1)
      return "文件夹不存在";
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
  if (!S_ISDIR(st.st_mode))
    return missing ? "路径中有一项不是文件夹" : "不是文件夹";
  struct statvfs vfs;
  if (statvfs(at.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
    return "磁盘是只读的";
  if (access(at.c_str(), W_OK | X_OK) != 0)
    return missing ? "没有在上级文件夹中创建文件夹的权限" : "没有写入权限";
  if (statvfs(at.c_str(), &vfs) == 0 && vfs.f_bavail == 0)
    return "磁盘空间不足";
  return missing ? "文件夹无法创建" : "文件无法写入，或正被其他程序使用";
}
