#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "romkit/party.hpp"

namespace romkit {

// A party member's record: alias the character's own number; bonuses hp, stat_a, stat_b, amount and word.
inline MemberBytes member_record(std::uint8_t character, std::array<std::int16_t, 5> bonuses) {
  MemberBytes m{};
  m[2] = character;
  for (std::size_t i = 0; i < bonuses.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(bonuses[i]);
    m[4 + 2 * i] = static_cast<std::uint8_t>(v);
    m[5 + 2 * i] = static_cast<std::uint8_t>(v >> 8);
  }
  return m;
}

}  // namespace romkit
