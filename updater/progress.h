// The progress display's two computations: the counts text and the bar's position.
#pragma once
#include <string>

namespace updater {

// "完成p%[...]。" with the done and total counts grouped by thousands or millions as done grows.
std::string FormatProgressText(int percent, int done, int total);
// The x of the bar layer: it slides from -287 at 0 % to 37 (the track's left edge) at 100 %.
int ProgressBarX(int percent);

constexpr int kProgressBarY = 119;

}  // namespace updater
