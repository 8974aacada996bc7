/*
 * Turns the party bytes in work into menu records and gives menus their paging and small lookup
 * helpers. read_party_teams calls fill_party_teams to build one TeamRecord per party character,
 * then adds an entry for each formation slot whose unit is present. PagedList works out which
 * slice of a list the current page shows, writes those rows through a callback and sets the cursor
 * and side arrows. The collect functions scan count bytes in work, records, strings or a frame
 * into plain vectors. build_refusal_messages maps reason bits to message scripts.
 */
#include "game-core/menu/menu_lists.hpp"

#include <algorithm>

#include "extraction/tellan_party_stats.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

namespace st = formats::state;

constexpr std::uint8_t kNoUnit = 255;
constexpr std::uint8_t kOwnUnitFlag = 0x08;
constexpr std::size_t kCharacterUnitByte = 2;
constexpr std::uint8_t kListMode = 1;
constexpr std::uint8_t kTextMode = 0;

// Offsets past the end of work read as 0, so the collectors below treat them as absent.
std::uint8_t byte_at(std::span<const std::uint8_t> work, std::size_t offset) {
  return offset < work.size() ? work[offset] : 0;
}

MenuUnit menu_unit(const std::optional<extraction::UnitSummary>& unit) {
  // A missing unit gives a default MenuUnit; a read unit always has present set to 1.
  if (!unit) return {};
  return MenuUnit{1,
                  unit->hp,
                  unit->max_hp,
                  unit->ep,
                  unit->max_ep,
                  unit->flags,
                  unit->kind,
                  static_cast<std::int16_t>(unit->stat_a),
                  static_cast<std::int16_t>(unit->stat_b),
                  unit->grade,
                  unit->size};
}

}  // namespace

PartyTeams read_party_teams(formats::RomImage rom, std::span<const std::uint8_t> work) {
  PartyTeams teams;
  const std::vector<std::uint8_t> characters = extraction::list_party_characters(work);
  fill_party_teams(characters, rom, work, teams.records);
  // An empty party still yields one empty record, so member lists have a row to show.
  if (teams.records.empty()) {
    teams.records.push_back(TeamRecord{});
    return teams;
  }
  const extraction::FormationView slots = extraction::read_formation(work);
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (!slots[s]) continue;
    const MenuUnit unit = menu_unit(extraction::read_unit(work, slots[s]->unit));
    // Formation slots whose unit cannot be read are left out of formation.
    if (unit.present == 0) continue;
    teams.formation[s] = FormationEntry{1, slots[s]->character, unit};
  }
  return teams;
}

void fill_party_teams(std::span<const std::uint8_t> characters, formats::RomImage rom, std::span<const std::uint8_t> work,
                      std::vector<TeamRecord>& out) {
  for (const std::uint8_t c : characters) {
    TeamRecord record;
    if (const auto bonuses = extraction::read_member_bonus_row(rom, work, c)) record.bonuses = *bonuses;
    const std::size_t entry = st::character_at(c);
    const std::size_t unit_at = entry + kCharacterUnitByte;
    // A unit is read only when the character's unit byte lies inside work and is not kNoUnit.
    if (unit_at < work.size() && work[unit_at] != kNoUnit) {
      record.unit = menu_unit(extraction::read_unit(work, work[unit_at]));
    }
    record.loadout = extraction::read_character_loadout(rom, work, c);
    // own_unit comes from bit 0x08 of the first byte of the character's entry.
    record.own_unit = (byte_at(work, entry) & kOwnUnitFlag) != 0 ? 1 : 0;
    record.character = c;
    out.push_back(std::move(record));
  }
}

std::size_t PagedList::rows() const noexcept {
  // For example, with length 13 and page_size 6, a first() of 12 gives 1 row and a first() of 18
  // gives 0.
  if (first() >= length) return 0;
  return std::min(page_size, length - first());
}

std::size_t PagedList::clamped_row(std::size_t row) const noexcept {
  const std::size_t count = rows();
  // On an empty page this returns row 0.
  return std::min(row, count > 0 ? count - 1 : 0);
}

