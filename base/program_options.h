// The options every program on this desktop answers without starting: --help and --version,
// when one of them is the only argument. Anything else is the program's own command line.
#pragma once

// Prints the usage text or "<program> <version>" to standard output (UTF-8) and returns true
// for those two; the caller then exits with 0 before opening any window.
bool AnswerInfoOption(int argc, char** argv, const char* program, const char* usage);
