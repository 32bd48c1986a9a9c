// Loadable libraries through dlopen.
#include <dlfcn.h>

#include <cstring>

#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

thread_local int t_errorCode = 0;
thread_local std::string t_errorText;

void SetError(int code, std::string text)
{
  t_errorCode = code;
  t_errorText = std::move(text);
}

}  // namespace

void* LoadLibraryA(const char* winPath)
{
  std::string native;
  if (!winPath || !ResolveLibrary(winPath, native)) {
    SetError(126, "找不到指定的模块。");
    return nullptr;
  }
  // dlopen searches the system's folders for a bare name; the library is meant to come from
  // the folder it was named in.
  if (native.find('/') == std::string::npos)
    native = "./" + native;
  dlerror();
  void* lib = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    SetError(193, Utf8ToGbk(why ? why : "dlopen"));
    return nullptr;
  }
  SetError(0, std::string());
  return lib;
}

void* GetProcAddress(void* library, const char* name)
{
  if (!library || !name) {
    SetError(127, "找不到指定的程序。");
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(library, name);
  if (!sym) {
    SetError(127, "找不到指定的程序。");
    return nullptr;
  }
  return sym;
}

bool FreeLibrary(void* library) { return library && dlclose(library) == 0; }

int LibraryErrorCode() { return t_errorCode; }

std::string LibraryErrorText() { return t_errorText; }