void PagedList::draw(Windows& windows, std::uint8_t window, const std::function<void(std::size_t)>& write_entry) {
  const std::size_t count = rows();
  // Rows are separated by line breaks, with none after the last row.
  for (std::size_t row = 0; row < count; ++row) {
    write_entry(first() + row);
    if (row + 1 < count) windows.line_break(window);
  }
  const std::size_t row = clamped_row(cursor);
  // The same clamped row is set in both list mode and text mode.
  windows.set_cursor(window, kListMode, row);
  windows.set_cursor(window, kTextMode, row);
  if (Window* w = windows.slot(window)) w->arrows = SideArrows{has_previous(), has_next()};
}

bool PagedList::previous_page() noexcept {
  if (!has_previous()) return false;
  --page;
  return true;
}

bool PagedList::next_page() noexcept {
  if (!has_next()) return false;
  ++page;
  return true;
}

bool PagedList::take_details() noexcept {
  const std::size_t index = selected();
  // Returns true only when the selection has moved since the details were last taken.
  if (shown == index) return false;
  shown = index;
  return true;
}

std::vector<std::uint8_t> collect_held_item_ids(std::span<const std::uint8_t> work, std::uint8_t first,
                                                std::uint8_t last) {
  std::vector<std::uint8_t> ids;
  // Scans the half-open range from first up to, but not including, last.
  for (std::uint32_t id = first; id < last; ++id) {
    if (byte_at(work, st::kItemCounts + id) != 0) ids.push_back(static_cast<std::uint8_t>(id));
  }
  return ids;
}

std::vector<std::uint16_t> collect_present_ids_13282(std::span<const std::uint8_t> work) {
  std::vector<std::uint16_t> ids;
  for (std::size_t kind = 0; kind < st::kXolthDataCount; ++kind) {
    if (byte_at(work, st::kXolthData + kind) != 0) ids.push_back(static_cast<std::uint16_t>(kind));
  }
  return ids;
}

std::vector<std::uint8_t> collect_present_ids_13068(std::span<const std::uint8_t> work) {
  std::vector<std::uint8_t> ids;
  for (std::size_t core = 0; core < st::kCoreKinds; ++core) {
    if (byte_at(work, st::kCoreStock + core) != 0) ids.push_back(static_cast<std::uint8_t>(core));
  }
  return ids;
}

std::vector<std::uint8_t> collect_record_bytes(std::span<const TeamRecord> records, std::size_t skip, std::size_t take) {
  std::vector<std::uint8_t> out;
  // For example, skip 6 and take 6 over 8 records gives the characters of records 6 and 7; a skip
  // past the end gives an empty vector.
  for (std::size_t i = skip; i < records.size() && i - skip < take; ++i) out.push_back(records[i].character);
  return out;
}

std::u32string collect_fullwidth_digits(std::string_view digits) {
  std::u32string out;
  out.reserve(digits.size());
  for (const char c : digits) {
    // Each ASCII digit maps into the fullwidth block starting at U+FF10, so "42" becomes U+FF14
    // U+FF12.
    out += static_cast<char32_t>(0xFF10u + static_cast<std::uint8_t>(static_cast<unsigned char>(c) - 0x30u));
  }
  return out;
}

std::vector<platform::Rgb> collect_grid_cells(const platform::Frame& frame, std::uint32_t x0, std::uint32_t y0,
                                              std::uint32_t x1, std::uint32_t y1) {
  std::vector<platform::Rgb> cells;
  // Only the right and bottom edges are clipped to the frame; cells are pushed row by row.
  const std::size_t right = std::min<std::size_t>(x1, frame.width);
  const std::size_t bottom = std::min<std::size_t>(y1, frame.height);
  for (std::size_t y = y0; y < bottom; ++y) {
    for (std::size_t x = x0; x < right; ++x) cells.push_back(frame.at(x, y));
  }
  return cells;
}

std::vector<std::uint16_t> build_refusal_messages(std::uint32_t reasons) {
  constexpr std::uint32_t kMoney = 1;
  constexpr std::uint32_t kMaterial = 1u << 8;
  constexpr std::uint32_t kCore = 1u << 16;
  std::vector<std::uint16_t> scripts;
  // Reason bits 0, 8 and 16 each add one message. The money message is 281 when another reason
  // follows and 282 otherwise, so money plus core gives 281 and then 285.
  if ((reasons & kMoney) != 0) scripts.push_back((reasons & (kMaterial | kCore)) != 0 ? 281 : 282);
  if ((reasons & kMaterial) != 0) scripts.push_back((reasons & kCore) != 0 ? 283 : 284);
  if ((reasons & kCore) != 0) scripts.push_back(285);
  return scripts;
}

}  // namespace game
