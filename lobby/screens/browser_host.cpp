// The web page inside the main window: one view in the host child window, made again whenever
// the host has moved. Every failure is silent; without a view the operations do nothing.
#include "lobby/screens/browser_host.h"

#include "base/log.h"
#include "lobby/screens/screens.h"
#include "lobby/screens/web_address.h"
#include "platform/window.h"

namespace lobby {

namespace {
HWEBVIEW g_pBrowserView = nullptr;
}  // namespace

HWEBVIEW BrowserView() { return g_pBrowserView; }

void CreateBrowser(HWND host)
{
  // The old page and its history end with the old view.
  if (g_pBrowserView) {
    WebViewDestroy(g_pBrowserView);
    g_pBrowserView = nullptr;
  }
  if (host && IsWindow(host))
    g_pBrowserView = WebViewCreate(host);
}

void NavigateBrowser(const char* address)
{
  if (!g_pBrowserView)
    return;
  if (!IsWebAddress(address)) {
    LogPrint(0, "网页地址不是http或https地址，不打开：[%s]", address ? address : "");
    return;
  }
  WebViewNavigate(g_pBrowserView, address);
}

void BrowserGoBack()
{
  if (g_pBrowserView)
    WebViewGoBack(g_pBrowserView);
}

void BrowserGoForward()
{
  if (g_pBrowserView)
    WebViewGoForward(g_pBrowserView);
}

}  // namespace lobby
