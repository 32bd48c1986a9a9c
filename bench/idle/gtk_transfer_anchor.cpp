// The least a program with the updater's job can cost: a GTK3 window of the updater's size with
// one line of Chinese text, starting one HTTP transfer through libcurl from 127.0.0.1 on the
// port given as the only argument, polled every 50 ms. Nothing of the program itself. (Narrow
// literals are GBK in this build; the label takes UTF-8.)
#include <curl/curl.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

CURLM* g_multi = nullptr;

gboolean Poll(gpointer)
{
  int running = 0;
  curl_multi_perform(g_multi, &running);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv)
{
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "TransferAnchor");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 180);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new(reinterpret_cast<const char*>(u8"正在下载游戏文件… 12%")));
  gtk_widget_show_all(window);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  char url[64];
  snprintf(url, sizeof url, "http://127.0.0.1:%s/package", argc > 1 ? argv[1] : "9");
  curl_easy_setopt(easy, CURLOPT_URL, url);
  curl_multi_add_handle(g_multi, easy);
  g_timeout_add(50, Poll, nullptr);
  gtk_main();
  return 0;
}
