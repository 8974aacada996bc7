#include "romkit/menu.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace romkit {

namespace {

constexpr std::uint8_t kText = 0x00;
constexpr std::uint8_t kList = 0x01;
constexpr std::uint8_t kPlainChoiceWithCancel = 0x10;

std::vector<std::uint8_t> message_into(std::uint8_t window, std::u32string_view text, bool key_wait = false) {
  ScriptWriter w;
  w.message_start().window(window).text(text).message_end();
  if (key_wait) w.wait_input(0, false);
  return w.end().bytes();
}

std::vector<std::uint8_t> main_list() {
  ScriptWriter w;
  w.open_window(3, kList, 0, 0, 0, 9, 20).open_window(0, kText, 0, 9, 14, 21, 6);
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

std::vector<std::uint8_t> choice_on(std::uint8_t window, bool close_after) {
  ScriptWriter w;
  w.show_window(window).choice(kPlainChoiceWithCancel);
  if (close_after) w.close_window(window);
  return w.end().bytes();
}

std::vector<std::uint8_t> yes_no() {
  ScriptWriter w;
  w.open_window(7, kList, 0, 24, 14, 6, 6)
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
  w.open_window(5, kList, 0, 20, 8, 6, 12).message_start().window(5);
  for (char32_t d = U'\uFF11'; d <= U'\uFF15'; ++d) {
    if (d != U'\uFF11') w.new_line();
    w.text(std::u32string(1, d));
  }
  w.message_end();
  return w.end().bytes();
}

std::vector<std::uint8_t> after_save(std::u32string_view text) {
  ScriptWriter w;
  w.close_window(7).message_start().window(0).text(text).message_end().wait_input(0, false);
  return w.end().bytes();
}

}  // namespace

void add_menu_fixture(RomBuilder& builder, TextTableWriter& tables) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  set(37, ScriptWriter().wait_input(0, false).end().bytes());
  {
    ScriptWriter w;
    w.open_window(1, kText, 0, 9, 8, 21, 4).message_start().window(1).text(U"\u304A\u304B\u306D").message_end();
    set(44, w.end().bytes());  // おかね
  }
  set(45, message_into(1, U"\uFF27"));
  set(46, main_list());
  set(47, choice_on(3, false));
  set(56, message_into(0, U"\u3069\u3046\u3050\u304C\u306A\u3044", true));  // どうぐがない
  set(61, yes_no());
  set(63, message_into(0, U"\u3064\u304B\u3048\u306A\u3044"));  // つかえない
  set(64, ScriptWriter().open_window(2, kText, 0, 9, 0, 21, 8).end().bytes());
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
  for (std::size_t speed = 1; speed <= 5; ++speed) {
    set(153 + speed, message_into(0, std::u32string(1, static_cast<char32_t>(U'\uFF10' + speed))));
  }
  set(160, message_into(0, U"\u30BB\u30FC\u30D6\u3059\u308B\uFF1F"));  // セーブする？
  set(161, after_save(U"\u30BB\u30FC\u30D6\u3057\u305F"));                // セーブした
  set(162, after_save(U"\u3067\u304D\u306A\u3044"));                      // できない
  {
    ScriptWriter w;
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
