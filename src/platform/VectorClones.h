#pragma once
// The loops over every sample of a picture are written for the compiler to
// turn into vector code, also in a version for AVX2 processors, picked when
// the program starts.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUORVALE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORVALE_VECTOR_CLONES
#endif

// Whether the processor has AVX2, for the few loops written for it by hand:
// each lives in a file of its own compiled for AVX2 and is called only then.
inline bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}
