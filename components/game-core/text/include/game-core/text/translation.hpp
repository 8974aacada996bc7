#pragma once

// The translation hook: answers message texts, window sizes, the name entry's pages and help line
// and the port's texts from a PO catalogue.
//
// Before it is installed, `from_po` checks the catalogue against the ROM: it walks the message
// scripts the catalogue translates, finds the window that shows each translated message, measures
// the translation and records how far each window must grow; texts that cannot fit give warnings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/rom.hpp"
#include "formats/script.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/po.hpp"
#include "game-core/text/translation_error.hpp"

namespace game {

// A window rectangle in 8-pixel cells.
struct CellBox {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};

// Where one ROM message shows: the window its script opened and the other windows open with it.
struct MessageWindow {
  CellBox rect;
  std::string table;
  std::uint64_t script = 0;  // the string whose OpenWindow opened it
  std::uint8_t kind = 0;     // bit 0: a list, two more cells of frame
  std::uint8_t window = 0;
  std::uint64_t lines = 0;  // of the ROM's own message
  std::vector<CellBox> others;
  friend bool operator==(const MessageWindow&, const MessageWindow&) = default;
};

// Instructions and message tokens one translation check decodes at most, over all its walks: far more
// than the cartridge's scripts hold, so only crafted bytes meet it (their later messages are then
// not checked).
inline constexpr std::uint64_t kCheckBudget = std::uint64_t{1} << 22;

// The messages of string `index` (and of the strings it calls, at most four deep; a string called
// again at a depth where it was walked already is not walked again), by message key, with the
// windows they show in. Only messages whose window is open at their end are recorded. Each
// instruction and token decoded takes one from `budget`; the walk stops when it is spent.
std::map<std::string, MessageWindow, std::less<>> collect_message_windows(formats::RomImage rom, std::string_view table,
                                                                          const extraction::StringPositions& positions,
                                                                          std::uint64_t index, std::uint64_t& budget);
// The same with a budget of kCheckBudget.
std::map<std::string, MessageWindow, std::less<>> collect_message_windows(formats::RomImage rom, std::string_view table,
                                                                          const extraction::StringPositions& positions,
                                                                          std::uint64_t index);

struct TextMeasure {
  std::uint64_t width = 0;  // pixels of the widest line
  std::uint64_t lines = 0;
  friend bool operator==(const TextMeasure&, const TextMeasure&) = default;
};

// As a game window lays the text out: Latin glyphs their width + 1 (3 more at a line's start), other
// characters 8, the hero's name 64, a register number 8 per digit.
TextMeasure measure_translated_text(const std::vector<formats::MessageToken>& tokens, const LatinFont& font);

// The sizing rules for one translated message shown in `window`: nothing when it fits or its
// window's growth was recorded in `sizes` (under the window's key), else the warning.
std::optional<std::string> fit_message_window(std::string_view key, const MessageWindow& window,
                                              const TextMeasure& measure,
                                              std::map<std::string, WindowSize, std::less<>>& sizes);

class Translation final : public GameHook {
 public:
  static constexpr std::string_view kName = "translation";
  static constexpr std::size_t kMaxEntryBytes = 65'536;

  // Takes a catalogue that from_po has checked (or any other: it is answered as it stands).
  explicit Translation(Catalogue catalogue) : catalogue_(std::move(catalogue)) {}

  // Checks the catalogue against the ROM and fills its window sizes. The warnings come sorted. An
  // entry (or help line) longer than kMaxEntryBytes is taken out first, with the warning
  // "{key}: the text is {n} bytes, more than 65536": no window shows that much, and each message
  // is laid out token by token.
  [[nodiscard]] static base::Expected<std::vector<std::string>, TranslationError> from_po(Catalogue& catalogue,
                                                                                          formats::RomImage rom,
                                                                                          const LatinFont& font);

  // The text under the message key of (table, index, revision-1 offset).
  static std::optional<std::string> text(const Catalogue& catalogue, std::string_view table, std::uint64_t index,
                                         std::uint64_t offset);
  // The text of a "port/..." key; nothing for any other key.
  static std::optional<std::string> port_text(const Catalogue& catalogue, std::string_view key);
  // The packed rectangle (x | y << 8 | width << 16 | height << 24) the window must have.
  static std::uint32_t place_window(const Catalogue& catalogue, std::string_view table, std::uint64_t script,
                                    std::uint8_t window, std::uint8_t kind, std::uint32_t rect);

  const Catalogue& catalogue() const noexcept { return catalogue_; }

  std::string_view name() const override { return kName; }
  std::optional<std::string> message_text(std::string_view table, std::uint64_t script,
                                          std::uint64_t offset) const override;
  std::optional<std::uint32_t> place_window(std::string_view table, std::uint64_t script, std::uint8_t window,
                                            std::uint8_t kind, std::uint32_t rect) const override;
  std::optional<std::vector<AlphabetPage>> alphabet_pages() const override;
  std::optional<std::string> name_entry_help() const override;
  std::optional<std::string> port_text(std::string_view key) const override;

 private:
  Catalogue catalogue_;
};

}  // namespace game
