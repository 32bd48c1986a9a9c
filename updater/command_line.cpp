#include "updater/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace updater {

bool ParseUpdateCommandLine(const char* commandLine, ParsedCommandLine& out, std::string& error)
{
  out = ParsedCommandLine();
  out.line = " ";
  out.line += commandLine ? commandLine : "";
  if (out.line.size() > size_t(kCommandLineBuffer - 1))
    out.line.resize(kCommandLineBuffer - 1);

  // '(' and ')' and ".exe" are plain ASCII below any double-byte trail byte, so a byte scan is safe.
  size_t at = out.line.find(".exe");
  if (at == std::string::npos) {
    error = "命令行查找\"exe\"错误！无法激活下载。";
    return false;
  }
  // The lobby writes exactly six groups with blanks between them. Anything else (a bracket
  // left open or closed twice, text between the groups, a seventh group) means a text inside a
  // group broke out of it, and its fields cannot be trusted: refused.
  int opened = 0, closed = 0;
  size_t start = 0;
  bool any = false;
  for (size_t i = at; i < out.line.size(); ++i) {
    char c = out.line[i];
    if (c == '(') {
      if (opened == 0) start = i + 1;
      ++opened;
      any = true;
    } else if (c == ')') {
      if (opened == 0) {
        error = "命令行的括号不成对！无法激活下载。";
        return false;
      }
      ++closed;
      if (closed == opened) {
        out.groups.push_back(out.line.substr(start, i - start));
        opened = closed = 0;
      }
    } else if (opened == 0 && any && c != ' ' && c != '\t') {
      error = "命令行的参数组之间有多余的文字！无法激活下载。";
      return false;
    }
  }
  if (opened != 0) {
    error = "命令行的括号不成对！无法激活下载。";
    return false;
  }
  if (out.groups.size() != 6) {
    error = "参数数目错误！无法激活下载。";
    return false;
  }
  // The four texts are handed on in fields of 260 bytes: a longer one is refused, never cut.
  for (int i = 2; i < 6; ++i) {
    if (out.groups[size_t(i)].size() > size_t(kParamTextSize - 1)) {
      char buf[160];
      snprintf(buf, sizeof buf, "命令行第%d组参数过长（%d个字符，最多259个）！无法激活下载。", i + 1,
               int(out.groups[size_t(i)].size()));
      error = buf;
      return false;
    }
  }
  out.cmd.dwServerAddr = ParseServerAddress(out.groups[0].c_str());
  out.cmd.nPort = ParsePort(out.groups[1].c_str());
  for (int i = 0; i < PARAM_TEXT_COUNT; ++i) {
    const std::string& g = out.groups[size_t(i + 2)];
    memcpy(out.cmd.szText[i], g.data(), g.size());
    out.cmd.szText[i][g.size()] = '\0';
  }
  return true;
}

DWORD ParseServerAddress(const char* text)
{
  DWORD value = 0x7F000001;
  int n[4] = {};
  int count = sscanf(text ? text : "", "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]);
  // "10.1" replaces two bytes and gives 0x7F00010A. For empty text sscanf returns a negative
  // count, so the start value stays. Numbers above 255 keep their low byte: 300 becomes 44.
  for (int i = 0; i < count && i < 4; ++i)
    value = (value & ~(DWORD(0xFF) << (8 * i))) | (DWORD(BYTE(n[i])) << (8 * i));
  return value;
}

int ParsePort(const char* text)
{
  // atoi's reading without its undefined overflow: the digits wrap as a 32-bit value would.
  const char* p = text ? text : "";
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + uint32_t(*p++ - '0');
  // Negated while unsigned, where wrapping is defined. "80x" gives 80 and "4294967297" gives 1.
  return int(negative ? 0u - v : v);
}

void SplitCompletionCommand(const char* command, std::string& file, std::string& parameters, std::string& directory)
{
  file.clear();
  parameters.clear();
  directory.clear();
  std::string s = command ? command : "";
  size_t first = s.find('/');
  if (first == std::string::npos) {
    file = s;
    return;
  }
  file = s.substr(0, first);
  size_t second = s.find('/', first + 1);
  if (second == std::string::npos) {
    parameters = s.substr(first + 1);
    return;
  }
  parameters = s.substr(first + 1, second - first - 1);
  // Later slashes stay in the folder: "a.exe/-x/c:/d" gives "a.exe", "-x" and "c:/d".
  directory = s.substr(second + 1);
}

}  // namespace updater
