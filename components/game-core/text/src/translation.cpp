/*
 * Checks a translation catalogue against the ROM's scripts, stores the window sizes its messages
 * need, and answers lookups for translated text and resized windows. from_po loads each referenced
 * text table once and, through collect_message_windows, has Walk follow open, close, show and call
 * instructions from each message's string to learn which window, rectangle and line count each
 * message uses. Each text is measured with measure_translated_text and passed to
 * fit_message_window, which either warns or records a pixel width and line count under table,
 * opening script and window number. place_window turns such a record back into a widened,
 * re-centred rectangle.
 */
#include "game-core/text/translation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <variant>

#include "base/format.hpp"
#include "base/shown_text.hpp"
#include "formats/tokens.hpp"
#include "game-core/text/port_text.hpp"

namespace game {
namespace {

using formats::MessageToken;
using formats::ScriptInstruction;

// The screen in 8-pixel cells; windows are placed and limited within it.
constexpr std::uint64_t kScreenWidth = 30;  // cells
constexpr std::uint64_t kScreenHeight = 20;
// string is entered at depths 0 to 4 at most.
constexpr std::uint64_t kMaxCallDepth = 4;
// A string ends where the table's next string starts; the last has no next one, so at most this
// many bytes of it are decoded.
constexpr std::uint64_t kLastStringSpan = 4096;  // bytes read of a table's last string

// A packed rectangle holds x in the low byte, then y, width, and height in the high byte; pack
// reverses it.
CellBox unpack(std::uint32_t rect) {
  return {static_cast<std::uint8_t>(rect), static_cast<std::uint8_t>(rect >> 8), static_cast<std::uint8_t>(rect >> 16),
          static_cast<std::uint8_t>(rect >> 24)};
}

std::uint32_t pack(const CellBox& r) {
  return static_cast<std::uint32_t>(r.x) | static_cast<std::uint32_t>(r.y) << 8 |
         static_cast<std::uint32_t>(r.width) << 16 | static_cast<std::uint32_t>(r.height) << 24;
}

// Centred on the old extent and kept on the screen, floored at 0.
std::uint64_t centre(std::uint64_t start, std::uint64_t size, std::uint64_t grown, std::uint64_t screen) {
  // E.g. start 26, size 4, grown 10 on a 30-cell screen: centred is 28 - 5 = 23, kept is 20, so
  // the result is 20; a window as wide as the screen goes to 0.
  const std::int64_t centred = static_cast<std::int64_t>(start + size / 2) - static_cast<std::int64_t>(grown / 2);
  const std::uint64_t kept = grown >= screen ? 0 : screen - grown;
  return std::min(centred < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(centred), kept);
}

struct Extent {
  std::uint64_t x, y, width, height;
};

Extent extent_of(const CellBox& r) { return {r.x, r.y, r.width, r.height}; }

// Cells shared across and down, 0 where the two do not overlap.
std::pair<std::uint64_t, std::uint64_t> overlap(const Extent& a, const Extent& b) {
  const auto span = [](std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) -> std::uint64_t {
    const std::uint64_t lo = std::max(a0, b0);
    const std::uint64_t hi = std::min(a0 + a1, b0 + b1);
    return hi > lo ? hi - lo : 0;
  };
  return {span(a.x, a.width, b.x, b.width), span(a.y, a.height, b.y, b.height)};
}

// A window as opened: its rectangle, the string index whose instruction opened it, and its kind,
// whose low bit marks a list window for fit_message_window.
struct OpenWindow {
  CellBox rect;
  std::uint64_t script = 0;
  std::uint8_t kind = 0;
};

// Follows script strings instruction by instruction, keeping the open windows and the current one,
// and records each message reached under its message key with the window it lands in. open and
// current are shared across calls, so a called string sees and changes its caller's windows.
struct Walk {
  formats::RomImage rom;
  std::string_view table;
  const extraction::StringPositions& positions;
  std::vector<std::uint64_t> sorted;  // the table's non-zero positions, ascending
  bool revision_1 = true;
  std::uint64_t& budget;  // instructions and tokens still to be decoded in this check
  std::map<std::uint8_t, OpenWindow> open;
  std::uint8_t current = 0;
  std::map<std::string, MessageWindow, std::less<>> records;
  // (string, depth) pairs walked: a string called again at the same depth is not walked again, so
  // strings that call each other cost their length once per depth instead of a power of it.
  std::set<std::pair<std::uint64_t, std::uint64_t>> walked;

