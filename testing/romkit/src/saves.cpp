#include "romkit/saves.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "fixture_checks.hpp"
#include "romkit/game_state.hpp"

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

std::vector<std::uint8_t> fixture_state() {
  return GameStateBuilder().area(3).party_level(5).money(1234).name(U"\u30A2\u30AD\u30E9").bytes();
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
