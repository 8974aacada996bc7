#pragma once

// The 16-bit random generator shared by the field's objects, the area enemies and the battle. Each
// draw counts, and mixes in a frame number the caller supplies (its own step counter):
//   counter := counter + 1
//   state   := 5 * state + (counter >> (state mod 16)) - 2 * frame - 1   (mod 65,536)
// A seeded draw takes ((NOT frame) << 8) + frame in place of the previous state.

#include <cstdint>

namespace base {

struct Rng16 {
  std::uint16_t state = 0;
  std::uint16_t counter = 0;

  constexpr std::uint16_t next(std::uint16_t frame) noexcept { return mix(state, frame); }
  constexpr std::uint16_t seeded(std::uint16_t frame) noexcept {
    const auto seed = static_cast<std::uint16_t>((static_cast<unsigned>(static_cast<std::uint16_t>(~frame)) << 8) + frame);
    return mix(seed, frame);
  }
  // A pick of 0..n-1 scaled from the state: (n * state) >> 16.
  static constexpr std::uint32_t scaled(std::uint16_t value, std::uint32_t n) noexcept {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * value) >> 16);
  }

  friend bool operator==(const Rng16&, const Rng16&) = default;

 private:
  constexpr std::uint16_t mix(std::uint16_t from, std::uint16_t frame) noexcept {
    counter = static_cast<std::uint16_t>(counter + 1);
    const unsigned value = 5u * from + (static_cast<unsigned>(counter) >> (from % 16u)) - 2u * frame - 1u;
    state = static_cast<std::uint16_t>(value);
    return state;
  }
};

}  // namespace base
