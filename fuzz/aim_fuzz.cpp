#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "extraction/tellan_text.hpp"
#include "game-core/battle/aim.hpp"
#include "game-core/battle/reach.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"

// The aiming mode over a part table, positions and hit chances from outside (a modified cartridge's
// part records, a battle's numbers), stepped 200 frames with outside buttons: the reach map of a
// part record, then the mode itself. Nothing may hang, overflow or read past its data; the choice
// names slots 0..5 on side 0 or 1, and the stage's sheets stay bounded.
//
//   bytes 0-23    a part record (flags, price, word, amount, reach and shape, extra) as part 5
//   byte 24       the reach map's position
//   byte 25       acting slot (modulo 8), remembered part present (bit 3)
//   bytes 26-29   the acting unit's EP
//   then          six part rows: present, flags (u32), text, power, accuracy, EP cost, area byte,
//                 twelve hit chances; six part numbers; twelve positions: present byte (bit 0),
//                 kind (u16), HP (u16); the remembered part (byte) and kind (u16)
//   the rest      one byte of buttons a frame (zero once the input runs out)

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "aim fuzz: %s\n", what);
  std::abort();
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// One fixture image for every input: part 5's record is written over and put back.
std::vector<std::uint8_t>& fixture() {
  static std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  return rom;
}

struct PatchedRecord {
  std::vector<std::uint8_t>& rom;
  std::size_t at;
  std::array<std::uint8_t, 24> saved{};
  PatchedRecord(std::vector<std::uint8_t>& image, std::size_t offset, const std::array<std::uint8_t, 24>& record)
      : rom(image), at(offset) {
    if (at + record.size() > rom.size()) return;
    std::copy_n(rom.begin() + static_cast<std::ptrdiff_t>(at), saved.size(), saved.begin());
    std::copy(record.begin(), record.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ~PatchedRecord() {
    if (at + saved.size() <= rom.size()) std::copy(saved.begin(), saved.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
  }
  PatchedRecord(const PatchedRecord&) = delete;
  PatchedRecord& operator=(const PatchedRecord&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r({data, size});
  std::vector<std::uint8_t>& rom = fixture();
  std::array<std::uint8_t, 24> record{};
  for (auto& b : record) b = r.u8();
  const PatchedRecord patch(rom, romkit::party_offsets::kPartRecords + 24 * 5, record);
  const std::uint8_t position = r.u8();
  if (const auto map = game::weapon_reach(rom, 5, position)) {
    if (position >= 6) broken("a map from a position past the side");
    for (const auto& side : *map)
      for (const std::uint8_t v : side)
        if (v > 3) broken("a reach value out of range");
  }

  const std::uint8_t acting = r.u8();
  game::AimSetup setup;
  game::AimValues values;
  values.slot = acting % 8;
  values.ep = static_cast<std::int32_t>(r.u32());
  for (game::AimRow& row : setup.rows) {
    row.present = r.u8();
    row.flags = r.u32();
    row.part_id = r.u16();
    row.number = r.u16();
    row.accuracy = r.u16();
    row.ep_cost = r.u16();
    row.animation = r.u8();
    for (auto& e : row.estimates) e = r.u16();
  }
  for (auto& p : values.parts) p = r.u16();
  for (std::uint8_t side = 0; side < 2; ++side) {
    for (std::uint64_t slot = 0; slot < 6; ++slot) {
      const bool present = (r.u8() & 1u) != 0;
      const std::uint16_t kind = r.u16();
      const std::uint16_t hp = r.u16();
      if (present) setup.positions[side][slot] = {game::SceneUnit{.unit = slot, .kind = kind, .side = side}, hp, kind};
    }
  }
  if ((acting & 8u) != 0) {
    std::array<std::uint8_t, 16> previous{};
    previous[0] = r.u8();
    previous[8] = r.u8();
    previous[9] = r.u8();
    setup.previous = previous;
  }

  game::Windows windows(rom, "HERO");
  auto table = extraction::load_text_table(rom, "system");
  game::ScriptRunner system("system", table && *table ? std::move(**table) : extraction::StringPositions{});
  game::SpriteStage stage;
  game::AimState aim(rom, setup, values, stage);
  const std::size_t first_sheets = stage.sheets.size();
  for (int frame = 0; frame < 200; ++frame) {
    const std::uint8_t buttons = r.u8();
    if (!aim.step(rom, static_cast<std::uint16_t>(buttons & 0x3F), system, windows, stage)) break;
    (void)aim.take_sounds();
    (void)aim.take_note();
    if (aim.outcome() != game::AimOutcome::Choosing) break;
  }
  if (stage.sheets.size() > first_sheets + 12) broken("the stage's sheets keep growing");
  if (aim.outcome() == game::AimOutcome::Chosen) {
    const game::AimChoice& choice = aim.choice();
    if (choice.side > 1 || choice.part > 5) broken("a choice out of range");
    for (const std::uint64_t s : choice.slots)
      if (s > 5) broken("a chosen slot out of range");
  }
  return 0;
}
