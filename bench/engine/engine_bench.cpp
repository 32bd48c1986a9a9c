// The engine tick on a full-screen scene of 200 layers: everything dirty (presented into a real
// window's front buffer by the platform, as the programs do, and presented by a copy of the whole
// frame for comparison), nothing dirty, and a memcpy of the frame as the anchor (between frames
// in the cache, and between frames that come from memory). The same full
// redraw with the window at scale 2 (four times the pixels), anchored by the one at scale 1 and a
// memcpy of the larger frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/back_layer.h"
#include "engine/static_layer.h"
#include "media/pic_manager.h"
#include "media/surface.h"

namespace {

constexpr int kW = 1920, kH = 1080, kLayers = 200;

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

struct Scene {
  PicManager pics;
  std::unique_ptr<BackLayer> root;
  std::unique_ptr<StaticLayer> frame;
  std::vector<DWORD> copy;  // the front buffer of the copying present
  HWND hwnd = nullptr;

  Scene()
  {
    pics.InitManager();
    copy.assign(size_t(kW) * kH, 0);
    // A window of the null backend: its front buffer and present are the platform's own.
    RegisterWindowClass("EngineBench", QuietProc, 0);
    hwnd = CreateMainWindow("EngineBench", "", 0, 0, kW, kH);
    root = std::make_unique<BackLayer>();
    root->CreateMain(kW, kH, hwnd, &pics);
    RegisterCursor(CURSOR_ARROW);
    RegisterCursor(CURSOR_HAND);
    EngineInit(hwnd, root.get(), &pics, EngineProfile::Lobby);
    frame = std::make_unique<StaticLayer>("frame");
    frame->CreateBlank(kW, kH, BLIT_COMMON, 255, POINT{0, 0}, root.get());
    frame->FillColour(0xFF204060);
    root->SetFrameLayer(frame.get());

    // Layers of a hall: mostly blended pictures and keyed buttons, some opaque panels.
    std::mt19937 rng(1);
    const int modes[] = {BLIT_TRANS, BLIT_TRANS, BLIT_MASK, BLIT_COMMON, BLIT_TRANS};
    for (int i = 0; i < kLayers; ++i) {
      const int w = 64 + int(rng() % 192), h = 32 + int(rng() % 128);
      auto* s = new Surface();
      s->Create(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          s->Fill(x, y, x + 1, y + 1, (x + y) % 7 == 0 ? COLOR_KEY : (rng() | (y < h / 2 ? 0xFF000000u : 0u)));
      WORD id = pics.AddTempPic(s, nullptr);
      auto* l = new BaseLayer();
      l->SetName("layer");
      l->InitFromPicture(pics.GetPic(id), modes[i % 5], POINT{0, 0}, POINT{0, 0}, 255, frame.get());
      frame->AddChild(l, int(rng() % (kW - w)), int(rng() % (kH - h)));
    }
    InvalidateWindow();
    root->OnTick();
  }
};

// The scene with its window at scale (the pictures brought to it by the engine's own change).
Scene& TheScene(int scale = 1)
{
  static Scene scene;
  if (WindowScale(scene.hwnd) != scale) {
    SetHeadlessWindowScale(scene.hwnd, scale);
    InvalidateWindow();
    scene.root->OnTick();
  }
  return scene;
}

void BM_TickAllDirty(benchmark::State& state)
{
  const int scale = int(state.range(0));
  Scene& s = TheScene(scale);
  for (auto _ : state) {
    InvalidateWindow();
    s.root->OnTick();
    benchmark::DoNotOptimize(s.root->Canvas()->Pixels());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4 * scale * scale);
  TheScene(1);
}
BENCHMARK(BM_TickAllDirty)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same with a present that copies every frame into a front buffer of its own.
void BM_TickAllDirtyCopied(benchmark::State& state)
{
  Scene& s = TheScene();
  EngineHost& host = GetEngineHost();
  host.present = [&s](HWND, const BYTE* px, int stride, int, int, const RECT& rc) {
    for (int y = rc.top; y < rc.bottom; ++y)
      std::memcpy(&s.copy[size_t(y) * kW + size_t(rc.left)], px + size_t(y) * size_t(stride) + size_t(rc.left) * 4,
                  size_t(rc.right - rc.left) * 4);
  };
  for (auto _ : state) {
    InvalidateWindow();
    s.root->OnTick();
    benchmark::DoNotOptimize(s.copy.data());
  }
  ResetEngineHost();
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_TickAllDirtyCopied)->Unit(benchmark::kMicrosecond);

void BM_TickNothingDirty(benchmark::State& state)
{
  Scene& s = TheScene();
  InvalidateWindow();
  s.root->OnTick();
  for (auto _ : state) {
    s.root->OnTick();
    benchmark::DoNotOptimize(s.root->Canvas()->Pixels());
  }
}
BENCHMARK(BM_TickNothingDirty)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state)
{
  const size_t pixels = size_t(kW) * kH * size_t(state.range(0) * state.range(0));
  std::vector<DWORD> a(pixels, 1), b(pixels, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 4);
}
BENCHMARK(BM_MemcpyFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same copy between frames that are not in the processor's cache: two frames of 1080p fit
// in a large last-level cache (32 MB on some servers), and copied back and forth they stay
// there, so the plain copy above times the cache, not memory. Here each copy goes from one
// frame of a ring of 128 MB to the next, so both come from memory, as a redraw's canvas and
// front buffer do.
void BM_MemcpyFrameFromMemory(benchmark::State& state)
{
  const size_t pixels = size_t(kW) * kH * size_t(state.range(0) * state.range(0));
  const size_t count = std::max<size_t>(3, (size_t(128) << 20) / (pixels * 4) + 1);
  std::vector<std::vector<DWORD>> ring(count, std::vector<DWORD>(pixels, 1));
  size_t i = 0;
  for (auto _ : state) {
    const size_t next = (i + 1) % count;
    std::memcpy(ring[next].data(), ring[i].data(), pixels * 4);
    benchmark::DoNotOptimize(ring[next].data());
    benchmark::ClobberMemory();
    i = next;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels) * 4);
}
BENCHMARK(BM_MemcpyFrameFromMemory)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
