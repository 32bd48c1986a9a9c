/*
 * Measures, wraps and shortens text by bytes and pixels without splitting a GBK character. The
 * stepping functions rest on NextCharIndex, which needs a character boundary to start from; a
 * position of unknown kind is therefore reached by walking from the start of the text.
 * FitTextToLines runs WrapText itself, so both agree on where lines break.
 */
#include "engine/text_util.h"

#include <algorithm>
#include <cstring>

#include "platform/gbk.h"

namespace {
inline bool High(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }
}  // namespace

SIZE TextExtent(const char* text, HFONT font)
{
  SIZE s{0, 0};
  GetTextExtentPoint32A(font, text ? text : "", text ? int(strlen(text)) : 0, &s);
  return s;
}

SIZE TextExtent(const std::string& text, HFONT font)
{
  SIZE s{0, 0};
  GetTextExtentPoint32A(font, text.c_str(), int(text.size()), &s);
  return s;
}

void WrapText(const char* text, std::vector<std::string>& lines, int maxLines, int wrapWidth)
{
  std::string all = (text && *text) ? std::string(text) : std::string(" ");
  if (all.size() > 1023)
    all.resize(1023);
  size_t start = 0;
  int appended = 0;
  // The limit is tested only between pieces, so one long piece can append more than maxLines
  // lines.
  while (start < all.size() && appended < maxLines) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos)
      end = all.size();
    std::string piece = all.substr(start, end - start);
    // A piece of exactly wrapWidth bytes stays whole, but a longer one is cut at wrapWidth - 1:
    // with width 10, 25 ASCII bytes become lines of 9, 9 and 7.
    while (int(piece.size()) > wrapWidth) {
      // The bytes of a character stay together.
      int cut = wrapWidth > 1 ? int(GbkCutLength(piece.c_str(), size_t(wrapWidth - 1))) : 0;
      if (cut <= 0)
        cut = NextCharIndex(piece.c_str(), int(piece.size()), 0);  // a line holds at least one character
      lines.push_back(piece.substr(0, size_t(cut)));
      ++appended;
      piece.erase(0, size_t(cut));
    }
    if (!piece.empty()) {
      lines.push_back(piece);
      ++appended;
    }
    start = end + 1;
  }
}

std::string FitTextToLines(const char* text, int wrapWidth, int maxLines)
{
  static const char kEllipsis[] = "…";
  const size_t ellipsis = sizeof kEllipsis - 1;
  const size_t kMaxText = 1023;  // what WrapText lays out at all
  maxLines = std::clamp(maxLines, 1, 50);
  const std::string all = text ? text : "";
  std::vector<std::string> lines;
  if (all.size() <= kMaxText) {
    // One line more than allowed tells whether anything is left over.
    WrapText(all.c_str(), lines, maxLines + 1, wrapWidth);
    if (int(lines.size()) <= maxLines)
      return all;
    lines.clear();
  }
  // Room for the line feeds that join the lines and for the mark.
  const size_t budget = kMaxText - size_t(maxLines - 1) - ellipsis;
  const std::string head = all.substr(0, GbkCutLength(all.c_str(), std::min(all.size(), budget)));
  WrapText(head.c_str(), lines, maxLines, wrapWidth);
  // WrapText may have overshot the limit within its last piece.
  lines.resize(std::min(lines.size(), size_t(maxLines)));
  // Happens when the head holds nothing but line feeds, which give no lines.
  if (lines.empty())
    lines.emplace_back();
  std::string& last = lines.back();
  // The shortened line plus the mark stays below the width at which WrapText cuts.
  const size_t room = size_t(std::max(wrapWidth - 1 - int(ellipsis), 0));
  if (last.size() > room)
    last.resize(GbkCutLength(last.c_str(), room));
  last += kEllipsis;
  // The wrapped breaks become line feeds, and no line is longer than wrapWidth, so WrapText finds
  // the same lines again.
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i)
      out += '\n';
    out += lines[i];
  }
  return out;
}

int ByteIndexAtX(const char* text, HFONT font, int x)
{
  if (!text)
    return 0;
  const int length = int(strlen(text));
  if (x < 0)
    return 0;
  SIZE whole{0, 0};
  GetTextExtentPoint32A(font, text, length, &whole);
  if (x >= whole.cx)
    return length;
  int before = 0, beforeX = 0;
  // Measures ever longer prefixes until one reaches x, then picks the nearer edge. With characters
  // 10 pixels wide, x = 14 gives index 1 and x = 15 gives index 2.
  while (before < length) {
    int next = NextCharIndex(text, length, before);
    SIZE s{0, 0};
    GetTextExtentPoint32A(font, text, next, &s);
    if (s.cx >= x) {
      if (x - beforeX < (s.cx - beforeX) / 2)
        return before;
      return next;
    }
    before = next;
    beforeX = s.cx;
  }
  return length;
}

int DbcsHalf(const char* text, int index)
{
  if (!text || index < 0 || !High(text[index]))
    return -1;
  const int length = int(strlen(text));
  // A second byte can look like a first one, so only a walk from the start tells them apart;
  // stepping past index means it lies inside a character. Second bytes without the high bit have
  // already returned -1.
  int i = 0;
  while (i < index)
    i = NextCharIndex(text, length, i);
  return i == index ? 0 : 1;
}

int NextCharIndex(const char* text, int length, int index)
{
  if (index >= length)
    return length;
  const size_t step = GbkCharLength(text + index, size_t(length - index));
  // A step of 0 jumps to the end, so that loops over the text always finish.
  return step ? index + int(step) : length;
}

int PrevCharIndex(const char* text, int length, int index)
{
  int start = 0;
  for (int i = 0; i < index && i < length; i = NextCharIndex(text, length, i))
    start = i;
  return start;
}
