// Time, sleeping and the local clock.
#pragma once
#include "platform/types.h"

// Milliseconds since an arbitrary start (monotonic), wrapping like GetTickCount.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// A count of coming engine ticks that stands for "none changes anything until something else
// happens" (what the tick's owners ask before they sleep).
constexpr DWORD kTicksNever = 0xFFFFFFFFu;

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* st);
