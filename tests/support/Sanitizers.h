#pragma once
// Which sanitizer this test binary (and the programs built with it) runs
// under, for the few checks a sanitizer changes. GCC says so with macros,
// clang with __has_feature.

#if defined(__has_feature)
#define QUORVALE_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define QUORVALE_TEST_HAS_FEATURE(x) 0
#endif

namespace quorvale::testing {

#if defined(__SANITIZE_ADDRESS__) || QUORVALE_TEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || QUORVALE_TEST_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace quorvale::testing
