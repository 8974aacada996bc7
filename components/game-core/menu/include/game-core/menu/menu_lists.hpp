#pragma once

// What the party screens of the menu share: the party's team records (one per party member, and
// the six formation slots), the paged list they all draw their lists with, and the builders that
// turn game-state bytes into id lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"
#include "platform/video.hpp"

namespace game {

class Windows;

// A unit as the menu screens see it: `present` 0 means no unit in use (the other fields 0).
struct MenuUnit {
  std::uint32_t present = 0;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::int32_t ep = 0;
  std::int32_t max_ep = 0;
  std::uint16_t flags = 0;  // 0x800 wrecked, 0x4000 the status bit
  std::uint16_t kind = 0;
  std::int16_t stat_a = 0;
  std::int16_t stat_b = 0;
  std::uint8_t grade = 0;
  std::uint8_t size = 0;
  friend bool operator==(const MenuUnit&, const MenuUnit&) = default;
};

// One party member.
struct TeamRecord {
  MenuUnit unit;
  std::optional<extraction::UnitLoadout> loadout;  // nothing: no unit, or a part that does not read
  std::array<std::int32_t, 5> bonuses{};           // 0 without a member record
  std::uint8_t own_unit = 0;                       // the unit is the character's own machine
  std::uint8_t character = 0;
  friend bool operator==(const TeamRecord&, const TeamRecord&) = default;
};

// One formation slot: `present` 1 when it holds a character whose unit is in use.
struct FormationEntry {
  std::uint32_t present = 0;
  std::uint8_t character = 0;
  MenuUnit unit;  // its `present` follows the entry's
  friend bool operator==(const FormationEntry&, const FormationEntry&) = default;
};

struct PartyTeams {
  std::vector<TeamRecord> records;        // never empty: one blank record for an empty party
  std::array<FormationEntry, 6> formation;  // slots 0 to 2 the front row
  friend bool operator==(const PartyTeams&, const PartyTeams&) = default;
};

PartyTeams read_party_teams(formats::RomImage rom, std::span<const std::uint8_t> work);
void fill_party_teams(std::span<const std::uint8_t> characters, formats::RomImage rom, std::span<const std::uint8_t> work,
                      std::vector<TeamRecord>& out);

// A list drawn one page at a time into one window, with the list keys of the party screens.
struct PagedList {
  std::size_t page_size = 6;
  std::size_t length = 0;
  std::size_t page = 0;
  std::size_t cursor = 0;             // row on the page, remembered between pages
  std::optional<std::size_t> shown;   // the absolute entry whose details a pane shows

  std::size_t first() const noexcept { return page * page_size; }
  std::size_t rows() const noexcept;
  bool has_previous() const noexcept { return page > 0; }
  bool has_next() const noexcept { return (page + 1) * page_size < length; }
  // The absolute entry under the cursor.
  std::size_t selected() const noexcept { return first() + cursor; }
  // A row of this page: `row`, at most the page's last row (0 on an empty page).
  std::size_t clamped_row(std::size_t row) const noexcept;

  // Writes the page's entries (a line break between two), puts the window's list cursor on the
  // remembered row (clamped) and back into text mode, and sets the page markers.
  void draw(Windows& windows, std::uint8_t window, const std::function<void(std::size_t)>& write_entry);
  // L and R: the page changes (and the caller redraws) only when there is one that way.
  bool previous_page() noexcept;
  bool next_page() noexcept;
  // Whether the details of the entry under the cursor must be drawn (remembering it when so).
  bool take_details() noexcept;
};

// Ids first..last-1 whose item count (13061 + id) is not 0, ascending.
std::vector<std::uint8_t> collect_held_item_ids(std::span<const std::uint8_t> work, std::uint8_t first,
                                                std::uint8_t last);
// Vorak kinds 0..152 with a research byte (13282 + kind), ascending.
std::vector<std::uint16_t> collect_present_ids_13282(std::span<const std::uint8_t> work);
// Cores 0..63 in stock (13068 + core), ascending.
std::vector<std::uint8_t> collect_present_ids_13068(std::span<const std::uint8_t> work);
// The characters of records skip .. skip + take - 1 that exist.
std::vector<std::uint8_t> collect_record_bytes(std::span<const TeamRecord> records, std::size_t skip, std::size_t take);
// Each character c becomes U+FF10 + ((c - '0') mod 256).
std::u32string collect_fullwidth_digits(std::string_view digits);
// The pixels of x0 <= x < x1, y0 <= y < y1, row by row (clipped to the frame).
std::vector<platform::Rgb> collect_grid_cells(const platform::Frame& frame, std::uint32_t x0, std::uint32_t y0,
                                              std::uint32_t x1, std::uint32_t y1);

// The menu scripts that explain why the Vorak build refused: bit 0 money, 8 no material unit, 16 a
// core missing.
std::vector<std::uint16_t> build_refusal_messages(std::uint32_t reasons);

}  // namespace game
