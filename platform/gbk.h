// GBK text. Everything above the platform layer is GBK; conversion to UTF-8 happens only here,
// with GB18030: GBK's superset, the same bytes for every GBK character, and a form for every
// character a Linux user can have in a name, a folder, the clipboard or an input method.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A byte 0x81-0xFE starts a double-byte character; the next byte (any value, '\\' and ASCII
// letters included) is its trail.
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// GB18030's four-byte characters are two lead+digit pairs (0x81-0xFE, then 0x30-0x39), so the
// double-byte scanning rules still hold for them and never see a '\\' or '/' inside one. A
// lead+digit pair alone is never a character: it is half of a four-byte one.
inline bool IsGb18030Digit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// The length of the character at s[0..len): 1, 2, or 4 for a four-byte character; 0 when the
// character does not end within len (a lead byte without its trail, or half a four-byte one).
size_t GbkCharLength(const char* s, size_t len);

// Converts; false (and out cleared) when the input has a sequence that does not convert.
bool GbkToUtf8(std::string_view gbk, std::string& out);
bool Utf8ToGbk(std::string_view utf8, std::string& out);
// Convenience forms: on failure they return the input with every unconvertible byte as '?',
// and log nothing; use the bool forms where the failure must be reported.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// In-place ASCII case mapping that steps over double-byte characters.
void GbkToLower(char* s);
void GbkToUpper(char* s);
void GbkToLower(std::string& s);
void GbkToUpper(std::string& s);
// Case-insensitive (ASCII letters only, double-byte aware) comparison of GBK texts.
int GbkCompareNoCase(std::string_view a, std::string_view b);
// First / last single-byte character c (< 0x80) in s, never matching a trail byte; nullptr if none.
const char* GbkFindChar(const char* s, char c);
const char* GbkFindLastChar(const char* s, char c);
// The largest n <= len such that s[0..n) does not end in part of a character (half a
// double-byte one, or one to three bytes of a four-byte one).
size_t GbkCutLength(const char* s, size_t len);

// Outside text made safe to log or show: every control byte (0x00-0x1F, 0x7F) and every byte that
// is not part of a well-formed character (a lead byte without a valid trail, 0x80, 0xFF) becomes
// "\xNN", so a CR/LF cannot forge a log line and no ESC sequence reaches a terminal. Whole
// characters are kept; an escaped lead byte never takes the '\' of the escape as its trail.
// keepLineFeeds keeps '\n' where a label lays out its own lines.
std::string GbkEscapeControls(std::string_view text, bool keepLineFeeds = false);