  // Each decoded instruction or token costs one unit; at zero the walk stops without an error, so
  // later messages go unrecorded.
  bool spend() {
    if (budget == 0) return false;
    --budget;
    return true;
  }

  // Reads the message after a MessageStart at `p`; returns where the instructions go on.
  std::size_t message(std::size_t p, std::uint64_t index, std::uint64_t start) {
    std::uint8_t target = current;
    // Counts one line plus one per NewLine token.
    std::uint64_t lines = 1;
    bool leading = true;
    // Tokens start at the byte after the MessageStart at p.
    std::size_t at = p + 1;
    while (true) {
      // If the budget runs out or a token fails to decode, the message is left unrecorded and the
      // walk resumes where decoding stopped.
      if (!spend()) return at;
      const auto token = formats::decode_message_token(rom, at);
      if (!token) return at;
      at = token->next;
      const auto& kind = token->value.kind;
      if (std::holds_alternative<MessageToken::End>(kind)) break;
      if (const auto* change = std::get_if<MessageToken::Code28>(&kind)) {
        // Code28 tokens before any other token pick the target window; once text has begun they
        // are ignored.
        if (leading) target = change->value;
        continue;
      }
      leading = false;
      if (std::holds_alternative<MessageToken::NewLine>(kind)) ++lines;
    }
    const auto window = open.find(target);
    // A message aimed at a window that is not open leaves no record.
    if (window == open.end()) return at;
    MessageWindow record{
        window->second.rect, std::string(table), window->second.script, window->second.kind, target, lines, {}};
    // The other open windows go into the record so fit_message_window can avoid growing over them.
    for (const auto& [number, other] : open) {
      if (number != target) record.others.push_back(other.rect);
    }
    // The offset within the string, p - start, is adjusted for the ROM revision before forming the
    // key, which from_po then matches against catalogue keys.
    const std::uint64_t offset = formats::correct_text_offset(revision_1, table, index, p - start);
    // A message reached again replaces its earlier record.
    records.insert_or_assign(format_message_key(table, index, offset), std::move(record));
    return at;
  }

  void string(std::uint64_t index, std::uint64_t depth) {
    // Position 0 marks a table slot with no string.
    if (index >= positions.size() || positions[index] == 0) return;
    if (!walked.emplace(index, depth).second) return;
    const std::uint64_t start = positions[index];
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), start);
    const bool last = next == sorted.end();
    // E.g. a string at 0x100 whose next-higher start is 0x180 decodes at most 0x80 bytes; either
    // limit is capped at the ROM's size.
    const std::uint64_t limit = std::min<std::uint64_t>(last ? start + kLastStringSpan : *next, rom.size());
    std::size_t at = start;
    while (at < limit) {
      if (!spend()) return;
      const auto decoded = formats::decode_script_instruction(rom, at);
      if (!decoded) return;
      const std::size_t here = at;
      at = decoded->next;
      const auto& kind = decoded->value.kind;
      // End stops only the table's last string; any other string is decoded on up to the next
      // string's start.
      if (std::holds_alternative<ScriptInstruction::End>(kind)) {
        if (last) return;
      } else if (const auto* o = std::get_if<ScriptInstruction::OpenWindow>(&kind)) {
        open[o->window] = OpenWindow{unpack(o->rect), index, o->kind};
        // Opening a window makes it current; closing one leaves current as it was.
        current = o->window;
      } else if (const auto* c = std::get_if<ScriptInstruction::CloseWindow>(&kind)) {
        if (c->window) {
          open.erase(*c->window);
        } else {
          open.clear();
        }
      } else if (const auto* s = std::get_if<ScriptInstruction::ShowWindow>(&kind)) {
        if (s->window) {
          current = *s->window;
        } else if (!open.empty()) {
          // A ShowWindow without a number makes the highest-numbered open window current.
          current = open.rbegin()->first;
        }
      } else if (std::holds_alternative<ScriptInstruction::MessageStart>(kind)) {
        // Resumes after the message's last token, not after the MessageStart.
        at = message(here, index, start);
      } else if (const auto* call = std::get_if<ScriptInstruction::Call>(&kind)) {
        // Calls made from depth 4 are skipped.
        if (depth < kMaxCallDepth) string(call->string, depth + 1);
      }
    }
  }
};

