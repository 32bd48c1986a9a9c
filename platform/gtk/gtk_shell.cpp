// The shell: addresses open in the desktop's default browser (GIO), programs start as child
// processes, other files open with their default application.
#include <gio/gio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/path.h"
#include "platform/process.h"

namespace {

bool LaunchDefault(const std::string& uri)
{
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error)
    g_error_free(error);
  return ok;
}

bool IsWebAddress(const char* file)
{
  return strncasecmp(file, "http://", 7) == 0 || strncasecmp(file, "https://", 8) == 0;
}

// "\x\y", "C:\x" and "C:/x" name a file from a root; anything else is relative.
bool IsRooted(const char* file)
{
  return file[0] == '\\' || file[0] == '/' || (file[0] && file[1] == ':');
}

}  // namespace

bool OpenUrl(const char* url)
{
  std::string utf8;
  if (!url || !*url || !GbkToUtf8(url, utf8))
    return false;
  return LaunchDefault(utf8);
}

bool ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters, const char* folder)
{
  if (!file || !*file)
    return false;
  if (verb && *verb && strcasecmp(verb, "open") != 0 && strcasecmp(verb, "runas") != 0)
    return false;
  if (IsWebAddress(file))
    return OpenUrl(file);

  // A relative name is looked up in the given folder first, then in the current one.
  std::vector<std::string> candidates;
  if (!IsRooted(file) && folder && *folder) {
    std::string f(folder);
    if (f.back() != '\\' || GbkCutLength(f.c_str(), f.size() - 1) != f.size() - 1)
      f += '\\';
    candidates.push_back(f + file);
  }
  candidates.push_back(file);
  for (const std::string& winPath : candidates) {
    std::string native;
    if (!ResolveProgram(winPath.c_str(), native))
      continue;
    // A Windows program need not be marked executable: the process start runs it through Wine.
    if (access(native.c_str(), X_OK) == 0 || IsWindowsProgram(native.c_str())) {
      ProcessHandle child;
      return ShellStartProcess(winPath.c_str(), parameters, folder, &child);
    }
    char absolute[PATH_MAX];
    if (!realpath(native.c_str(), absolute))
      return false;
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    if (!uri)
      return false;
    bool ok = LaunchDefault(uri);
    g_free(uri);
    return ok;
  }
  return false;
}
