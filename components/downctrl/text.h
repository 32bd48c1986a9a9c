// printf into a string and system errors in words, for the component's status and error
// texts (GBK). Conversion between
// GBK and UTF-8 is the platform's (platform/gbk.h).
#pragma once
#include <string>

namespace downctrl {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// What a system error number means, in Chinese (the system's own texts are English).
std::string ErrnoText(int error);

}  // namespace downctrl
