// The web page's view itself, for logs and tests (the operations are in screens.h).
#pragma once
#include "platform/web_view.h"

namespace lobby {

// The view made by the last CreateBrowser; null before, or when it could not be made.
HWEBVIEW BrowserView();

}  // namespace lobby
