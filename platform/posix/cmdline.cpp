#include "platform/cmdline.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

#include "platform/gbk.h"
#include "platform/path.h"

namespace {
std::string g_commandLine;
}

void SetProcessArgs(int argc, char** argv)
{
  g_commandLine.clear();
  if (argc < 1 || !argv)
    return;
  // The program's own path in Windows form, ending in ".exe" as the code above expects.
  std::string self;
  char buf[4096];
  std::string native = argv[0];
  if (native.find('/') == std::string::npos) {
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
      native.assign(buf, size_t(n));
  } else if (native[0] != '/' && realpath(argv[0], buf)) {
    native = buf;
  }
  if (!WinPathFromNative(native, self))
    self = "HallGate";
  if (self.size() < 4 || strcasecmp(self.c_str() + self.size() - 4, ".exe") != 0)
    self += ".exe";
  g_commandLine = self;
  // Started by one of ours: the exact text it formed, when it still splits into these arguments
  // (anything else set the variable, or the arguments were changed on the way).
  if (const char* given = getenv(kCommandLineVariable)) {
    std::string line;
    const bool converted = Utf8ToGbk(given, line);
    unsetenv(kCommandLineVariable);
    if (converted) {
      std::vector<std::string> split = SplitCommandLine(line.c_str());
      bool same = split.size() == size_t(argc - 1);
      for (size_t i = 0; same && i < split.size(); ++i)
        same = argv[i + 1] && GbkToUtf8(split[i]) == argv[i + 1];
      if (same) {
        g_commandLine += ' ';
        g_commandLine += line;
        return;
      }
    }
  }
  // The arguments arrive in UTF-8, as a terminal or a desktop file gives them; the code above
  // reads GBK. Bytes that are not UTF-8 (a caller that still sends GBK) are taken as they are.
  for (int i = 1; i < argc; ++i) {
    g_commandLine += ' ';
    std::string gbk;
    if (argv[i] && Utf8ToGbk(argv[i], gbk))
      g_commandLine += gbk;
    else if (argv[i])
      g_commandLine += argv[i];
  }
}

const char* GetCommandLineA() { return g_commandLine.c_str(); }

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
  std::vector<std::string> args;
  if (!commandLine)
    return args;
  const char* p = commandLine;
  for (;;) {
    while (*p == ' ' || *p == '\t')
      ++p;
    if (!*p)
      break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      // A double-byte character is copied whole: its trail may be a backslash.
      if (IsGbkLead((unsigned char)*p) && p[1]) {
        arg.append(p, 2);
        p += 2;
        continue;
      }
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') {
          ++n;
          ++p;
        }
        if (*p == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++p;
          }
          // An even count leaves the quote to toggle below.
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (*p == '"') {
        // "" inside a quoted part is a literal quote.
        if (quoted && p[1] == '"') {
          arg += '"';
          p += 2;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      arg += *p++;
    }
    args.push_back(arg);
  }
  return args;
}
