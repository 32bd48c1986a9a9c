// The clipboard's text: GBK above, UTF-8 on the desktop's clipboard (the null backend keeps it
// in the process, so headless programs and tests behave the same minus the sharing).
#include "platform/clipboard.h"

#include "platform/backend.h"
#include "platform/gbk.h"

bool CopyTextToClipboard(HWND, const char* gbk)
{
  if (!gbk)
    return false;
  std::string utf8;
  if (!GbkToUtf8(gbk, utf8))
    utf8 = GbkToUtf8(std::string_view(gbk));
  return Backend().SetClipboardText(utf8);
}

bool GetClipboardTextGbk(HWND, std::string& gbk)
{
  gbk.clear();
  std::string utf8;
  if (!Backend().GetClipboardText(&utf8))
    return false;
  gbk = Utf8ToGbk(std::string_view(utf8));
  return !gbk.empty();
}
