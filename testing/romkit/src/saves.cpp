#include "romkit/saves.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fixture_checks.hpp"
#include "romkit/game_state.hpp"
#include "romkit/route.hpp"

namespace romkit {
namespace {

constexpr std::size_t kMemory = 0x8000;

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t sum_of(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

// Standing in the south meadow after the opening, with a party that can fight. The area byte stays
// 3 (entering the meadow writes its own), so the summaries of the save read as before.
std::vector<std::uint8_t> fixture_state() {
  const auto members = route::party();
  // Member records naming each member as itself, without bonuses.
  std::vector<std::pair<std::uint8_t, std::array<std::uint8_t, 16>>> records;
  for (const PartyMemberSpec& m : members) {
    std::array<std::uint8_t, 16> record{};
    record[2] = m.character;
    records.emplace_back(m.character, record);
  }
  GameStateBuilder state;
  // The message-speed byte 5: battle messages wait for A instead of going on by themselves.
  state.party(members, records, 5).unit_count(static_cast<std::uint8_t>(members.size()));
  state.area(3).party_level(5).money(1234).name(U"\u30A2\u30AD\u30E9");
  state.position(route::kMap, route::kStartX, route::kStartY).flag(287);
  return std::move(state).take();
}

}  // namespace

std::vector<std::uint8_t> make_save_file(const SaveDescriptorSpec& layout, const SaveFileSpec& spec) {
  std::vector<std::uint8_t> file(kMemory, 0xFF);
  std::copy(layout.header.begin(), layout.header.end(), file.begin());
  std::size_t at = layout.header.size();
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t block = 0; block < layout.blocks.size(); ++block) {
      std::vector<std::uint8_t> data(layout.blocks[block], 0);
      if (block == 0) {
        if (spec.state.size() != data.size()) fail("the state does not fill block 0");
        data = spec.state;
      }
      std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
      const bool damaged = copy == 0 && block == 0 && !spec.first_copy_good;
      put32(file, at + data.size(), sum_of(data) + (damaged ? 1 : 0));
      at += data.size() + 4;
    }
  }

  // The spare area: the name record at 0, the statistics record at 64, both tied to the state's sum.
  const std::uint32_t state_sum = sum_of(spec.state);
  if (spec.name) {
    if (spec.name->size() > 55) fail("a name record longer than 55 bytes");
    std::copy_n("VTLN", 4, file.begin() + static_cast<std::ptrdiff_t>(at));
    put32(file, at + 4, state_sum);
    file.at(at + 8) = static_cast<std::uint8_t>(spec.name->size());
    std::copy(spec.name->begin(), spec.name->end(), file.begin() + static_cast<std::ptrdiff_t>(at + 9));
  }
  if (spec.play_frames) {
    const std::size_t stats = at + 64;
    std::copy_n("VTLT", 4, file.begin() + static_cast<std::ptrdiff_t>(stats));
    put32(file, stats + 4, state_sum);
    file.at(stats + 8) = 44;
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(stats + 9), 44, std::uint8_t{0});
    put32(file, stats + 9 + 20, *spec.play_frames);  // the sixth counter: frames played
  }
  return file;
}

std::vector<std::uint8_t> fixture_save() {
  return make_save_file(party_fixture().save,
                        {.state = fixture_state(), .name = "\u30A2\u30AD\u30E9", .play_frames = 216'000});
}

std::vector<std::uint8_t> fixture_save_with_damaged_first_copy() {
  return make_save_file(
      party_fixture().save,
      {.state = fixture_state(), .first_copy_good = false, .name = "\u30A2\u30AD\u30E9", .play_frames = 216'000});
}

std::vector<std::uint8_t> fixture_save_at(std::uint16_t map, std::uint16_t x, std::uint16_t y, bool opening_done) {
  GameStateBuilder state;
  state.area(3).party_level(5).money(1234).name(U"\u30A2\u30AD\u30E9").position(map, x, y);
  if (opening_done) state.flag(287);
  return make_save_file(party_fixture().save,
                        {.state = state.bytes(), .name = "\u30A2\u30AD\u30E9", .play_frames = 216'000});
}

}  // namespace romkit
