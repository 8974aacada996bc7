/*
 * Builds two dialogue scripts that open list windows and registers them in the "dialogue" table at
 * their translation_scripts indexes. Each script is assembled with a ScriptWriter, added to the
 * builder, and the value the builder returns becomes the table entry.
 */
#include "romkit/translation.hpp"

#include <string_view>
#include <vector>

#include "window_kinds.hpp"

namespace romkit {
namespace {

namespace t = translation_scripts;

std::vector<std::uint8_t> growing_list() {
  ScriptWriter w;
  // A single list window offers two lines as choices, then closes window 0.
  w.open_window(0, kListKind, 0, 5, 14, 20, 6)
      .message_start()
      .text(U"\u3064\u3065\u304F")
      .new_line()
      .text(U"\u3084\u3081\u308B")
      .message_end()
      .choice(0x00)
      .close_window(0)
      .end();
  return w.bytes();
}

std::vector<std::uint8_t> crowded_list() {
  ScriptWriter w;
  // The text window 1 is still open when list window 2 opens, so two windows are shown at once.
  w.open_window(1, kTextKind, 1, 5, 6, 20, 6)
      .message(U"\u3069\u3053\u3078\u3000\u3044\u304F\uFF1F")
      .open_window(2, kListKind, 0, 5, 12, 20, 6)
      .message_start()
      .text(U"\u307E\u3061")
      .new_line()
      .text(U"\u3082\u308A")
      .message_end()
      .choice(0x00)
      .close_window(0xFF)
      .end();
  return w.bytes();
}

}  // namespace

void add_translation_strings(RomBuilder& builder, TextTableWriter& tables) {
  const auto add = [&](std::string_view key, std::size_t index, const std::vector<std::uint8_t>& bytes) {
    tables.set(key, index, builder.add(bytes, 1));
  };
  add("dialogue", t::kGrowingList, growing_list());
  add("dialogue", t::kCrowdedList, crowded_list());
}

}  // namespace romkit
