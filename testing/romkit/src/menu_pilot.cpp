#include <vector>

#include "romkit/menu.hpp"
#include "romkit/menu_trade.hpp"
#include "window_kinds.hpp"

namespace romkit {

namespace {

std::vector<std::uint8_t> labelled(std::size_t n) { return ScriptWriter().message(menu_marker(n)).end().bytes(); }

std::vector<std::uint8_t> labelled_into(std::uint8_t window, std::size_t n, bool key_wait = false) {
  ScriptWriter w;
  w.message_start().window(window).text(menu_marker(n)).message_end();
  if (key_wait) w.wait_input(0, false);
  return w.end().bytes();
}

}  // namespace

void add_pilot_scripts(RomBuilder& builder, TextTableWriter& tables, std::size_t characters) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  const std::vector<std::uint8_t> nothing = ScriptWriter().end().bytes();
  // The character list: 70 opens its list window; 288 opens the bonus pane afresh (so the flag's
  // redraw of the unit line leaves it empty here) and saves r7 = 3, so that 24 selects the list
  // again for its choice.
  set(70, ScriptWriter().open_window(3, kListKind, 0, 0, 0, 12, 14).end().bytes());
  {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 12, 0, 18, 14).show_window(1).show_window(0).set_register(7, 3).save_registers();
    w.message_start().window(0).text(menu_marker(288)).message_end();
    set(288, w.end().bytes());
  }
  for (const std::size_t n : {148u, 290u, 292u, 294u, 298u, 299u, 307u, 308u, 309u, 310u}) set(n, labelled(n));
  // The row warning replaces the unit list's heading.
  set(297, ScriptWriter().show_window(0).clear_window(0).message(menu_marker(297)).end().bytes());
  for (std::size_t c = 0; c < characters; ++c) set(335 + c, nothing);
  // The preview pane, its wait (Start opens the loadout pages) and the assignment question.
  {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 12, 0, 18, 10);
    set(306, w.end().bytes());
  }
  set(311, nothing);
  set(38, ScriptWriter().wait_input(6, true).end().bytes());
  set(312, labelled_into(0, 312));
  // The question about the present unit's parts opens the help window again.
  {
    ScriptWriter w;
    w.open_window(0, kTextKind, 0, 0, 14, 30, 6).message_start().window(0).text(menu_marker(314)).message_end();
    set(314, w.end().bytes());
  }
  for (const std::size_t n : {313u, 315u, 316u}) {
    set(n, ScriptWriter().clear_window(0).message(menu_marker(n)).wait_input(0, false).end().bytes());
  }
  // Whether to keep the present unit's parts fitted: row 0 keeps them.
  {
    ScriptWriter w;
    w.open_window(7, kListKind, 0, 22, 14, 8, 6)
        .message_start()
        .window(7)
        .text(U"\u306E\u3053\u3059")  // のこす
        .new_line()
        .text(U"\u3082\u3069\u3059")  // もどす
        .message_end()
        .choice(kPlainChoiceWithCancel);
    set(62, w.end().bytes());
  }
}

}  // namespace romkit
