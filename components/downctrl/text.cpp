#include "components/downctrl/text.h"

#include <cstdarg>
#include <cstdio>

namespace downctrl {

std::string Format(const char* fmt, ...)
{
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace downctrl
