#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "extraction/assets.hpp"
#include "extraction/pictures.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/rom.hpp"
#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"

// The input patches the fixture cartridge near the tables the asset and text readers know and in
// the payloads behind them, and may cut the image short; then one reader, chosen by the input, runs.
// The patched bytes are restored afterwards, so the 8 MiB images are built once. One reader a run
// (and a slice of a text table's strings rather than all of them) keeps a run well under a
// millisecond.
//
//   byte 0      bit 0 revision 0, bit 1 cut the image, bits 2-7 the reader (modulo their number)
//   byte 1      the reader's argument: a picture number, or where the slice of strings starts
//   bytes 2-5   where to cut (modulo the size)
//   then 4-byte patches: anchor (an index into the known tables, or a payload position), two bytes
//   of distance, the new value.

namespace {

namespace at = romkit::picture_offsets;

constexpr std::array<std::string_view, 15> kTextKeys{"title",           "name",        "item",        "battle",
                                                     "dialogue",        "part",        "system",      "name-entry",
                                                     "pause-menu",      "battle-menu", "battle-text", "battle-label",
                                                     "character-guide", "vorak-guide", "menu"};

// Revision-1 offsets of the tables the readers know: the pictures' and the general text tables'.
const std::vector<std::size_t>& anchors() {
  static const std::vector<std::size_t> list = [] {
    std::vector<std::size_t> v{
        at::kWindowSkinTiles,
        at::kWindowSkinPalette,
        at::kLogoPalette,
        at::kLogoTiles,
        at::kLogoMap,
        at::kTitleTiles,
        at::kTitleTilesB,
        at::kTitlePalettesLate,
        at::kTitlePicture,
        at::kTitlePalettesEarly,
        at::kTitleIntroPieces,
        at::kTitleSkipStrip,
        at::kNameEntryPicture,
        at::kNameEntryPalette,
        at::kKanaTable,
        at::kWallpaperTiles,
        at::kWallpaperPalette,
        at::kWallpaperTextureMap,
        at::kWallpaperLogoMap,
        at::kGuideMap,
        at::kGuideGroups,
        at::kVorakRecords,
        at::kPictureATiles,
        at::kPictureAColours,
        at::kPictureBTiles,
        at::kPictureBColours,
        at::kCrawlSequence,
        at::kPortraits,
        at::kPortraits + 16 * 782,
        at::kLevelTable,
        at::kRewardTable,
    };
    for (std::string_view key : {"name", "item", "dialogue", "battle", "menu"}) {
      if (const auto table = extraction::text_table_by_name(key)) v.push_back(table->offset);
    }
    return v;
  }();
  return list;
}

std::vector<std::uint8_t>& image(romkit::Revision revision) {
  static std::vector<std::uint8_t> r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  static std::vector<std::uint8_t> r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

using Reader = void (*)(formats::RomImage rom, std::uint8_t arg);

// At most this many strings of a text table are decoded a run.
constexpr std::size_t kStringSlice = 16;

void read_strings(formats::RomImage rom, std::string_view key, std::uint8_t arg) {
  auto table = extraction::text_table_by_name(key);
  if (!table) return;
  const std::size_t first = table->count * arg / 256;
  table->offset += 4 * first;  // pointer positions stay where they are in either revision
  table->count = std::min(kStringSlice, table->count - first);
  (void)extraction::read_text_table_strings(*table, rom);
}

template <std::size_t Key>
void load_table(formats::RomImage rom, std::uint8_t) {
  (void)extraction::load_text_table(rom, kTextKeys[Key]);
}

template <std::size_t... Keys>
constexpr std::array<Reader, sizeof...(Keys)> table_loaders(std::index_sequence<Keys...>) {
  return {&load_table<Keys>...};
}

constexpr std::array<Reader, 19> kAssetReaders{
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_window_skin(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_logo(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_title_graphics(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_title_intro_pieces(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_name_entry_graphics(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_kana_table(rom); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_pause_wallpaper(rom); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_picture_a(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_picture_b(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_guide_picture(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_vorak_guide_picture(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_level_experience(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_reward(rom, n); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_crawl_picture(rom, n); },
    [](formats::RomImage rom, std::uint8_t) { (void)extraction::read_crawl_sequence(rom); },
    [](formats::RomImage rom, std::uint8_t n) { (void)extraction::read_portrait(rom, n, n % 9); },
    [](formats::RomImage rom, std::uint8_t n) { read_strings(rom, "name", n); },
    [](formats::RomImage rom, std::uint8_t n) { read_strings(rom, "dialogue", n); },
    [](formats::RomImage rom, std::uint8_t n) { read_strings(rom, "menu", n); },
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> list = [] {
    std::vector<Reader> v(kAssetReaders.begin(), kAssetReaders.end());
    const auto loaders = table_loaders(std::make_index_sequence<kTextKeys.size()>());
    v.insert(v.end(), loaders.begin(), loaders.end());
    return v;
  }();
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  const Reader reader = readers()[static_cast<std::size_t>(data[0] >> 2) % readers().size()];
  auto& rom = image(revision);
  const std::size_t payloads = romkit::kDefaultRomSize;

  std::vector<std::pair<std::size_t, std::uint8_t>> undo;
  for (std::size_t at = 6; at + 4 <= size; at += 4) {
    const std::size_t distance = static_cast<std::size_t>(data[at + 1] | data[at + 2] << 8);
    std::size_t position = 0;
    if (data[at] < anchors().size()) {
      const std::size_t anchor = anchors()[data[at]];
      position = (revision == romkit::Revision::R0 ? romkit::revision0_offset(anchor) : anchor) + distance % 1024;
    } else {
      position = payloads + (static_cast<std::size_t>(data[at]) << 16 | distance) % (rom.size() - payloads);
    }
    if (position >= rom.size()) continue;
    undo.emplace_back(position, rom[position]);
    rom[position] = data[at + 3];
  }

  std::size_t length = rom.size();
  if ((data[0] & 2) != 0) {
    const std::size_t cut = static_cast<std::size_t>(data[2]) | static_cast<std::size_t>(data[3]) << 8 |
                            static_cast<std::size_t>(data[4]) << 16 | static_cast<std::size_t>(data[5]) << 24;
    length = cut % rom.size();
  }
  reader(std::span<const std::uint8_t>(rom.data(), length), data[1]);

  for (auto it = undo.rbegin(); it != undo.rend(); ++it) rom[it->first] = it->second;
  return 0;
}
