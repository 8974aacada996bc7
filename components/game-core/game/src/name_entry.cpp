/*
 * A name-entry screen. create reads the picture graphics, the optional "name-entry" text table and
 * the kana table, and seeds the name from the hero's current name. open lays out the windows and
 * draws the letter grid. After that, step runs once per frame on fresh button presses: it moves a
 * wrapping cursor, adds or removes a character, turns the page, or on Start runs the confirmation
 * message. While that message runs, step only feeds it and returns true once it ends with register
 * 0 at zero. Every change to the name is also written to the windows' hero name. draw paints the
 * picture, the windows and the mark sprites.
 */
#include "game-core/game/name_entry.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/color256.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
namespace nw = name_window;

constexpr std::uint64_t kConfirmMessage = 1;
constexpr std::size_t kPictureMapSide = 32;
// make_picture_map puts tile 16 × r + c at row r, column c. The rest of the 32 × 32 map stays tile
// 0.
constexpr std::size_t kPictureSide = 16;  // tiles 0 to 255 fill the top-left 16 x 16 of the map
// The graphics' palette is written from this colour index on.
constexpr std::size_t kPaletteStart = 64;

// Window kinds as the window manager knows them.
constexpr std::uint8_t kPictureKind = 16;
constexpr std::uint8_t kHelpKind = 64;
constexpr std::uint8_t kPlainKind = 32;
constexpr std::uint8_t kGridKind = 33;

// Mark sprites: set 0 holds the page marks, set 1 the name slot, set 2 the grid cursor.
constexpr std::uint32_t kPageMarkTile = 0;
constexpr std::uint32_t kLabelMarkTile = 4;
// The kNameLength slot marks are drawn 8 pixels apart, starting at this point.
constexpr std::int32_t kNameSlotX = 96;
constexpr std::int32_t kNameSlotY = 50;

// Packs a rectangle, in 8-pixel cells, into the form Windows::open takes.
std::uint32_t cells(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h) {
  return CellRect{x, y, w, h}.pack();
}

formats::TileMap make_picture_map() {
  formats::TileMap map{.entries = std::vector<std::uint16_t>(kPictureMapSide * kPictureMapSide, 0),
                       .width = kPictureMapSide,
                       .height = kPictureMapSide};
  for (std::size_t r = 0; r < kPictureSide; ++r) {
    for (std::size_t c = 0; c < kPictureSide; ++c) {
      // For example, row 2, column 3 gets tile 35.
      map.entries[r * kPictureMapSide + c] = static_cast<std::uint16_t>(kPictureSide * r + c);
    }
  }
  return map;
}

std::vector<AlphabetPage> default_pages(const extraction::KanaTable& table) {
  std::vector<std::string> labels(kDefaultPageLabels.begin(), kDefaultPageLabels.end());
  std::vector<std::u32string> rows;
  rows.reserve(table.size());
  for (const auto& row : table) rows.emplace_back(row.begin(), row.end());
  return collect_alphabet_pages(labels, rows);
}

// True only on the frame a button goes from up to down.
bool newly(platform::ButtonSet now, platform::ButtonSet before, platform::Button b) {
  return now.contains(b) && !before.contains(b);
}

}  // namespace

std::uint8_t label_window_cells(std::uint64_t widest_pixels, bool any_pages) noexcept {
  if (!any_pages) return 6;
  // Pixels are rounded up to 8-pixel cells, plus 2, then held to 6–9. For example, 30 px → 6, 50
  // px → 9 and 100 px → 9.
  const std::uint64_t needed = (widest_pixels + 7) / 8 + 2;
  return static_cast<std::uint8_t>(std::clamp<std::uint64_t>(needed, 6, 9));
}

NameEntry::NameEntry(ScriptRunner script, extraction::NameEntryGraphics graphics)
    : script_(std::move(script)), graphics_(std::move(graphics)), picture_map_(make_picture_map()) {
  palette_ = gba::palette_from_bgr555({});
  gba::update_palette_range(palette_, kPaletteStart, graphics_.palette);
}

