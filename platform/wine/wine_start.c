/* Runs inside Wine and starts a Windows program the way a Windows parent would: with exactly the
 * command line the parent formed (which need not begin with the program's name), in the current
 * folder, then waits for it and ends with its exit code. Wine itself would rebuild the command
 * line from the program's Linux arguments, quoted and led by the program's path.
 *
 *   hallgate-wine-start.exe [-n] PROGRAM     the command line's bytes (code page) on standard input
 *   hallgate-wine-start.exe -p               ends at once with 0 (tells whether Wine runs it at all)
 *
 * PROGRAM is the Linux path of the program. The command line comes as raw bytes on standard
 * input, read to its end, so nothing on the way can touch them and nothing doubles their length
 * (a Windows command line holds at most 32767 characters). -n puts the program's Windows name,
 * quoted, in front of them, as the Windows shell does for the parameters it is given.
 *
 * On standard output it says how the start goes, one line each: "started" once the program's
 * process exists, "ready" once it waits for input (its first window is up, or it is a console
 * program), "exit XXXXXXXX" with its exit code in hex when it has ended, "fail N" with the
 * Windows error when it could not be started.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef WCHAR* (CDECL* DosNameFn)(const char*);

/* Standard input to its end; NULL when it holds a NUL (no command line can). */
static char* ReadLine(void)
{
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  size_t size = 0, cap = 4096;
  char* out = (char*)malloc(cap);
  if (!out)
    return NULL;
  for (;;) {
    if (size + 4096 + 1 > cap) {
      char* grown = (char*)realloc(out, cap *= 2);
      if (!grown) {
        free(out);
        return NULL;
      }
      out = grown;
    }
    DWORD got = 0;
    if (in == NULL || in == INVALID_HANDLE_VALUE || !ReadFile(in, out + size, 4096, &got, NULL) || got == 0)
      break;
    size += got;
  }
  if (memchr(out, 0, size)) {
    free(out);
    return NULL;
  }
  out[size] = '\0';
  return out;
}

static void Say(const char* format, unsigned long value)
{
  char text[64];
  int n = snprintf(text, sizeof text, format, value);
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (n > 0 && out != NULL && out != INVALID_HANDLE_VALUE)
    WriteFile(out, text, (DWORD)n, &written, NULL);
}

/* The Windows name of a Linux path, as Wine's drive mapping gives it. */
static WCHAR* DosName(const WCHAR* unixPath)
{
  int n = WideCharToMultiByte(CP_UTF8, 0, unixPath, -1, NULL, 0, NULL, NULL);
  char* utf8 = (char*)malloc((size_t)n);
  if (!utf8)
    return NULL;
  WideCharToMultiByte(CP_UTF8, 0, unixPath, -1, utf8, n, NULL, NULL);
  DosNameFn dosName = (DosNameFn)(void (*)(void))GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
  WCHAR* dos = dosName ? dosName(utf8) : NULL;
  free(utf8);
  return dos;
}

int wmain(int argc, WCHAR** argv)
{
  if (argc == 2 && wcscmp(argv[1], L"-p") == 0)
    return 0;
  int withName = argc == 3 && wcscmp(argv[1], L"-n") == 0;
  if (argc != 2 + withName) {
    fwprintf(stderr, L"usage: hallgate-wine-start.exe [-n] PROGRAM < command line\n");
    return 2;
  }
  char* line = ReadLine();
  WCHAR* program = DosName(argv[1 + withName]);
  if (!line || !program) {
    fwprintf(stderr, L"hallgate-wine-start: bad program or command line\n");
    return 2;
  }
  /* The code page's bytes as the text CreateProcessA would make of them, after
   * "\"PROGRAM\" " with -n (no blank when there are no parameters). */
  int n = MultiByteToWideChar(CP_ACP, 0, line, -1, NULL, 0);
  size_t head = withName ? wcslen(program) + 3 : 0;
  WCHAR* wideLine = (WCHAR*)calloc(head + (size_t)n + 1, sizeof(WCHAR));
  if (!wideLine)
    return 2;
  if (withName) {
    wcscpy(wideLine, L"\"");
    wcscat(wideLine, program);
    wcscat(wideLine, line[0] ? L"\" " : L"\"");
  }
  MultiByteToWideChar(CP_ACP, 0, line, -1, wideLine + wcslen(wideLine), n);

  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessW(program, wideLine, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    DWORD error = GetLastError();
    fwprintf(stderr, L"hallgate-wine-start: cannot start %ls (error %lu)\n", program, error);
    Say("fail %lu\n", error);
    return 2;
  }
  CloseHandle(pi.hThread);
  Say("started\n", 0);
  /* Returns once the program waits for input, at once for a console program, or when it ends. */
  WaitForInputIdle(pi.hProcess, INFINITE);
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
    Say("ready\n", 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  Say("exit %08lx\n", code);
  return (int)code;
}
