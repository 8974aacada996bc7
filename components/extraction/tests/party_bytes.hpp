#pragma once

// Party records written byte by byte from the record layouts (not through romkit's fixture
// writers), for the tests that check the rules' arithmetic on hand-made images.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "romkit/builder.hpp"

namespace extraction_test {

inline constexpr std::size_t kWholeState = 16144;
// A small image: Vorak records and the first few thousand part records fit, part 4000 does not.
inline constexpr std::size_t kSmallRom = 0x680000;

struct HandVorak {
  std::uint16_t flags = 0;
  std::uint8_t size = 0;
  std::array<std::uint16_t, 6> slot_flags{};
  std::array<std::uint16_t, 6> parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::uint32_t cost = 0;
  std::uint32_t value = 0;
  std::uint8_t rule = 0;
  std::uint8_t core1 = 255;
  std::uint8_t core2 = 255;
  std::uint32_t hp = 0;
  std::uint32_t ep = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
};

// Vorak record k: 76 bytes at 0x670210 + 76k.
inline void write_vorak(romkit::RomBuilder& rom, std::size_t kind, const HandVorak& v) {
  const std::size_t at = 0x670210 + 76 * kind;
  rom.write_u16(at, v.flags);
  rom.write_u8(at + 4, v.size);
  for (std::size_t i = 0; i < 6; ++i) {
    rom.write_u16(at + 8 + 4 * i, v.slot_flags[i]);
    rom.write_u16(at + 10 + 4 * i, v.parts[i]);
  }
  rom.write_u32(at + 36, v.cost);
  rom.write_u32(at + 40, v.value);
  rom.write_u8(at + 44, v.rule);
  rom.write_u8(at + 45, v.core1);
  rom.write_u8(at + 46, v.core2);
  rom.write_u32(at + 64, v.hp);
  rom.write_u32(at + 68, v.ep);
  rom.write_u16(at + 72, v.a);
  rom.write_u16(at + 74, v.b);
}

// Part record p: 24 bytes at 0x66C8F8 + 24p.
inline void write_part(romkit::RomBuilder& rom, std::size_t part, std::uint32_t flags, std::uint32_t amount,
                       std::uint16_t word = 0, std::uint32_t price = 0) {
  const std::size_t at = 0x66C8F8 + 24 * part;
  rom.write_u32(at, flags);
  rom.write_u32(at + 4, price);
  rom.write_u16(at + 8, word);
  rom.write_u32(at + 12, amount);
}

inline romkit::RomBuilder small_rom() {
  romkit::RomBuilder rom(romkit::Revision::R1, kSmallRom);
  rom.write_header();
  return rom;
}

inline void put16(std::vector<std::uint8_t>& s, std::size_t at, std::uint16_t v) {
  s.at(at) = static_cast<std::uint8_t>(v);
  s.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& s, std::size_t at, std::uint32_t v) {
  put16(s, at, static_cast<std::uint16_t>(v));
  put16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline std::uint16_t get16(const std::vector<std::uint8_t>& s, std::size_t at) {
  return static_cast<std::uint16_t>(s.at(at) | s.at(at + 1) << 8);
}
inline std::int32_t get32(const std::vector<std::uint8_t>& s, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(get16(s, at)) |
                                   static_cast<std::uint32_t>(get16(s, at + 2)) << 16);
}

// The unit count byte, after the 173 unit records.
inline constexpr std::size_t kUnitCount = 13060;

// Unit u's record at 3372 + 56u and its kind; character c's flags and unit byte at 13476 + 4c.
inline std::size_t unit_at(std::size_t u) { return 3372 + 56 * u; }
inline std::uint16_t kind_of(const std::vector<std::uint8_t>& s, std::size_t u) { return get16(s, unit_at(u) + 6); }
inline std::uint16_t flags_of(const std::vector<std::uint8_t>& s, std::size_t c) { return get16(s, 13476 + 4 * c); }
inline std::uint8_t unit_of(const std::vector<std::uint8_t>& s, std::size_t c) { return s.at(13476 + 4 * c + 2); }

// Unit u at 3372 + 56u: in use, its index, the kind, the grade and the six slots' part ids (slot flags
// 0); everything else 0.
inline void write_unit(std::vector<std::uint8_t>& s, std::size_t unit, std::uint16_t kind, std::uint8_t grade = 0,
                       std::array<std::uint16_t, 6> parts = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}) {
  const std::size_t at = 3372 + 56 * unit;
  put16(s, at + 2, 1);
  put16(s, at + 4, static_cast<std::uint16_t>(unit));
  put16(s, at + 6, kind);
  for (std::size_t i = 0; i < 6; ++i) put16(s, at + 18 + 4 * i, parts[i]);
  s.at(at + 52) = grade;
}

// Member m (0..3) at 3288 + 16m: bonuses hp, stat_a, stat_b, amount, word at +4..+13.
inline void write_member(std::vector<std::uint8_t>& s, std::size_t member, std::array<std::int16_t, 5> bonuses) {
  for (std::size_t i = 0; i < 5; ++i) put16(s, 3288 + 16 * member + 4 + 2 * i, static_cast<std::uint16_t>(bonuses[i]));
}

// Character c at 13476 + 4c: flags and unit byte.
inline void write_character(std::vector<std::uint8_t>& s, std::size_t character, std::uint16_t flags,
                            std::uint8_t unit) {
  put16(s, 13476 + 4 * character, flags);
  s.at(13476 + 4 * character + 2) = unit;
}

}  // namespace extraction_test
