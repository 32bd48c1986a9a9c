#include "components/downctrl/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace downctrl {
namespace {

// Converts with iconv; lossy replaces each unconvertible input byte with '?'.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out, bool lossy)
{
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return false;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  std::vector<char> buf(in.size() * 4 + 16);
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), dst - buf.data());
    if (r == (size_t)-1) {
      if (errno == E2BIG) continue;
      if (!lossy) { ok = false; break; }
      out.push_back('?');
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool GbkToUtf8(const std::string& gbk, std::string& out) { return Convert("UTF-8", "GBK", gbk, out, false); }

std::string Utf8ToGbkLossy(const std::string& utf8)
{
  std::string out;
  Convert("GBK", "UTF-8", utf8, out, true);
  return out;
}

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
