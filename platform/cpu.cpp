/*
 * Answers each feature query from the compiler's CPU check on x86; other targets get fixed
 * answers, MMX alone present.
 */
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
bool CpuHasMmx() { return __builtin_cpu_supports("mmx"); }
bool CpuHasSse2() { return __builtin_cpu_supports("sse2"); }
bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool CpuHasMmx() { return true; }
bool CpuHasSse2() { return false; }
bool CpuHasAvx2() { return false; }
#endif
