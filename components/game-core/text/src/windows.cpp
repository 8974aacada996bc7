/*
 * Keeps the game's window slots and the text written into them. Script calls open and close slots,
 * append characters, numbers and tabs to a window's last line, and move list cursors; freeze,
 * freeze_all and show decide which lines and windows the drawing code sees. Each line's pixel
 * width is kept in widths beside lines and updated with every character, so wrapping and page
 * checks read a stored width instead of remeasuring. A line break is deferred in break_pending and
 * made only when the next character or tab arrives. Windows also holds story flags, queued sounds,
 * portraits read from the ROM and hook queries, and reports openings, closings, songs and flag
 * changes through notify.
 */
#include "game-core/text/windows.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "game-core/text/utf8_walk.hpp"

namespace game {

namespace {

// The 8-pixel spacer used for number padding and for tabs.
constexpr char32_t kIdeographicSpace = U'\u3000';
// Private-use characters U+E000 to U+E0FF mark a tab stop: the offset from U+E000 is the target
// cell, and measuring moves the pen to cell * 8.
constexpr char32_t kCellMarkFirst = U'\uE000';
constexpr char32_t kCellMarkLast = U'\uE0FF';
// The largest number put_number shows, which is seven digits.
constexpr std::uint64_t kMaxNumber = 9'999'999;

constexpr std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Converts cells to pixels, saturating at the uint64 maximum instead of wrapping.
constexpr std::uint64_t cells_to_pixels(std::uint64_t cells) {
  constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 8;
  return cells > limit ? std::numeric_limits<std::uint64_t>::max() : cells * 8;
}

// C0 and C1 control codes, which the auto-text delay skips.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_blank(std::u32string_view line) { return std::all_of(line.begin(), line.end(), is_white_space); }

}  // namespace

bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case U'\u0009':
    case U'\u000A':
    case U'\u000B':
    case U'\u000C':
    case U'\u000D':
    case U'\u0020':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

// Fixed pitch gives every character 8 pixels; otherwise a character takes its glyph's width plus
// one spacing pixel, or 8 if the font lacks it.
std::uint64_t character_advance(const LatinFont& font, bool fixed_pitch, char32_t c) noexcept {
  if (fixed_pitch) return 8;
  const LatinGlyph* glyph = font.find_glyph(c);
  return glyph != nullptr ? glyph->width + 1u : 8u;
}

// A proportional line whose first character has a glyph starts 3 pixels in; this indent is each
// line's starting width.
std::uint64_t line_start(const LatinFont& font, bool fixed_pitch, char32_t c) noexcept {
  return !fixed_pitch && font.find_glyph(c) != nullptr ? 3 : 0;
}

std::uint64_t measure_window_line(std::u32string_view line, const LatinFont& font, bool fixed_pitch) {
  if (line.empty()) return 0;
  // Starts from the same indent put_char gives the first character, so the result matches the
  // running widths.
  std::uint64_t pen = line_start(font, fixed_pitch, line.front());
  for (const char32_t c : line) {
    if (c >= kCellMarkFirst && c <= kCellMarkLast) {
      // A tab mark only moves the pen forward: pen 20 with U+E005 becomes 40, while pen 50 stays
      // 50.
      pen = std::max(pen, std::uint64_t{c - kCellMarkFirst} * 8);
    } else {
      pen += character_advance(font, fixed_pitch, c);
    }
  }
  return pen;
}

// Reads the style from the high nibble of kind: 0x20 gives 1, 0x40 gives 2, and anything else
// gives 0.
std::uint8_t Window::frame_style() const noexcept {
  const unsigned high = kind & 0xF0u;
  return high == 0x20 ? 1 : high == 0x40 ? 2 : 0;
}

// Allows two cells per text line inside a one-cell border, so height 6 holds 2 lines and heights
// up to 3 still hold 1.
std::uint64_t Window::held_lines() const noexcept { return std::max<std::uint64_t>(1, saturating_sub(height, 2) / 2); }

// Usable pixels per line are the width minus the two border cells, and two more cells for a list's
// cursor columns; for example, width 12 gives 80, or 64 for a list.
std::uint64_t Window::wrap_width() const noexcept { return cells_to_pixels(saturating_sub(width, is_list() ? 4 : 2)); }

void Window::new_line() {
  lines.emplace_back();
  widths.push_back(0);
  if (is_list()) {
    // Lists keep their lines and scroll, up to far more than any list of the game holds: a script
    // that fills one without end loses its oldest lines instead of all memory (half of them at a
    // time, so that each line is moved a bounded number of times).
    if (lines.size() <= kMaxListLines) return;
    // Leaves kMaxListLines / 2 lines, then shifts scroll_top and both cursors back by the same
    // amount so they keep pointing at the same lines, or at 0 if their line was dropped.
    const std::size_t drop = lines.size() - kMaxListLines / 2;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
    widths.erase(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(drop));
    scroll_top = saturating_sub(scroll_top, drop);
    list_cursor = saturating_sub(list_cursor, drop);
    cursor = saturating_sub(cursor, drop);
    return;
  }
  // Other windows keep only the lines that fit, dropping from the top and trimming widths
  // alongside.
  const std::uint64_t held = held_lines();
  if (lines.size() > held) {
    const auto drop = static_cast<std::ptrdiff_t>(lines.size() - held);
    lines.erase(lines.begin(), lines.begin() + drop);
    widths.erase(widths.begin(), widths.begin() + drop);
  }
}

// first_width replaces the width only while the line is still empty, so each line starts from
// line_start's indent before the first advance is added.
void Window::put_char(char32_t c, std::uint64_t advance, std::uint64_t first_width) {
  if (lines.empty()) {
    lines.emplace_back();
    widths.push_back(0);
  }
  if (lines.back().empty()) widths.back() = first_width;
  lines.back().push_back(c);
  widths.back() += advance;
}

void Window::tab_to(std::uint16_t cell) {
  // A pending break is made first, so the tab applies to the new line.
  if (break_pending) {
    new_line();
    break_pending = false;
  }
  if (lines.empty()) {
    lines.emplace_back();
    widths.push_back(0);
  }
  const std::uint64_t target = std::uint64_t{cell} * 8;
  const std::uint64_t width_now = widths.back();
  // A pen already at or past the target cell stays where it is; tabs never move left.
  if (width_now >= target) return;
  if (width_now % 8 != 0) {
    // One spacer that takes the pen exactly to the cell.
    put_char(cell < 256 ? kCellMarkFirst + cell : kIdeographicSpace, target - width_now, 0);
    return;
  }
  while (widths.back() < target) put_char(kIdeographicSpace, 8, 0);
}

Windows::Windows(formats::RomImage rom, std::string hero_name)
    : hero_name_(std::move(hero_name)), rom_(rom), font_(LatinFont::empty()) {}

// Returns only slots in use; raw_slot alone also returns free slots.
Window* Windows::slot(std::uint8_t n) noexcept {
  Window* w = raw_slot(n);
  return w != nullptr && w->in_use() ? w : nullptr;
}

const Window* Windows::slot(std::uint8_t n) const noexcept {
  return n < kWindowSlots && windows_[n].in_use() ? &windows_[n] : nullptr;
}

// Returns every sound queued since the last call and leaves the queue empty.
std::vector<std::uint8_t> Windows::take_queued_sounds() {
  std::vector<std::uint8_t> sounds;
  sounds.swap(queued_sounds_);
  return sounds;
}

void Windows::open(std::uint8_t n, std::uint8_t kind, std::uint32_t rect, std::uint8_t flags) {
  // The event and the stamp increase happen even when n names no slot.
  notify(GameEvent::WindowOpened{n, kind, rect});
  ++stamp_;
  Window* w = raw_slot(n);
  if (w == nullptr) return;
  const CellRect r = CellRect::unpack(rect);
  *w = Window{};
  w->mode = WindowMode::Text;
  w->x = r.x;
  w->y = r.y;
  w->width = r.width;
  w->height = r.height;
  w->stamp = stamp_;
  w->kind = kind;
  w->flags = flags;
}

std::uint32_t Windows::place(std::string_view table, std::uint64_t script, std::uint8_t n, std::uint8_t kind,
                             std::uint32_t rect) const {
  // The first hook answer replaces the rect; with no answer, the rect is kept.
  const auto answer = hooks_.ask([&](const GameHook& hook) { return hook.place_window(table, script, n, kind, rect); });
  return answer.value_or(rect);
}

void Windows::close(bool one, std::uint8_t n) {
  notify(GameEvent::WindowClosed{one, n});
  // Closing all resets every slot through close_all_quietly, which sends no further event; closing
  // one resets its slot even if it was not in use.
  if (!one) {
    close_all_quietly();
    return;
  }
  if (Window* w = raw_slot(n)) *w = Window{};
}

void Windows::close_all_quietly() {
  for (Window& w : windows_) w = Window{};
}

void Windows::clear(std::uint8_t n) {
  Window* w = slot(n);
  if (w == nullptr) return;
  w->lines.clear();
  w->widths.clear();
  if (w->shown) w->shown->clear();  // a frozen window now shows an empty page
  w->break_pending = false;
  w->more_marker = false;
  w->scroll_top = 0;
}

// Makes any pending break, creates a first line if needed, and wraps before a character that would
// pass wrap_width. A character on an empty line is always placed, even if it is wider than the
// window.
void Windows::put_char(std::uint8_t n, char32_t c) {
  Window* w = slot(n);
  if (w == nullptr) return;
  if (w->break_pending) {
    w->new_line();
    w->break_pending = false;
  }
  if (w->lines.empty()) w->new_line();
  const std::uint64_t advance = character_advance(font_, w->fixed_pitch, c);
  if (!w->lines.back().empty() && w->widths.back() + advance > w->wrap_width()) w->new_line();
  w->put_char(c, advance, line_start(font_, w->fixed_pitch, c));
}

void Windows::put_text(std::uint8_t n, std::string_view text) {
  if (slot(n) == nullptr) return;
  bool first_line = true;
  std::size_t start = 0;
  // Using <= also handles the part after the last newline: text ending in a newline gives a final
  // empty part after its break, and empty text gives one empty part that puts nothing.
  while (start <= text.size()) {
    // find returns npos when no newline is left, and min turns that into the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (!first_line) line_break(n);
    first_line = false;
    detail::for_each_char(text.substr(start, end - start), [&](char32_t c) { put_char(n, c); });
    start = end + 1;
  }
}

void Windows::line_break(std::uint8_t n) {
  Window* w = slot(n);
  if (w == nullptr) return;
  // A break in an empty window first creates an empty line, so the next text appears below a blank
  // line; a second break in a row is made at once, so each extra break adds one blank line.
  if (w->lines.empty()) w->new_line();
  if (w->break_pending) w->new_line();
  w->break_pending = true;
}

void Windows::put_at(std::uint8_t n, std::uint16_t cell, char32_t c) {
  Window* w = slot(n);
  if (w == nullptr) return;
  w->tab_to(cell);
  // The character takes a fixed 8 pixels and no line indent, whatever the font.
  w->put_char(c, 8, 0);
}

void Windows::put_number(std::uint8_t n, std::int32_t value, std::uint8_t digits, std::uint8_t flags) {
  if (slot(n) == nullptr) return;
  // The magnitude in unsigned arithmetic: the most negative value has no positive counterpart.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{value})
                                            : static_cast<std::uint64_t>(value);
  // Values beyond seven digits are capped; all holds the seven digits with the most significant
  // first.
  std::uint64_t rest = std::min(magnitude, kMaxNumber);
  std::array<unsigned, 7> all{};
  for (std::size_t i = all.size(); i-- > 0;) {
    all[i] = static_cast<unsigned>(rest % 10);
    rest /= 10;
  }
  // Writes a fullwidth minus for negatives, or a fullwidth plus when flag 4 is set.
  if (value < 0) {
    put_char(n, U'\uFF0D');
  } else if ((flags & 4) != 0) {
    put_char(n, U'\uFF0B');
  }
  // Only the last digits digits are printed, so a short field cuts off high digits: 12345 with
  // digits 3 shows 345, and digits 0 prints none.
  const std::size_t used = std::min<std::size_t>(digits, all.size());
  bool leading = true;
  for (std::size_t i = all.size() - used; i < all.size(); ++i) {
    const bool last = i + 1 == all.size();
    // Leading zeros are dropped with flag 1, shown as fullwidth 0 with flag 2, and shown as
    // ideographic spaces otherwise; the last digit always prints. For example, 42 with 4 digits
    // and no flags gives two spaces, then fullwidth 4 and 2.
    if (leading && all[i] == 0 && !last) {
      if ((flags & 1) != 0) continue;
      put_char(n, (flags & 2) != 0 ? U'\uFF10' : kIdeographicSpace);
      continue;
    }
    leading = false;
    put_char(n, U'\uFF10' + all[i]);
  }
}

// Cuts the last line so that it plus mark fits within maximum pixels, then appends mark; a line
// that already fits is left alone.
void Windows::fit_line_with(std::uint8_t n, std::uint64_t maximum, char32_t mark) {
  Window* w = slot(n);
  if (w == nullptr || w->lines.empty() || w->widths.back() <= maximum) return;
  std::u32string& line = w->lines.back();
  const std::uint64_t mark_advance = character_advance(font_, w->fixed_pitch, mark);
  // The width of every prefix, measured from the line's start as the line is laid out.
  std::size_t keep = 0;
  std::uint64_t pen = line_start(font_, w->fixed_pitch, line.front());
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char32_t c = line[k];
    pen = c >= kCellMarkFirst && c <= kCellMarkLast ? std::max(pen, std::uint64_t{c - kCellMarkFirst} * 8)
                                                    : pen + character_advance(font_, w->fixed_pitch, c);
    // keep counts the longest prefix that still leaves room for the mark; if even the first
    // character overflows, the line becomes just the mark.
    if (pen + mark_advance > maximum) break;
    keep = k + 1;
  }
  line.resize(keep);
  // Trailing spaces and earlier marks are dropped, so fitting again does not stack marks.
  while (!line.empty() && (line.back() == U' ' || line.back() == kIdeographicSpace || line.back() == mark)) {
    line.pop_back();
  }
  line.push_back(mark);
  // The width is remeasured because tab marks and the indent make it differ from a plain sum of
  // advances.
  w->widths.back() = measure_window_line(line, font_, w->fixed_pitch);
}

