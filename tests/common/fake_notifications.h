// A desktop's notification service on a private session bus, for tests: a dbus-daemon of the
// test's own (no service files, so nothing is started on demand) and, on it, a service that
// owns org.freedesktop.Notifications, keeps every notification it is sent and can "click" one
// (the ActionInvoked signal a server sends). It also keeps the launcher entries' progress
// signals (com.canonical.Unity.LauncherEntry). Without the service (WithService(false)) the
// bus answers every call with "no such name", as a desktop without a notification daemon does.
#pragma once
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Runs the bus as a child process and the service on a thread of its own, while the test works
// from its own thread. Start writes the bus configuration, forks the daemon, reads the address
// from a pipe and waits until Serve reports success or failure. Serve then runs a GLib main loop,
// which calls OnCall and OnLauncher; they append to vectors under m_lock, and Notices, Launcher
// and WaitNotices read copies of these under the same lock. Click needs a Start that returned
// true, since it uses the connection Serve opened.
class FakeNotifications {
public:
  struct Notice {
    uint32_t id = 0;
    std::string app, summary, body;  // UTF-8
    // The list as the client sent it, which by the notification protocol alternates key and label:
    // one button gives two entries.
    std::vector<std::string> actions;
    std::string desktopEntry;
  };
  // One Update signal. Signals are appended, not merged by app, so a test sees the whole sequence
  // of values.
  struct Progress {
    std::string app;
    double progress = 0;
    bool visible = false;
  };

