// The resource readers work on files in the working folder: each target runs in a folder of
// its own and writes its input there.
#pragma once
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& FuzzWorkFolder()
{
  static std::string folder;
  return folder;
}

// Makes a temporary folder the working folder; it is removed when the process exits.
inline void FuzzEnterWorkFolder()
{
  char tmpl[] = "/tmp/hgmediafuzzXXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
    abort();
  FuzzWorkFolder() = tmpl;
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(FuzzWorkFolder(), ec);
  });
}

inline void FuzzWriteFile(const char* name, const void* data, size_t size)
{
  FILE* f = fopen(name, "wb");
  if (!f)
    abort();
  if (size)
    fwrite(data, 1, size, f);
  fclose(f);
}

inline void FuzzWriteText(const char* name, const std::string& text) { FuzzWriteFile(name, text.data(), text.size()); }
