// Text helpers of the download component: GBK <-> UTF-8 and printf into a string.
#pragma once
#include <string>

namespace downctrl {

// False (out cleared) when the GBK text has a sequence that does not convert.
bool GbkToUtf8(const std::string& gbk, std::string& out);
// Unconvertible characters become '?'. Used for file names and library texts shown to the user.
std::string Utf8ToGbkLossy(const std::string& utf8);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace downctrl
