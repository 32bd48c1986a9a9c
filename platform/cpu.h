// Processor features.
#pragma once

// The MMX check of both programs: CPUID on x86; present elsewhere (the blits have a portable path).
bool CpuHasMmx();
bool CpuHasSse2();
bool CpuHasAvx2();