void Windows::keep_first_line(std::uint8_t n) {
  Window* w = slot(n);
  if (w == nullptr) return;
  if (w->lines.size() > 1) {
    w->lines.resize(1);
    w->widths.resize(1);
  }
  // Setting the break makes the next text start a second line.
  if (!w->lines.empty()) w->break_pending = true;
}

std::uint64_t Windows::line_count(std::uint8_t n) const {
  const Window* w = slot(n);
  if (w == nullptr) return 0;
  // Blank lines, including trailing ones, are not counted.
  return static_cast<std::uint64_t>(
      std::count_if(w->lines.begin(), w->lines.end(), [](const std::u32string& l) { return !is_blank(l); }));
}

bool Windows::page_full(std::uint8_t n, char32_t c) const {
  const Window* w = slot(n);
  // Lists scroll and never fill; other windows can be full only once held_lines lines exist.
  if (w == nullptr || w->is_list() || w->lines.size() < w->held_lines()) return false;
  if (w->break_pending) return true;
  const std::uint64_t advance = character_advance(font_, w->fixed_pitch, c);
  // With every line used, a pending break or a character that would not fit on the last line means
  // the next text needs a new page.
  return w->widths.back() + advance > cells_to_pixels(saturating_sub(w->width, 2));
}

void Windows::set_cursor(std::uint8_t n, std::uint8_t mode, std::uint64_t cursor) {
  Window* w = slot(n);
  if (w == nullptr) return;
  // mode is cast straight from the script's byte.
  w->mode = static_cast<WindowMode>(mode);
  w->cursor = cursor;
  if (w->mode != WindowMode::List) return;
  w->list_cursor = cursor;
  const std::uint64_t held = w->held_lines();
  if (cursor < w->scroll_top) {
    w->scroll_top = cursor;
  } else if (cursor - w->scroll_top >= held) {
    w->scroll_top = cursor + 1 - held;
  }
}

