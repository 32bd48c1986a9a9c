// The anchor of the updater's start-up: the plainest GTK3 program that shows a window of the
// updater's size, with nothing in it.
#include <gtk/gtk.h>

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "PlainAnchor");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 180);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
