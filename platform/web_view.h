// The web view: a browser engine filling a child window. It never gives web content access to
// local files, sends links that ask for a new window to the default browser, has no developer
// menu, and survives a crashed web process (the next navigation makes a new one). Every
// failure is silent: a null view makes every call a no-op. UI thread only.
#pragma once
#include <string>
#include "platform/types.h"

struct PlatformWebView;
using HWEBVIEW = PlatformWebView*;

// Creates a view that fills host at host's client size (it does not follow later changes of
// the host's size: make a new view then). Null when it cannot be made.
HWEBVIEW WebViewCreate(HWND host);
void WebViewDestroy(HWEBVIEW view);
// Loads a GBK address. Only http and https addresses are loaded; false for anything else.
bool WebViewNavigate(HWEBVIEW view, const char* address);
bool WebViewGoBack(HWEBVIEW view);
bool WebViewGoForward(HWEBVIEW view);
// The address shown now (GBK), empty before the first navigation; for tests and logs.
std::string WebViewGetAddress(HWEBVIEW view);
