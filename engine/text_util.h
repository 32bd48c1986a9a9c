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

// The text cut so that WrapText lays it out in at most maxLines lines (at least one): the lines
// that fit, the last ending in "…", never half a character. A text that fits is returned whole.
std::string FitTextToLines(const char* text, int wrapWidth, int maxLines);

// The byte index of the character boundary nearest to pixel x in the text.
int ByteIndexAtX(const char* text, HFONT font, int x);

// -1 when the byte at index does not have the high bit set; otherwise 0 when it starts a
// character and 1 when it lies inside one (the second byte of a double-byte character, or the
// third of a GB18030 four-byte one), counting characters from the start.
int DbcsHalf(const char* text, int index);

// Character steps over text[0..length) from a character boundary: the next boundary after index,
// and the last one before it. Double-byte and four-byte characters are stepped over whole; an
// incomplete character at the end is one step.
int NextCharIndex(const char* text, int length, int index);
int PrevCharIndex(const char* text, int length, int index);
