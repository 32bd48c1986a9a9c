// A download component for the updater's tests. It downloads nothing: Run and GetErrorInfo
// answer from a script file named by QZ_SCRIPT, one step per Run call (the last step repeats):
//   <percent> <done> <total> <text, or "-" for none>
// A first line "refuse <text>" makes SetDownParams refuse with that text. A line "wait <file>"
// holds the step before it until that file exists. The parameters
// SetDownParams receives are written to the file named by QZ_RECORD.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Step {
  int percent = 0, done = 0, total = 0;
  bool hasText = false;
  std::string text;
  std::string waitFor;  // a "wait" line after it
};

std::vector<Step> g_steps;
size_t g_next = 0;
const Step* g_current = nullptr;
std::string g_refusal;

void LoadScript()
{
  const char* path = getenv("QZ_SCRIPT");
  std::ifstream f(path ? path : "");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("refuse ", 0) == 0) {
      g_refusal = line.substr(7);
      continue;
    }
    if (line.rfind("wait ", 0) == 0) {
      if (!g_steps.empty()) g_steps.back().waitFor = line.substr(5);
      continue;
    }
    std::istringstream in(line);
    Step s;
    if (!(in >> s.percent >> s.done >> s.total)) continue;
    in.get();
    std::getline(in, s.text);
    s.hasText = s.text != "-";
    g_steps.push_back(s);
  }
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef SCRIPTED_WITHOUT_TESTADD
EXPORT int32_t TestAdd(int32_t a, int32_t b) { return a + b; }
#endif

EXPORT int32_t SetDownParams(uint32_t addr, int32_t port, const char* package, const char* dest, const char* completion,
                             const char* finalText, const unsigned char* proxy)
{
  LoadScript();
  if (const char* rec = getenv("QZ_RECORD")) {
    if (FILE* f = fopen(rec, "wb")) {
      int32_t type;
      memcpy(&type, proxy + 4, 4);
      fprintf(f, "%08x\n%d\n%s\n%s\n%s\n%s\n%d\n%s\n", addr, port, package, dest, completion, finalText, type,
              reinterpret_cast<const char*>(proxy + 16));
      fclose(f);
    }
  }
  return g_refusal.empty() ? 0 : 1;
}

EXPORT int32_t Run(int32_t* done, int32_t* total)
{
  if (g_steps.empty()) return 0;
  const bool held = g_current && !g_current->waitFor.empty() && access(g_current->waitFor.c_str(), F_OK) != 0;
  if (!held) g_current = &g_steps[g_next < g_steps.size() ? g_next++ : g_steps.size() - 1];
  *done = g_current->done;
  *total = g_current->total;
  return g_current->percent;
}

EXPORT const char* GetErrorInfo(void)
{
  if (!g_refusal.empty() && !g_current) return g_refusal.c_str();
  return g_current && g_current->hasText ? g_current->text.c_str() : nullptr;
}
