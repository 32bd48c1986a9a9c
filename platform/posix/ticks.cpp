/*
 * Reads the system clocks and sleeps for callers that count in Windows units.
 */
#include "platform/ticks.h"

#include <ctime>
#include <time.h>

DWORD GetTickCount()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Wraps to zero after about 49.7 days, so compare ticks by unsigned difference.
  return DWORD(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void Sleep(DWORD milliseconds)
{
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep leaves the remaining time in ts, so the loop resumes it.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void GetLocalTime(SYSTEMTIME* st)
{
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  st->wYear = WORD(t.tm_year + 1900);
  st->wMonth = WORD(t.tm_mon + 1);
  st->wDayOfWeek = WORD(t.tm_wday);
  st->wDay = WORD(t.tm_mday);
  st->wHour = WORD(t.tm_hour);
  st->wMinute = WORD(t.tm_min);
  st->wSecond = WORD(t.tm_sec);
  st->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}
