#pragma once

// The window manager every screen writes its text through: eight window slots that are opened,
// filled character by character, scrolled, frozen, shown and closed, and beside them the hero's
// name, the story flags, the sounds queued by scripts, the Latin font and the shared hook list.
//
// Every operation takes a window number; a number of 8 or more, or an empty slot, makes it do
// nothing (queries answer 0, false or nothing). Operations that tell the hooks send their event
// before they change anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/pictures.hpp"
#include "formats/rom.hpp"
#include "game-core/text/game_event.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/latin_font.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer;

inline constexpr std::size_t kWindowSlots = 8;
// The most lines a list window keeps; a new line past them drops the oldest, keeping the newest half.
inline constexpr std::size_t kMaxListLines = 1024;

enum class WindowMode : std::uint8_t { Text = 0, List = 1, Empty = 2 };

// A window's portrait: read once, then shared by the live slot and every snapshot.
using SharedPortrait = std::shared_ptr<const extraction::Portrait>;

struct SideArrows {
  bool left = false;
  bool right = false;
  friend bool operator==(const SideArrows&, const SideArrows&) = default;
};

// A window rectangle in 8-pixel cells, as packed in 32 bits: x, y, width, height from the low byte.
struct CellRect {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;

  static constexpr CellRect unpack(std::uint32_t packed) noexcept {
    return {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
  }
  constexpr std::uint32_t pack() const noexcept {
    return std::uint32_t{x} | std::uint32_t{y} << 8 | std::uint32_t{width} << 16 | std::uint32_t{height} << 24;
  }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// One slot.
struct Window {
  WindowMode mode = WindowMode::Empty;
  std::uint64_t cursor = 0;                          // the cursor line in list mode
  std::vector<std::u32string> lines;                 // oldest first
  std::vector<std::uint64_t> widths;                 // pixel width of each line
  SharedPortrait picture;                            // drawn
  SharedPortrait next_picture;                       // moved up by Windows::freeze_all
  std::optional<std::vector<std::u32string>> shown;  // a frozen page, drawn instead of `lines`
  std::uint64_t x = 0;                               // cells
  std::uint64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t list_cursor = 0;
  std::uint64_t scroll_top = 0;  // first line drawn
  std::uint64_t stamp = 0;       // raise order: higher draws later
  std::optional<SideArrows> arrows;
  bool fixed_pitch = false;  // every character advances 8 pixels, centred in its cell
  bool more_marker = false;
  bool visible = false;
  bool break_pending = false;
  std::uint8_t kind = 0;   // low nibble 1 a list window, 4 the picture at the corner; high nibble the frame style
  std::uint8_t flags = 0;  // bit 0: a message window

  bool in_use() const noexcept { return mode != WindowMode::Empty; }
  // Mode 1: the list cursor is drawn.
  bool in_list_mode() const noexcept { return mode == WindowMode::List; }
  // Kind's low nibble 1: wider margins, no line dropping, scroll arrows.
  bool is_list() const noexcept { return (kind & 0x0F) == 1; }
  // Kind's low nibble 4: the picture sits at the window's corner instead of inside the border.
  bool picture_at_corner() const noexcept { return (kind & 0x0F) == 4; }
  // Flags bit 0: text shows one character a frame, full pages wait for a key, auto text applies.
  bool is_message_window() const noexcept { return (flags & 1) != 0; }
  // 0, 1 or 2 from the kind's high nibble (0x20 -> 1, 0x40 -> 2).
  std::uint8_t frame_style() const noexcept;

  // max(1, (height - 2) / 2), the subtraction stopping at 0.
  std::uint64_t held_lines() const noexcept;
  // (width - 4) x 8 pixels for lists, (width - 2) x 8 otherwise, each subtraction stopping at 0.
  std::uint64_t wrap_width() const noexcept;

  // Starts a new empty line (the first one when there is none); a window that is not a list then
  // drops its oldest lines while it has more than it holds, a list when it has more than
  // kMaxListLines (down to half of them).
  void new_line();
  // The raw append: the last line (made when there is none) grows by `advance`, starting from
  // `first_width` when it was empty. No wrapping, no pending break.
  void put_char(char32_t c, std::uint64_t advance, std::uint64_t first_width);
  // Pads the last line to cell x 8 pixels: one spacer U+E000 + cell (U+3000 from cell 256 on) when
  // the width is not a multiple of 8, else ideographic spaces; nothing when it is there already.
  void tab_to(std::uint16_t cell);
};

class Windows {
 public:
  // Eight empty slots, no flags, a new empty hook list, an empty Latin font, picture fade 16.
  Windows(formats::RomImage rom, std::string hero_name);
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;
  Windows(Windows&&) = default;
  Windows& operator=(Windows&&) = default;

  // Slot access for the screens that lay out text themselves: slot n while it is in use, else null.
  Window* slot(std::uint8_t n) noexcept;
  const Window* slot(std::uint8_t n) const noexcept;
  const std::array<Window, kWindowSlots>& slots() const noexcept { return windows_; }
  // The snapshot taken by the last freeze_all, if any.
  const std::optional<std::array<Window, kWindowSlots>>& kept() const noexcept { return kept_; }

  HookList& hooks() noexcept { return hooks_; }
  const HookList& hooks() const noexcept { return hooks_; }
  const LatinFont& font() const noexcept { return font_; }
  void set_font(LatinFont font) { font_ = std::move(font); }
  formats::RomImage rom() const noexcept { return rom_; }

  std::string hero_name() const { return hero_name_; }
  void set_hero_name(std::string name) { hero_name_ = std::move(name); }

  bool auto_text() const noexcept { return auto_text_; }
  void set_auto_text(bool on) noexcept { auto_text_ = on; }
  std::uint8_t picture_fade() const noexcept { return picture_fade_; }
  void set_picture_fade(std::uint8_t level) noexcept { picture_fade_ = level; }
  std::uint64_t stamp() const noexcept { return stamp_; }

  // The sounds queued since the last call, in order.
  std::vector<std::uint8_t> take_queued_sounds();
  const std::vector<std::uint8_t>& queued_sounds() const noexcept { return queued_sounds_; }

  void open(std::uint8_t n, std::uint8_t kind, std::uint32_t rect, std::uint8_t flags);
  // The rectangle to open a script's window with: the first hook's answer, else `rect`.
  std::uint32_t place(std::string_view table, std::uint64_t script, std::uint8_t n, std::uint8_t kind,
                      std::uint32_t rect) const;
  // Window n when `one`, else all windows.
  void close(bool one, std::uint8_t n);
  void close_all_quietly();
  void clear(std::uint8_t n);

  // The one way text enters a window: pending break, wrapping, the 3-pixel start of a Latin line.
  void put_char(std::uint8_t n, char32_t c);
  // Several lines (separated by line feeds) in a UTF-8 text.
  void put_text(std::uint8_t n, std::string_view text);
  void line_break(std::uint8_t n);
  // Window::tab_to (cell), then the character with advance 8 and no 3-pixel start.
  void put_at(std::uint8_t n, std::uint16_t cell, char32_t c);
  // A signed number in full-width characters: the magnitude at most 9,999,999, its last `digits`
  // digits (all seven from 7 on; none for 0, leaving only a sign). Flags: bit 0 drops leading zeros,
  // bit 1 writes them as "０" (else U+3000), bit 2 puts "＋" before a number that is not negative.
  void put_number(std::uint8_t n, std::int32_t value, std::uint8_t digits, std::uint8_t flags);
  // Cuts a last line wider than `maximum` pixels so that it ends with `mark` and fits.
  void fit_line_with(std::uint8_t n, std::uint64_t maximum, char32_t mark);
  void keep_first_line(std::uint8_t n);

  // Lines that hold more than white space.
  std::uint64_t line_count(std::uint8_t n) const;
  // Whether the next character needs a new page.
  bool page_full(std::uint8_t n, char32_t c) const;

  void set_cursor(std::uint8_t n, std::uint8_t mode, std::uint64_t cursor);
  std::uint64_t list_cursor(std::uint8_t n) const;

  void freeze(std::uint8_t n);
  void unfreeze(std::uint8_t n);
  // Window n when `one`, else every window in use in slot order (each raised).
  void show(bool one, std::uint8_t n);
  // Takes the snapshot that drawing uses, then moves waiting pictures up.
  void freeze_all();
  void set_more_marker(std::uint8_t n, bool on);
  // Portrait (character, variant) from the ROM; a missing one clears a shown picture.
  void show_picture(std::uint8_t n, std::uint8_t character, std::uint8_t variant);

  void play_sound(std::uint8_t number);

  void set_flag(std::uint16_t flag, bool on);
  bool has_flag(std::uint16_t flag) const { return flags_.contains(flag); }
  void clear_flags() { flags_.clear(); }
  std::vector<std::uint16_t> sorted_flags() const { return {flags_.begin(), flags_.end()}; }
  // Rebuilds the set from the progress record's story-flag words: flag n is bit 15 - n % 16 of
  // word n / 16, for the 528 flags of 33 words (fewer words give fewer flags).
  void load_flags(std::span<const std::uint16_t> words);

  // Frames to wait before auto text goes on in a message window; nothing when auto text is off or
  // the window is not a message window.
  std::optional<std::uint64_t> auto_text_delay(std::uint8_t n) const;

  // The hooks' replacement for a ROM message, asked with the revision-1 offset.
  std::optional<std::string> message_text(std::string_view table, std::uint64_t script, std::uint64_t offset) const;
  void notify(const GameEvent& event) const { notify_hooks(hooks_, event); }

  // Draws the snapshot (the live slots before the first freeze_all), then the "AUTO" marks when auto
  // text is on.
  void draw(platform::Frame& frame, const gba::WindowSkin& skin, const TextRenderer& renderer) const;
  // Draws the live slots, without marks.
  void draw_live(platform::Frame& frame, const gba::WindowSkin& skin, const TextRenderer& renderer) const;

 private:
  Window* raw_slot(std::uint8_t n) noexcept { return n < kWindowSlots ? &windows_[n] : nullptr; }

  std::array<Window, kWindowSlots> windows_{};
  std::string hero_name_;
  std::vector<std::uint8_t> queued_sounds_;
  std::optional<std::array<Window, kWindowSlots>> kept_;
  formats::RomImage rom_;
  std::set<std::uint16_t> flags_;
  HookList hooks_;
  LatinFont font_;
  std::uint64_t stamp_ = 0;
  bool auto_text_ = false;
  std::uint8_t picture_fade_ = 16;
};

// A character's advance in a window: 8 in fixed pitch or without a Latin glyph, else width + 1.
std::uint64_t character_advance(const LatinFont& font, bool fixed_pitch, char32_t c) noexcept;
// Where an empty line starts when this character comes first: 3 for a Latin glyph (not in fixed
// pitch), else 0.
std::uint64_t line_start(const LatinFont& font, bool fixed_pitch, char32_t c) noexcept;

// Measures a line from its start as a window lays it out: 3 pixels first when it begins with a
// Latin glyph (not in fixed pitch), each character's advance, a spacer U+E000 + cell moving the pen
// to at least cell x 8.
std::uint64_t measure_window_line(std::u32string_view line, const LatinFont& font, bool fixed_pitch);

// White space by Unicode's definition (U+3000 included): a line of nothing else is blank.
bool is_white_space(char32_t c) noexcept;

}  // namespace game
