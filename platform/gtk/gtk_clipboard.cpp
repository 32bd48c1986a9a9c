// The desktop's clipboard, in UTF-8.
#include <gtk/gtk.h>

#include "platform/gtk/gtk_internal.h"

bool gtkplat::SetClipboardText(const std::string& utf8)
{
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), int(utf8.size()));
  return true;
}

bool gtkplat::GetClipboardText(std::string* utf8)
{
  // Runs the main loop until the clipboard's owner answers, so other events can be dispatched
  // before this returns. Null means no text.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text)
    return false;
  *utf8 = text;
  g_free(text);
  return true;
}
