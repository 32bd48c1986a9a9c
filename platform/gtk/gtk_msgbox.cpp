// Message boxes as GtkMessageDialog: buttons and icon from the MB_* flags, the answer as IDOK ...
// IDNO. Runs on the UI thread (msgbox.cpp brings boxes of other threads here).
#include <gtk/gtk.h>

#include <vector>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/msgbox.h"

namespace {

// Button labels as the desktop's Chinese boxes show them (UTF-8: this file's narrow literals
// are GBK).
const char* Label(int id)
{
  switch (id) {
  case IDOK: return reinterpret_cast<const char*>(u8"确定");
  case IDCANCEL: return reinterpret_cast<const char*>(u8"取消");
  case IDABORT: return reinterpret_cast<const char*>(u8"中止(_A)");
  case IDRETRY: return reinterpret_cast<const char*>(u8"重试(_R)");
  case IDIGNORE: return reinterpret_cast<const char*>(u8"忽略(_I)");
  case IDYES: return reinterpret_cast<const char*>(u8"是(_Y)");
  case IDNO: return reinterpret_cast<const char*>(u8"否(_N)");
  default: return "?";
  }
}

std::vector<int> Buttons(UINT type)
{
  switch (type & 0x0F) {
  case MB_OKCANCEL: return {IDOK, IDCANCEL};
  case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
  case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
  case MB_YESNO: return {IDYES, IDNO};
  case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
  default: return {IDOK};
  }
}

GtkMessageType Icon(UINT type)
{
  switch (type & 0xF0) {
  case MB_ICONERROR: return GTK_MESSAGE_ERROR;
  case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
  case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
  case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
  default: return GTK_MESSAGE_OTHER;
  }
}

}  // namespace

int gtkplat::MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
  // A child's box belongs to its top level.
  while (IsWindow(owner) && owner->parent)
    owner = owner->parent;
  GtkParts* p = IsWindow(owner) ? Parts(owner) : nullptr;
  GtkWindow* parent = p && p->window ? GTK_WINDOW(p->window) : nullptr;
  std::string utf8Text = GbkToUtf8(std::string_view(text));
  std::string utf8Caption = GbkToUtf8(std::string_view(caption));
  GtkWidget* dlg = gtk_message_dialog_new(parent, GtkDialogFlags(parent ? GTK_DIALOG_MODAL : 0), Icon(type),
                                          GTK_BUTTONS_NONE, "%s", utf8Text.c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), utf8Caption.c_str());
  // Modal and transient for its window, which keeps it over that window; where it goes is the
  // desktop's (an X11 window manager takes the centre asked for here; a Wayland compositor
  // places it itself). A box without a window is an ordinary new window, shown in front as any.
  gtk_window_set_position(GTK_WINDOW(dlg), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

  std::vector<int> ids = Buttons(type);
  for (int id : ids)
    gtk_dialog_add_button(GTK_DIALOG(dlg), Label(id), id);
  size_t def = (type & 0xF00) >> 8;
  if (def >= ids.size())
    def = 0;
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), ids[def]);
  GtkWidget* defButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), ids[def]);

  // Closing the box (Escape, the desktop's close) is its negative answer: Cancel where there
  // is one, else No, OK for a lone OK button; a box of Abort, Retry and Ignore has none and
  // refuses it.
  int closeAnswer = 0;
  for (int id : ids)
    if (id == IDNO && !closeAnswer)
      closeAnswer = IDNO;
  for (int id : ids)
    if (id == IDCANCEL)
      closeAnswer = IDCANCEL;
  if (ids.size() == 1)
    closeAnswer = ids[0];
  if (!closeAnswer)
    gtk_window_set_deletable(GTK_WINDOW(dlg), FALSE);

  gtk_widget_show_all(dlg);
  if (defButton)
    gtk_widget_grab_focus(defButton);
  gtk_window_present(GTK_WINDOW(dlg));
  int answer = 0;
  while (!answer) {
    int r = gtk_dialog_run(GTK_DIALOG(dlg));
    if (r > 0)
      answer = r;
    else if (closeAnswer)
      answer = closeAnswer;
    else if (r == GTK_RESPONSE_NONE)
      answer = ids[def];  // the dialog went away without an answer
  }
  gtk_widget_destroy(dlg);
  return answer;
}
