// Loading a 600x400 picture with and without the descrambling pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "media/scramble.h"
#include "media/surface.h"
#include "platform/image_codec.h"
#include "platform/path.h"

namespace {

// A 600x400 picture like the skin's: gradients, flat areas, a soft edge and some noise,
// scrambled as the packing tool stores it.
const std::string& PicturePath()
{
  // Runs once, on the first call, which BM_LoadPng makes before its timed loop; both variants then
  // load the same file.
  static const std::string path = [] {
    const int w = 600, h = 400;
    std::vector<DWORD> px(size_t(w) * h);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Alpha climbs over the first 40 columns: column 20 gets 127, and from column 40 on it is
        // 255.
        const unsigned a = x < 40 ? x * 255 / 40 : 255;
        // The noise changes just the low three bits of red, so the value stays within a byte.
        const unsigned r = (x * 255 / w) ^ (rng() % 8), g = y * 255 / h, b = (x / 50 + y / 50) % 2 ? 0x30 : 0xC0;
        px[size_t(y) * w + x] = DWORD(a << 24 | r << 16 | g << 8 | b);
      }
    ScrambleImageBytes(px.data(), w, h, w * 4);
    std::vector<BYTE> png;
    EncodePng(px.data(), w, h, w * 4, png);
    const std::string native = (std::filesystem::temp_directory_path() / "hg_bench_picture.png").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(native, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::string win;
    WinPathFromNative(native, win);
    return win;
  }();
  return path;
}

void BM_LoadPng(benchmark::State& state)
{
  const bool descramble = state.range(0) != 0;
  const std::string& path = PicturePath();
  for (auto _ : state) {
    // LoadFromFile takes a writable buffer, so each pass gives it a fresh copy; that copy and the
    // surface's destruction are timed too.
    std::string buffer = path;
    Surface s;
    if (s.LoadFromFile(buffer.data(), descramble) != 0)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s.Bits());
  }
}

}  // namespace

BENCHMARK(BM_LoadPng)->ArgName("descramble")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
