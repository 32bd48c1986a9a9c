/*
 * Looks up text values by key and converts them to numbers. The typed getters share Find, and the
 * parsers stop at the first character that does not fit, so malformed text yields a number rather
 * than an error.
 */
#include "engine/str_str_map.h"

#include "base/log.h"

namespace {
int g_printCounter = 0;  // numbers each printed map, so start and end lines pair up in the log

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

int32_t ParseDecimal(const char* s)
{
  while (IsBlank(*s))
    ++s;
  bool negative = false;
  if (*s == '+' || *s == '-')
    negative = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 0xFFFFFFFFll)
      v = 0xFFFFFFFFll;  // keep reading digits without overflowing; the low 32 bits are used
  }
  // The low 32 bits are read as signed: "3000000000" gives -1294967296, and any value from
  // 4294967295 upward gives -1.
  return int32_t(uint32_t(negative ? -v : v));
}

uint32_t ParseHex(const char* s)
{
  while (IsBlank(*s))
    ++s;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    s += 2;
  uint32_t v = 0;
  for (;; ++s) {
    int d;
    if (*s >= '0' && *s <= '9')
      d = *s - '0';
    else if (*s >= 'a' && *s <= 'f')
      d = *s - 'a' + 10;
    else if (*s >= 'A' && *s <= 'F')
      d = *s - 'A' + 10;
    else
      break;
    // For "0x1F" the prefix is skipped, then 1 is followed by 1 * 16 + 15 = 31.
    v = v * 16 + uint32_t(d);
  }
  return v;
}

const std::string* StrStrMap::Find(const std::string& key) const
{
  auto it = m_items.find(key);
  return it == m_items.end() ? nullptr : &it->second;
}

void StrStrMap::GetText(const std::string& key, std::string& out) const
{
  const std::string* v = Find(key);
  if (v)
    out = *v;
  else
    out.clear();
}

bool StrStrMap::GetInt(const std::string& key, int32_t& out) const
{
  const std::string* v = Find(key);
  if (!v)
    return false;
  // Text without digits still counts as found: out becomes 0 and the result is true.
  out = ParseDecimal(v->c_str());
  return true;
}

bool StrStrMap::GetHex(const std::string& key, uint32_t& out) const
{
  const std::string* v = Find(key);
  if (!v)
    return false;
  out = ParseHex(v->c_str());
  return true;
}

void StrStrMap::Print() const
{
  int n = ++g_printCounter;
  LogPrint(0, "----> Print StrStrMap %d start......", n);
  for (const auto& [k, v] : m_items)
    LogPrint(0, "%s=%s", k.c_str(), v.c_str());
  LogPrint(0, "<---- Print StrStrMap %d end......", n);
}
