#include "platform/gbk.h"

#include <iconv.h>
#include <cerrno>
#include <cstring>

namespace {

// One conversion through iconv. strict: stop at the first sequence that does not convert;
// otherwise put '?' for each such byte and go on.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict)
{
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1)
    return false;
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool ok = true;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1)
      continue;
    if (errno == E2BIG) {
      size_t used = out.size() - dstLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    ok = false;  // EILSEQ or EINVAL (a sequence cut at the end)
    if (strict)
      break;
    if (dstLeft == 0) {
      size_t used = out.size();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  if (!ok && strict)
    out.clear();
  return ok;
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

// The one conversion of the platform's edge. Not CP936: that maps only GBK's own characters
// (a folder named with "ö" would not convert) and turns "€" into the lone byte 0x80.
constexpr char kEdgeCharset[] = "GB18030";

bool GbkToUtf8(std::string_view gbk, std::string& out) { return Convert("UTF-8", kEdgeCharset, gbk, out, true); }
bool Utf8ToGbk(std::string_view utf8, std::string& out) { return Convert(kEdgeCharset, "UTF-8", utf8, out, true); }

std::string GbkToUtf8(std::string_view gbk)
{
  std::string out;
  Convert("UTF-8", kEdgeCharset, gbk, out, false);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8)
{
  std::string out;
  Convert(kEdgeCharset, "UTF-8", utf8, out, false);
  return out;
}

size_t GbkCharLength(const char* s, size_t len)
{
  if (len == 0)
    return 0;
  if (!IsGbkLead((unsigned char)s[0]))
    return 1;
  if (len < 2)
    return 0;
  if (!IsGb18030Digit((unsigned char)s[1]))
    return 2;
  // A lead+digit pair wants a second one; cut off before it ends, it is incomplete. A stray pair
  // is stepped over as the double-byte rules do.
  if (len == 2 || (len == 3 && IsGbkLead((unsigned char)s[2])))
    return 0;
  if (!IsGbkLead((unsigned char)s[2]) || (len >= 4 && !IsGb18030Digit((unsigned char)s[3])))
    return 2;
  return 4;
}

// Maps every single-byte character, stepping over double-byte ones (a lead byte without its
// trail ends the text).
template <char (*Map)(char)>
void MapSingleBytes(char* s)
{
  for (; *s; ++s) {
    if (IsGbkLead((unsigned char)*s)) {
      if (!s[1])
        break;
      ++s;
      continue;
    }
    *s = Map(*s);
  }
}

template <char (*Map)(char)>
void MapSingleBytes(std::string& s)
{
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLead((unsigned char)s[i]))
      ++i;
    else
      s[i] = Map(s[i]);
  }
}

void GbkToLower(char* s) { MapSingleBytes<AsciiLower>(s); }
void GbkToUpper(char* s) { MapSingleBytes<AsciiUpper>(s); }
void GbkToLower(std::string& s) { MapSingleBytes<AsciiLower>(s); }
void GbkToUpper(std::string& s) { MapSingleBytes<AsciiUpper>(s); }

int GbkCompareNoCase(std::string_view a, std::string_view b)
{
  size_t i = 0;
  bool trail = false;
  for (; i < a.size() && i < b.size(); ++i) {
    char ca = a[i], cb = b[i];
    if (!trail) {
      ca = AsciiLower(ca);
      cb = AsciiLower(cb);
    }
    if (ca != cb)
      return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
    // Both texts agree up to here, so they agree on where characters start.
    trail = !trail && IsGbkLead((unsigned char)a[i]);
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

const char* GbkFindChar(const char* s, char c)
{
  for (; *s; ++s) {
    if (IsGbkLead((unsigned char)*s)) {
      if (!s[1])
        return nullptr;
      ++s;
      continue;
    }
    if (*s == c)
      return s;
  }
  return nullptr;
}

const char* GbkFindLastChar(const char* s, char c)
{
  const char* last = nullptr;
  for (; *s; ++s) {
    if (IsGbkLead((unsigned char)*s)) {
      if (!s[1])
        break;
      ++s;
      continue;
    }
    if (*s == c)
      last = s;
  }
  return last;
}

size_t GbkCutLength(const char* s, size_t len)
{
  size_t i = 0;
  while (i < len) {
    size_t step = GbkCharLength(s + i, len - i);
    if (step == 0)
      break;
    i += step;
  }
  return i;
}

std::string GbkEscapeControls(std::string_view text, bool keepLineFeeds)
{
  auto isTrail = [](unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
      continue;
    }
    if (c == '\n' && keepLineFeeds) {
      out += '\n';
      ++i;
      continue;
    }
    if (IsGbkLead(c) && i + 1 < text.size()) {
      const auto t = (unsigned char)text[i + 1];
      if (isTrail(t)) {
        out.append(text, i, 2);
        i += 2;
        continue;
      }
      if (IsGb18030Digit(t) && i + 3 < text.size() && IsGbkLead((unsigned char)text[i + 2]) &&
          IsGb18030Digit((unsigned char)text[i + 3])) {
        out.append(text, i, 4);
        i += 4;
        continue;
      }
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++i;
  }
  return out;
}
