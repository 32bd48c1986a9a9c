// The script reader on any file: the first two bytes choose the store sizes, the rest is the
// file. Values found must lie inside the stored lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/script_reader.h"
#include "platform/path.h"

namespace {

std::string g_fileWin;
std::string g_fileNative;
std::string g_folder;

void Cleanup()
{
  unlink(g_fileNative.c_str());
  rmdir(g_folder.c_str());
}

void Prepare()
{
  if (!g_fileNative.empty())
    return;
  // Memory-backed when the system has it: the file is rewritten for every input.
  char shm[] = "/dev/shm/hgfuzzscriptXXXXXX";
  char tmp[] = "/tmp/hgfuzzscriptXXXXXX";
  char* tmpl = mkdtemp(shm);
  if (!tmpl)
    tmpl = mkdtemp(tmp);
  if (!tmpl)
    abort();
  g_folder = tmpl;
  g_fileNative = g_folder + "/List.ini";
  atexit(Cleanup);
  if (!WinPathFromNative(g_fileNative, g_fileWin))
    abort();
}

void Check(const char* value, int width)
{
  if (value && strlen(value) >= size_t(width))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  Prepare();
  int width = 1 + data[0];
  int lines = 1 + (data[1] & 0x3F);
  FILE* f = fopen(g_fileNative.c_str(), "wb");
  if (!f)
    abort();
  fwrite(data + 2, 1, size - 2, f);
  fclose(f);

  ScriptReader reader;
  if (!reader.Init(lines, width))
    abort();
  if (!reader.Open(g_fileWin.c_str()))
    abort();
  if (reader.HeaderLineCount() > lines)
    abort();
  Check(reader.GetHeaderValue("FNAME="), width);
  Check(reader.GetHeaderValue(""), width);
  const char* prefix = (data[1] & 0x40) ? "" : "PIC_ITEM";
  int number = 0;
  for (int i = 0; i < 100000 && reader.FindSection(prefix, &number); ++i) {
    if (reader.SectionLineCount() > lines)
      abort();
    Check(reader.GetSectionValue("FNAME="), width);
    Check(reader.GetSectionValue("TYPE="), width);
  }
  return 0;
}