std::vector<std::uint64_t> sorted_positions(const extraction::StringPositions& positions) {
  std::vector<std::uint64_t> sorted;
  for (const std::uint64_t p : positions) {
    if (p != 0) sorted.push_back(p);
  }
  std::sort(sorted.begin(), sorted.end());
  // Duplicates are removed so upper_bound in string finds the next distinct start.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

TextMeasure measure(std::string_view text, const LatinFont& font) {
  return measure_translated_text(formats::parse_translated_text(text), font);
}

}  // namespace

std::optional<std::string> fit_message_window(std::string_view key, const MessageWindow& r, const TextMeasure& m,
                                              std::map<std::string, WindowSize, std::less<>>& sizes) {
  // A list window (kind bit 0) has a 4-cell frame, others 2; a window holds (height - 2) / 2
  // lines, e.g. 8 rows hold 3.
  const bool list = (r.kind & 1) != 0;
  const std::uint64_t frame = list ? 4 : 2;
  const std::uint64_t capacity = r.rect.height < 2 ? 0 : (r.rect.height - 2u) / 2u;
  // Only list windows grow down, and only when the untranslated message already fit its rows;
  // otherwise the height is left alone.
  const std::uint64_t grow = list && r.lines <= capacity ? m.lines : 0;
  // Inside width in pixels, e.g. a plain window 20 cells wide holds 8 * 18 = 144.
  const std::uint64_t room = r.rect.width < frame ? 0 : 8 * (r.rect.width - frame);
  if (m.width <= room && grow <= capacity) return std::nullopt;

  const std::uint64_t cells = (m.width + 7) / 8;
  // The widest window is the whole screen less the frame: 28 cells (224 pixels) for a plain
  // window, 26 (208) for a list.
  if (!list && cells > 28) return fmt::format("{}: needs {} pixels, a window can hold {}", key, m.width, 224);
  if (list && cells > 26) return fmt::format("{}: needs {} pixels, a window can hold {}", key, m.width, 208);
  // Too many lines, however narrow: the lines are what does not fit.
  if (list && grow >= 10) {
    // Nine lines, (20 - 2) / 2, is the most a full-height window holds.
    return fmt::format("{}: needs {} lines, a window can hold {}", key, grow, (kScreenHeight - 2) / 2);
  }
  // E.g. 180 pixels in a plain window 20 wide at x = 5: cells is 23, width 25, and centre gives x
  // = 5 + 10 - 12 = 3, under the limit 30 - 25 = 5.
  const std::uint64_t width = std::max<std::uint64_t>(cells + frame, r.rect.width);
  const std::uint64_t height = grow != 0 ? std::max<std::uint64_t>(2 * grow + 2, r.rect.height) : r.rect.height;
  const Extent old = extent_of(r.rect);
  const Extent grown{centre(r.rect.x, r.rect.width, width, kScreenWidth),
                     centre(r.rect.y, r.rect.height, height, kScreenHeight), width, height};
  // Windows the old one already covered by at least 2 x 2 cells are ignored; no other may share
  // more cells with the grown window than it did with the old one.
  for (const CellBox& o : r.others) {
    const auto [w, h] = overlap(old, extent_of(o));
    if (w >= 2 && h >= 2) continue;
    const auto [nw, nh] = overlap(grown, extent_of(o));
    if (nw * nh > w * h) {
      return fmt::format("{}: needs {} pixels, but a larger window would cover the one at ({}, {})", key, m.width, o.x,
                         o.y);
    }
  }
  // Keyed by table, opening script and window number, so every message in one window shares the
  // widest width and most lines seen.
  WindowSize& size = sizes[format_message_key(r.table, r.script, r.window)];
  size.width_px = std::max(size.width_px, m.width);
  size.lines = std::max(size.lines, grow);
  return std::nullopt;
}

std::map<std::string, MessageWindow, std::less<>> collect_message_windows(formats::RomImage rom, std::string_view table,
                                                                          const extraction::StringPositions& positions,
                                                                          std::uint64_t index, std::uint64_t& budget) {
  Walk walk{rom, table, positions, sorted_positions(positions),
            formats::rom_revision(rom) == formats::RomRevision::Revision1, budget};
  walk.string(index, 0);
  return std::move(walk.records);
}

std::map<std::string, MessageWindow, std::less<>> collect_message_windows(formats::RomImage rom, std::string_view table,
                                                                          const extraction::StringPositions& positions,
                                                                          std::uint64_t index) {
  // Starts a fresh budget, unlike from_po, which spends one budget across the whole catalogue.
  std::uint64_t budget = kCheckBudget;
  return collect_message_windows(rom, table, positions, index, budget);
}

