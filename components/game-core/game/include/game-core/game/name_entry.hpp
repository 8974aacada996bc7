#pragma once

// The name-entry screen of a new game: a picture, a help line, the current page of characters as a
// grid of 5 rows and 13 columns, the page's label and the name being typed (at most 8 characters),
// with marks drawn over the windows. Start asks for confirmation through message 1 of the ROM's
// "name-entry" text table. The hooks (a translation) may replace the pages and the help line.
//
// The name is kept as code points, so a translation's characters survive whole in the port's own
// name record; the cartridge's state holds it as eight Shift_JIS units (encoded_name).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "extraction/screen_graphics.hpp"
#include "formats/progress.hpp"
#include "formats/rom.hpp"
#include "formats/tilemap.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer;
class Windows;

inline constexpr std::size_t kNameLength = 8;
inline constexpr std::size_t kGridColumns = 13;
inline constexpr std::size_t kGridRows = 5;
inline constexpr char32_t kBlankCell = U'\u3000';

// The built-in pages' labels, page p over rows 5p to 5p + 4 of the ROM's character table.
inline constexpr std::array<std::string_view, 5> kDefaultPageLabels{
    "\u30AB\u30BF\u30AB\u30CA", "\u3072\u3089\u304C\u306A", "\u82F1\u6570\u6587\u5B57", "\u7279\u6B8A\u6587\u5B57",
    "\u8A18\u53F7\u6587\u5B57"};
inline constexpr std::string_view kDefaultHelpLine =
    "\uFF33\uFF34\uFF21\uFF32\uFF34\uFF1A\u7D42\u4E86\u3000\uFF33\uFF25\uFF2C\uFF25\uFF23\uFF34\uFF1A"
    "\u6587\u5B57\u5909\u66F4";

// The windows the screen opens (slot numbers); 2 and 3 belong to the confirmation question.
namespace name_window {
inline constexpr std::uint8_t kPicture = 0;
inline constexpr std::uint8_t kHelp = 1;
inline constexpr std::uint8_t kQuestion = 2;
inline constexpr std::uint8_t kAnswers = 3;
inline constexpr std::uint8_t kLabel = 4;
inline constexpr std::uint8_t kName = 5;
inline constexpr std::uint8_t kGrid = 6;
}  // namespace name_window

// Pixel position of a mark.
struct MarkPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const MarkPosition&, const MarkPosition&) = default;
};

class NameEntry {
 public:
  // The screen for the current hero name (its first 8 characters) with the buttons held now.
  // Fails when the ROM's name-entry graphics or character table cannot be read (GameError::Boot);
  // a ROM without the "name-entry" table gives a screen whose confirmation has no message.
  [[nodiscard]] static base::Expected<NameEntry, GameError> create(formats::RomImage rom, std::string_view hero_name,
                                                                   platform::ButtonSet buttons);

  // Asks the hooks for pages and help line, closes every window and opens the screen's.
  void open(Windows& windows);
  // One step: true once the name has been confirmed.
  [[nodiscard]] base::Expected<bool, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                     Windows& windows);
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;

  const std::u32string& name() const noexcept { return name_; }
  std::string name_text() const;
  // The name as the cartridge's state keeps it (a character without a code becomes "？").
  formats::EncodedName encoded_name() const;

  const std::vector<AlphabetPage>& pages() const noexcept { return pages_; }
  const std::string& help_line() const noexcept { return help_line_; }
  std::size_t page() const noexcept { return page_; }
  std::size_t column() const noexcept { return column_; }
  std::size_t row() const noexcept { return row_; }
  bool confirming() const noexcept { return confirming_; }
  MarkPosition label_mark() const noexcept { return label_mark_; }
  MarkPosition page_mark() const noexcept { return page_mark_; }
  // The label window's width in cells, decided by open.
  std::uint8_t label_cells() const noexcept { return label_cells_; }
  const ScriptRunner& script() const noexcept { return script_; }
  const formats::TileMap& picture_map() const noexcept { return picture_map_; }
  const gba::Palette& palette() const noexcept { return palette_; }

 private:
  NameEntry(ScriptRunner script, extraction::NameEntryGraphics graphics);

  void write_grid(Windows& windows) const;
  void write_name(Windows& windows) const;
  // The character under the cursor, when the page, row and column exist.
  std::optional<char32_t> cursor_character() const;

  ScriptRunner script_;
  extraction::NameEntryGraphics graphics_;
  gba::Palette palette_;
  formats::TileMap picture_map_;
  std::vector<AlphabetPage> pages_;
  std::string help_line_;
  std::u32string name_;
  MarkPosition label_mark_{72, 40};
  MarkPosition page_mark_{168, 40};
  std::size_t page_ = 0;
  std::size_t column_ = 0;
  std::size_t row_ = 0;
  platform::ButtonSet prev_buttons_{};
  std::uint8_t label_cells_ = 6;
  bool confirming_ = false;
};

// The label window's width in cells for labels whose widest is `widest_pixels` wide: the cells
// the label needs plus 2, held within 6 to 9; 6 when there are no pages.
std::uint8_t label_window_cells(std::uint64_t widest_pixels, bool any_pages) noexcept;

}  // namespace game
