#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/state_offsets.hpp"
#include "game-core/game/game.hpp"
#include "platform/storage.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/saves.hpp"

// A save file of the fixture cartridge whose sums all hold, over a state image from the input: a
// place (a map near the fixture's rooms or any 16-bit map, any cell), story flags, the party's
// records and any other bytes the input patches in, a name record of input bytes, maybe a damaged
// first copy. The game continues from it, as a Classic or Enhanced game, and then steps with buttons
// from the input and draws.
//
//   byte 0      bit 0 revision 0, bit 1 Enhanced, bit 2 first copy damaged, bit 3 story flag 287,
//               bit 4 any map (bytes 1-2) instead of map 4 + byte 1 mod 3, bit 5 draw at the end,
//               bit 6 the slot list's summary too
//   bytes 1-6   map, cell x, cell y (16-bit each)
//   byte 7      name record length (mod 56), its bytes follow
//   then        3-byte patches of the state image: a 16-bit offset (mod the image size), a value;
//               the patch bytes' low bits are also the buttons of the steps

namespace {

// Each step mixes a frame of sound, which costs more than the field's work: a few dozen steps.
constexpr std::size_t kSteps = 32;

class OneSave final : public platform::SaveStorage {
 public:
  explicit OneSave(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> read() override { return bytes_; }
  base::Expected<void, platform::SaveError> write(std::span<const std::uint8_t> bytes) override {
    bytes_.assign(bytes.begin(), bytes.end());
    return {};
  }
  std::optional<std::filesystem::file_time_type> modified() override { return std::nullopt; }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::shared_ptr<const std::vector<std::uint8_t>>& rom(romkit::Revision revision) {
  static std::shared_ptr<const std::vector<std::uint8_t>> r0 =
      std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R0));
  static std::shared_ptr<const std::vector<std::uint8_t>> r1 =
      std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R1));
  return revision == romkit::Revision::R0 ? r0 : r1;
}

std::uint16_t u16_at(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t mode = data[0];
  const auto revision = (mode & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  static const romkit::PartyFixture party = romkit::party_fixture();

  const std::uint16_t map = (mode & 0x10) != 0 ? u16_at(data, 1) : static_cast<std::uint16_t>(4 + data[1] % 3);
  romkit::GameStateBuilder state;
  state.area(3).party_level(5).money(1234).name(U"\u30A2\u30AD\u30E9").position(map, u16_at(data, 3), u16_at(data, 5));
  if ((mode & 8) != 0) state.flag(287);
  std::vector<std::uint8_t> image = std::move(state).take();
  const std::size_t name_length = std::min<std::size_t>(data[7] % 56, size - 8);
  std::string name(reinterpret_cast<const char*>(data + 8), name_length);
  std::size_t at = 8 + name_length;
  const std::size_t patches_at = at;
  for (; at + 3 <= size; at += 3) image[u16_at(data, at) % image.size()] = data[at + 2];

  auto file = romkit::make_save_file(party.save, {.state = std::move(image),
                                                  .first_copy_good = (mode & 4) == 0,
                                                  .name = std::move(name),
                                                  .play_frames = 216'000});
  auto made = game::Game::create(rom(revision));
  if (!made) return 0;
  game::Game& game = *made;
  game.set_play_mode((mode & 2) != 0 ? game::PlayMode::with(game::Enhancements{}) : game::PlayMode::classic());
  std::vector<std::unique_ptr<platform::SaveStorage>> slots;
  slots.push_back(std::make_unique<OneSave>(std::move(file)));
  game.set_slot_storages(std::move(slots));
  if ((mode & 0x40) != 0) (void)game.slot_summary(game::SaveSourceKind::Slot, 0);
  game.continue_from(game::SaveSourceKind::Slot, 0);
  if (!game.apply_pending_load()) return 0;

  static platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  const std::size_t patch_bytes = size - patches_at;
  for (std::size_t i = 0; i < kSteps; ++i) {
    const std::uint8_t b = patch_bytes == 0 ? 0 : data[patches_at + (i / 6) % patch_bytes];
    // Hold a direction for a few steps at a time, with A or B now and then; never Start.
    platform::ButtonSet held{1u << (b & 3)};
    if ((b & 0x30) == 0x30) held.insert(platform::buttons::a);
    if ((b & 0xC0) == 0xC0) held.insert(platform::buttons::b);
    if (!game.step(held)) break;
  }
  // Drawing the whole frame costs as much as the steps: only some inputs draw.
  if ((mode & 0x20) != 0) game.draw(frame);
  return 0;
}
