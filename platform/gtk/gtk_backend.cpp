// The GTK backend's table, and opening the display it needs.
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/gtk_internal.h"

namespace {

bool TreeClickAt(HWND, int, int, int, bool) { return false; }  // a desktop gets real clicks
bool TreeKeyDown(HWND, int) { return false; }                  // and real keys

const PlatformBackend kGtk = {
  "gtk",
  gtkplat::CreateTopLevel, gtkplat::ShowNewTopLevel, gtkplat::CreateChild, gtkplat::DestroyWidgets,
  gtkplat::Moved, gtkplat::ScreenPos, gtkplat::SetTitle, gtkplat::Show, gtkplat::BeginDrag, gtkplat::Flash,
  gtkplat::Focus, gtkplat::KeyState, gtkplat::CursorPos, gtkplat::ApplyCursor, gtkplat::ImeCaret,
  gtkplat::ImeReset,
  gtkplat::Desktop,
  gtkplat::Presented,
  gtkplat::MessageBox,
  gtkplat::SetClipboardText, gtkplat::GetClipboardText,
  gtkplat::TreeCreate, gtkplat::TreeChanged, gtkplat::TreeTextRect, TreeClickAt,
  TreeKeyDown,
  gtkplat::PopupShow, gtkplat::PopupClose, gtkplat::PopupChoose,
  gtkplat::FileIcon16,
  gtkplat::WindowActive,
  gtkplat::AccessibleChanged, gtkplat::AccessibleName,
};

}  // namespace

const PlatformBackend* OpenGtkBackend(const char* applicationId, bool gl)
{
  // The programs format their texts themselves: the C library stays in the "C" locale except for
  // the character type, which the toolkit needs in UTF-8 to name windows and to talk to input
  // methods (the user's own locale when it is UTF-8), and the messages' language, in which the
  // toolkit shows its own texts (its dialogs' buttons, the names it gives for accessibility).
  // A locale that is not installed leaves the "C" one.
  gtk_disable_setlocale();
  const char* ctype = setlocale(LC_CTYPE, "");
  if (!ctype || !(strstr(ctype, "UTF-8") || strstr(ctype, "utf8") || strstr(ctype, "UTF8") || strstr(ctype, "utf-8")))
    setlocale(LC_CTYPE, "C.UTF-8");
  setlocale(LC_MESSAGES, "");
  // One name for the desktop: the X11 class and the Wayland application id are the desktop
  // entry's id, so the shell finds the icon and groups the windows with their launcher.
  // (The toolkit's start makes the class the name with a capital; it is set again after it.)
  bool named = applicationId && *applicationId;
  if (named)
    g_set_prgname(applicationId);
  // The toolkit reads GDK_GL while it opens the display; the programs this one starts get the
  // environment it was given.
  bool glOff = !gl && !getenv("GDK_GL");
  if (glOff)
    setenv("GDK_GL", "disable", 1);
  bool display = gtk_init_check(nullptr, nullptr);
  // A display that is named but refuses the connection for a moment (a busy X server's
  // listening queue) gets a few more tries before the program gives up.
  for (int i = 0; !display && getenv("DISPLAY") && *getenv("DISPLAY") && i < 5; ++i) {
    g_usleep(200000);
    display = gtk_init_check(nullptr, nullptr);
  }
  if (glOff)
    unsetenv("GDK_GL");
  if (display && named)
    gdk_set_program_class(applicationId);
  return display ? &kGtk : nullptr;
}