std::uint64_t Windows::list_cursor(std::uint8_t n) const {
  const Window* w = slot(n);
  return w == nullptr ? 0 : w->list_cursor;
}

void Windows::freeze(std::uint8_t n) {
  // The stamp rises even when n is not in use; an in-use window moves above the others.
  ++stamp_;
  Window* w = slot(n);
  if (w == nullptr) return;
  w->stamp = stamp_;
  w->visible = true;
  w->mode = WindowMode::Text;
  // Copies the current lines, and drawing uses this copy until unfreeze or show drops it; clear
  // empties it.
  w->shown = w->lines;
}

void Windows::unfreeze(std::uint8_t n) {
  Window* w = slot(n);
  if (w == nullptr) return;
  w->visible = true;
  w->shown.reset();
}

void Windows::show(bool one, std::uint8_t n) {
  // Making a window live shows its lines as written and turns list mode back to text.
  const auto show_live = [](Window& w) {
    w.visible = true;
    w.mode = WindowMode::Text;
    w.shown.reset();
  };
  if (one) {
    if (Window* w = slot(n)) show_live(*w);
    return;
  }
  for (Window& w : windows_) {
    if (!w.in_use()) continue;
    // Showing all restamps in-use slots in slot order, so they stack by index above everything
    // stamped earlier.
    w.stamp = ++stamp_;
    show_live(w);
  }
}