// Widths follow draw_line's proportional spacing: a Latin glyph takes its width plus 1, anything
// else 8, and a line's first Latin glyph adds the 3-pixel inset. Code30 adds 64, Code31 adds 8 per
// unit of b, at least 8, and other tokens add nothing.
TextMeasure measure_translated_text(const std::vector<formats::MessageToken>& tokens, const LatinFont& font) {
  std::uint64_t running = 0;
  std::uint64_t widest = 0;
  std::uint64_t ends = 0;
  for (const MessageToken& token : tokens) {
    std::visit(base::Overloaded{
                   [&](const MessageToken::Char& c) {
                     const LatinGlyph* glyph = font.find_glyph(c.c);
                     if (running == 0 && glyph != nullptr) running += 3;
                     running += glyph != nullptr ? glyph->width + 1u : 8u;
                   },
                   [&](const MessageToken::NewLine&) {
                     ++ends;
                     widest = std::max(widest, running);
                     running = 0;
                   },
                   [&](const MessageToken::Code30&) { running += 64; },
                   [&](const MessageToken::Code31& n) { running += n.b <= 1 ? 8u : 8u * n.b; },
                   [](const auto&) {},
               },
               token.kind);
  }
  // Width is the widest line; lines are the NewLine count plus one for a non-empty last line, so
  // text ending in a NewLine adds no extra line and no tokens give 0 and 0.
  return {std::max(widest, running), ends + (running != 0 ? 1 : 0)};
}

base::Expected<std::vector<std::string>, TranslationError> Translation::from_po(Catalogue& catalogue,
                                                                                formats::RomImage rom,
                                                                                const LatinFont& font) {
  // Sizes are rebuilt from scratch on each call.
  catalogue.window_sizes.clear();

  std::vector<std::string> warnings;
  const auto too_long = [&warnings](std::string_view key, const std::string& text) {
    if (text.size() <= kMaxEntryBytes) return false;
    warnings.push_back(
        fmt::format("{}: the text is {} bytes, more than {}", base::excerpt(key), text.size(), kMaxEntryBytes));
    return true;
  };
  // Oversized entries are removed from the catalogue itself, with a warning, before any check; an
  // oversized help text is dropped the same way.
  std::erase_if(catalogue.messages, [&](const auto& entry) { return too_long(entry.first, entry.second); });
  if (catalogue.help && too_long(kHelpContext, *catalogue.help)) catalogue.help.reset();

  // Each table is loaded once; a load failure or unknown table ends the whole call with an error
  // instead of a warning.
  std::map<std::string_view, extraction::StringPositions> tables;
  std::set<std::pair<std::string_view, std::uint64_t>> walked;
  std::uint64_t budget = kCheckBudget;
  std::map<std::string, MessageWindow, std::less<>> records;
  for (const auto& [key, text] : catalogue.messages) {
    const auto message = parse_message_key(key);
    if (!message) continue;
    auto table = tables.find(message->table);
    if (table == tables.end()) {
      auto loaded = extraction::load_text_table(rom, message->table);
      if (!loaded) return base::unexpected(TranslationError::Rom{to_string(loaded.error())});
      if (!*loaded) return base::unexpected(TranslationError::NoSuchTable{std::string(message->table), key});
      table = tables.emplace(message->table, std::move(**loaded)).first;
    }
    // Each (table, string) pair is walked once; records from all walks merge, a later one
    // replacing an earlier one with the same key.
    if (!walked.emplace(message->table, message->index).second) continue;
    for (auto& [record_key, record] :
         collect_message_windows(rom, message->table, table->second, message->index, budget)) {
      records.insert_or_assign(record_key, std::move(record));
    }
  }

  std::optional<std::uint64_t> widest_part;
  for (const auto& [key, text] : catalogue.messages) {
    const auto message = parse_message_key(key);
    if (!message) continue;
    const TextMeasure m = measure(text, font);
    // The widest of these texts widens window 2 of system string 16 once it reaches 65 pixels.
    if ((message->table == "part" && message->index <= 316) ||
        (message->table == "system" && (message->index == 17 || message->index == 21))) {
      widest_part = std::max(widest_part.value_or(0), m.width);
    }
    const auto record = records.find(key);
    // Messages that no walk reached are not size-checked.
    if (record == records.end()) continue;
    if (auto warning = fit_message_window(key, record->second, m, catalogue.window_sizes)) {
      warnings.push_back(std::move(*warning));
    }
  }
  if (widest_part && *widest_part >= 65) {
    WindowSize& size = catalogue.window_sizes[format_message_key("system", 16, 2)];
    size.width_px = std::max(size.width_px, *widest_part);
  }

  // The help line holds 160 pixels and each alphabet page label 56.
  if (catalogue.help) {
    const std::uint64_t width = font.line_width(*catalogue.help);
    if (width > 160)
      warnings.push_back(fmt::format("{}: needs {} pixels, the help line holds {}", kHelpContext, width, 160));
  }
  for (std::size_t i = 0; i < catalogue.pages.size(); ++i) {
    const std::uint64_t width = font.line_width(catalogue.pages[i].label);
    if (width > 56) {
      warnings.push_back(
          fmt::format("{}{}: the label needs {} pixels, the window holds {}", kAlphabetContext, i, width, 56));
    }
  }
  for (const auto& [key, text] : catalogue.messages) {
    if (!key.starts_with("port/")) continue;
    if (auto warning = check_port_text_width(font, key, text)) warnings.push_back(std::move(*warning));
  }
  // Sorted, so warnings from all checks come out in one order by text.
  std::sort(warnings.begin(), warnings.end());
  return warnings;
}

