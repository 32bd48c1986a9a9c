// Chooses the blit kernels once: the best one the processor runs for each mode, the scalar
// kernel last. HALLGATE_NO_SIMD=1 keeps to the scalar kernels.
#include <cstdlib>
#include <cstring>
#include <vector>
#include "media/blit.h"
#include "platform/cpu.h"

namespace {

// The kernel lists are joined once, on the first use of Table(), and Select points each mode at
// the first entry that fits. The public calls go through Table(), so they need no setup call.
// BlitSelectKernels repeats the choice over the same joined list.
struct KernelTable {
  std::vector<BlitKernel> all;           // best first
  const BlitKernel* active[DRAWMODE_COUNT] = {};
};

KernelTable& Table();

void Select(KernelTable& t, bool allowSimd)
{
  for (int m = 0; m < DRAWMODE_COUNT; ++m) {
    t.active[m] = nullptr;
    for (const BlitKernel& k : t.all) {
      if (k.mode != m || (k.level != BLIT_LEVEL_SCALAR && !allowSimd) || !BlitLevelSupported(k.level))
        continue;
      t.active[m] = &k;
      break;
    }
  }
}

bool SimdAllowedByEnvironment()
{
  const char* v = std::getenv("HALLGATE_NO_SIMD");
  // Unset, empty and "0" leave SIMD on; any other text, even "no", turns it off.
  return !v || !*v || std::strcmp(v, "0") == 0;
}

KernelTable& Table()
{
  static KernelTable table = [] {
    KernelTable t;
    using ListFn = const BlitKernel* (*)(int*);
    for (ListFn list : {ListFn(BlitKernelsAvx2), ListFn(BlitKernelsSse2), ListFn(BlitKernelsScalar)}) {
      int n = 0;
      const BlitKernel* k = list(&n);
      t.all.insert(t.all.end(), k, k + n);
    }
    // Runs after the last insert, because a growing vector moves its kernels and would leave
    // active pointing at freed memory.
    Select(t, SimdAllowedByEnvironment());
    // Elision or a move keeps the vector's array, so the pointers in active stay good.
    return t;
  }();
  return table;
}

}  // namespace

bool BlitLevelSupported(BlitLevel level)
{
  switch (level) {
  case BLIT_LEVEL_AVX2: return CpuHasAvx2();
  case BLIT_LEVEL_SSE2: return CpuHasSse2();
  case BLIT_LEVEL_SCALAR: return true;
  }
  return false;
}

const BlitKernel* BlitKernelTable(int* count)
{
  KernelTable& t = Table();
  *count = int(t.all.size());
  return t.all.data();
}

const BlitKernel& BlitActiveKernel(DrawMode mode)
{
  return *Table().active[mode];
}

void BlitSelectKernels(bool allowSimd)
{
  Select(Table(), allowSimd);
}
