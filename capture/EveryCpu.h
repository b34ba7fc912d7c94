// Loops over every byte of every frame built for AVX2 as well, taken where the CPU has it: its
// byte shuffles and gathers do in one instruction what SSE2 needs many for.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CAPTURAR_EVERY_CPU __attribute__((target_clones("avx2", "default")))
#else
#define CAPTURAR_EVERY_CPU
#endif
