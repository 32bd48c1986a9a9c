/* Runs inside Wine and starts a Windows program the way a Windows parent would: with exactly the
 * command line the parent formed (which need not begin with the program's name), in the current
 * folder, then waits for it and ends with its exit code. Wine itself would rebuild the command
 * line from the program's Linux arguments, quoted and led by the program's path.
 *
 *   hallgate-wine-start.exe [-n] PROGRAM xHEX
 *
 * PROGRAM is the Linux path of the program; HEX is the command line's bytes in the code page
 * (GBK), two hex digits each, so that no conversion on the way can touch them. -n puts the
 * program's Windows name, quoted, in front of them, as the Windows shell does for the
 * parameters it is given.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

typedef WCHAR* (CDECL* DosNameFn)(const char*);

static int HexDigit(WCHAR c)
{
  if (c >= L'0' && c <= L'9')
    return c - L'0';
  if (c >= L'a' && c <= L'f')
    return c - L'a' + 10;
  if (c >= L'A' && c <= L'F')
    return c - L'A' + 10;
  return -1;
}

/* "x" followed by pairs of hex digits; NULL for anything else. */
static char* DecodeHex(const WCHAR* text)
{
  if (text[0] != L'x')
    return NULL;
  size_t n = wcslen(text + 1);
  if (n % 2)
    return NULL;
  char* out = (char*)malloc(n / 2 + 1);
  if (!out)
    return NULL;
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
      free(out);
      return NULL;
    }
    out[i] = (char)(hi * 16 + lo);
  }
  out[n / 2] = '\0';
  return out;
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
  int withName = argc == 4 && wcscmp(argv[1], L"-n") == 0;
  if (argc != 3 + withName) {
    fwprintf(stderr, L"usage: hallgate-wine-start.exe [-n] PROGRAM xHEX\n");
    return 2;
  }
  char* line = DecodeHex(argv[2 + withName]);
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
    fwprintf(stderr, L"hallgate-wine-start: cannot start %ls (error %lu)\n", program, GetLastError());
    return 2;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return (int)code;
}
