// The popup menu as a GtkMenu at the pointer. Its items post WM_COMMAND through popup_menu.cpp;
// the menu is destroyed once it has gone away (after its item's activation, which GTK signals
// after the menu's deactivation).
#include <gtk/gtk.h>

#include "platform/gbk.h"
#include "platform/gtk/gtk_internal.h"

namespace {

GtkWidget* g_menu = nullptr;  // the menu open now

void OnActivate(GtkMenuItem*, gpointer data)
{
  // g_menu is cleared when the menu was replaced or closed by a call: no choice is left then.
  if (g_menu)
    PopupMenuChosen(UINT(GPOINTER_TO_UINT(data)));
  g_menu = nullptr;
}

gboolean DestroyLater(gpointer data)
{
  GtkWidget* menu = static_cast<GtkWidget*>(data);
  if (g_menu == menu) {
    g_menu = nullptr;
    PopupMenuDismissed();
  }
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return G_SOURCE_REMOVE;
}

void OnDeactivate(GtkMenuShell* shell, gpointer)
{
  // The chosen item's activation comes after this; look again once it has run.
  g_idle_add_full(G_PRIORITY_DEFAULT, DestroyLater, g_object_ref(shell), nullptr);
}

}  // namespace

bool gtkplat::PopupShow(HWND owner, const PopupMenuItem* items, int count, const POINT* place)
{
  HWND top = owner;
  while (top->parent)
    top = top->parent;
  GtkParts* p = Parts(top);
  if (!p || !p->window)
    return false;
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_attach_to_widget(GTK_MENU(menu), p->window, nullptr);
  for (int i = 0; i < count; ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(GbkToUtf8(std::string_view(items[i].text ? items[i].text : "")).c_str());
    g_object_set_data(G_OBJECT(item), "hg-id", GUINT_TO_POINTER(items[i].id));
    g_signal_connect(item, "activate", G_CALLBACK(OnActivate), GUINT_TO_POINTER(items[i].id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnDeactivate), nullptr);
  gtk_widget_show_all(menu);
  g_menu = menu;
  // At the pointer: where the click that asked for it (which may be a moment ago: a posted
  // message) was, or where the pointer is, in our own window, so no screen position is needed.
  GdkWindow* area = gtk_widget_get_window(p->area);
  HWND seenIn = nullptr;
  POINT at{0, 0};
  if (place) {
    at = *place;
    for (HWND w = owner; w && w != top; w = w->parent) {  // a child's point in the top level's area
      at.x += w->x;
      at.y += w->y;
    }
  } else if (!PointerInClient(&seenIn, &at) || seenIn != top) {
    DevicePosition(top, &at);
  }
  GdkRectangle rect{at.x, at.y, 1, 1};
  GdkEvent* current = gtk_get_current_event();
  const GdkEvent* trigger = current ? current : LastButtonEvent();
  gtk_menu_popup_at_rect(GTK_MENU(menu), area, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  if (current)
    gdk_event_free(current);
  return true;
}

void gtkplat::PopupClose()
{
  GtkWidget* menu = g_menu;
  g_menu = nullptr;
  if (menu)
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

bool gtkplat::PopupChoose(UINT id)
{
  if (!g_menu)
    return false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(g_menu));
  GtkWidget* chosen = nullptr;
  for (GList* l = children; l; l = l->next)
    if (GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(l->data), "hg-id")) == id)
      chosen = GTK_WIDGET(l->data);
  g_list_free(children);
  if (!chosen)
    return false;
  // As a click on it: the menu closes, then the item activates.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(g_menu), chosen, TRUE);
  return true;
}
