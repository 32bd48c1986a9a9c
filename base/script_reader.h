// Reader of the engine's line-oriented text lists: key=value lines, a header, and numbered
// sections ("PIC_ITEM12", then "{", the section's lines, "}").
//
// A line ends at a line feed, a tab or a NUL byte, or after 1024 bytes (the rest is the next
// line); a carriage return before a line feed is dropped. Empty lines and lines starting with
// '/' are skipped.
//
// All readers share one line buffer: read one file at a time in the whole process.
#pragma once
#include <cstdio>

// A decimal integer at the start of text as atoi reads it, clamped to int instead of
// overflowing; 0 for a null text.
int ScriptParseInt(const char* text);

class ScriptReader {
public:
  ScriptReader() = default;
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Allocates the header and section stores of nMaxLines lines of nLineWidth bytes each.
  // Refuses more than 0x100000 bytes per store.
  bool Init(int nMaxLines, int nLineWidth);
  // Opens a file (Windows-form path), stores its header lines (those before the first line
  // starting with '{'), and rewinds it.
  bool Open(const char* path);
  // Reads on to the next line starting with prefix, takes the number after it, and stores the
  // lines between the following '{' and '}'. False when no such section is left.
  bool FindSection(const char* prefix, int* number);
  // The text after key on the first stored line starting with key; nullptr when none does.
  const char* GetHeaderValue(const char* key) const;
  const char* GetSectionValue(const char* key) const;

  int HeaderLineCount() const { return m_nHeaderLines; }
  int SectionLineCount() const { return m_nSectionLines; }

private:
  void Close();
  // The next line that is neither empty nor a comment, in the shared buffer; nullptr at the end.
  const char* NextLine();
  // Copies the line into the store when it fits; false when the store is full.
  bool Store(char* store, int& count, const char* line);
  const char* Find(const char* store, int count, const char* key) const;

  static constexpr int kLineMax = 1024;
  static char s_szLine[kLineMax + 1];

  FILE* m_pFile = nullptr;
  char* m_pHeader = nullptr;
  char* m_pSection = nullptr;
  int m_nMaxLines = 0;
  int m_nLineWidth = 0;
  int m_nHeaderLines = 0;
  int m_nSectionLines = 0;
};
