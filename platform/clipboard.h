// The clipboard's text, in GBK. UI thread only.
#pragma once
#include <string>
#include "platform/types.h"

// Puts the text on the clipboard (CF_TEXT); false when it cannot.
bool CopyTextToClipboard(HWND owner, const char* gbk);
// The clipboard's text; false (and text cleared) when it holds no text or an empty one.
bool GetClipboardTextGbk(HWND owner, std::string& gbk);
