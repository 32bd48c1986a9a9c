// Telling the desktop about long work: a notification when a job ends while the program's
// window is not the active one (org.freedesktop.Notifications), and the job's progress on the
// program's launcher icon (the com.canonical.Unity.LauncherEntry signal that docks and task
// bars read). Both go over the session bus; without a bus or a notification service nothing
// happens and nothing is reported. Any thread.
#pragma once
#include "platform/types.h"

// Summary and body are GBK. Sent only when hwnd is a window of ours that is not the active
// one. With raiseOnClick, clicking the notification brings hwnd to the front (leave it off when
// the process is about to end: there is no window left to raise). True when a notification
// service took it.
bool NotifyDesktop(HWND hwnd, const char* summary, const char* body, bool raiseOnClick);

// The progress shown on the launcher icon of this program's desktop entry: 0 to 100, or a
// negative value to hide it. Repeating the value shown sends nothing.
void SetLauncherProgress(int percent);
