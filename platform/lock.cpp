// The UI thread's way into a critical section: another thread holding it may be waiting for a
// message box that only the UI thread can show, so the wait keeps serving such requests.
#include "platform/lock.h"

#include "platform/ui_thread.h"

void CriticalSection::EnterOnUiThread()
{
  if (TryEnter())
    return;
  if (!IsUiThread()) {
    Enter();
    return;
  }
  for (;;) {
    ServeUiRequests();
    if (TryEnter())
      return;
    WaitForUiRequest(1);
  }
}
