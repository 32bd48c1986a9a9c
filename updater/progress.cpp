/*
 * Formats the counts text and places the bar from the arguments alone, keeping no state between
 * calls.
 */
#include "updater/progress.h"

#include <cstdio>

namespace updater {

std::string FormatProgressText(int p, int d, int t)
{
  char buf[160];
  // The done count alone picks the grouping for both numbers: 500 of 20000 prints the total
  // ungrouped.
  if (d >= 1000001)
    snprintf(buf, sizeof buf, "完成%d%%[%d,%.3d,%.3d,共%d,%.3d,%.3d]。", p, d / 1000000, d % 1000000 / 1000, d % 1000,
             t / 1000000, t % 1000000 / 1000, t % 1000);
  else if (d <= 1000)
    snprintf(buf, sizeof buf, "完成%d%%[%d,共%d]。", p, d, t);
  else
    snprintf(buf, sizeof buf, "完成%d%%[%d,%.3d,共%d,%.3d]。", p, d / 1000, d % 1000, t / 1000, t % 1000);
  return buf;
}

int ProgressBarX(int percent)
{
  // 64-bit: a wild percentage from the component must not overflow.
  long long w = (long long)percent * 325 / 100;
  // 100 gives 325 and stops here; 99 gives 321, so x is 34.
  if (w > 324) return 37;
  // Keeps the result within int when it is narrowed below.
  if (w < -100000) w = -100000;
  return int(w - 287);
}

}  // namespace updater
