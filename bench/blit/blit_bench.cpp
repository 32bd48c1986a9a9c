// The blits against their anchors, measured in the same run: memcpy of the same rows for
// BLIT_COMMON, pixman's OVER and ADD composites for the blending modes. Sizes 256x256 and
// 1920x1080; sources all opaque, or a mix of about 40 % opaque, 40 % transparent and 20 %
// in between laid out in runs, as pictures have them.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>
#include "media/surface.h"

namespace {

// The values travel as integer benchmark arguments and are cast back to this type when a scene is
// built.
enum Mix { MIX_OPAQUE = 0, MIX_REALISTIC = 1 };

// Straight-alpha source pixels in runs of 4..64 of one class.
void FillSource(Surface& s, Mix mix)
{
  // A fixed seed gives benchmarks of the same size and mix identical source pixels, so their
  // figures can be compared.
  std::mt19937 rng(12345);
  for (int y = 0; y < s.Height(); ++y) {
    DWORD* row = s.Row(y);
    int x = 0;
    while (x < s.Width()) {
      // The remainder is 0 to 60, giving runs of 4 to 64; a run is cut short at the end of the
      // row.
      const int run = 4 + int(rng() % 61);
      // One draw sets the class of the whole run: 0 to 3 opaque, 4 to 7 transparent, 8 and 9 in
      // between.
      const unsigned pick = rng() % 10;
      for (int i = 0; i < run && x < s.Width(); ++i, ++x) {
        unsigned a = 255;
        if (mix == MIX_REALISTIC)
          a = pick < 4 ? 255 : pick < 8 ? 0 : 1 + rng() % 254;
        // In-between runs draw a new alpha from 1 to 254 for each pixel. The colour is random
        // whatever the alpha, so transparent pixels carry colour too.
        row[x] = DWORD(a << 24) | (rng() & 0x00FFFFFF);
      }
    }
  }
}

// Opaque random pixels, from another seed than the source so that the two pictures differ.
void FillDest(Surface& d)
{
  std::mt19937 rng(777);
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x)
      d.Row(y)[x] = DWORD(rng()) | 0xFF000000u;
}

// Built before the timed loop starts, so allocation and filling are not measured.
struct Scene {
  Surface src, dst;
  Scene(int w, int h, Mix mix)
  {
    src.Create(w, h);
    dst.Create(w, h);
    FillSource(src, mix);
    FillDest(dst);
  }
};

