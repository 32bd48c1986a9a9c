// The clipboard through GTK. Without a display (headless runs) the text stays in the process,
// so programs and tests behave the same minus the sharing with other programs.
#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include "platform/gbk.h"

namespace {

std::string g_localText;  // the clipboard when there is no display

GtkClipboard* SystemClipboard()
{
  if (!gdk_display_get_default())
    return nullptr;
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

}  // namespace

bool CopyTextToClipboard(HWND, const char* gbk)
{
  if (!gbk)
    return false;
  GtkClipboard* cb = SystemClipboard();
  if (!cb) {
    g_localText = gbk;
    return true;
  }
  std::string utf8;
  if (!GbkToUtf8(gbk, utf8))
    utf8 = GbkToUtf8(std::string_view(gbk));
  gtk_clipboard_set_text(cb, utf8.c_str(), int(utf8.size()));
  return true;
}

bool GetClipboardTextGbk(HWND, std::string& gbk)
{
  gbk.clear();
  GtkClipboard* cb = SystemClipboard();
  if (!cb) {
    gbk = g_localText;
    return !gbk.empty();
  }
  gchar* text = gtk_clipboard_wait_for_text(cb);
  if (!text)
    return false;
  gbk = Utf8ToGbk(std::string_view(text));
  g_free(text);
  return !gbk.empty();
}