  // Starts the bus (its socket in folder) and, with withService, the service on it.
  bool Start(const std::string& folder, bool withService = true)
  {
    const std::string config = folder + "/bus.conf";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the daemon is forked to read it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int out[2];
    if (pipe(out) != 0)
      return false;
    // The child's standard output becomes the pipe, where --print-address=1 writes. If the program
    // can't be run, _exit ends the child without running the test program's exit handlers or
    // flushing its copied stdio buffers.
    m_daemon = fork();
    if (m_daemon == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork", "--print-address=1",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Without this close the parent would itself hold the write end, and the read below would
    // block for ever if the daemon died before printing. Now that read returns 0 and Start fails.
    close(out[1]);
    char buf[512];
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    if (n <= 0)
      return false;
    buf[n] = 0;
    m_address = buf;
    while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == ' '))
      m_address.pop_back();
    // Started only once m_address is complete, because Serve reads it without the lock.
    m_thread = std::thread([this, withService] { Serve(withService); });
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate covers a Serve that finished before the wait began. A failed set-up also sets
    // m_up, so it returns false at once, not after ten seconds.
    return m_ready.wait_for(lock, std::chrono::seconds(10), [this] { return m_up; }) && m_ok;
  }

  ~FakeNotifications()
  {
    // m_loop is still null if Start gave up before creating the thread, and then there is nothing
    // to join. The thread ends before the daemon does, so it drops its connection while the bus
    // still runs.
    if (m_loop) {
      g_main_loop_quit(m_loop);
      m_thread.join();
    }
    if (m_daemon > 0) {
      kill(m_daemon, SIGTERM);
      // Reaps the child, so no zombie stays behind for the rest of the test program.
      waitpid(m_daemon, nullptr, 0);
    }
  }

  const std::string& Address() const { return m_address; }

  std::vector<Notice> Notices()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_notices;
  }
  std::vector<Progress> Launcher()
  {
    std::lock_guard<std::mutex> g(m_lock);
    return m_progress;
  }
  // Waits until at least count notifications have come.
  bool WaitNotices(size_t count, int ms)
  {
    for (int i = 0; i < ms / 20; ++i) {
      if (Notices().size() >= count)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The player clicks the notification: the server says its "default" action was invoked.
  void Click(uint32_t id)
  {
    // With no destination the signal is broadcast to every subscriber. The id isn't looked up in
    // m_notices, so a test can also click one that was never sent. The flush pushes the signal out
    // before Click returns.
    g_dbus_connection_emit_signal(m_bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
    g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
  }

private:
  static constexpr const char* kInterface =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
      "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
      "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
      "</interface></node>";

  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
  {
    auto* me = static_cast<FakeNotifications*>(self);
    if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      GVariantIter* actions;
      GVariant* hints;
      gint32 timeout;
      // The &s strings point into parameters and aren't freed; the actions iterator and the hints
      // are owned here and released below.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      Notice n;
      n.app = app;
      n.summary = summary;
      n.body = body;
      const gchar* a;
      while (g_variant_iter_next(actions, "&s", &a))
        n.actions.push_back(a);
      g_variant_iter_free(actions);
      const gchar* entry = nullptr;
      // entry points into hints, so it must be copied before hints is released.
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry))
        n.desktopEntry = entry;
      g_variant_unref(hints);
      {
        std::lock_guard<std::mutex> g(me->m_lock);
        // Ids start at 1. The replaces argument is ignored: a replacement gets a new id and a new
        // entry, and the replaced notice stays in the list.
        n.id = ++me->m_lastId;
        me->m_notices.push_back(n);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
      const gchar* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
    } else {
      // CloseNotification ends up here: it gets an empty reply and removes nothing from m_notices.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  static void OnLauncher(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self)
  {
    auto* me = static_cast<FakeNotifications*>(self);
    const gchar* app;
    GVariant* props;
    g_variant_get(parameters, "(&s@a{sv})", &app, &props);
    Progress p;
    p.app = app;
    // GLib writes a gboolean, which is an int, so the lookup needs this variable and can't fill
    // the bool member directly. A property that is absent leaves its default, 0 or false.
    gboolean visible = FALSE;
    g_variant_lookup(props, "progress", "d", &p.progress);
    g_variant_lookup(props, "progress-visible", "b", &visible);
    p.visible = visible;
    g_variant_unref(props);
    std::lock_guard<std::mutex> g(me->m_lock);
    me->m_progress.push_back(p);
  }

  void Serve(bool withService)
  {
    GMainContext* context = g_main_context_new();
    // Must come before the connection, the subscription and the registration: GDBus delivers
    // callbacks to the context that is the thread's default when they are made. So both callbacks
    // run on this thread.
    g_main_context_push_thread_default(context);
    m_loop = g_main_loop_new(context, FALSE);
    m_bus = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = m_bus != nullptr;
    if (ok) {
      g_dbus_connection_signal_subscribe(m_bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, OnLauncher, this, nullptr);
      if (withService) {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a client that sees the name
        // owned finds the object behind it.
        ok = g_dbus_connection_register_object(m_bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                               this, nullptr, nullptr) != 0;
        g_dbus_node_info_unref(info);
        GVariant* r = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        guint32 result = 0;
        if (r) {
          g_variant_get(r, "(u)", &result);
          g_variant_unref(r);
        }
        ok = ok && result == 1;  // the primary owner
      }
      // The match rule of the subscription is in place once the bus has answered a call after it.
      g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    {
      std::lock_guard<std::mutex> g(m_lock);
      // Set on failure too, so that Start wakes. The lock also publishes m_loop and m_bus, written
      // earlier on this thread, to the thread that waits in Start.
      m_ok = ok;
      m_up = true;
    }
    m_ready.notify_all();
    g_main_loop_run(m_loop);
    if (m_bus)
      g_object_unref(m_bus);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  pid_t m_daemon = -1;
  std::string m_address;
  std::thread m_thread;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_bus = nullptr;
  // Guards m_up, m_ok, m_lastId, m_notices and m_progress, which the service thread writes.
  std::mutex m_lock;
  std::condition_variable m_ready;
  bool m_up = false, m_ok = false;
  uint32_t m_lastId = 0;
  std::vector<Notice> m_notices;
  std::vector<Progress> m_progress;
};

}  // namespace testsupport
