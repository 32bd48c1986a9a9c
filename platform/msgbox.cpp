#include "platform/msgbox.h"

#include <cstdio>
#include <mutex>

#include "platform/gbk.h"
#include "platform/backend.h"
#include "platform/ui_thread.h"

namespace {
std::mutex g_hookLock;
MessageBoxHook g_hook;

int DefaultButton(UINT type)
{
  static const int kButtons[][3] = {
    {IDOK, 0, 0},          {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
    {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},  {IDRETRY, IDCANCEL, 0},
  };
  UINT kind = type & 0x0F;
  if (kind > MB_RETRYCANCEL)
    kind = MB_OK;
  UINT def = (type & 0xF00) >> 8;  // MB_DEFBUTTON2 / 3
  int id = def < 3 ? kButtons[kind][def] : 0;
  return id ? id : kButtons[kind][0];
}

int ToStderr(const char* text, const char* caption, UINT type)
{
  fprintf(stderr, "[%s] %s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
  return DefaultButton(type);
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
  std::lock_guard<std::mutex> g(g_hookLock);
  g_hook = std::move(hook);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> g(g_hookLock);
    hook = g_hook;
  }
  if (!text)
    text = "";
  if (!caption)
    caption = "";
  auto show = [&]() -> int {
    if (hook)
      return hook(owner, text, caption, type);
    if (IsUiThread())
      if (int answer = Backend().MessageBox(owner, text, caption, type))
        return answer;
    // No box on this backend (headless): it goes to standard error and its default button answers.
    return ToStderr(text, caption, type);
  };
  if (IsUiThread())
    return show();
  // Another thread: the UI thread shows the box while this one waits for the answer.
  int result = 0;
  if (RunOnUiThread([&] { result = show(); }))
    return result;
  // No UI thread serves requests (no loop, or it has ended): a hook answers here, else stderr.
  if (hook)
    return hook(owner, text, caption, type);
  return ToStderr(text, caption, type);
}
