#include "components/downctrl/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace downctrl {

std::string Format(const char* fmt, ...)
{
  // The result holds at most 1023 bytes; vsnprintf cuts longer text and still ends it with a NUL.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string ErrnoText(int error)
{
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "磁盘是只读的";
    case ENOENT: return "文件或文件夹不存在";
    case EEXIST: return "已存在同名的文件";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "是一个文件夹";
    case ELOOP: return "路径中有链接";
    case ENAMETOOLONG: return "文件名过长";
    case EXDEV: return "不在同一个磁盘上";
    case EIO: return "磁盘读写错误";
    case EFBIG: return "文件超过了系统允许的大小";
    case EBUSY:
    case ETXTBSY: return "文件正被使用";
    default: return Format("系统错误%d", error);
  }
}

}  // namespace downctrl
