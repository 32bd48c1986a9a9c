// Message boxes: caption, text, buttons and icon in, the button pressed out.
#pragma once
#include <functional>
#include "platform/types.h"

enum : UINT {
  MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_ABORTRETRYIGNORE = 0x02, MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04, MB_RETRYCANCEL = 0x05, MB_ICONERROR = 0x10, MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40, MB_ICONASTERISK = 0x40, MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200, MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Text and caption are GBK. Safe from any thread: a box asked for on another thread is shown by
// the UI thread while the asking thread waits for the answer. Without a display the box is
// written to standard error and the default button's result returned.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Tests replace the real boxes; an empty function restores them. The hook is called where a
// real box would be shown: on the UI thread when one serves requests, else on the asking thread.
using MessageBoxHook = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
