/* A Windows game client for the demo and the tests: shows the command line, the working folder
 * and the code page it was started with, in Chinese, in a window of its own.
 *
 * HALLGATE_STANDIN_LOG   a file (Linux path) the client appends its start to: the command line,
 *                        the working folder (both as GetCommandLineA and GetCurrentDirectoryA
 *                        give them, in the code page) and the code page number
 * HALLGATE_STANDIN_EXIT  milliseconds after which it ends by itself (0: at once, no window)
 * HALLGATE_STANDIN_CODE  the exit code it ends with (default 0)
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef WCHAR* (CDECL* DosNameFn)(const char*);

static int g_exitCode;
static WCHAR* g_shown;
static HFONT g_font;

/* A Linux path as a Windows one: Wine's own conversion when it offers it, else the Z: drive. */
static WCHAR* DosName(const char* unixPath)
{
  DosNameFn dosName = (DosNameFn)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name");
  if (dosName) {
    WCHAR* w = dosName(unixPath);
    if (w)
      return w;
  }
  int n = MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, NULL, 0);
  WCHAR* w = (WCHAR*)calloc((size_t)n + 2, sizeof(WCHAR));
  if (!w)
    return NULL;
  w[0] = L'Z';
  w[1] = L':';
  MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, w + 2, n);
  for (WCHAR* p = w; *p; ++p)
    if (*p == L'/')
      *p = L'\\';
  return w;
}

static void AppendRecord(const char* unixPath, const char* line, const char* cwd, UINT acp)
{
  WCHAR* name = DosName(unixPath);
  if (!name)
    return;
  HANDLE f = CreateFileW(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE)
    return;
  char head[64];
  size_t size = strlen(line) + strlen(cwd) + 128;
  char* rec = (char*)malloc(size);
  if (rec) {
    snprintf(head, sizeof head, "%u", acp);
    int n = snprintf(rec, size, "program=SampleWinClient\ncmdline=%s\ncwd=%s\nacp=%s\nend\n", line, cwd, head);
    DWORD written = 0;
    if (n > 0)
      WriteFile(f, rec, (DWORD)n, &written, NULL);
    free(rec);
  }
  CloseHandle(f);
}

/* Code-page text as UTF-16 for the window. */
static WCHAR* Wide(const char* text)
{
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
  WCHAR* w = (WCHAR*)calloc((size_t)n + 1, sizeof(WCHAR));
  if (w)
    MultiByteToWideChar(CP_ACP, 0, text, -1, w, n);
  return w;
}

static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    InflateRect(&r, -12, -12);
    HGDIOBJ old = SelectObject(dc, g_font);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, g_shown, -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_TIMER:
    DestroyWindow(hwnd);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(g_exitCode);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR args, int show)
{
  (void)prev;
  (void)args;
  const char* line = GetCommandLineA();
  char cwd[MAX_PATH * 2] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  UINT acp = GetACP();
  const char* code = getenv("HALLGATE_STANDIN_CODE");
  g_exitCode = code ? atoi(code) : 0;
  const char* log = getenv("HALLGATE_STANDIN_LOG");
  if (log && *log)
    AppendRecord(log, line, cwd, acp);
  const char* stay = getenv("HALLGATE_STANDIN_EXIT");
  int stayMs = stay ? atoi(stay) : -1;
  if (stayMs == 0)
    return g_exitCode;

  WCHAR* wLine = Wide(line);
  WCHAR* wCwd = Wide(cwd);
  size_t size = wcslen(wLine ? wLine : L"") + wcslen(wCwd ? wCwd : L"") + 512;
  g_shown = (WCHAR*)calloc(size, sizeof(WCHAR));
  if (!g_shown)
    return 1;
  _snwprintf(g_shown, size - 1,
             L"Windows 示例游戏客户端：由大厅通过 Wine 启动。\n\n命令行：[%ls]\n工作目录：%ls\n代码页：%u%ls",
             wLine ? wLine : L"", wCwd ? wCwd : L"", acp, acp == 936 ? L"（简体中文 GBK）" : L"（不是 936，中文会显示错误）");

  g_font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"SampleWinClient";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowW(L"SampleWinClient", L"Windows 示例游戏客户端", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 560, 260, NULL, NULL, instance, NULL);
  if (!hwnd) {
    /* No display for Wine: stay as long as asked all the same, so the lobby sees it running. */
    if (stayMs > 0)
      Sleep((DWORD)stayMs);
    return stayMs > 0 ? g_exitCode : 1;
  }
  ShowWindow(hwnd, show ? show : SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  if (stayMs > 0)
    SetTimer(hwnd, 1, (UINT)stayMs, NULL);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return (int)msg.wParam;
}