base::Expected<NameEntry, GameError> NameEntry::create(formats::RomImage rom, std::string_view hero_name,
                                                       platform::ButtonSet buttons) {
  auto graphics = extraction::read_name_entry_graphics(rom);
  if (!graphics) return base::unexpected(GameError(GameError::Boot{std::move(graphics).error()}));
  // A ROM without the table (or with one that does not read) leaves the question without messages.
  extraction::StringPositions strings;
  if (auto table = extraction::load_text_table(rom, "name-entry"); table && *table) strings = std::move(**table);
  const auto kana = extraction::read_kana_table(rom);
  // A missing kana table stops the screen, unlike a missing text table.
  if (!kana) return base::unexpected(GameError(GameError::Boot{kana.error()}));

  NameEntry entry(ScriptRunner("name-entry", std::move(strings)), std::move(*graphics));
  entry.pages_ = default_pages(*kana);
  entry.help_line_ = std::string(kDefaultHelpLine);
  const std::u32string current =
      base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(hero_name.data()), hero_name.size()));
  entry.name_ = current.substr(0, kNameLength);
  // Buttons held when the screen opens do not count as presses on its first step.
  entry.prev_buttons_ = buttons;
  return entry;
}

void NameEntry::open(Windows& windows) {
  // Hook pages replace the kana pages and reset the page to 0. Otherwise the current page is kept.
  if (auto pages = windows.hooks().ask([](const GameHook& h) { return h.alphabet_pages(); })) {
    pages_ = std::move(*pages);
    page_ = 0;
  }
  if (auto help = windows.hooks().ask([](const GameHook& h) { return h.name_entry_help(); })) {
    help_line_ = std::move(*help);
  }

  std::uint64_t widest = 0;
  for (const AlphabetPage& p : pages_) widest = std::max(widest, windows.font().line_width(p.label));
  const std::uint8_t h = label_window_cells(widest, !pages_.empty());
  label_cells_ = h;
  // The page mark moves left as the label widens. For example, h = 6 puts it at x = 168 and h = 9
  // at x = 144.
  page_mark_.x = 216 - 8 * std::int32_t{h};

  // The screen is tiled without overlaps: the picture at the top left, the help line beside it,
  // the name and the label below the help line, the grid across the lower twelve rows, where the
  // cursor's marks (16 x row + 73) fall on its lines.
  windows.close(false, 0);
  windows.open(nw::kPicture, kPictureKind, cells(0, 0, 8, 8), 0);
  windows.show_picture(nw::kPicture, 0, 0);
  windows.open(nw::kHelp, kHelpKind, cells(8, 0, 22, 4), 0);
  windows.put_text(nw::kHelp, help_line_);
  // The label takes the last h columns and the name fills the rest of the row. For example, h = 6
  // puts the label at cells 24–29 and the name at 8–23.
  windows.open(nw::kLabel, kPlainKind, cells(static_cast<std::uint8_t>(30 - h), 4, h, 4), 0);
  windows.open(nw::kName, kPlainKind, cells(8, 4, static_cast<std::uint8_t>(22 - h), 4), 0);
  windows.open(nw::kGrid, kGridKind, cells(0, 8, 30, 12), 0);
  for (const std::uint8_t n : {nw::kName, nw::kGrid}) {
    if (Window* w = windows.slot(n)) w->fixed_pitch = true;
  }

  write_grid(windows);
  windows.show(false, 0);
  // Every window slot's text cursor returns to the top left.
  for (std::uint8_t n = 0; n < kWindowSlots; ++n) windows.set_cursor(n, 0, 0);
}

void NameEntry::write_grid(Windows& windows) const {
  windows.clear(nw::kLabel);
  windows.clear(nw::kGrid);
  // A page index outside the list leaves the label and the grid blank, but the name is still
  // rewritten.
  if (page_ < pages_.size()) {
    const AlphabetPage& p = pages_[page_];
    windows.put_text(nw::kLabel, p.label);
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      if (r > 0) windows.line_break(nw::kGrid);
      for (std::size_t i = 0; i < p.rows[r].size(); ++i) {
        // A blank cell between letters gives each letter two cells. That matches the cursor's
        // 16-pixel column pitch in draw.
        if (i > 0) windows.put_char(nw::kGrid, kBlankCell);
        windows.put_char(nw::kGrid, p.rows[r][i]);
      }
    }
  }
  write_name(windows);
}

void NameEntry::write_name(Windows& windows) const {
  windows.clear(nw::kName);
  // Three blank cells lead the name inside its window.
  for (int i = 0; i < 3; ++i) windows.put_char(nw::kName, kBlankCell);
  for (const char32_t c : name_) windows.put_char(nw::kName, c);
  windows.set_hero_name(name_text());
}

