#pragma once
// The loops over every sample of a picture are written for the compiler to
// turn into vector code, also in a version for AVX2 processors, picked when
// the program starts.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUORVALE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORVALE_VECTOR_CLONES
#endif