void SetCounters(benchmark::State& state, int w, int h)
{
  // Counts each pixel once, at 4 bytes, although a blend also reads the destination. A thousand
  // passes of 256x256 in one second show as 65.536 Mpix/s.
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
  state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state)
{
  const int w = int(state.range(0)), h = int(state.range(1));
  Scene sc(w, h, MIX_OPAQUE);
  for (auto _ : state) {
    // Copies by row, w * 4 bytes each, so any padding between rows is neither read nor written.
    for (int y = 0; y < h; ++y)
      std::memcpy(sc.dst.Row(y), sc.src.Row(y), size_t(w) * 4);
    // Makes the compiler treat the pixels as read, so it cannot drop the copies as dead stores.
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void BM_BlitCommon(benchmark::State& state)
{
  const int w = int(state.range(0)), h = int(state.range(1));
  // The same opaque scene as BM_Memcpy uses, so the difference between the two is the blit's own
  // overhead.
  Scene sc(w, h, MIX_OPAQUE);
  for (auto _ : state) {
    sc.src.BlitCommon(&sc.dst, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

// mode, global alpha, mix
void BM_Blit(benchmark::State& state)
{
  const int w = int(state.range(0)), h = int(state.range(1));
  const DrawMode mode = DrawMode(state.range(2));
  // Only the BLIT_TRANS and BLIT_TRANSMASK cases use this value.
  const BYTE alpha = BYTE(state.range(3));
  Scene sc(w, h, Mix(state.range(4)));
  // The destination changes with every pass; that costs the same for every mode.
  for (auto _ : state) {
    // A new mode needs a case here; otherwise the default branch times an empty pass.
    switch (mode) {
    case BLIT_TRANS: sc.src.BlitTrans(&sc.dst, 0, 0, 0, 0, w, h, alpha); break;
    case BLIT_TRANSMASK: sc.src.BlitTransMask(&sc.dst, 0, 0, 0, 0, w, h, alpha); break;
    case BLIT_ADDITIVE: sc.src.BlitAdditive(&sc.dst, 0, 0, 0, 0, w, h); break;
    case BLIT_SUBTRACT: sc.src.BlitSubtract(&sc.dst, 0, 0, 0, 0, w, h); break;
    case BLIT_MASK: sc.src.BlitMask(&sc.dst, 0, 0, 0, 0, w, h); break;
    default: break;
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

// pixman works on premultiplied pixels; the source is premultiplied once beforehand.
void BM_Pixman(benchmark::State& state)
{
  const int w = int(state.range(0)), h = int(state.range(1));
  const pixman_op_t op = pixman_op_t(state.range(2));
  const int maskAlpha = int(state.range(3));
  Scene sc(w, h, Mix(state.range(4)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const DWORD p = sc.src.Row(y)[x];
      const unsigned a = p >> 24;
      // Adding 127 rounds to the nearest value: colour 100 at alpha 130 gives 13127 / 255 = 51,
      // where plain division would give 50.
      auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
      sc.src.Row(y)[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
  // The pixman images use the surfaces' memory directly, so sc must outlive them; they are
  // released before it goes out of scope.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(sc.src.Pixels()),
                                                 sc.src.Stride());
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(sc.dst.Pixels()),
                                                 sc.dst.Stride());
  pixman_image_t* mask = nullptr;
  // Full alpha passes no mask at all, which spares pixman the extra multiplication. Otherwise 257
  // widens 8 bits to 16: 128 becomes 0x8080 and 255 would become 0xFFFF.
  if (maskAlpha < 255) {
    pixman_color_t c = {0, 0, 0, uint16_t(maskAlpha * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  if (mask)
    pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  SetCounters(state, w, h);
}

// Registers every entry of rest at both sizes, with width and height put in front. The order must
// match the state.range indices: {BLIT_TRANS, 255, MIX_OPAQUE} becomes {256, 256, BLIT_TRANS, 255,
// MIX_OPAQUE}.
void Sizes(benchmark::internal::Benchmark* b, std::vector<std::vector<int64_t>> rest)
{
  for (auto size : std::vector<std::pair<int, int>>{{256, 256}, {1920, 1080}})
    for (auto& r : rest) {
      std::vector<int64_t> args = {size.first, size.second};
      args.insert(args.end(), r.begin(), r.end());
      b->Args(args);
    }
}

}  // namespace

BENCHMARK(BM_Memcpy)->Args({256, 256})->Args({1920, 1080});
BENCHMARK(BM_BlitCommon)->Args({256, 256})->Args({1920, 1080});
BENCHMARK(BM_Blit)->ArgNames({"w", "h", "mode", "alpha", "mix"})->Apply([](benchmark::internal::Benchmark* b) {
  // Eleven entries at two sizes make 22 runs.
  Sizes(b, {{BLIT_TRANS, 255, MIX_REALISTIC}, {BLIT_TRANS, 255, MIX_OPAQUE}, {BLIT_TRANS, 128, MIX_REALISTIC},
            {BLIT_TRANS, 128, MIX_OPAQUE}, {BLIT_TRANSMASK, 255, MIX_REALISTIC}, {BLIT_TRANSMASK, 255, MIX_OPAQUE},
            {BLIT_ADDITIVE, 255, MIX_REALISTIC}, {BLIT_ADDITIVE, 255, MIX_OPAQUE}, {BLIT_SUBTRACT, 255, MIX_REALISTIC},
            {BLIT_SUBTRACT, 255, MIX_OPAQUE}, {BLIT_MASK, 255, MIX_OPAQUE}});
});
BENCHMARK(BM_Pixman)->ArgNames({"w", "h", "op", "mask", "mix"})->Apply([](benchmark::internal::Benchmark* b) {
  // The OVER entries repeat the alpha and mix pairs of BLIT_TRANS, and the ADD entries those of
  // BLIT_ADDITIVE, so each has a direct counterpart.
  Sizes(b, {{PIXMAN_OP_OVER, 255, MIX_REALISTIC}, {PIXMAN_OP_OVER, 255, MIX_OPAQUE}, {PIXMAN_OP_OVER, 128, MIX_REALISTIC},
            {PIXMAN_OP_OVER, 128, MIX_OPAQUE}, {PIXMAN_OP_ADD, 255, MIX_REALISTIC}, {PIXMAN_OP_ADD, 255, MIX_OPAQUE}});
});
