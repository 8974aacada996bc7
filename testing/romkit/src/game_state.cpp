/*
 * Builds a fixed-size byte image of a game state for tests, starting from all zeros. Every write
 * goes through u8, which aborts with a message if the offset falls outside the image. u16 and u32
 * store values low byte first through u8, and each setter returns the builder so calls chain. An
 * index out of range ends the process through fail_state instead of returning an error. party
 * depends on call order: it first resets the character and formation tables with empty_party, then
 * writes units, characters and slots, then member records and the message speed.
 */
#include "romkit/game_state.hpp"

#include <cstdio>
#include <cstdlib>

#include "romkit/text.hpp"

namespace romkit {
namespace {

// Prints the message and the offending value to stderr, then aborts, so a bad fixture stops the
// process at the first wrong write.
[[noreturn]] void fail_state(const char* what, std::size_t value) {
  std::fprintf(stderr, "romkit: %s (%zu)\n", what, value);
  std::abort();
}

// Fails unless index is below count. Callers that check a size pass one above the limit: name
// passes 9, so lengths 0 to 8 pass.
void check_index(std::size_t index, std::size_t count, const char* what) {
  if (index >= count) fail_state(what, index);
}

}  // namespace

// Fields that are never set stay zero in the image.
GameStateBuilder::GameStateBuilder() : bytes_(kGameStateSize, 0) {}

GameStateBuilder& GameStateBuilder::u8(std::size_t offset, std::uint8_t value) {
  // This is the only bounds check on writes, because u16, u32 and every setter reach the image
  // through u8.
  if (offset >= bytes_.size()) fail_state("state write outside the image", offset);
  bytes_[offset] = value;
  return *this;
}

// Low byte first: 0x1234 at offset 4 writes 0x34 at 4 and 0x12 at 5.
GameStateBuilder& GameStateBuilder::u16(std::size_t offset, std::uint16_t value) {
  u8(offset, static_cast<std::uint8_t>(value));
  return u8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

// Two u16 halves, low half first, so 0x11223344 lays out as 44 33 22 11.
GameStateBuilder& GameStateBuilder::u32(std::size_t offset, std::uint32_t value) {
  u16(offset, static_cast<std::uint16_t>(value));
  return u16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// Sets to 255 the unit byte of all 87 character records and both bytes of all 6 formation slots.
// These are the same fields that character() and formation() write.
GameStateBuilder& GameStateBuilder::empty_party() {
  for (std::size_t c = 0; c < 87; ++c) u8(13476 + 4 * c + 2, 255);
  for (std::size_t s = 0; s < 6; ++s) u8(13824 + 4 * s, 255).u8(13824 + 4 * s + 1, 255);
  return *this;
}

GameStateBuilder& GameStateBuilder::position(std::uint16_t map, std::uint16_t x, std::uint16_t y) {
  return u16(4, map).u16(6, x).u16(8, y);
}

// Flags are packed 16 to a word from offset 12, most significant bit first. Flag 0 is bit 0x8000
// of the word at 12, and flag 17 is 0x4000 of the word at 14. The word is read back first so flags
// set earlier survive. Flag 527 lands in the word at 76, below the map-state records at 80.
GameStateBuilder& GameStateBuilder::flag(std::size_t n) {
  check_index(n, 528, "story flag out of range");
  const std::size_t word = 12 + 2 * (n / 16);
  const auto value = static_cast<std::uint16_t>(bytes_[word] | bytes_[word + 1] << 8);
  return u16(word, static_cast<std::uint16_t>(value | 0x8000u >> (n % 16)));
}

// Each character becomes one u16 from sjis_code. All 8 slots are written and the unused ones
// zeroed, so a short name fully replaces a longer earlier one.
GameStateBuilder& GameStateBuilder::name(std::u32string_view text) {
  check_index(text.size(), 9, "name longer than 8 characters");
  for (std::size_t i = 0; i < 8; ++i) u16(3352 + 2 * i, i < text.size() ? sjis_code(text[i]) : 0);
  return *this;
}

// Writes 16-byte records from offset 80. The map id gets bit 15 when flag is set, and bytes 14 and
// 15 of each record are left untouched. With 200 records plus the end word, the data ends at 3281,
// before the member records at 3288.
GameStateBuilder& GameStateBuilder::map_states(std::span<const MapStateSpec> records, bool end_word) {
  check_index(records.size(), 201, "more than 200 map-state records");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const MapStateSpec& r = records[i];
    const std::size_t at = 80 + 16 * i;
    u16(at, static_cast<std::uint16_t>(r.map | (r.flag ? 0x8000 : 0)));
    u8(at + 2, r.column).u8(at + 3, r.row);
    u16(at + 4, r.word4).u16(at + 6, r.word6).u16(at + 8, r.word8);
    u8(at + 10, r.byte10).u8(at + 11, r.byte11);
    u16(at + 12, r.word12);
  }
  // The terminator sits right after the last record: three records put 0xFFFF at offset 128.
  if (end_word) u16(80 + 16 * records.size(), 0xFFFF);
  return *this;
}

// Four raw 16-byte records from 3288 end at 3352, where the name starts.
GameStateBuilder& GameStateBuilder::member(std::size_t m, const std::array<std::uint8_t, 16>& record) {
  check_index(m, 4, "member out of range");
  for (std::size_t i = 0; i < record.size(); ++i) u8(3288 + 16 * m + i, record[i]);
  return *this;
}

// 56-byte records from 3372. The unit's own index is stored at +4. The six slots interleave a
// flags word and a part word. Bytes 54 and 55 stay untouched. Unit 172 ends at 13059, just before
// the item counts at 13061.
GameStateBuilder& GameStateBuilder::unit(std::size_t u, const UnitSpec& s) {
  check_index(u, 173, "unit out of range");
  const std::size_t at = 3372 + 56 * u;
  u16(at, s.flags).u16(at + 2, s.use_flags).u16(at + 4, static_cast<std::uint16_t>(u)).u16(at + 6, s.kind);
  u32(at + 8, static_cast<std::uint32_t>(s.hp)).u32(at + 12, static_cast<std::uint32_t>(s.ep));
  for (std::size_t i = 0; i < 6; ++i) u16(at + 16 + 4 * i, s.slot_flags[i]).u16(at + 18 + 4 * i, s.parts[i]);
  u32(at + 40, static_cast<std::uint32_t>(s.max_hp)).u32(at + 44, static_cast<std::uint32_t>(s.max_ep));
  u16(at + 48, s.stat_a).u16(at + 50, s.stat_b);
  return u8(at + 52, s.grade).u8(at + 53, s.size);
}

// The count arrays are contiguous: items 13061 to 13067, cores to 13131, part stock to 13281, then
// this Xolth table to 13434.
GameStateBuilder& GameStateBuilder::item(std::size_t id, std::uint8_t count) {
  check_index(id, 7, "item out of range");
  return u8(13061 + id, count);
}

GameStateBuilder& GameStateBuilder::core(std::size_t index, std::uint8_t count) {
  check_index(index, 64, "core out of range");
  return u8(13068 + index, count);
}

GameStateBuilder& GameStateBuilder::part_stock(std::size_t id, std::uint8_t count) {
  check_index(id, 150, "part out of range");
  return u8(13132 + id, count);
}

GameStateBuilder& GameStateBuilder::xolth(std::size_t n, std::uint8_t value) {
  check_index(n, 153, "Xolth data item out of range");
  return u8(13282 + n, value);
}

// 4-byte records from 13476, with flags at +0 and the unit at +2. The last of the 87 ends at
// 13823, right before the formation slots at 13824.
GameStateBuilder& GameStateBuilder::character(std::size_t c, std::uint16_t flags, std::uint8_t unit) {
  check_index(c, 87, "character out of range");
  return u16(13476 + 4 * c, flags).u8(13476 + 4 * c + 2, unit);
}

// Each slot holds a unit byte and then a character byte. Six slots end before the message speed
// byte at 13848.
GameStateBuilder& GameStateBuilder::formation(std::size_t slot, std::uint8_t unit, std::uint8_t character) {
  check_index(slot, 6, "formation slot out of range");
  return u8(13824 + 4 * slot, unit).u8(13824 + 4 * slot + 1, character);
}

GameStateBuilder& GameStateBuilder::party(
    std::span<const PartyMemberSpec> members,
    std::span<const std::pair<std::uint8_t, std::array<std::uint8_t, 16>>> records, std::uint8_t message_speed) {
  // Every listed member gets the character flags 0x0012.
  constexpr std::uint16_t kInParty = 0x0002;
  constexpr std::uint16_t kInFormation = 0x0010;
  // Clearing first leaves characters and slots that are not in members at 255, even if earlier
  // calls filled them.
  empty_party();
  for (const PartyMemberSpec& m : members) {
    unit(m.unit, m.spec);
    character(m.character, kInParty | kInFormation, m.unit);
    formation(m.slot, m.unit, m.character);
  }
  // The first element of each pair is the member index and must be below 4, or member aborts.
  for (const auto& [character, record] : records) member(character, record);
  return u8(13848, message_speed);
}

}  // namespace romkit
