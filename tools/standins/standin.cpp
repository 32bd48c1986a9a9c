/*
 * Records how the program was started and then shows the same facts in a GTK window. RunStandIn
 * first appends the record, then looks at the exit setting, and only then builds the text and the
 * window, so the record exists even for a run that ends at once or has no display. The record
 * keeps the argument bytes as received, while the arguments shown go through ForDisplay, because
 * GTK takes UTF-8 only.
 */
#include "standin.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Sanitized builds: the toolkit's own start-up allocations are not ours to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// The arguments arrive in UTF-8 (the platform converts what the lobby formed); bytes that are
// not UTF-8 are GBK from an older caller.
std::string ForDisplay(const std::string& gbk)
{
  if (g_utf8_validate(gbk.c_str(), gssize(gbk.size()), nullptr))
    return gbk;
  // GB18030 contains GBK, so the older callers' bytes convert by it.
  gchar* utf8 = g_convert(gbk.c_str(), gssize(gbk.size()), "UTF-8", "GB18030", nullptr, nullptr, nullptr);
  // g_convert gives null for bytes that are not valid there either. The bad bytes are then
  // replaced, so the window still has something to show.
  if (!utf8)
    utf8 = g_utf8_make_valid(gbk.c_str(), gssize(gbk.size()));
  std::string out(utf8);
  g_free(utf8);
  return out;
}

void AppendRecord(const char* path, const char* title, int argc, char** argv, const std::string& cwd)
{
  std::string rec;
  rec += "program=" + std::string(title) + "\n";
  rec += "pid=" + std::to_string(getpid()) + "\n";
  rec += "cwd=" + cwd + "\n";
  for (int i = 1; i < argc; ++i)
    rec += "arg=" + std::string(argv[i]) + "\n";
  rec += "end\n";
  // One write to a file opened for appending: records of concurrent stand-ins do not mix.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A log that cannot be opened is passed over, and the program goes on without a record.
  if (fd < 0)
    return;
  ssize_t n = write(fd, rec.data(), rec.size());
  (void)n;
  close(fd);
}

gboolean Quit(gpointer)
{
  gtk_main_quit();
  // Removes the timer, so it fires once.
  return G_SOURCE_REMOVE;
}

}  // namespace

int RunStandIn(const char* title, const char* description, int argc, char** argv)
{
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : "";
  if (const char* log = getenv("HALLGATE_STANDIN_LOG"))
    AppendRecord(log, title, argc, argv, cwd);

  // -1 means staying until the user closes the window, 0 ending now, and a positive value the time
  // to stay. A setting that is not a number reads as 0 through atoi.
  int stayMs = -1;
  if (const char* e = getenv("HALLGATE_STANDIN_EXIT"))
    stayMs = atoi(e);
  if (stayMs == 0)
    return 0;

  std::string commandLine;
  std::string list;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      commandLine += ' ';
    commandLine += argv[i];
    list += "  [" + std::to_string(i) + "] " + ForDisplay(argv[i]) + "\n";
  }
  std::string shown = std::string(description) + "\n\n" + u8"命令行：" + ForDisplay(commandLine) + "\n" +
                      u8"工作目录：" + cwd + "\n" + u8"参数：\n" + list;
  // Unlike gtk_init, this returns false without a display instead of ending the program. The
  // arguments are read before it, since GTK may take its own options out of argv.
  if (!gtk_init_check(&argc, &argv)) {
    printf("%s\n", shown.c_str());
    return 0;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GtkWidget* label = gtk_label_new(shown.c_str());
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  GtkWidget* close = gtk_button_new_with_label(u8"关闭");
  // Swapped, so the handler gets the window and not the button. Destroying the window raises
  // "destroy", which ends the main loop.
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  // A selectable label selects its whole text when it gets the focus on opening; this clears that.
  gtk_label_select_region(GTK_LABEL(label), 0, 0);
  if (stayMs > 0)
    g_timeout_add(guint(stayMs), Quit, nullptr);
  gtk_main();
  return 0;
}
