#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "extraction/new_game.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/progress.hpp"
#include "formats/save.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"

// The game state and the save memory come from save files that users and emulators write; the
// party tables come from the cartridge. Per input:
//
//   byte 0      bit 0 revision 0, bit 1 the save layout from bytes 1-8 instead of the fixture's,
//               bit 2 pad the save memory to a whole image
//   bytes 1-8   a small save layout: header length (byte 1 % 16), block count (byte 2 % 4 + 1),
//               block sizes (bytes 3-8 as three u16, modulo 2,048)
//   the whole input, as it is: a short state image and short save memory (in heap blocks of
//   exactly its size), and as text for the name encoder
//   the input repeated to 16,144 bytes: a whole state image
//   4-byte patches from byte 9 on: anchor (an index into the party tables), distance, value,
//   applied to the fixture cartridge and undone afterwards

namespace {

namespace at = romkit::party_offsets;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "game-state fuzz: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t>& image(romkit::Revision revision) {
  static std::vector<std::uint8_t> r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  static std::vector<std::uint8_t> r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

constexpr std::array<std::size_t, 8> kAnchors{
    at::kSaveDescriptor, at::kCharacterGroups,      at::kPartRecords, at::kVorakRecords + 76 * 15,
    at::kNewGameMembers, at::kMemberTable + 4 * 40, at::kPartyLists,  at::kCompanions};

// The input over and over, cut to `length`.
std::vector<std::uint8_t> repeated(std::span<const std::uint8_t> input, std::size_t length) {
  std::vector<std::uint8_t> out(length);
  std::size_t filled = std::min(input.size(), length);
  std::copy_n(input.begin(), filled, out.begin());
  while (filled < length) {  // doubling what is there
    const std::size_t take = std::min(filled, length - filled);
    std::copy_n(out.begin(), take, out.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += take;
  }
  return out;
}

void run_state_readers(std::span<std::uint8_t> state, const std::uint8_t* data, std::size_t size) {
  (void)formats::read_progress(state);
  const auto records = formats::read_map_state_records(state);
  if (records.size() > 200) broken("more than 200 map-state records");
  (void)formats::state_counter(state);
  (void)extraction::list_units(state);
  (void)extraction::list_party_characters(state);
  (void)extraction::list_wrecked_units(state);
  (void)extraction::read_formation(state);
  (void)extraction::count_free_units(state);
  (void)extraction::count_researched_kinds(state);
  (void)extraction::count_owned_cores(state);
  const std::uint8_t pick = size > 1 ? data[1] : 0;
  (void)extraction::read_unit(state, pick);
  (void)extraction::list_units_except_character(state, pick);
  (void)extraction::character_of_unit(state, pick);
  (void)extraction::find_unit_of_kind(state, pick);
  (void)extraction::formation_slot_of(state, pick);

  formats::bump_state_counter(state);
  formats::set_state_nibble(state, pick);
  formats::store_map_record_cell(state, pick, 1, 2);
  formats::write_map_state_records(state, records);
}

void run_whole_state(std::span<const std::uint8_t> input, const std::uint8_t* data, std::size_t size,
                     formats::RomImage rom) {
  std::vector<std::uint8_t> state = repeated(input, formats::state::kSize);
  run_state_readers(state, data, size);

  const auto progress = formats::read_progress(state);
  if (!progress) broken("a whole state is refused");
  const auto name = formats::decode_name(progress->name);
  (void)formats::encode_name(name);
  if (!formats::write_progress(*progress, state)) broken("a whole state is refused for writing");
  // A record read from an image always survives a write (its progress byte is at least 1).
  if (formats::read_progress(state) != progress) broken("the progress record does not survive a write");

  (void)extraction::add_character_group(rom, state, size > 2 ? data[2] : 0);
  for (std::uint8_t c : {std::uint8_t{0}, std::uint8_t{4}, size > 3 ? data[3] : std::uint8_t{86}}) {
    (void)extraction::read_member_record(rom, state, c);
  }
}

formats::SaveLayout small_layout(const std::uint8_t* data, std::size_t size) {
  formats::SaveLayout layout;
  if (size < 9) return layout;
  layout.header.assign(data[1] % 16, 0xA5);
  const std::size_t blocks = data[2] % 4 + 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t word = b < 3 ? static_cast<std::size_t>(data[3 + 2 * b] | data[4 + 2 * b] << 8) : 16;
    layout.blocks.push_back(word % 2048);
  }
  return layout;
}

void run_save(std::span<std::uint8_t> memory, const formats::SaveLayout& layout) {
  (void)layout.check_memory(memory);
  (void)layout.spare_area(memory);
  (void)layout.spare_area_mut(memory);
  for (std::size_t copy = 0; copy <= layout.copies; ++copy) {
    for (std::size_t block = 0; block <= layout.blocks.size(); ++block) {
      (void)formats::read_save_block(memory, layout, copy, block);
      const std::size_t length = block < layout.blocks.size() ? layout.blocks[block] : 1;
      std::vector<std::uint8_t> data(length, static_cast<std::uint8_t>(copy + block));
      if (formats::write_save_block(memory, layout, copy, block, data)) {
        const auto read = formats::read_save_block(memory, layout, copy, block);
        if (!read || !*read || !std::equal((*read)->begin(), (*read)->end(), data.begin(), data.end())) {
          broken("a written block does not read back");
        }
      }
    }
  }
}

void run_rom_readers(formats::RomImage rom, const std::uint8_t* data, std::size_t size) {
  (void)formats::read_save_descriptor(rom);
  (void)extraction::new_game_state(rom);
  for (std::size_t group = 0; group < 5; ++group) (void)extraction::read_character_group(rom, group);
  (void)extraction::list_group_characters(rom, size > 4 ? data[4] % 12 : 3);
  for (std::size_t n = 0; n < 5; ++n) (void)extraction::read_party_list(rom, n);
  for (std::size_t n = 0; n < 30; n += 7) (void)extraction::read_companion(rom, n);
  for (std::uint16_t kind : {std::uint16_t{1}, std::uint16_t{15}, std::uint16_t{92}}) {
    (void)extraction::read_vorak_base_stats(rom, kind);
    (void)extraction::vorak_flags_and_size(rom, kind);
    (void)extraction::read_vorak_requirements(rom, static_cast<std::uint8_t>(kind));
  }
  for (std::uint16_t part : {std::uint16_t{1}, std::uint16_t{149}}) (void)extraction::read_part(rom, part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  auto& rom = image(revision);

  std::vector<std::pair<std::size_t, std::uint8_t>> undo;
  for (std::size_t i = 9; i + 4 <= size; i += 4) {
    const std::size_t anchor = kAnchors[data[i] % kAnchors.size()];
    const std::size_t base = revision == romkit::Revision::R0 ? romkit::revision0_offset(anchor) : anchor;
    const std::size_t position = base + static_cast<std::size_t>(data[i + 1] | data[i + 2] << 8) % 512;
    undo.emplace_back(position, rom[position]);
    rom[position] = data[i + 3];
  }

  // The input itself, in a heap block of exactly its size.
  const std::vector<std::uint8_t> input(data, data + size);
  {
    std::vector<std::uint8_t> state = input;
    run_state_readers(state, data, size);
    (void)formats::encode_name(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  run_whole_state(input, data, size, rom);

  const auto fixture_layout = formats::read_save_descriptor(rom);
  const formats::SaveLayout layout = (data[0] & 2) != 0 || !fixture_layout ? small_layout(data, size) : *fixture_layout;
  std::vector<std::uint8_t> memory =
      (data[0] & 4) != 0 ? repeated(input, std::max(formats::kSaveMemorySize, size)) : input;
  run_save(memory, layout);

  run_rom_readers(rom, data, size);
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) rom[it->first] = it->second;
  return 0;
}
