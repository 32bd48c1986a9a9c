/*
 * Reads a text list line by line and keeps two sets of lines in fixed-width stores: the header and
 * the section found last. Init must come first, since it sizes the stores; Open then fills the
 * header and rewinds, and repeated FindSection calls walk forward through the file. Lines pass
 * through one static buffer that the next read overwrites, so Store copies those that are kept.
 * The value getters return pointers into the stores, which hold good until the store is refilled
 * or freed.
 */
#include "base/script_reader.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/path.h"

char ScriptReader::s_szLine[ScriptReader::kLineMax + 1];

namespace {

constexpr int64_t kMaxStoreBytes = 0x100000;

}  // namespace

int ScriptParseInt(const char* text)
{
  if (!text)
    return 0;
  errno = 0;
  // Trailing text is ignored and text without a number gives 0: "12abc" is 12. Where long is wider
  // than int, the tests below clamp, so "3000000000" becomes 2147483647.
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return int(v);
}

ScriptReader::~ScriptReader()
{
  Close();
  delete[] m_pHeader;
  delete[] m_pSection;
}

bool ScriptReader::Init(int nMaxLines, int nLineWidth)
{
  // The product is taken in 64 bits because 65536 lines of 65536 bytes would wrap to 0 in 32.
  if (nMaxLines <= 0 || nLineWidth <= 0 || int64_t(nMaxLines) * nLineWidth > kMaxStoreBytes)
    return false;
  size_t bytes = size_t(nMaxLines) * size_t(nLineWidth);
  // Both new stores are obtained before the old ones are freed, so a failed Init leaves the reader
  // as it was.
  char* header = new (std::nothrow) char[bytes];
  char* section = new (std::nothrow) char[bytes];
  if (!header || !section) {
    delete[] header;
    delete[] section;
    return false;
  }
  delete[] m_pHeader;
  delete[] m_pSection;
  m_pHeader = header;
  m_pSection = section;
  m_nMaxLines = nMaxLines;
  m_nLineWidth = nLineWidth;
  m_nHeaderLines = 0;
  m_nSectionLines = 0;
  return true;
}

void ScriptReader::Close()
{
  if (m_pFile)
    fclose(m_pFile);
  m_pFile = nullptr;
  m_nHeaderLines = 0;
  m_nSectionLines = 0;
}

bool ScriptReader::Open(const char* path)
{
  Close();
  if (!path)
    return false;
  // Binary mode: NextLine drops the carriage return of CR LF itself, as Windows text mode does.
  m_pFile = OpenFile(path, "rb");
  if (!m_pFile)
    return false;
  while (m_nHeaderLines < m_nMaxLines) {
    const char* line = NextLine();
    if (!line || line[0] == '{')
      break;
    Store(m_pHeader, m_nHeaderLines, line);
  }
  // FindSection has to start from the top, because the header loop has already read past the first
  // section's title and brace.
  rewind(m_pFile);
  return true;
}

bool ScriptReader::FindSection(const char* prefix, int* number)
{
  m_nSectionLines = 0;
  if (!m_pFile || !prefix)
    return false;
  size_t prefixLen = strlen(prefix);
  const char* line;
  do {
    line = NextLine();
    if (!line)
      return false;
  } while (strncmp(line, prefix, prefixLen) != 0);
  // The number must be read now: the next NextLine call overwrites the buffer line points to. For
  // prefix "PIC_ITEM" and line "PIC_ITEM12" it is 12.
  int n = ScriptParseInt(line + prefixLen);
  if (number)
    *number = n;
  do {
    line = NextLine();
    if (!line)
      return false;
  } while (line[0] != '{');
  // The end of the file closes a section just as '}' does, and the lines read so far are kept.
  while (m_nSectionLines < m_nMaxLines) {
    line = NextLine();
    if (!line || line[0] == '}')
      break;
    Store(m_pSection, m_nSectionLines, line);
  }
  return true;
}

const char* ScriptReader::GetHeaderValue(const char* key) const { return Find(m_pHeader, m_nHeaderLines, key); }

const char* ScriptReader::GetSectionValue(const char* key) const { return Find(m_pSection, m_nSectionLines, key); }

const char* ScriptReader::NextLine()
{
  for (;;) {
    int len = 0;
    // Tells an empty line, which is skipped, from the end of the file. A last line without a line
    // feed is still returned.
    bool any = false;
    while (len < kLineMax) {
      int c = getc(m_pFile);
      if (c == EOF)
        break;
      any = true;
      if (c == '\n' || c == '\t' || c == '\0')
        break;
      if (c == '\r') {
        int next = getc(m_pFile);
        if (next == '\n')
          break;
        if (next != EOF)
          ungetc(next, m_pFile);
      }
      s_szLine[len++] = char(c);
    }
    if (!any)
      return nullptr;
    s_szLine[len] = '\0';
    if (len == 0 || s_szLine[0] == '/')
      continue;
    return s_szLine;
  }
}

bool ScriptReader::Store(char* store, int& count, const char* line)
{
  if (count >= m_nMaxLines)
    return false;
  size_t len = strlen(line);
  // The terminator needs a byte too: with a width of 64, 63 characters fit and 64 do not.
  if (len >= size_t(m_nLineWidth))
    return true;  // too long for the store: skipped
  memcpy(store + size_t(count) * size_t(m_nLineWidth), line, len + 1);
  ++count;
  return true;
}

const char* ScriptReader::Find(const char* store, int count, const char* key) const
{
  if (!store || !key)
    return nullptr;
  size_t keyLen = strlen(key);
  for (int i = 0; i < count; ++i) {
    const char* line = store + size_t(i) * size_t(m_nLineWidth);
    // A plain prefix match, so the key should carry its '=': "a=" on "a=5" yields "5", while "a"
    // yields "=5" and also matches "ab=5".
    if (strncmp(line, key, keyLen) == 0)
      return line + keyLen;
  }
  return nullptr;
}
