// The web view's checks, the same for every backend: nothing but http and https is loaded, and
// a view that could not be made makes every call a no-op.
#include "platform/web_view.h"

#include <string.h>
#include <strings.h>

#include "platform/backend.h"
#include "platform/gbk.h"
#include "platform/web_view_impl.h"

// Each backend's web view (gtk/gtk_web_view.cpp, null/null_web_view.cpp).
namespace gtkplat {
PlatformWebView* CreateWebView(HWND host);
}
namespace nullplat {
PlatformWebView* CreateWebView(HWND host);
}

namespace {

// The web view lives in the lobby's part of the platform (only the lobby links WebKit), so the
// backend tables do not name it: it is matched here to the backend chosen at start-up.
struct WebViewMaker {
  const char* backend;
  PlatformWebView* (*create)(HWND host);
};
const WebViewMaker kWebViewMakers[] = {
  {"gtk", gtkplat::CreateWebView},
  {"null", nullplat::CreateWebView},
};

}  // namespace

bool IsWebAddress(const std::string& a)
{
  size_t n = strncasecmp(a.c_str(), "http://", 7) == 0 ? 7 : strncasecmp(a.c_str(), "https://", 8) == 0 ? 8 : 0;
  // A host must follow; no control characters or blanks anywhere.
  if (!n || n >= a.size() || a[n] == '/' || a[n] == '?' || a[n] == '#')
    return false;
  for (unsigned char c : a)
    if (c <= ' ' || c == 0x7F)
      return false;
  return true;
}

HWEBVIEW WebViewCreate(HWND host)
{
  if (!IsWindow(host))
    return nullptr;
  const char* backend = Backend().name;
  for (const WebViewMaker& m : kWebViewMakers)
    if (strcmp(m.backend, backend) == 0)
      return m.create(host);
  return nullptr;
}

void WebViewDestroy(HWEBVIEW view) { delete view; }

bool WebViewNavigate(HWEBVIEW view, const char* address)
{
  std::string utf8;
  if (!view || !address || !GbkToUtf8(address, utf8) || !IsWebAddress(utf8))
    return false;
  view->Load(utf8);
  return true;
}

bool WebViewGoBack(HWEBVIEW view) { return view && view->Back(); }

bool WebViewGoForward(HWEBVIEW view) { return view && view->Forward(); }

std::string WebViewGetAddress(HWEBVIEW view)
{
  return view ? Utf8ToGbk(std::string_view(view->Address())) : std::string();
}
