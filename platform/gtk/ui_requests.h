// Inside the platform layer: work that other threads hand to the UI thread (message boxes),
// waiting for it to be done. No toolkit types here, so msgbox.cpp can use it.
#pragma once
#include <functional>

// Marks the calling thread as the UI thread (PlatformInit, or a message loop without display).
void UiThreadAttach(bool displayPresent);
// The loop has ended: requests still waiting are served now, later ones are refused.
void UiThreadLoopEnded();
// A message loop without display started on this thread; it serves requests until it ends.
void UiThreadLoopStarted();
bool IsUiThread();
// A toolkit display is open on the UI thread.
bool UiHasDisplay();

// Runs fn on the UI thread and waits until it has run. False (fn not run) when no UI thread
// serves requests, or when called on the UI thread itself.
bool RunOnUiThread(const std::function<void()>& fn);
// UI thread: runs every waiting request. True if any ran.
bool ServeUiRequests();
// UI thread: waits at most ms milliseconds for a request to arrive.
void WaitForUiRequest(int ms);
// UI thread: a request is being served (its message box runs a nested loop). Window events
// arriving then are kept for later instead of waiting for a lock another thread may hold.
bool ServingUiRequest();
// Called when a served request ends, so events kept meanwhile can be dispatched.
void SetUiRequestEndHandler(void (*handler)());
