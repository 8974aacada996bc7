#pragma once

// Small fixed vectors (the compiler's vector extension) and element shuffles that both GCC and
// Clang accept. GCC turns a shuffle into the processor's own instructions; Clang, which has no
// shuffle with indexes known only at run time, gets a plain loop with the same result.

#include <cstddef>
#include <cstdint>

namespace base {

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using I8x16 = std::int8_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// result[i] = a[mask[i] mod n].
template <typename V, typename M>
[[gnu::always_inline]] inline V shuffle(V a, M mask) noexcept {
#if defined(__clang__)
  constexpr std::size_t n = sizeof(V) / sizeof(a[0]);
  V result;
  for (std::size_t i = 0; i < n; ++i) result[i] = a[static_cast<std::size_t>(mask[i]) & (n - 1)];
  return result;
#else
  return __builtin_shuffle(a, mask);
#endif
}

// result[i] = the element mask[i] mod 2n of a followed by b.
template <typename V, typename M>
[[gnu::always_inline]] inline V shuffle(V a, V b, M mask) noexcept {
#if defined(__clang__)
  constexpr std::size_t n = sizeof(V) / sizeof(a[0]);
  V result;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(mask[i]) & (2 * n - 1);
    result[i] = k < n ? a[k] : b[k - n];
  }
  return result;
#else
  return __builtin_shuffle(a, b, mask);
#endif
}

}  // namespace base

// Row routines whose shuffles become single instructions from SSSE3 on are also built for AVX2 and
// picked when the program starts; the default build is the baseline instruction set. (Only where
// the toolchain resolves such functions at load time, and not under ThreadSanitizer, whose
// instrumented resolvers run before its runtime is up.)
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TELLAN_ROW_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define TELLAN_ROW_CLONES
#endif
