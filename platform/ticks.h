// Time, sleeping and the local clock.
#pragma once
#include "platform/types.h"

// Milliseconds since an arbitrary start (monotonic), wrapping like GetTickCount.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* st);
