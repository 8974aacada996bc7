#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/save.hpp"
#include "game-core/records/save_image.hpp"
#include "launcher/slot_files.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"

// Save files come from users, emulators and imports. Per input:
//
//   byte 0      bits 0-1 how the file is made: 0 the rest of the input as it is, 1 a good save whose
//               spare area begins with the input, 2 a good save with the input after each record's
//               magic and sum (the lengths and bodies then count), 3 a good save with 3-byte patches
//               (offset u16, value) anywhere; bit 4 also read copy 1 on its own, whatever the file's
//               length or header; bit 5 also strip the port's records and read again;
//               bit 6 also build a save over the file and read it back; bit 7 a small layout from
//               bytes 1-3 instead of the fixture cartridge's
//   the rest    as above, and the hero's name for a save built over the file

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "save-image fuzz: %s\n", what);
  std::abort();
}

const std::vector<std::uint8_t>& fixture_rom() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  return rom;
}

const formats::SaveLayout& fixture_layout() {
  static const formats::SaveLayout layout = formats::read_save_descriptor(fixture_rom()).value();
  return layout;
}

const std::vector<std::uint8_t>& good_state() {
  static const std::vector<std::uint8_t> state = [] {
    romkit::GameStateBuilder b;
    b.name(U"ＡＢ").money(5000).party_level(12).area(3);
    return std::move(b).take();
  }();
  return state;
}

const game::StatsRecord kStats{.story_battles = 5, .won = 1, .lost = 2, .best_hit = 300};

// The header, the state block (sometimes a byte short, which no copy can then hold) and a second
// block; the memory may end up shorter or longer than 32 KiB.
formats::SaveLayout small_layout(std::span<const std::uint8_t> input) {
  formats::SaveLayout layout;
  if (input.size() < 3) return layout;
  layout.header.assign(input[0] % 24, 0xA5);
  layout.blocks.push_back((input[1] & 1) != 0 ? 16143 : 16144);
  if ((input[1] & 2) != 0) layout.blocks.push_back(std::size_t{input[2]} * 8);
  return layout;
}

std::vector<std::uint8_t> good_image(const formats::SaveLayout& layout) {
  auto image = game::build_save_image(layout, std::nullopt, good_state(), "Ab", kStats);
  return image ? std::move(*image) : formats::blank_save_image(layout);
}

// The good save of a layout: the fixture's made once, a small layout's kept while inputs keep it.
const std::vector<std::uint8_t>& good_image_of(const formats::SaveLayout& layout) {
  static const std::vector<std::uint8_t> fixture = good_image(fixture_layout());
  if (&layout == &fixture_layout()) return fixture;
  static formats::SaveLayout last_layout;
  static std::vector<std::uint8_t> last = good_image(last_layout);
  if (layout != last_layout) {
    last_layout = layout;
    last = good_image(layout);
  }
  return last;
}

void overlay(std::span<std::uint8_t> target, std::size_t at, std::span<const std::uint8_t> bytes) {
  if (at >= target.size()) return;
  const std::size_t n = std::min(bytes.size(), target.size() - at);
  std::copy_n(bytes.begin(), n, target.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<std::uint8_t> make_file(std::uint8_t mode, const formats::SaveLayout& layout,
                                    std::span<const std::uint8_t> input) {
  if ((mode & 3) == 0) return {input.begin(), input.end()};
  std::vector<std::uint8_t> file = good_image_of(layout);
  const std::span<std::uint8_t> spare = layout.spare_area_mut(file);
  switch (mode & 3) {
    case 1:
      overlay(spare, 0, input);
      break;
    case 2:
      overlay(spare, 8, input.first(std::min<std::size_t>(input.size(), 56)));
      if (input.size() > 56) overlay(spare, 72, input.subspan(56));
      break;
    default:
      for (std::size_t i = 0; i + 3 <= input.size(); i += 3) {
        const std::size_t at = static_cast<std::size_t>(input[i] | input[i + 1] << 8) * file.size() / 65536;
        file[at] = input[i + 2];
      }
      break;
  }
  return file;
}

void check(std::uint8_t mode, const formats::SaveLayout& layout, const std::vector<std::uint8_t>& file,
           std::span<const std::uint8_t> input) {
  // summarize_save reads the copies in order; past the last there is none.
  const game::SaveSummary summary = game::summarize_save(layout, file);
  if (game::read_copy_record(file, layout, layout.copies)) broken("a copy past the last is good");
  if ((mode & 0x10) != 0) (void)game::read_copy_record(file, layout, 1);
  if (summary.record() && summary.record()->state.size() != 16144) broken("a record holds a state that is not whole");
  (void)game::slot_summary_from_record(summary);
  // What the front screen's save pages show of a file: a listing only for a save of this game.
  if (&layout == &fixture_layout()) {
    const auto listing = launcher::read_slot_summary(fixture_rom(), file);
    if (listing && !summary.record() && listing->summary.saved() != nullptr) broken("a listing without a save");
    if (listing && listing->play_time && listing->play_time->minutes > 59) broken("a listing's minutes pass 59");
  }

  if (summary.record() && (mode & 0x20) != 0) {
    const std::vector<std::uint8_t> stripped = game::strip_port_records(layout, file);
    const game::SaveSummary bare = game::summarize_save(layout, stripped);
    if (!bare.record() || bare.record()->stats != game::StatsRecord{}) broken("statistics survive stripping");
  }

  // A save built over the file reads back with the state written.
  if ((mode & 0x40) == 0) return;
  const std::string_view name(reinterpret_cast<const char*>(input.data()), std::min<std::size_t>(input.size(), 60));
  const auto built =
      game::build_save_image(layout, std::optional<std::span<const std::uint8_t>>(file), good_state(), name, kStats);
  if (!built) return;
  const game::SaveSummary again = game::summarize_save(layout, *built);
  if (!std::holds_alternative<game::SaveSummary::FirstCopy>(again.kind)) broken("a built save is not good");
  if (again.record()->state != good_state()) broken("a built save holds another state");
  if (layout.spare_area(*built).size() >= 117 && again.record()->stats != kStats) {
    broken("a built save loses its statistics");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  // The rest of the input in a heap block of exactly its size.
  const std::vector<std::uint8_t> input(data + 1, data + size);
  const formats::SaveLayout layout = (mode & 0x80) != 0 ? small_layout(input) : fixture_layout();
  check(mode, layout, make_file(mode, layout, input), input);
  return 0;
}
