// The skin's sounds, synthesised: 16-bit stereo PCM at 22050 Hz, the format the programs'
// sound device is set to, so nothing is converted when they play.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tools/skin/art.h"

namespace skin {

constexpr double kRate = 22050;

static std::vector<int16_t> Render(double seconds, const std::function<double(double)>& wave) {
  size_t n = (size_t)(seconds * kRate);
  std::vector<int16_t> out(n * 2);
  for (size_t i = 0; i < n; ++i) {
    double t = i / kRate;
    // Short fades at both ends keep the edges free of clicks of their own.
    double edge = std::min(1.0, std::min(t / 0.0015, (seconds - t) / 0.004));
    double v = std::clamp(wave(t) * edge, -1.0, 1.0);
    out[2 * i] = out[2 * i + 1] = (int16_t)std::lround(v * 32000);
  }
  return out;
}

void MakeSounds(Skin& skin) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1, 1);
  double lp = 0;
  // A crisp click: a damped tone with a little filtered noise on the attack.
  skin.sounds.push_back(Sound{kClickSound, "按钮", Render(0.05, [&](double t) {
                                lp += 0.35 * (noise(rng) - lp);
                                double tone = std::sin(2 * M_PI * 1750 * t) * std::exp(-t / 0.008);
                                double tick = lp * std::exp(-t / 0.0025);
                                return 0.45 * tone + 0.35 * tick;
                              })});
  // A softer, lower tap for title and tool-bar buttons.
  skin.sounds.push_back(Sound{kTapSound, "轻触", Render(0.04, [&](double t) {
                                double e = std::exp(-t / 0.009);
                                return 0.32 * e * (std::sin(2 * M_PI * 900 * t) + 0.5 * std::sin(2 * M_PI * 1350 * t));
                              })});
}

}  // namespace skin
