#pragma once

// What the fixture builders share to stop on a fixture that cannot be built and to mark bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace romkit {

// Fills bytes the readers must not look at.
inline constexpr std::uint8_t kUnread = 0xEE;

// A fixture that cannot be built is a fault in the test that asks for it.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "romkit: %s\n", what);
  std::abort();
}

}  // namespace romkit
