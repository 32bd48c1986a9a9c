/*
 * Matches a lone argument exactly against two fixed words and reports whether it printed an
 * answer.
 */
#include "base/program_options.h"

#include <cstdio>
#include <cstring>

#include "build_settings.h"

bool AnswerInfoOption(int argc, char** argv, const char* program, const char* usage)
{
  // argc counts the program name, so "--help x" gives 3 and is declined.
  if (argc != 2 || !argv || !argv[1])
    return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    // With fputs, a percent sign in usage prints literally.
    std::fputs(usage, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, HALLGATE_VERSION);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
