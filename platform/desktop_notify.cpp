#include "platform/desktop_notify.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/backend.h"
#include "platform/gbk.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace {

constexpr int kNotifyTimeoutMs = 2000;  // a service that does not answer by then is none

std::mutex g_lock;  // guards everything below
GDBusConnection* g_bus = nullptr;
std::string g_busAddress;  // the address g_bus (or the failed try) was for
bool g_tried = false;
guint g_clickSubscription = 0, g_closeSubscription = 0;
std::map<guint32, HWND> g_raiseOnClick;  // notification id -> the window a click brings up
int g_launcherPercent = -1;              // what the launcher shows; -1: nothing

// The session bus the desktop named for this session. Never a bus started for us: GLib would
// launch one of its own on X11 when none is named, and a notification sent there reaches nobody.
std::string SessionBusAddress()
{
  const char* named = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named && *named)
    return named;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return "";
  std::string path = std::string(runtime) + "/bus";
  if (access(path.c_str(), F_OK) != 0)
    return "";
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// A click on one of our notifications: its window comes to the front. Runs on the UI thread's
// loop, where the subscription delivers.
void OnActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer)
{
  guint32 id = 0;
  const gchar* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_raiseOnClick.find(id);
    if (it == g_raiseOnClick.end())
      return;
    hwnd = it->second;
  }
  if (IsWindow(hwnd))
    ShowWindow(hwnd, SW_RESTORE);
}

void OnNotificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer)
{
  guint32 id = 0, reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  std::lock_guard<std::mutex> guard(g_lock);
  g_raiseOnClick.erase(id);
}

// The connection to the session bus, made at the first use (and again when the session names
// another bus); null without one. g_lock held.
GDBusConnection* Bus()
{
  std::string address = SessionBusAddress();
  if (g_tried && address == g_busAddress)
    return g_bus;
  if (g_bus) {
    g_dbus_connection_signal_unsubscribe(g_bus, g_clickSubscription);
    g_dbus_connection_signal_unsubscribe(g_bus, g_closeSubscription);
    g_object_unref(g_bus);
    g_bus = nullptr;
  }
  g_tried = true;
  g_busAddress = address;
  g_raiseOnClick.clear();
  g_launcherPercent = -1;
  if (address.empty())
    return nullptr;
  GError* error = nullptr;
  g_bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!g_bus) {
    g_clear_error(&error);
    return nullptr;
  }
  // A bus that goes away must not end the program.
  g_dbus_connection_set_exit_on_close(g_bus, FALSE);
  // Signals are delivered in the main context that is the thread's default at subscription:
  // the global one the UI thread runs, whichever thread subscribes here.
  g_clickSubscription = g_dbus_connection_signal_subscribe(
      g_bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", "ActionInvoked",
      "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnActionInvoked, nullptr, nullptr);
  g_closeSubscription = g_dbus_connection_signal_subscribe(
      g_bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", "NotificationClosed",
      "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnNotificationClosed, nullptr, nullptr);
  return g_bus;
}

// Whether the player is looking at hwnd already (then there is nothing to tell). The toolkit
// is asked on the UI thread.
bool WindowInSight(HWND hwnd)
{
  bool active = false;
  auto ask = [&] { active = IsWindow(hwnd) && Backend().WindowActive(hwnd); };
  if (IsUiThread())
    ask();
  else if (!RunOnUiThread(ask))
    return false;  // no loop to ask: the window is not being looked at
  return active;
}

// The desktop entry the program's windows belong to (the toolkit's program name is its id).
std::string DesktopEntry()
{
  const char* name = g_get_prgname();
  return std::string(name && *name ? name : "hallgate") + ".desktop";
}

}  // namespace

bool NotifyDesktop(HWND hwnd, const char* summary, const char* body, bool raiseOnClick)
{
  if (!Backend().WindowActive || !summary || WindowInSight(hwnd))
    return false;
  std::string entry = DesktopEntry();
  entry.resize(entry.size() - 8);  // the hint names the entry without ".desktop"
  const std::string summaryUtf8 = GbkToUtf8(summary), bodyUtf8 = GbkToUtf8(body ? body : "");

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (raiseOnClick) {
    // "default" is the click on the notification itself; the label is for servers that show it.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", GbkToUtf8("显示").c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  const char* appName = g_get_application_name();
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", appName ? appName : "", 0u, "", summaryUtf8.c_str(),
                                       bodyUtf8.c_str(), &actions, &hints, -1);

  std::lock_guard<std::mutex> guard(g_lock);
  GDBusConnection* bus = Bus();
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(parameters));
    return false;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &error);
  if (!reply) {
    g_clear_error(&error);  // no service: the window's own texts are all the player gets
    return false;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (raiseOnClick)
    g_raiseOnClick[id] = hwnd;
  return true;
}

void SetLauncherProgress(int percent)
{
  if (!Backend().WindowActive)
    return;
  if (percent < 0)
    percent = -1;
  else if (percent > 100)
    percent = 100;
  std::lock_guard<std::mutex> guard(g_lock);
  GDBusConnection* bus = Bus();
  if (!bus || percent == g_launcherPercent)
    return;
  g_launcherPercent = percent;
  const std::string uri = "application://" + DesktopEntry();
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(percent < 0 ? 0.0 : percent / 100.0));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(percent >= 0));
  // The object path docks expect from a launcher entry: one per application, named by a hash
  // of its address.
  const std::string path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(uri.c_str()));
  g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
}
