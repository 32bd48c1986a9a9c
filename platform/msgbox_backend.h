// Inside the platform layer: the toolkit installs the function that shows real boxes
// (PlatformInit does); without one, boxes go to standard error.
#pragma once
#include "platform/types.h"

using MessageBoxBackend = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxBackend(MessageBoxBackend backend);
