// Whether the tests run under ThreadSanitizer, whose runtime delays a
// signal's handler until the thread next enters its own code: a test that
// interrupts a program blocked in a system call cannot see it end in time.
#pragma once

namespace partiva::testkit {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

}  // namespace partiva::testkit
