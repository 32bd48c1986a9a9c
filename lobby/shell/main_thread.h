// The lobby's session object as far as start-up needs it: the critical section shared by the
// message loop and the session thread, and the main window the session posts to.
// (The session thread itself lives in lobby/session and will take this place.)
#pragma once
#include "platform/lock.h"
#include "platform/types.h"

class MainThread {
public:
  CriticalSection m_cs;
  HWND m_hWnd = nullptr;
};