void Windows::freeze_all() {
  if (!kept_) {
    // Takes a snapshot of all slots, which Windows::draw uses instead of the live windows.
    kept_.emplace(windows_);
  } else {
    // Assigning slot by slot keeps the snapshot's buffers: a step in steady state allocates nothing.
    for (std::size_t i = 0; i < kWindowSlots; ++i) (*kept_)[i] = windows_[i];
  }
  for (Window& w : windows_) {
    // A portrait queued by show_picture becomes current only after the snapshot is taken, so the
    // snapshot shows no picture for that window until the next freeze_all.
    if (w.in_use() && w.next_picture) w.picture = std::exchange(w.next_picture, nullptr);
  }
}

void Windows::set_more_marker(std::uint8_t n, bool on) {
  if (Window* w = slot(n)) w->more_marker = on;
}

void Windows::show_picture(std::uint8_t n, std::uint8_t character, std::uint8_t variant) {
  Window* w = slot(n);
  if (w == nullptr) return;
  SharedPortrait portrait;
  // A portrait that cannot be read leaves portrait empty, so the window's picture ends up cleared.
  if (auto read = extraction::read_portrait(rom_, character, variant)) {
    portrait = std::make_shared<const extraction::Portrait>(std::move(*read));
  }
  if (!w->picture) {
    w->picture = std::move(portrait);
    return;
  }
  // A window that already has a picture drops it now and keeps the new one in next_picture until
  // freeze_all.
  w->picture.reset();
  w->next_picture = std::move(portrait);
}

