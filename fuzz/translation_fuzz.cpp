#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game-core/text/latin_font.hpp"
#include "game-core/text/po.hpp"
#include "game-core/text/translation.hpp"
#include "romkit/fixture.hpp"

// The translation check with random catalogues over the fixture cartridge (both revisions, built
// once). Each entry of the input makes one message under a key the check walks (or a port key, or a
// table no ROM has); the rest of the input gives the help line and page labels. The warnings must
// come sorted, only a table no ROM has may fail the check, and every window the check sized must
// answer a rectangle at least as large as the one asked about.
//
//   byte 0      bit 0 revision 0, bits 1-7 the number of entries
//   per entry   table (1 byte), index (2), offset (2), text length (1), the text
//   the rest    the help line, then page labels split at byte 0

namespace {

constexpr std::array<std::string_view, 16> kTables{
    "title",           "name",        "item",       "battle",      "dialogue",    "part",
    "system",          "name-entry",  "pause-menu", "battle-menu", "battle-text", "battle-label",
    "character-guide", "vorak-guide", "port",       "xyz",
};

const std::vector<std::uint8_t>& image(bool revision_0) {
  static const auto r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  static const auto r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  return revision_0 ? r0 : r1;
}

const game::LatinFont& latin() {
  static const game::LatinFont font;
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool revision_0 = (data[0] & 1) != 0;
  std::size_t entries = data[0] >> 1;
  std::size_t at = 1;
  game::Catalogue catalogue;
  bool unknown_table = false;
  while (entries-- > 0 && at + 6 <= size) {
    const std::string_view table = kTables[data[at] % kTables.size()];
    const std::uint64_t index = static_cast<std::uint64_t>(data[at + 1] | data[at + 2] << 8) % 1700;
    const std::uint64_t offset = static_cast<std::uint64_t>(data[at + 3] | data[at + 4] << 8) % 0x200;
    const std::size_t length = std::min<std::size_t>(data[at + 5], size - at - 6);
    std::string text(reinterpret_cast<const char*>(data + at + 6), length);
    at += 6 + length;
    if (text.empty()) text = "x";
    if (table == "port") {
      catalogue.messages["port/" + std::to_string(index)] = text;
      catalogue.messages["port/menu/quit"] = text;
      continue;
    }
    unknown_table = unknown_table || table == "xyz";
    catalogue.messages[game::format_message_key(table, index, offset)] = std::move(text);
  }
  if (at < size) {
    const std::string_view rest(reinterpret_cast<const char*>(data + at), size - at);
    const std::size_t split = rest.find('\0');
    catalogue.help = std::string(rest.substr(0, split));
    if (split != std::string_view::npos) catalogue.pages.push_back({std::string(rest.substr(split + 1)), {}});
  }

  const auto warnings = game::Translation::from_po(catalogue, image(revision_0), latin());
  if (!warnings) {
    if (!unknown_table) std::abort();
    return 0;
  }
  if (!std::is_sorted(warnings->begin(), warnings->end())) std::abort();
  const game::Translation hook(catalogue);
  for (const auto& [key, size_needed] : catalogue.window_sizes) {
    const auto window = game::parse_message_key(key);
    if (!window || window->offset > 0xFF) std::abort();
    for (const std::uint32_t rect : {0x06140E05u, 0x01010000u, 0xFFFFFFFFu}) {
      const std::uint32_t placed = game::Translation::place_window(catalogue, window->table, window->index,
                                                                   static_cast<std::uint8_t>(window->offset), 1, rect);
      if ((placed >> 16 & 0xFF) < (rect >> 16 & 0xFF) || placed >> 24 < rect >> 24) std::abort();
    }
  }
  return 0;
}
