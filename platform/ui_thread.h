// Inside the platform layer: work that other threads hand to the UI thread (message boxes),
// waiting for it to be done, or not (small things only the UI thread may do). No toolkit types
// here: the generic code uses it whatever the backend.
#pragma once
#include <functional>

// Marks the calling thread as the UI thread (PlatformInit, or the first message loop). With
// serveNow, requests are served from now on (a desktop backend's boxes), not only while a loop
// runs.
void UiThreadAttach(bool serveNow);
// The loop has ended: requests still waiting are served now, later ones are refused.
void UiThreadLoopEnded();
// A message loop started on this thread; it serves requests until it ends.
void UiThreadLoopStarted();
bool IsUiThread();

// Runs fn on the UI thread and waits until it has run. False (fn not run) when no UI thread
// serves requests, or when called on the UI thread itself.
bool RunOnUiThread(const std::function<void()>& fn);
// Runs fn on the UI thread without waiting, from its message loop when that next runs (on the
// UI thread too: after the event being handled).
void RunOnUiThreadLater(std::function<void()> fn);
// UI thread: runs every waiting request. True if any ran.
bool ServeUiRequests();
// UI thread: waits at most ms milliseconds for a request to arrive.
void WaitForUiRequest(int ms);
// UI thread: a request is being served (its message box runs a nested loop). Window events
// arriving then are kept for later instead of waiting for a lock another thread may hold.
bool ServingUiRequest();
// Called when a served request ends, so events kept meanwhile can be dispatched.
void SetUiRequestEndHandler(void (*handler)());
