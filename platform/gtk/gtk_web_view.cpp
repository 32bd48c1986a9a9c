// The web view as a WebKitWebView (WebKit2GTK 4.1) in its host child window, at the host's size
// when made. Web content never reaches local files: only http and https pages load (frames may
// also hold about:blank, data: and blob: content), file URLs get no access to other files, there are no
// file choosers, downloads or permissions; links that ask for a new window open in the default
// browser; there is no developer menu. A crashed web process is survived: the next navigation
// makes a new view (a page that was coming in when it died is asked for once more). Nothing is written to disk (an ephemeral context).
// A page that cannot be loaded, or that the server answers with an error status, leaves a blank
// page; the page is drawn without compositing.
#include <webkit2/webkit2.h>

#include <strings.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_internal.h"
#include "platform/gbk.h"
#include "platform/process.h"
#include "platform/ui_thread.h"
#include "platform/web_view_impl.h"

namespace {

bool HasScheme(const char* uri, const char* scheme)
{
  size_t n = strlen(scheme);
  return uri && strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

bool IsHttp(const char* uri) { return uri && IsWebAddress(uri); }

void OpenOutside(const char* uri)
{
  // Only web addresses leave the view, for the desktop's browser.
  if (IsHttp(uri))
    OpenUrl(Utf8ToGbk(std::string_view(uri)).c_str());
}

void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

WebKitWebContext* Context()
{
  static WebKitWebContext* ctx = [] {
    WebKitWebContext* c = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(c, "download-started", G_CALLBACK(OnDownload), nullptr);
    return c;
  }();
  return ctx;
}

// Set on a view whose page came with an HTTP error status and was stopped for it.
const char kHttpErrorKey[] = "hallgate-http-error";

gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    // A page the server could not give (a missing help page, 404) shows our own page, as a
    // failed load does, never the server's error text.
    if (response && webkit_uri_response_get_status_code(response) >= 400 &&
        webkit_response_policy_decision_is_main_frame_main_resource(answer)) {
      g_object_set_data(G_OBJECT(view), kHttpErrorKey, GINT_TO_POINTER(1));
      webkit_policy_decision_ignore(decision);
    } else if (!webkit_response_policy_decision_is_mime_type_supported(answer))  // nothing is saved
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (webkit_navigation_action_is_user_gesture(action))
      OpenOutside(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // data: and blob: are the page's own content for its frames (WebKit itself keeps data: out of
  // the top frame); file: and every other scheme stay out.
  bool allowed = IsHttp(uri) || (uri && strcasecmp(uri, "about:blank") == 0) || HasScheme(uri, "data") ||
                 HasScheme(uri, "blob");
  if (allowed)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
  OpenOutside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;  // never a second view
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
  // Items that would save files or open views of their own go.
  static const WebKitContextMenuAction kDropped[] = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
  };
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    WebKitContextMenuAction a = webkit_context_menu_item_get_stock_action(item);
    for (WebKitContextMenuAction d : kDropped)
      if (a == d) {
        webkit_context_menu_remove(menu, item);
        break;
      }
  }
  g_list_free(items);
  return FALSE;
}

// A page that cannot be loaded, or that came with an HTTP error, shows a blank page of ours
// (the engine's own error page is an English text about sockets, a server's an English
// "Error response"). Loads given up on purpose (a new address, a refused one) show nothing.
gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
  const bool httpError = g_object_get_data(G_OBJECT(view), kHttpErrorKey) != nullptr;
  g_object_set_data(G_OBJECT(view), kHttpErrorKey, nullptr);
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      (!httpError && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)))
    return TRUE;
  static const char kBlank[] = "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
                               "<body style='margin:0;background:#fff'></body></html>";
  webkit_web_view_load_alternate_html(view, kBlank, uri, nullptr);
  return TRUE;
}

gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
{
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

class GtkWebView : public PlatformWebView {
public:
  GtkWebView(HWND host) : m_host(host), m_width(host->width), m_height(host->height) {}
  ~GtkWebView() override { Drop(); }

  bool Make()
  {
    if (m_view && !m_crashed)
      return true;
    Drop();
    GtkFixed* fixed = gtkplat::ChildContainer(m_host);
    if (!fixed)
      return false;
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
                 "allow-universal-access-from-file-urls", FALSE, "javascript-can-open-windows-automatically", FALSE,
                 "enable-write-console-messages-to-stdout", FALSE, "allow-top-navigation-to-data-urls", FALSE,
                 nullptr);
    // Composited pages leave holes where a box, a menu, another window or the frame's own redraw
    // below passed over them, until the page loads again; drawn without compositing they repaint.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* w =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(w, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
    g_signal_connect(w, "create", G_CALLBACK(OnCreate), nullptr);
    g_signal_connect(w, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
    g_signal_connect(w, "permission-request", G_CALLBACK(OnPermission), nullptr);
    g_signal_connect(w, "run-file-chooser", G_CALLBACK(OnFileChooser), nullptr);
    g_signal_connect(w, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    g_signal_connect(w, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(w, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
    gtk_widget_set_size_request(w, m_width, m_height);
    gtk_fixed_put(fixed, w, 0, 0);
    gtk_widget_show(w);
    m_view = w;
    g_object_add_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
    m_crashed = false;
    return true;
  }

  void Load(const std::string& address) override
  {
    m_last = address;
    m_shown = false;
    if (Make())
      webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), address.c_str());
  }
  bool Back() override
  {
    if (!Usable() || !webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(m_view)))
      return false;
    webkit_web_view_go_back(WEBKIT_WEB_VIEW(m_view));
    return true;
  }
  bool Forward() override
  {
    if (!Usable() || !webkit_web_view_can_go_forward(WEBKIT_WEB_VIEW(m_view)))
      return false;
    webkit_web_view_go_forward(WEBKIT_WEB_VIEW(m_view));
    return true;
  }
  std::string Address() override
  {
    const char* uri = Usable() ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(m_view)) : nullptr;
    return uri ? uri : "";
  }

private:
  static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self)
  {
    auto* view = static_cast<GtkWebView*>(self);
    view->m_crashed = true;
    // A page asked for but not shown yet is asked for once more, in a new view (not again if
    // that one dies too: the page may be what kills it).
    if (!view->m_shown && !view->m_retried && !view->m_last.empty()) {
      view->m_retried = true;
      std::weak_ptr<bool> alive = view->m_alive;
      RunOnUiThreadLater([view, alive] {
        if (!alive.expired())
          view->Load(view->m_last);
      });
    }
  }
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
  {
    auto* view = static_cast<GtkWebView*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) {
      view->m_shown = true;
      view->m_retried = false;
    }
  }
  bool Usable() const { return m_view && !m_crashed; }
  void Drop()
  {
    if (!m_view)
      return;
    GtkWidget* w = m_view;
    g_object_remove_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&m_view));
    m_view = nullptr;
    g_signal_handlers_disconnect_by_data(w, this);
    gtk_widget_destroy(w);
  }

  HWND m_host;
  int m_width, m_height;
  GtkWidget* m_view = nullptr;  // cleared by GTK when the host goes first
  bool m_crashed = false;
  std::string m_last;       // the address asked for last
  bool m_shown = true;      // its page has come in
  bool m_retried = false;   // it was asked for again after a crash
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace

PlatformWebView* gtkplat::CreateWebView(HWND host)
{
  auto* view = new GtkWebView(host);
  if (!view->Make()) {
    delete view;
    return nullptr;
  }
  return view;
}
