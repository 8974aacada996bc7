/*
 * Builds the script bytes for the fixture cartridge's pause menu and guide screens. Each script is
 * assembled with ScriptWriter, placed in the image by builder.add, and its index recorded in a
 * named text table ("pause-menu", "system" or a guide key) under a message number. Most labels are
 * markers like 「５７」 built from full-width digits, so the text on screen names the message number.
 * Some scripts branch: the compare is written first, and its offset is patched once the target's
 * position is known. add_menu_fixture also pulls in the second-list and item-menu scripts before
 * its own entries.
 */
#include "romkit/menu.hpp"

#include "romkit/menu_trade.hpp"
#include "window_kinds.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace romkit {

namespace {

// Wraps text in one message for the given window. With key_wait, a wait for input follows the
// message, before the end.
std::vector<std::uint8_t> message_into(std::uint8_t window, std::u32string_view text, bool key_wait = false) {
  ScriptWriter w;
  w.message_start().window(window).text(text).message_end();
  if (key_wait) w.wait_input(0, false);
  return w.end().bytes();
}

// Opens list window 3 and text window 0, then writes six labels into window 3, one per row.
std::vector<std::uint8_t> main_list() {
  ScriptWriter w;
  w.open_window(3, kListKind, 0, 0, 0, 9, 20).open_window(0, kTextKind, 0, 9, 14, 21, 6);
  w.message_start()
      .window(3)
      .text(U"\u3076\u305F\u3044")  // ぶたい
      .new_line()
      .text(U"\u3069\u3046\u3050")  // どうぐ
      .new_line()
      .text(U"\u305D\u3046\u3073")  // そうび
      .new_line()
      .text(U"\u3058\u3093\u3051\u3044")  // じんけい
      .new_line()
      .text(U"\u305B\u3063\u3066\u3044")  // せってい
      .new_line()
      .text(U"\u30BB\u30FC\u30D6")  // セーブ
      .message_end();
  return w.end().bytes();
}

// Shows the window and runs a cancellable choice on it. With close_after, the window closes after
// the choice.
std::vector<std::uint8_t> choice_on(std::uint8_t window, bool close_after) {
  ScriptWriter w;
  w.show_window(window).choice(kPlainChoiceWithCancel);
  if (close_after) w.close_window(window);
  return w.end().bytes();
}

// Opens window 7, writes two rows into it and runs a cancellable choice there.
std::vector<std::uint8_t> yes_no() {
  ScriptWriter w;
  w.open_window(7, kListKind, 0, 24, 14, 6, 6)
      .message_start()
      .window(7)
      .text(U"\u306F\u3044")  // はい
      .new_line()
      .text(U"\u3044\u3044\u3048")  // いいえ
      .message_end()
      .choice(kPlainChoiceWithCancel);
  return w.end().bytes();
}

std::vector<std::uint8_t> speed_rows() {
  ScriptWriter w;
  w.open_window(5, kListKind, 0, 20, 8, 6, 12).message_start().window(5);
  // Full-width 1 to 5, one per row. A line break goes only between rows, so no empty row trails.
  for (char32_t d = U'\uFF11'; d <= U'\uFF15'; ++d) {
    if (d != U'\uFF11') w.new_line();
    w.text(std::u32string(1, d));
  }
  w.message_end();
  return w.end().bytes();
}

std::vector<std::uint8_t> after_save(std::u32string_view text) {
  ScriptWriter w;
  // The question stands in window 0 before the answer: it is cleared first.
  w.close_window(7).clear_window(0).message_start().window(0).text(text).message_end().wait_input(0, false);
  return w.end().bytes();
}

std::u32string full_width(std::size_t n) {
  std::u32string digits;
  // Each decimal digit maps onto U+FF10 to U+FF19: 42 becomes ４２.
  for (const char c : std::to_string(n)) digits += static_cast<char32_t>(U'\uFF10' + static_cast<unsigned>(c - '0'));
  return digits;
}

std::vector<std::uint8_t> open_only(std::uint8_t window, std::uint8_t kind, std::uint8_t x, std::uint8_t y,
                                    std::uint8_t width, std::uint8_t height) {
  return ScriptWriter().open_window(window, kind, 0, x, y, width, height).end().bytes();
}

// Has no end, unlike the other helpers, so callers can append these bytes to another script's
// bytes.
std::vector<std::uint8_t> rows_into(std::uint8_t window, std::size_t count) {
  ScriptWriter w;
  w.message_start().window(window);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) w.new_line();
    w.text(std::u32string(1, static_cast<char32_t>(U'\u30A2' + 2 * i)));  // ア, イ, ...
  }
  w.message_end();
  return w.bytes();
}

}  // namespace

