// Text helpers shared by the labels and the text input: extent, line wrapping and positions,
// all aware of GBK double-byte characters.
#pragma once
#include <string>
#include <vector>

#include "platform/text.h"

// The pixel extent of the text in the font (null: the default font).
SIZE TextExtent(const char* text, HFONT font);
SIZE TextExtent(const std::string& text, HFONT font);

// Appends the lines of text (at most 1023 bytes) cut at line feeds and at wrapWidth bytes,
// never between the two bytes of a double-byte character; stops after a piece once maxLines
// lines were appended. An empty text is one blank line; empty pieces give no line.
void WrapText(const char* text, std::vector<std::string>& lines, int maxLines, int wrapWidth);

// The byte index of the character boundary nearest to pixel x in the text.
int ByteIndexAtX(const char* text, HFONT font, int x);

// -1 when the byte at index does not have the high bit set; otherwise 0 for the first and 1 for
// the second byte of a double-byte character, counting high-bit bytes in pairs from the start.
int DbcsHalf(const char* text, int index);
