// Helpers every resource loader shares: little-endian fields, exact reads, decimal values and
// paths below the working folder.
#pragma once
#include <cstdio>
#include <string>

#include "platform/types.h"

namespace media_io {

inline WORD Get16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
inline DWORD Get32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }
inline void Put16(BYTE* p, WORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline void Put32(BYTE* p, DWORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); p[3] = BYTE(v >> 24); }

// True when all size bytes were read.
inline bool ReadExact(FILE* f, void* buffer, size_t size) { return fread(buffer, 1, size, f) == size; }

// atoi's reading of a value (leading blanks, sign, digits), clamped instead of overflowing;
// none gives 0.
int ParseInt(const char* text);

// working folder + "\" + relative name (Windows form).
std::string WorkingPath(const char* relative);

// Closes a file at the end of a scope.
struct FileCloser {
  FILE* f;
  ~FileCloser() { if (f) fclose(f); }
};

}  // namespace media_io