std::optional<std::string> Translation::text(const Catalogue& catalogue, std::string_view table, std::uint64_t index,
                                             std::uint64_t offset) {
  // Keys are table, string index and text offset, the form Walk records under.
  const auto it = catalogue.messages.find(format_message_key(table, index, offset));
  if (it == catalogue.messages.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Translation::port_text(const Catalogue& catalogue, std::string_view key) {
  if (!key.starts_with("port/")) return std::nullopt;
  const auto it = catalogue.messages.find(key);
  if (it == catalogue.messages.end()) return std::nullopt;
  return it->second;
}

// Rebuilds the rectangle fit_message_window planned: width is width_px / 8 rounded up, plus a
// 2-cell frame and 2 more for a list, never narrower than before; height is 2 * lines + 2 when
// lines were stored. E.g. 180 pixels in a list window 20 wide at x = 5 gives width 27 and x = 2.
std::uint32_t Translation::place_window(const Catalogue& catalogue, std::string_view table, std::uint64_t script,
                                        std::uint8_t window, std::uint8_t kind, std::uint32_t rect) {
  const auto entry = catalogue.window_sizes.find(format_message_key(table, script, window));
  // A window with no stored size keeps its rectangle.
  if (entry == catalogue.window_sizes.end()) return rect;
  const CellBox r = unpack(rect);
  const WindowSize& size = entry->second;
  // Anything past 255 cells ends up 255 wide and at 0, as a wider one would.
  const std::uint64_t need =
      std::min<std::uint64_t>(size.width_px / 8 + (size.width_px % 8 != 0), 1024) + 2 + ((kind & 1) != 0 ? 2 : 0);
  const std::uint64_t width = std::max<std::uint64_t>(r.width, need);
  const std::uint64_t height =
      size.lines != 0 ? std::max<std::uint64_t>(r.height, 2 * std::min<std::uint64_t>(size.lines, 1024) + 2) : r.height;
  const CellBox placed{static_cast<std::uint8_t>(centre(r.x, r.width, width, kScreenWidth)),
                       static_cast<std::uint8_t>(centre(r.y, r.height, height, kScreenHeight)),
                       static_cast<std::uint8_t>(std::min<std::uint64_t>(width, 255)),
                       static_cast<std::uint8_t>(std::min<std::uint64_t>(height, 255))};
  return pack(placed);
}

std::optional<std::string> Translation::message_text(std::string_view table, std::uint64_t script,
                                                     std::uint64_t offset) const {
  return text(catalogue_, table, script, offset);
}

std::optional<std::uint32_t> Translation::place_window(std::string_view table, std::uint64_t script,
                                                       std::uint8_t window, std::uint8_t kind,
                                                       std::uint32_t rect) const {
  const std::uint32_t placed = place_window(catalogue_, table, script, window, kind, rect);
  // Nothing is returned when the rectangle is unchanged, so callers can tell a resized window
  // apart.
  if (placed == rect) return std::nullopt;
  return placed;
}

std::optional<std::vector<AlphabetPage>> Translation::alphabet_pages() const {
  // An empty page list counts as no pages.
  if (catalogue_.pages.empty()) return std::nullopt;
  return catalogue_.pages;
}

std::optional<std::string> Translation::name_entry_help() const { return catalogue_.help; }

std::optional<std::string> Translation::port_text(std::string_view key) const { return port_text(catalogue_, key); }

}  // namespace game