void Windows::play_sound(std::uint8_t number) {
  notify(GameEvent::SongStarted{number});
  // The sound stays queued until take_queued_sounds collects it.
  queued_sounds_.push_back(number);
}

void Windows::set_flag(std::uint16_t flag, bool on) {
  notify(GameEvent::FlagChanged{flag, on});
  if (on) {
    flags_.insert(flag);
  } else {
    flags_.erase(flag);
  }
}

void Windows::load_flags(std::span<const std::uint16_t> words) {
  // Reads up to 528 flags, fewer if words is short; each word holds 16 flags with the first in its
  // top bit, so flag 17 is bit 14 of words[1].
  constexpr std::size_t kStoryFlags = 528;
  flags_.clear();
  const std::size_t count = std::min(kStoryFlags, words.size() * 16);
  for (std::size_t n = 0; n < count; ++n) {
    if ((unsigned{words[n / 16]} >> (15 - n % 16) & 1u) != 0) flags_.insert(static_cast<std::uint16_t>(n));
  }
}

std::optional<std::uint64_t> Windows::auto_text_delay(std::uint8_t n) const {
  const Window* w = slot(n);
  if (!auto_text_ || w == nullptr || !w->is_message_window()) return std::nullopt;
  // The delay is 30 plus 3 per character the font draws and 6 per other character, with white
  // space and control codes adding nothing; for example, 10 drawable characters give 60.
  std::uint64_t delay = 30;
  for (const auto& line : w->lines) {
    for (const char32_t c : line) {
      if (is_white_space(c) || is_control(c)) continue;
      delay += font_.glyph(c) ? 3u : 6u;
    }
  }
  return delay;
}

std::optional<std::string> Windows::message_text(std::string_view table, std::uint64_t script,
                                                 std::uint64_t offset) const {
  // Hooks name messages by their revision-1 offsets, the same on both revisions.
  const bool revision_1 = formats::rom_revision(rom_) == formats::RomRevision::Revision1;
  const std::uint64_t corrected = formats::correct_text_offset(revision_1, table, script, offset);
  return hooks_.ask([&](const GameHook& hook) { return hook.message_text(table, script, corrected); });
}

}  // namespace game