// Wraps the number in corner brackets: 57 becomes 「５７」.
std::u32string menu_marker(std::size_t n) {
  std::u32string marker = U"\u300C";
  marker += full_width(n);
  marker += U'\u300D';
  return marker;
}

void add_second_list_scripts(RomBuilder& builder, TextTableWriter& tables) {
  // Adds the script to the image and records its index as "pause-menu" message n.
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  const std::vector<std::uint8_t> nothing = ScriptWriter().end().bytes();
  // Labels and phrases: a marker naming the message, written where the runner points.
  for (const std::size_t n : {39u, 41u, 43u, 86u, 87u}) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  for (std::size_t n = 71; n <= 78; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  for (std::size_t n = 81; n <= 85; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  for (std::size_t n = 88; n <= 90; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  // The part pages' titles: clear the page's pane, the title into window 0.
  for (std::size_t n = 94; n <= 97; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  for (const std::size_t n : {91u, 92u, 93u, 98u, 99u, 100u}) {
    ScriptWriter w;
    // Picks the pane to clear: 91, 92 and 93 clear windows 1 to 3, and 98, 99 and 100 clear
    // windows 1 to 3 as well.
    w.clear_window(static_cast<std::uint8_t>(n < 95 ? n - 90 : n - 97));
    w.message_start().window(0).text(menu_marker(n)).message_end();
    set(n, w.end().bytes());
  }
  for (std::size_t n = 104; n <= 107; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  for (std::size_t n = 109; n <= 112; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  // 223 and 224 open the goods shop (menu_trade).
  for (std::size_t n = 164; n <= 222; ++n) set(n, ScriptWriter().message(menu_marker(n)).end().bytes());
  set(42, ScriptWriter().message(U"\u3000").end().bytes());
  set(40, ScriptWriter().message(U"\u30FB").end().bytes());

  // Windows: 0 help (0, 14) 30 x 6; 1 the pane (12, 0) 18 x 14, a list window that keeps every line;
  // 2 the part list and 3 the unit list (0, 0) 15 x 14; 4 the second list (9, 0) 8 x 14. The unit pages: panes 1 to 3 stacked.
  set(0, open_only(0, kTextKind, 0, 14, 30, 6));
  set(1, open_only(1, kListKind, 12, 0, 18, 14));
  set(2, open_only(2, kListKind, 0, 0, 15, 14));
  set(3, open_only(3, kListKind, 0, 0, 15, 14));
  {
    ScriptWriter w;
    w.close_window(0xFF);
    set(9, w.end().bytes());
  }
  {
    ScriptWriter w;
    // Message 101 opens three 30-wide, 8-high list windows at rows 0, 6 and 12, so each overlaps
    // the next by two rows.
    w.open_window(1, kListKind, 0, 0, 0, 30, 8)
        .open_window(2, kListKind, 0, 0, 6, 30, 8)
        .open_window(3, kListKind, 0, 0, 12, 30, 8);
    set(101, w.end().bytes());
  }
  // 24 selects a shop list again (menu_trade).
  // 70 opens the facility's character list (menu_pilot).
  for (const std::size_t n : {16u, 17u, 18u, 19u, 25u, 26u, 79u, 102u}) set(n, nothing);
  set(27, ScriptWriter().show_window(2).select_window(2).end().bytes());
  set(28, ScriptWriter().show_window(3).select_window(3).end().bytes());
  set(35, ScriptWriter().choice_with_flag(54, 5, true).end().bytes());
  set(80, open_only(1, kTextKind, 0, 0, 30, 14));
  {
    ScriptWriter w;
    w.open_window(4, kListKind, 0, 9, 0, 8, 14);
    // The window-opening bytes are taken without an end. Six rows into window 4 are appended,
    // followed by one more byte.
    std::vector<std::uint8_t> bytes = w.bytes();
    const std::vector<std::uint8_t> rows = rows_into(4, 6);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    bytes.push_back(34);
    set(48, bytes);
  }
  set(49, choice_on(4, false));
  {
    ScriptWriter w;
    w.open_window(1, kTextKind, 0, 0, 0, 30, 14);
    set(68, w.end().bytes());
  }
  set(69, message_into(1, U"\u30FC\u30FC"));
  // The list headers open the description pane.
  for (const std::size_t n : {55u, 103u, 108u}) {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 12, 0, 18, 14).message_start().window(0).text(menu_marker(n)).message_end();
    set(n, w.end().bytes());
  }
  set(57, message_into(0, menu_marker(57), true));
  set(58, message_into(0, menu_marker(58), true));
  set(60, message_into(0, menu_marker(60), true));
  // The guide list: the machine and the character guide in window 5, a plain choice on it.
  {
    ScriptWriter w;
    w.open_window(5, kListKind, 0, 17, 2, 8, 6);
    // Built the same way as message 48, but with two rows in window 5 at its own position.
    std::vector<std::uint8_t> bytes = w.bytes();
    const std::vector<std::uint8_t> rows = rows_into(5, 2);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    bytes.push_back(34);
    set(115, bytes);
  }
  set(116, choice_on(5, false));
}

// Reports the guide pages left unset: "vorak-guide" indices 7 to 24 and "character-guide" indices
// 6 to 23. Any other key has none. This matches add_guide_fixture, which sets vorak pages 0 to 6
// and character pages 0 to 5 and 24.
bool guide_page_absent(std::string_view key, std::size_t index) {
  if (key == "vorak-guide") return (index >= 4 + 3 && index < 4 + 20) || index == 24;
  if (key == "character-guide") return (index >= 3 + 3 && index < 3 + 20) || index == 23;
  return false;
}

namespace {

// Writes the same rows as rows_into, into a writer the caller already holds.
void write_rows(ScriptWriter& w, std::uint8_t window, std::size_t count) {
  w.message_start().window(window);
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) w.new_line();
    w.text(std::u32string(1, static_cast<char32_t>(U'\u30A2' + 2 * i)));
  }
  w.message_end();
}

// Rows in window 1, a plain choice; the row into s7 (255 for B) and 0 into s6, saved.
std::vector<std::uint8_t> guide_index() {
  ScriptWriter w;
  w.open_window(1, kListKind, 0, 0, 0, 12, 10);
  write_rows(w, 1, 3);
  w.choice(kPlainChoiceWithCancel).copy_register(7, 1).set_register(6, 0);
  // The compare's 16-bit field at +4 is patched once the code after the first end exists. It then
  // holds the distance from the compare to that code, the branch that saves 255.
  const std::size_t compare = w.position();
  w.compare_immediate(0, 0, 0, 0).save_registers().end();
  w.patch_u16(compare + 4, ScriptWriter::offset_from(compare, w.position()));
  // A switch without entries after the last end stops readers that go on past an end, as the
  // revision-0 offset correction of "system" 4 would otherwise see the scripts placed after it.
  w.set_register(7, 255).save_registers().end().op(7, {0, 0, 0});
  return w.bytes();
}

// Four rows in window 2, a plain choice; s0 = stay 0, next 1, previous 2, back 255 (row 3 and B).
std::vector<std::uint8_t> page_menu() {
  ScriptWriter w;
  w.open_window(2, kListKind, 0, 18, 10, 10, 10);
  write_rows(w, 2, 4);
  w.choice(kPlainChoiceWithCancel);
  // Both compares branch to the same back code: one when the choice was cancelled, one for row 3.
  // Their offsets are patched after back is written.
  const std::size_t cancelled = w.position();
  w.compare_immediate(0, 0, 0, 0).copy_register(0, 1);
  const std::size_t last_row = w.position();
  w.compare_immediate(0, 0, 3, 0).save_registers().close_window(2).end();
  const std::size_t back = w.position();
  w.set_register(0, 255).save_registers().close_window(2).end();
  w.patch_u16(cancelled + 4, ScriptWriter::offset_from(cancelled, back));
  w.patch_u16(last_row + 4, ScriptWriter::offset_from(last_row, back));
  return w.bytes();
}

std::vector<std::uint8_t> page(std::u32string_view text, std::optional<std::uint16_t> kind) {
  ScriptWriter w;
  // Opens the help window 0 with the text and shows it. When kind is given, it is saved in
  // register 5.
  w.open_window(0, kTextKind, 0, 0, 14, 30, 6).message_start().window(0).text(text).message_end().show_window(0);
  if (kind) w.set_register(5, *kind).save_registers();
  return w.end().bytes();
}

}  // namespace

void add_guide_fixture(RomBuilder& builder, TextTableWriter& tables) {
  const auto add = [&](const std::vector<std::uint8_t>& bytes) { return builder.add(bytes, 1); };
  // One script serves as both "system" 2 and "system" 4.
  const std::size_t index = add(guide_index());
  tables.set("system", 2, index);
  tables.set("system", 4, index);
  for (const std::string_view key : {std::string_view("vorak-guide"), std::string_view("character-guide")}) {
    // Both guide keys get the same first three pages: a page, a plain message and the page menu.
    tables.set(key, 0, add(page(U"\u3057", std::nullopt)));
    tables.set(key, 1, add(ScriptWriter().message(U"\u3058").end().bytes()));
    tables.set(key, 2, add(page_menu()));
  }
  tables.set("vorak-guide", 3, add(page(U"\uFF1F", std::nullopt)));
  tables.set("vorak-guide", 4, add(page(U"\u30AD\uFF10", 0)));
  tables.set("vorak-guide", 5, add(page(U"\u30AD\uFF13", 3)));
  tables.set("vorak-guide", 6, add(page(U"\u30AD\uFF10", 0)));

  // Character names: one string each, the pages of characters 1 to 3 share theirs.
  std::vector<std::size_t> names(kCharacterCount, 0);
  for (std::size_t h = 0; h < kCharacterCount; ++h) {
    if (h == kNullCharacter) continue;
    // The text is ニ plus U+30A2 + h % 40, so characters 40 apart share the same text in separate
    // scripts.
    names[h] = add(page(std::u32string{U'\u30CB', static_cast<char32_t>(U'\u30A2' + h % 40)}, std::nullopt));
    builder.write_pointer(builder.offset_for(kCharactersTable + 4 * h), names[h]);
  }
  // Pages 3, 4 and 24 reuse the name scripts of characters 1, 2 and 3 instead of adding new ones.
  tables.set("character-guide", 3, names[1]);
  tables.set("character-guide", 4, names[2]);
  tables.set("character-guide", 5, add(page(U"\u3060\u308C", std::nullopt)));
  tables.set("character-guide", 24, names[3]);
}

void add_menu_fixture(RomBuilder& builder, TextTableWriter& tables) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  set(37, ScriptWriter().wait_input(0, true).end().bytes());
  // The second list and item menu scripts are registered before this function's own messages.
  add_second_list_scripts(builder, tables);
  add_item_menu_scripts(builder, tables);
  {
    ScriptWriter w;
    w.open_window(1, kTextKind, 0, 9, 8, 21, 4).message_start().window(1).text(U"\u304A\u304B\u306D").message_end();
    set(44, w.end().bytes());  // おかね
  }
  set(45, message_into(1, U"\uFF27"));
  set(46, main_list());
  set(47, choice_on(3, false));
  set(56, message_into(0, U"\u3069\u3046\u3050\u304C\u306A\u3044", true));  // どうぐがない
  set(61, yes_no());
  set(63, message_into(0, U"\u3064\u304B\u3048\u306A\u3044"));  // つかえない
  set(64, ScriptWriter().open_window(2, kTextKind, 0, 9, 0, 21, 8).end().bytes());
  set(65, message_into(2, U"\uFF2C\uFF36"));  // ＬＶ
  {
    ScriptWriter w;
    w.message_start().window(2).new_line().text(U"\uFF25\uFF38").message_end();  // ＥＸ
    set(66, w.end().bytes());
  }
  set(67, message_into(2, U"\u3064\u304E"));  // つぎ
  set(151, message_into(0, U"\u306F\u3084\u3055"));  // はやさ
  set(152, speed_rows());
  set(153, choice_on(5, true));
  // Speed 1 to 5 maps to messages 154 to 158, each showing that full-width digit in window 0.
  // Message 153 is the choice that closes window 5.
  for (std::size_t speed = 1; speed <= 5; ++speed) {
    set(153 + speed, message_into(0, std::u32string(1, static_cast<char32_t>(U'\uFF10' + speed))));
  }
  set(160, message_into(0, U"\u30BB\u30FC\u30D6\u3059\u308B\uFF1F"));  // セーブする？
  set(161, after_save(U"\u30BB\u30FC\u30D6\u3057\u305F"));                // セーブした
  set(162, after_save(U"\u3067\u304D\u306A\u3044"));                      // できない
  {
    ScriptWriter w;
    // Message kMenuLineBreak puts two lines in one message, split by a line break.
    w.message_start().window(0).text(U"\u3042\u3044\u3046").new_line().text(U"\u3048\u304A").message_end();
    set(kMenuLineBreak, w.end().bytes());
  }
  {
    ScriptWriter w;
    w.jump(3).message(U"\u3042\u3044");
    set(kMenuJumpFirst, w.end().bytes());
  }
}

}  // namespace romkit
