#include "text_scripts.hpp"

#include <functional>
#include <initializer_list>
#include <string_view>

#include "romkit/battle.hpp"
#include "window_kinds.hpp"

namespace romkit {

namespace {

namespace s = fixture_scripts;

constexpr std::uint8_t kMessageFlag = 1;  // the window's text appears a character a frame
constexpr std::uint8_t kAllWindows = 0xFF;

// The usual message window: 20 x 6 cells at the bottom of the screen, two lines.
ScriptWriter& open_message_window(ScriptWriter& w, std::uint8_t window = 0, std::uint8_t y = 14) {
  return w.open_window(window, kTextKind, kMessageFlag, 5, y, 20, 6);
}

// A message in the usual window, a key wait and the window closed again.
std::vector<std::uint8_t> plain_message(std::u32string_view first, std::u32string_view second = {}) {
  ScriptWriter w;
  open_message_window(w).message_start().text(first);
  if (!second.empty()) w.new_line().text(second);
  w.message_end().wait_input(0, false).close_window(0).end();
  return w.bytes();
}

// A compare whose target is patched once the label is known.
struct Forward {
  std::size_t instruction;  // the compare's or jump's position
  std::size_t field;        // where its 16-bit target lies
};

Forward compare_immediate(ScriptWriter& w, std::uint8_t relation, std::uint8_t r, std::uint16_t value) {
  const std::size_t at = w.position();
  w.compare_immediate(relation, r, value, 0);
  return {at, at + 4};
}

Forward compare_registers(ScriptWriter& w, std::uint8_t relation, std::uint8_t r, std::uint8_t other) {
  const std::size_t at = w.position();
  w.compare_registers(relation, r, other, 0);
  return {at, at + 3};
}

Forward jump(ScriptWriter& w) {
  const std::size_t at = w.position();
  w.jump(0);
  return {at, at + 1};
}

void land(ScriptWriter& w, const Forward& f) {
  w.patch_u16(f.field, ScriptWriter::offset_from(f.instruction, w.position()));
}

std::vector<std::uint8_t> call_chain() {
  ScriptWriter w;
  open_message_window(w)
      .message(U"\u3088\u3073\u3060\u3057\u3000\u3044\u3061")
      .call(s::kCallMiddle)
      .message_start()
      .new_line()
      .text(U"\u3082\u3069\u308A\u307E\u3057\u305F")
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .end();
  return w.bytes();
}

std::vector<std::uint8_t> call_middle() {
  ScriptWriter w;
  w.message_start().new_line().text(U"\u3088\u3073\u3060\u3057\u3000\u306B").message_end().call(s::kCallLast).end();
  return w.bytes();
}

std::vector<std::uint8_t> call_last() {
  ScriptWriter w;
  w.set_register(3, 4)
      .message_start()
      .new_line()
      .text(U"\u3088\u3073\u3060\u3057\u3000\u3055\u3093")
      .message_end()
      .end();
  return w.bytes();
}

// A question in a message window and its answers in a list beside it, then a plain choice that B
// may cancel; the registers are kept for whoever runs next.
std::vector<std::uint8_t> two_windows() {
  ScriptWriter w;
  open_message_window(w, 1, 8)
      .message(U"\u3069\u308C\u306B\u3000\u3057\u307E\u3059\u304B\uFF1F")
      .open_window(2, kListKind, 0, 5, 14, 20, 6)
      .message_start()
      .text(U"\u308A\u3093\u3054")
      .new_line()
      .text(U"\u307F\u304B\u3093")
      .new_line()
      .text(U"\u3076\u3069\u3046")
      .message_end()
      .choice(0x10)
      .save_registers()
      .close_window(2)
      .close_window(1)
      .end();
  return w.bytes();
}

// A portrait window (its picture inside the border) beside the message window.
std::vector<std::uint8_t> portrait() {
  ScriptWriter w;
  w.open_window(1, kTextKind, 0, 1, 12, 8, 8)
      .show_picture(1, 0, 0)
      .show_window(1)
      .open_window(0, kTextKind, kMessageFlag, 9, 14, 20, 6)
      .message_start()
      .hero_name()
      .text(U"\u300C\u304A\u306F\u3088\u3046\uFF01\u300D")
      .message_end()
      .wait_input(0, false)
      .close_window(kAllWindows)
      .end();
  return w.bytes();
}

// What a translator's template must quote: a quote, a backslash and a line break.
std::vector<std::uint8_t> quotes() {
  ScriptWriter w;
  open_message_window(w)
      .message_start()
      .ascii('"')
      .text(U"\u307B\u3093")
      .ascii('\\')
      .text(U"\u3082\u306E")
      .ascii('"')
      .new_line()
      .text(U"\u3068\u3000\u3044\u3063\u305F\u3002")
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .end();
  return w.bytes();
}

// Window 1 above, window 0 below and current; the first message chooses window 1 itself.
std::vector<std::uint8_t> window_first() {
  ScriptWriter w;
  open_message_window(w, 1, 2);
  open_message_window(w, 0)
      .message_start()
      .window(1)
      .text(U"\u3046\u3048\u306E\u3000\u307E\u3069\u3067\u3059")
      .message_end()
      .message(U"\u3057\u305F\u306E\u3000\u307E\u3069\u3067\u3059")
      .wait_input(0, false)
      .close_window(kAllWindows)
      .end();
  return w.bytes();
}

// r2 = 7 in the four styles with width 3, then 12,345 in width 3 (its last three digits).
std::vector<std::uint8_t> numbers() {
  ScriptWriter w;
  w.set_register(2, 7)
      .set_register(5, 12345)
      .open_window(0, kTextKind, 0, 5, 14, 20, 6)
      .message_start()
      .number(2, 0x03)
      .text(U"\u30FB")
      .number(2, 0x13)
      .text(U"\u30FB")
      .number(2, 0x23)
      .text(U"\u30FB")
      .number(2, 0x33)
      .new_line()
      .number(5, 0x03)
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .end();
  return w.bytes();
}

// Flag 100 by number and flag 101 through r2; r1, r3 and r4 end as 1, 1 and 0.
std::vector<std::uint8_t> flags() {
  ScriptWriter w;
  w.set_flag(100, true)
      .test_flag(1, 100)
      .set_register(2, 101)
      .set_flag_register(2, true)
      .test_flag_register(3, 2)
      .set_flag(100, false)
      .test_flag(4, 100);
  open_message_window(w)
      .message_start()
      .text(U"\u30D5\u30E9\u30B0")
      .number(1, 0x01)
      .number(3, 0x01)
      .number(4, 0x01)
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .close_window(1)  // the flag object's list ends here: its reward messages' window closes too
      .end();
  return w.bytes();
}

// Every arithmetic opcode, a loop through a backward compare and the compares that jump over a
// wrong assignment. Ends with r0 = 10, r1 = 10, r4 = 3, r5 = 3, r6 = 0, r7 = 65,535.
std::vector<std::uint8_t> arithmetic() {
  ScriptWriter w;
  w.set_register(0, 10)
      .arithmetic_immediate(0, 0, 5)  // 15
      .arithmetic_immediate(1, 0, 3)  // 12
      .arithmetic_immediate(2, 0, 4)  // 48
      .arithmetic_immediate(3, 0, 6)  // 8
      .set_register(1, 3)
      .arithmetic_register(0, 1, 0)  // 11
      .arithmetic_register(2, 1, 0)  // 88
      .arithmetic_register(1, 1, 0)  // 80
      .arithmetic_register(3, 1, 0)  // 10
      .set_register(6, 9)
      .arithmetic_register(3, 6, 7)   // 9 / 0 = 0
      .arithmetic_immediate(1, 7, 1)  // 0 - 1 = 65,535
      .set_register(0, 10);
  const std::size_t loop = w.position();
  w.arithmetic_immediate(0, 4, 1);
  const std::size_t back = w.position();
  w.compare_immediate(2, 4, 3, ScriptWriter::offset_from(back, loop));  // r4 < 3: again
  w.set_register(5, 3);
  const auto equal = compare_registers(w, 0, 4, 5);  // r4 == r5
  w.set_register(6, 1);
  land(w, equal);
  const auto greater = compare_registers(w, 1, 0, 4);  // r0 > r4
  w.set_register(6, 2);
  land(w, greater);
  const auto above = compare_immediate(w, 1, 0, 9);  // r0 > 9
  w.set_register(6, 3);
  land(w, above);
  const auto same = compare_immediate(w, 0, 0, 10);  // r0 == 10
  w.set_register(6, 4);
  land(w, same);
  open_message_window(w)
      .message_start()
      .number(0, 0x02)
      .number(1, 0x02)
      .number(4, 0x01)
      .number(6, 0x01)
      .new_line()
      .number(7, 0x05)
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .end();
  return w.bytes();
}

std::vector<std::uint8_t> waits() {
  ScriptWriter w;
  w.set_register(5, 9);
  open_message_window(w)
      .message(U"\u3059\u3053\u3057\u3000\u307E\u3063\u3066")
      .wait(30)
      .suspend(0x10);  // keeps the registers; the windows go with the countdown
  open_message_window(w)
      .message_start()
      .text(U"\u304A\u307E\u305F\u305B")
      .number(5, 0x01)
      .message_end()
      .wait_input(0, true)
      .close_window(0)
      .end();
  return w.bytes();
}

// A list of four, two coded choices: first with mask 6 and B allowed, then with mask 2.
std::vector<std::uint8_t> coded_choice() {
  ScriptWriter w;
  w.open_window(2, kListKind, 0, 5, 14, 20, 6)
      .message_start()
      .text(U"\u30A2\u30A4\u30C6\u30E0")
      .new_line()
      .text(U"\u30D1\u30FC\u30C4")
      .new_line()
      .text(U"\u30BB\u30FC\u30D6")
      .new_line()
      .text(U"\u30AA\u30D7\u30B7\u30E7\u30F3")
      .message_end()
      .choice_with_flag(54, 6, true)
      .save_registers()
      .choice_with_flag(60, 2, false)
      .close_window(2)
      .end();
  return w.bytes();
}

// Four lines and a line that wraps, in a window of two: three pages wait for a key.
std::vector<std::uint8_t> pages() {
  ScriptWriter w;
  open_message_window(w)
      .message_start()
      .text(U"\u3044\u3061\u304E\u3087\u3046\u3081")
      .new_line()
      .text(U"\u306B\u304E\u3087\u3046\u3081")
      .new_line()
      .text(U"\u3055\u3093\u304E\u3087\u3046\u3081")
      .new_line()
      .text(
          U"\u3088\u3093\u304E\u3087\u3046\u3081\u3000\u306A\u304C\u3044\u306A\u304C\u3044\u3000\u306A\u304C\u3044"
          U"\u306A\u304C\u3044\u304E\u3087\u3046")
      .message_end()
      .wait_input(0, false)
      .close_window(0)
      .end();
  return w.bytes();
}

// The instructions and tokens the other scripts leave out: Nop, Skip, other opcodes, frames in
// styles 1 and 2, a portrait from registers, register byte, copy, save and restore, show all,
// select, clear and show one window, a sound, a ROM-font glyph and a code inside a message.
std::vector<std::uint8_t> tour() {
  ScriptWriter w;
  w.nop()
      .skip(5)
      .op(48, {1})
      .op(200)
      .open_window(3, 0x20, kMessageFlag, 5, 1, 20, 6)
      .open_window(4, 0x40, 0, 5, 8, 20, 6)
      .set_register_byte(0, 86)
      .set_register_byte(1, 8)
      .show_picture_from_registers(3, 0, 1)
      .copy_register(2, 0)
      .save_registers()
      .set_register(0, 1)
      .restore_registers()
      .show_window(kAllWindows)
      .select_window(3)
      .message_start()
      .glyph(0x41)
      .message_code(5)
      .text(U"\u3055\u3093\u3070\u3093")
      .message_end()
      .clear_window(4)
      .play_sound(100)
      .show_window(4)
      .message(U"\u3088\u3093\u3070\u3093")
      .wait_input(0, false)
      .close_window(kAllWindows)
      .end();
  return w.bytes();
}

// A window the size of a portrait, its picture at the corner in place of a frame.
std::vector<std::uint8_t> wake_up() {
  ScriptWriter w;
  w.open_window(1, 0x04, 0, 2, 14, 6, 6).show_picture(1, 86, 8).show_window(1);
  w.open_window(0, kTextKind, kMessageFlag, 8, 14, 20, 6)
      .message_start()
      .text(U"\u304A\u304D\u3066\uFF01\u3000")
      .hero_name()
      .text(U"\uFF01")
      .message_end()
      .wait_input(0, false)
      .close_window(kAllWindows)
      .end();
  return w.bytes();
}

std::vector<std::uint8_t> part_info() {
  ScriptWriter w;
  w.open_window(2, kTextKind, 0, 0, 0, 12, 8)
      .message_start()
      .text(U"\uFF25\uFF30\u3000")
      .number(6, 0x03)
      .new_line()
      .text(U"\uFF30\uFF2F\uFF37")
      .number(2, 0x03)
      .new_line()
      .text(U"\uFF21\uFF23\uFF23")
      .number(3, 0x02)
      .text(U"\u30FB")
      .number(4, 0x01)
      .message_end()
      .show_window(2)
      .end();
  return w.bytes();
}

// The name entry's question in window 2 with its answers in list window 3. r0 ends 0 for yes:
// A gives r0 = 1 and the row in r1 (0 yes, 1 no); B cancels (no).
std::vector<std::uint8_t> name_question() {
  ScriptWriter w;
  w.open_window(2, kTextKind, kMessageFlag, 1, 14, 20, 4)
      .message(U"\u3053\u306E\u3000\u306A\u307E\u3048\u3067\u3000\u3044\u3044\u3067\u3059\u304B\uFF1F")
      .open_window(3, kListKind, 0, 22, 12, 7, 6)
      .message_start()
      .text(U"\u306F\u3044")
      .new_line()
      .text(U"\u3044\u3044\u3048")
      .message_end()
      .choice(0x10);
  const auto cancelled = compare_immediate(w, 0, 0, 0);
  w.copy_register(0, 1);
  const auto done = jump(w);
  land(w, cancelled);
  w.set_register(0, 1);
  land(w, done);
  w.end();
  return w.bytes();
}

std::vector<std::uint8_t> name_message(std::u32string_view text) {
  ScriptWriter w;
  w.open_window(2, kTextKind, kMessageFlag, 1, 14, 20, 4).message(text).wait_input(0, false).close_window(2).end();
  return w.bytes();
}

}  // namespace

namespace {

// The title menu: NEW GAME and CONTINUE in list window 0; the chosen row is left in r1. `then`
// adds what runs between the choice and the saving of the registers.
template <typename Then>
std::vector<std::uint8_t> title_menu(Then then) {
  ScriptWriter w;
  w.open_window(0, kListKind, 0, 9, 10, 12, 10)
      .message_start()
      .text(U"\uFF2E\uFF25\uFF37\u3000\uFF27\uFF21\uFF2D\uFF25")
      .new_line()
      .text(U"\uFF23\uFF2F\uFF2E\uFF34\uFF29\uFF2E\uFF35\uFF25")
      .new_line()
      .text(U"\uFF2D\uFF21\uFF23\uFF28\uFF29\uFF2E\uFF25\uFF33")  // the machine guide
      .new_line()
      .text(U"\uFF30\uFF25\uFF2F\uFF30\uFF2C\uFF25")  // the character guide
      .message_end()
      .choice(0x00);
  // The guide rows answer with the title's guide codes 4 and 5.
  const Forward machines = compare_immediate(w, 0, 1, 2);
  const Forward people = compare_immediate(w, 0, 1, 3);
  const Forward plain = jump(w);
  land(w, machines);
  w.set_register(1, 4);
  const Forward machines_done = jump(w);
  land(w, people);
  w.set_register(1, 5);
  land(w, plain);
  land(w, machines_done);
  then(w);
  w.save_registers()  // the title reads its choice from saved r1
      .close_window(0)
      .end();
  return w.bytes();
}

// A battle list in window 2: the rows, then a coded choice (B allowed, mask 6) that waits again
// after a cursor move, so it ends on A, B, Select or a sideways or shoulder key with the row in r1.
// With `a_only` every answer but A's (r0 1) goes back to the choice: the intro menu's caller takes
// the row as the choice, whatever key ended it.
std::vector<std::uint8_t> battle_list(std::initializer_list<std::u32string_view> rows, bool chosen_flag = false,
                                      bool a_only = false) {
  ScriptWriter w;
  w.open_window(2, kListKind, 0, 20, 8, 10, static_cast<std::uint8_t>(2 * rows.size() + 2)).message_start();
  bool first = true;
  for (const std::u32string_view row : rows) {
    if (!first) w.new_line();
    w.text(row);
    first = false;
  }
  w.message_end();
  const std::size_t choice = w.position();
  w.choice_with_flag(54, 6, true);
  if (a_only) {
    const Forward chosen = compare_immediate(w, 0, 0, 1);
    w.jump_to(choice);
    land(w, chosen);
  } else {
    w.compare_immediate(1, 0, 31, ScriptWriter::offset_from(w.position(), choice));
  }
  if (chosen_flag) w.set_register(0, 1);
  w.close_window(2).end();
  return w.bytes();
}

// A coded list choice (B allowed; mask 6: L, R, left, right, Start and Select end it too) on a
// window the script selects; cursor moves end it with 32 or 64.
std::vector<std::uint8_t> list_choice(std::uint8_t window) {
  return ScriptWriter().show_window(window).choice_with_flag(54, 6, true).end().bytes();
}

std::vector<std::uint8_t> line(std::u32string_view text) { return ScriptWriter().message(text).end().bytes(); }

std::u32string to_full_width(std::string_view ascii) {
  std::u32string out;
  for (const char c : ascii) {
    if (c >= '0' && c <= '9')
      out.push_back(U'\uFF10' + static_cast<char32_t>(c - '0'));
    else if (c >= 'A' && c <= 'Z')
      out.push_back(U'\uFF21' + static_cast<char32_t>(c - 'A'));
    else
      out.push_back(U'\u3000');
  }
  return out;
}

// The screens of the battle's intro and rounds: the formation screen (list window 2, name line 3),
// the deck command menu (slots in 2, commands in 3, the description in 1), the item and command
// lists of the rounds, and the texts, names and descriptions they write.
void add_battle_screen_scripts(
    const std::function<void(std::string_view, std::size_t, const std::vector<std::uint8_t>&)>& add) {
  add("battle-menu", s::kBattleFormationWindows,
      ScriptWriter()
          .open_window(2, kListKind, 0, 13, 0, 17, 12)
          .open_window(3, kTextKind, 0, 13, 12, 17, 2)
          .end()
          .bytes());
  add("battle-menu", s::kBattleShowList, ScriptWriter().show_window(2).end().bytes());
  add("battle-menu", s::kBattleShowSecond, ScriptWriter().show_window(3).end().bytes());
  add("battle-menu", s::kBattleClearList, ScriptWriter().clear_window(2).end().bytes());
  add("battle-menu", s::kBattleClearSecond, ScriptWriter().clear_window(3).end().bytes());
  add("battle-menu", s::kBattleReturn, ScriptWriter().wait(2).end().bytes());
  add("battle-menu", s::kBattleCursorMoved, ScriptWriter().end().bytes());
  add("battle-menu", s::kBattleListChoice, list_choice(2));
  add("battle-menu", s::kBattleListWindow, ScriptWriter().open_window(2, kListKind, 0, 0, 0, 15, 14).end().bytes());
  add("battle-menu", s::kBattleSecondWindows,
      ScriptWriter()
          .open_window(3, kListKind, 0, 15, 0, 15, 14)
          .open_window(1, kTextKind, 0, 0, 15, 30, 5)
          .end()
          .bytes());
  add("battle-menu", s::kBattleSecondChoice, list_choice(3));

  // The stat screen's question also lays out its five rows in list window 2, where the list choice
  // (15) picks one.
  {
    ScriptWriter w;
    w.message(to_full_width("POINTS")).open_window(2, kListKind, 0, 20, 2, 8, 12).message_start();
    for (char c = 'A'; c <= 'E'; ++c) {
      if (c != 'A') w.new_line();
      w.text(to_full_width(std::string(1, c)));
    }
    add("battle-text", s::kBattleStatQuestion, w.message_end().end().bytes());
  }
  add("battle-text", s::kBattleRowBreak, ScriptWriter().message_start().new_line().message_end().end().bytes());
  // 7, 10 and 11 close the won battle's boxes: experience, money and the win itself.
  const std::array<std::pair<std::size_t, std::string_view>, 23> texts{{
      {7, " EXP"},    {10, " G"},   {11, "WON"},
      {17, "IN"},     {18, "S"},    {19, "M"},       {20, "L"},    {21, "NONE"},    {22, "NO"},   {23, "WHO"},
      {24, "WHERE"},  {25, "OUT"},  {28, "X"},       {33, "Q"},    {34, "Q"},       {35, "FREE"}, {36, "I"},
      {50, "BROKEN"}, {52, "NO A"}, {53, "NO HERO"}, {54, "NO B"}, {56, "NO BACK"}, {57, "AIM"},
  }};
  for (const auto& [n, t] : texts) add("battle-text", n, line(to_full_width(t)));
  for (std::size_t d = 0; d < 10; ++d)
    add("battle-text", 94 + d, line(to_full_width(std::string(1, static_cast<char>('0' + d)))));
  add("battle-text", 104, line(to_full_width("P")));
  add("battle-text", 105, line(to_full_width("M")));
  add("battle-text", 106, line(U"\u3000"));
  // Item names and descriptions ("name" 241-246, "item" 63-76) come with the pause menu's item fixture.
  for (std::size_t k = 0; k < 33; ++k) {
    const std::string number = std::to_string(k);
    add("item", 77 + k, line(to_full_width("CMD" + number)));
    add("item", 110 + k, line(to_full_width("ABOUT " + number)));
  }
}

// An attack scene's message in window 1, by r3: 4 the miss text, 3 the special one, else the
// usual one; it stays up for a moment and closes.
std::vector<std::uint8_t> scene_message(std::u32string_view usual, std::u32string_view special,
                                        std::u32string_view missed) {
  ScriptWriter w;
  w.open_window(1, kTextKind, kMessageFlag, 1, 15, 28, 5);
  const auto miss = compare_immediate(w, 0, 3, 4);
  const auto hard = compare_immediate(w, 0, 3, 3);
  w.message(usual);
  const auto usual_done = jump(w);
  land(w, miss);
  w.message(missed);
  const auto miss_done = jump(w);
  land(w, hard);
  w.message(special);
  land(w, usual_done);
  land(w, miss_done);
  w.wait(40).close_window(1).end();
  return w.bytes();
}

// The attack scenes' texts: "system" 11 (a pass begins: the scene's message window is closed) and
// 18 (a pause before the announcement); in "battle", the announcements of the fixture's pilots
// (48-50 the party's, 70-74 story battle 0's), their reactions (86 + pilot) and the special
// announcements 216-220.
void add_scene_scripts(
    const std::function<void(std::string_view, std::size_t, const std::vector<std::uint8_t>&)>& add) {
  add("system", s::kSystemScenePass, ScriptWriter().close_window(1).end().bytes());
  add("system", s::kSystemSceneAnnounce, ScriptWriter().wait(6).end().bytes());
  const auto announce =
      scene_message(U"\u3046\u304A\u304A\uFF01", U"\u304A\u304A\u304A\u304A\u3093\uFF01", U"\u3046\u304A\u304A\uFF01");
  const auto react = scene_message(U"\u3046\u3046\uFF01", U"\u3042\u3042\u3093\uFF01", U"\u3044\u3044\u3048");
  for (const std::size_t pilot : s::kScenePilots) {
    add("battle", pilot, announce);
    add("battle", s::kSceneReactionBase + pilot, react);
  }
  const auto special = scene_message(U"\u304A\u304A\u304A\u3093\uFF01\uFF01", U"\u304A\u304A\u304A\u3093\uFF01\uFF01",
                                     U"\u304A\u304A\u304A\u3093\uFF01\uFF01");
  for (std::size_t v = 0; v < 5; ++v) add("battle", s::kSceneSpecialBase + v, special);
  add("battle", s::kCutsceneMessages[0],
      ScriptWriter().message(U"\u3068\u3073\u3053\u3081\uFF01").wait(30).end().bytes());
  add("battle", s::kCutsceneMessages[1],
      ScriptWriter().message(U"\u3046\u3066\uFF01\u3046\u3066\uFF01").wait(30).end().bytes());
}

void add_battle_scripts(
    const std::function<void(std::string_view, std::size_t, const std::vector<std::uint8_t>&)>& add) {
  const auto intro = battle_list({U"\u305F\u305F\u304B\u3046", U"\u3078\u3093\u305B\u3044", U"\u3058\u3085\u3093\u3073",
                                  U"\u30E1\u30CB\u30E5\u30FC", U"\u306B\u3052\u308B"},
                                 false, true);
  const auto round = battle_list({U"\u305F\u305F\u304B\u3046", U"\u3081\u3044\u308C\u3044", U"\u306B\u3052\u308B",
                                  U"\u3058\u3087\u3046\u305F\u3044"});
  const auto prompt = battle_list({U"\u3053\u3046\u3052\u304D", U"\u307E\u3082\u308B", U"\u3069\u3046\u3050"});
  add("battle-menu", s::kBattleIntroMenu, intro);
  add("battle-menu", s::kBattleScriptedIntroMenu, intro);
  add("battle-menu", s::kBattleRoundMenu, round);
  add("battle-menu", s::kBattleScriptedRoundMenu, round);
  add("battle-menu", s::kBattleCommandPrompt, prompt);
  add("battle-menu", s::kBattleScriptedCommandPrompt, prompt);
  add("battle-menu", s::kBattleCloseAll, ScriptWriter().close_window(kAllWindows).end().bytes());
  add("battle-menu", s::kBattleCloseMessage, ScriptWriter().close_window(1).end().bytes());
  add("battle-menu", s::kBattleBoxEnd, ScriptWriter().wait(4).end().bytes());
  add("battle-menu", s::kBattleBoxKeyWait, ScriptWriter().wait_input(0, false).end().bytes());
  add("battle-menu", s::kBattleBoxOpen,
      ScriptWriter().open_window(1, kTextKind, kMessageFlag, 0, 14, 20, 6).end().bytes());
  add("battle-menu", s::kBattleBoxClear, ScriptWriter().clear_window(1).end().bytes());
  add("battle-text", s::kBattleWhatNow, ScriptWriter().message(U"\u3069\u3046\u3059\u308B\uFF1F").end().bytes());
  add_battle_screen_scripts(add);
}

}  // namespace

std::vector<std::uint8_t> title_script() {
  return title_menu([](ScriptWriter&) {});
}

std::vector<std::uint8_t> title_script_yielding(std::uint16_t saved_r1) {
  return title_menu([saved_r1](ScriptWriter& w) { w.set_register(1, saved_r1); });
}

void add_game_scripts(RomBuilder& builder, TextTableWriter& tables) {
  const auto add = [&](std::string_view key, std::size_t index, const std::vector<std::uint8_t>& bytes) {
    tables.set(key, index, builder.add(bytes, 1));
  };
  add("dialogue", s::kCallChain, call_chain());
  add("dialogue", s::kCallMiddle, call_middle());
  add("dialogue", s::kCallLast, call_last());
  add("dialogue", s::kTwoWindows, two_windows());
  add("dialogue", s::kNoSave,
      plain_message(U"\u30BB\u30FC\u30D6\u30C7\u30FC\u30BF\u304C\u3000\u3042\u308A\u307E\u305B\u3093\u3002"));
  add("dialogue", s::kLoaded,
      plain_message(U"\u30C7\u30FC\u30BF\u3092\u3000\u3088\u307F\u3053\u307F\u307E\u3057\u305F"));
  add("dialogue", s::kBackupCopy,
      plain_message(U"\u30C7\u30FC\u30BF\u304C\u3000\u3053\u308F\u308C\u3066\u3044\u307E\u3059\u3002",
                    U"\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7\u3092\u3000\u3064\u304B\u3044\u307E\u3059\u3002"));
  add("dialogue", s::kPortrait, portrait());
  add("dialogue", s::kQuotes, quotes());
  add("dialogue", s::kWindowFirst, window_first());
  add("dialogue", s::kNumbers, numbers());
  add("dialogue", s::kFlags, flags());
  add("dialogue", s::kArithmetic, arithmetic());
  add("dialogue", s::kWaits, waits());
  add("dialogue", s::kCodedChoice, coded_choice());
  add("dialogue", s::kPages, pages());
  add("dialogue", s::kTour, tour());
  add("dialogue", s::kWakeUp, wake_up());
  add("dialogue", s::kAnswer,
      plain_message(U"\u304D\u3087\u3046\u306F\u3000\u3044\u3044\u3000\u3066\u3093\u304D\u3002",
                    U"\u3067\u304B\u3051\u3088\u3046\uFF01"));

  // Opens the part window as the battle's part information does, then closes it.
  add("system", s::kSystemCloseInfo,
      ScriptWriter().open_window(2, kTextKind, 0, 0, 0, 12, 8).close_window(2).end().bytes());
  add("system", s::kSystemPartInfo, part_info());
  add("system", s::kSystemNoEnergy,
      ScriptWriter()
          .open_window(1, kTextKind, kMessageFlag, 5, 14, 20, 6)
          .message(U"\u30A8\u30CD\u30EB\u30AE\u30FC\u304C\u3000\u305F\u308A\u307E\u305B\u3093")
          .wait_input(0, false)
          .close_window(1)
          .end()
          .bytes());

  // The aiming mode's prompts: 12 asks for a part, 14 for A, 19 refuses an area out of reach (r0 1:
  // too far, 0: too near), 20 refuses a part for want of energy (r6 the energy left). The refusals
  // stay on screen until the next prompt.
  add("system", s::kSystemChoosePart,
      ScriptWriter()
          .open_window(1, kTextKind, kMessageFlag, 0, 14, 20, 6)
          .message(U"\u30D1\u30FC\u30C4\u3092\u3000\u3048\u3089\u3093\u3067\u304F\u3060\u3055\u3044")
          .end()
          .bytes());
  add("system", s::kSystemConfirmPart,
      ScriptWriter()
          .open_window(1, kTextKind, kMessageFlag, 0, 14, 20, 6)
          .message(U"\uFF21\u3000\u3051\u3063\u3066\u3044")
          .end()
          .bytes());
  add("system", s::kSystemOutOfReach,
      ScriptWriter()
          .open_window(1, kTextKind, kMessageFlag, 0, 14, 20, 6)
          .message_start()
          .text(U"\u3068\u3069\u304D\u307E\u305B\u3093\u3000")
          .number(0, 0x01)
          .message_end()
          .end()
          .bytes());
  add("system", s::kSystemNoEnergyLeft,
      ScriptWriter()
          .open_window(1, kTextKind, kMessageFlag, 0, 14, 20, 6)
          .message_start()
          .text(U"\uFF25\uFF30\u3000")
          .number(6, 0x01)
          .text(U"\u3000\u305F\u308A\u307E\u305B\u3093")
          .message_end()
          .end()
          .bytes());

  // The descriptions of the weapons only the aiming tests use name the area byte (r4) and the EP
  // cost (r6) the aiming mode hands them; the other parts keep the shared string, since the menus
  // that show them set other registers.
  const auto description = ScriptWriter()
                               .message_start()
                               .text(U"\u30CF\u30F3\u30A4\u3000")
                               .number(4, 0x01)
                               .text(U"\u3000\uFF25\uFF30\u3000")
                               .number(6, 0x01)
                               .message_end()
                               .end()
                               .bytes();
  for (std::uint16_t part = battle_parts::kBurst; part <= battle_parts::kShelter; ++part)
    add("part", part, description);

  add_battle_scripts(add);
  add_scene_scripts(add);

  add("name-entry", 0, name_message(U"\u306A\u307E\u3048\u3092\u3000\u3044\u308C\u3066\u304F\u3060\u3055\u3044"));
  add("name-entry", s::kNameEntryQuestion, name_question());
  add("name-entry", 2, name_message(U"\u306A\u307E\u3048\u304C\u3000\u3042\u308A\u307E\u305B\u3093"));
  add("name-entry", 3, name_message(U"\u3053\u306E\u3000\u3082\u3058\u306F\u3000\u3064\u304B\u3048\u307E\u305B\u3093"));
}

}  // namespace romkit