std::optional<char32_t> NameEntry::cursor_character() const {
  if (page_ >= pages_.size()) return std::nullopt;
  const auto& rows = pages_[page_].rows;
  // Short rows have no character past their end, so A does nothing there.
  if (row_ >= rows.size() || column_ >= rows[row_].size()) return std::nullopt;
  return rows[row_][column_];
}

base::Expected<bool, GameError> NameEntry::step(formats::RomImage rom, platform::ButtonSet buttons, Windows& windows) {
  const platform::ButtonSet before = std::exchange(prev_buttons_, buttons);
  const auto pressed = [&](platform::Button b) { return newly(buttons, before, b); };

  if (confirming_) {
    const auto finished = script_.step(rom, buttons, windows);
    if (!finished) return base::unexpected(GameError(GameError::Script{finished.error()}));
    if (!*finished) return false;
    // Register 0 at zero accepts the name. Any other value closes the question and answer windows
    // and returns to editing.
    if (script_.registers()[0] == 0) return true;
    confirming_ = false;
    windows.close(true, nw::kQuestion);
    windows.close(true, nw::kAnswers);
    return false;
  }

  // One direction per frame, with left checked before right, up and down. Each axis wraps; for
  // example, left from column 0 goes to kGridColumns - 1.
  if (pressed(pb::left)) {
    column_ = (column_ + kGridColumns - 1) % kGridColumns;
  } else if (pressed(pb::right)) {
    column_ = (column_ + 1) % kGridColumns;
  } else if (pressed(pb::up)) {
    row_ = (row_ + kGridRows - 1) % kGridRows;
  } else if (pressed(pb::down)) {
    row_ = (row_ + 1) % kGridRows;
  }

  // Only one of A, B, Select and Start acts per frame, in that order. A adds nothing on a blank
  // cell or when the name is full.
  if (pressed(pb::a)) {
    const auto c = cursor_character();
    if (c && *c != kBlankCell && name_.size() < kNameLength) {
      name_.push_back(*c);
      write_name(windows);
    }
  } else if (pressed(pb::b)) {
    if (!name_.empty()) {
      name_.pop_back();
      write_name(windows);
    }
  } else if (pressed(pb::select)) {
    // With no pages the divisor is 1, so the page stays 0.
    page_ = (page_ + 1) % std::max<std::size_t>(pages_.size(), 1);
    column_ = 0;
    row_ = 0;
    write_grid(windows);
  } else if (pressed(pb::start) && !name_.empty()) {
    if (auto started = script_.start(kConfirmMessage); !started) {
      return base::unexpected(GameError(GameError::Script{started.error()}));
    }
    confirming_ = true;
  }
  return false;
}

void NameEntry::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                     const TextRenderer& renderer) const {
  frame.fill(platform::Rgb{0, 0, 0});
  gba::draw_background_256(frame, picture_map_, graphics_.picture.bytes, palette_, 0, 0, false);
  // In the game the windows show as its last step kept them; a screen used alone (no kept copy)
  // shows them as they stand.
  const auto& kept = windows.kept();
  draw_window_list(kept ? std::span<const Window>(*kept) : std::span<const Window>(windows.slots()), frame, skin,
                   renderer, windows.picture_fade());

  const auto& marks = graphics_.sprites[0];
  const auto& slot = graphics_.sprites[1];
  const auto& cursor = graphics_.sprites[2];
  // The label and page marks and the grid cursor are hidden while the question is up.
  if (!confirming_) {
    draw_tile_block(frame, marks.tiles, marks.palette.colors, kLabelMarkTile, 2, 2, label_mark_.x, label_mark_.y);
    draw_tile_block(frame, marks.tiles, marks.palette.colors, kPageMarkTile, 2, 2, page_mark_.x, page_mark_.y);
  }
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kNameLength); ++i) {
    draw_tile_block(frame, slot.tiles, slot.palette.colors, 0, 1, 1, kNameSlotX + 8 * i, kNameSlotY);
  }
  if (!confirming_) {
    // Column c and row r put the cursor at (16c + 8, 16r + 73). For example, column 2, row 1 gives
    // (40, 89).
    draw_tile_block(frame, cursor.tiles, cursor.palette.colors, 0, 1, 2, 16 * static_cast<std::int32_t>(column_) + 8,
                    16 * static_cast<std::int32_t>(row_) + 73);
  }
}

std::string NameEntry::name_text() const { return base::utf8_encode(name_); }

formats::EncodedName NameEntry::encoded_name() const { return formats::encode_name(name_text()); }

}  // namespace game
