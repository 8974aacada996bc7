#include "romkit/menu_trade.hpp"

#include <array>
#include <vector>

#include "le_bytes.hpp"
#include "romkit/graphics.hpp"
#include "romkit/menu.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "romkit/pictures.hpp"
#include "romkit/world.hpp"
#include "window_kinds.hpp"

namespace romkit {

namespace {

std::vector<std::uint8_t> marker(std::size_t n) { return ScriptWriter().message(menu_marker(n)).end().bytes(); }

std::vector<std::uint8_t> marker_into(std::uint8_t window, std::size_t n, bool key_wait = false) {
  ScriptWriter w;
  w.message_start().window(window).text(menu_marker(n)).message_end();
  if (key_wait) w.wait_input(0, false);
  return w.end().bytes();
}

std::vector<std::uint8_t> closes(std::uint8_t window) { return ScriptWriter().close_window(window).end().bytes(); }

// Opens the list window of a shop list, names the heading in window 0 and saves the window in r7.
std::vector<std::uint8_t> shop_list_heading(std::uint8_t window, std::size_t n) {
  ScriptWriter w;
  w.close_window(6).open_window(window, kListKind, 0, 0, 0, 20, 8);
  w.message_start().window(0).text(menu_marker(n)).message_end();
  w.set_register(7, window).save_registers();
  return w.end().bytes();
}

std::vector<std::uint8_t> shop_question() {
  ScriptWriter w;
  w.open_window(6, kListKind, 0, 0, 0, 8, 6)
      .message_start()
      .window(6)
      .text(U"\u304B\u3046")  // かう
      .new_line()
      .text(U"\u3046\u308B")  // うる
      .message_end()
      .choice(kPlainChoiceWithCancel);
  return w.end().bytes();
}

// Selects the list window a shop heading, the facility's character list or its kind list saved (r7 5,
// 4, 3 or 2); nothing otherwise.
std::vector<std::uint8_t> select_saved_list() {
  ScriptWriter w;
  w.restore_registers();
  const std::size_t buy = w.position();
  w.compare_immediate(0, 7, 5, 0);
  const std::size_t sell = w.position();
  w.compare_immediate(0, 7, 4, 0);
  const std::size_t characters = w.position();
  w.compare_immediate(0, 7, 3, 0);
  const std::size_t kinds = w.position();
  w.compare_immediate(0, 7, 2, 0);
  w.end();
  const std::size_t to_buy = w.position();
  w.select_window(5).end();
  const std::size_t to_sell = w.position();
  w.select_window(4).end();
  const std::size_t to_characters = w.position();
  w.select_window(3).end();
  // The kind list shows its requirements pane live again before the list is chosen from.
  const std::size_t to_kinds = w.position();
  w.show_window(2).select_window(3).end();
  w.patch_u16(buy + 4, ScriptWriter::offset_from(buy, to_buy));
  w.patch_u16(sell + 4, ScriptWriter::offset_from(sell, to_sell));
  w.patch_u16(characters + 4, ScriptWriter::offset_from(characters, to_characters));
  w.patch_u16(kinds + 4, ScriptWriter::offset_from(kinds, to_kinds));
  return w.bytes();
}

std::u32string digit(std::size_t n) { return std::u32string(1, static_cast<char32_t>(U'\uFF10' + n % 10)); }

// The facility's main list: repair, build, pilots, sale.
std::vector<std::uint8_t> facility_list() {
  ScriptWriter w;
  w.open_window(3, kListKind, 0, 0, 0, 8, 8).message_start().window(3);
  for (const char32_t* row : {U"\u306A\u304A\u3059", U"\u3064\u304F\u308B", U"\u306E\u308B", U"\u3046\u308B"}) {
    if (row[0] != U'\u306A') w.new_line();
    w.text(row);
  }
  w.message_end().choice(kPlainChoiceWithCancel);
  return w.end().bytes();
}

void add_facility_scripts(RomBuilder& builder, TextTableWriter& tables) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  set(259, facility_list());
  // The facility's lists wait with the list keys and Start.
  set(36, ScriptWriter().show_window(3).select_window(3).choice_with_flag(54, 6, true).end().bytes());
  // The repair list: its list window and its details pane.
  {
    ScriptWriter w;
    w.open_window(3, kListKind, 0, 0, 0, 12, 8).open_window(2, kListKind, 0, 12, 0, 18, 8);
    w.message_start().window(0).text(menu_marker(328)).message_end();
    set(328, w.end().bytes());
  }
  // The sale list: its list window and its details pane.
  {
    ScriptWriter w;
    w.open_window(3, kListKind, 0, 0, 0, 12, 14).open_window(1, kListKind, 0, 12, 0, 18, 8);
    set(293, w.end().bytes());
  }
  // The unit status pane, and the three loadout panes.
  {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 0, 0, 30, 14).message_start().window(0).text(menu_marker(268)).message_end();
    set(268, w.end().bytes());
  }
  {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 0, 0, 30, 5)
        .open_window(2, kListKind, 0, 0, 5, 30, 5)
        .open_window(3, kListKind, 0, 0, 10, 30, 4);
    set(269, w.end().bytes());
  }
  for (const std::size_t n : {263u, 264u, 265u, 266u, 318u, 325u, 329u}) set(n, marker_into(0, n));
  for (const std::size_t n : {289u, 295u, 296u, 319u, 320u, 323u}) set(n, marker(n));
  for (const std::size_t n : {280u, 291u, 321u, 322u, 324u, 326u}) {
    set(n, ScriptWriter().message(menu_marker(n)).wait_input(0, false).end().bytes());
  }
  for (const std::size_t n : {260u, 261u, 262u, 267u, 271u, 332u, 333u, 334u}) set(n, marker_into(0, n, true));
  // 327 follows the sale list straight away: it clears the help window first.
  set(327, ScriptWriter().clear_window(0).message(menu_marker(327)).wait_input(0, false).end().bytes());
  // 300 and 301, the HP and EP labels, are the text fixtures' messages.
  for (const std::size_t n : {304u, 305u, 330u, 331u}) set(n, marker(n));
}

// The build screen: the kind list (window 3) beside its requirements (window 2), the kind's summary
// pane (window 1), the questions and refusals in window 0.
void add_facility_build_scripts(RomBuilder& builder, TextTableWriter& tables) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  {
    // The kind list saves its window for script 24, which selects it again before each wait.
    ScriptWriter w;
    w.open_window(3, kListKind, 0, 0, 0, 12, 8).message_start().window(0).text(menu_marker(272)).message_end();
    w.show_window(0).set_register(7, 2).save_registers();
    set(272, w.end().bytes());
  }
  set(273, ScriptWriter().open_window(2, kListKind, 0, 12, 0, 18, 14).show_window(2).end().bytes());
  {
    ScriptWriter w;
    w.open_window(1, kListKind, 0, 12, 0, 18, 14).show_window(1);
    w.message_start().window(0).text(menu_marker(274)).message_end().show_window(0);
    set(274, w.end().bytes());
  }
  // 38, the kind's summary waiting for A (build), Start (its loadout) or B, is the pilot preview's wait.
  for (const std::size_t n : {275u, 279u, 281u, 282u, 283u, 284u, 285u}) set(n, marker_into(0, n));
  set(276, ScriptWriter().show_window(0).message_start().window(0).text(menu_marker(276)).message_end().end().bytes());
  {
    ScriptWriter w;
    w.message_start().window(0).text(menu_marker(287)).message_end().show_window(0).show_window(1);
    set(287, w.end().bytes());
  }
  for (const std::size_t n : {277u, 278u, 286u}) {
    set(n, ScriptWriter().message(menu_marker(n)).wait_input(0, false).end().bytes());
  }
}

}  // namespace

std::u32string item_name(std::size_t item) {
  // Item 6's name is the table's last string, which spells the table's key.
  if (item == 6) return U"\uFF2E\uFF21\uFF2D\uFF25";
  const std::size_t length = item == 5 ? 8 : 3 + item;
  std::u32string name;
  for (std::size_t i = 0; i < length; ++i) name += static_cast<char32_t>(U'\u30A2' + 2 * ((item + i) % 20));
  return name;
}

void add_item_menu_scripts(RomBuilder& builder, TextTableWriter& tables) {
  const auto set = [&](std::size_t n, const std::vector<std::uint8_t>& bytes) {
    tables.set("pause-menu", n, builder.add(bytes, 1));
  };
  const std::vector<std::uint8_t> nothing = ScriptWriter().end().bytes();
  const auto open = [](std::uint8_t window, std::uint8_t kind, std::uint8_t x, std::uint8_t y, std::uint8_t width,
                       std::uint8_t height) {
    return ScriptWriter().open_window(window, kind, 0, x, y, width, height).end().bytes();
  };

  set(4, ScriptWriter().clear_window(4).end().bytes());
  set(7, open(7, kTextKind, 22, 10, 8, 4));
  set(10, closes(2));
  set(11, closes(3));
  set(12, closes(4));
  set(13, closes(5));
  set(15, closes(7));
  set(23, marker(23));
  set(24, select_saved_list());
  set(29, ScriptWriter().clear_window(4).end().bytes());
  set(34, ScriptWriter().choice_with_flag(54, 5, true).end().bytes());
  for (const std::size_t n : {51u, 231u}) set(n, nothing);

  // Items.
  {
    ScriptWriter w;
    w.open_window(2, kListKind, 0, 0, 0, 15, 14).open_window(1, kListKind, 0, 15, 0, 15, 14);
    w.message_start().window(0).text(menu_marker(50)).message_end();
    set(50, w.end().bytes());
  }
  set(53, marker_into(0, 53, true));
  set(54, marker_into(0, 54, true));
  {
    ScriptWriter w;
    w.open_window(3, kListKind, 0, 0, 0, 8, 14).open_window(1, kTextKind, 0, 8, 0, 22, 14);
    set(117, w.end().bytes());
  }
  for (std::size_t n = 118; n <= 127; ++n) set(n, n == 124 || n == 126 ? marker_into(0, n) : marker(n));

  // Equipment.
  {
    ScriptWriter w;
    w.open_window(3, kListKind, 0, 0, 0, 12, 14).open_window(1, kTextKind, 0, 12, 0, 18, 8);
    set(128, w.end().bytes());
  }
  for (const std::size_t n : {129u, 130u, 131u, 132u, 135u, 137u, 138u, 139u, 147u, 149u, 150u}) set(n, marker(n));
  set(133, marker_into(0, 133));
  set(134, marker_into(0, 134));
  set(136, open(4, kListKind, 12, 8, 18, 6));
  set(140, marker_into(0, 140, true));
  set(141, marker_into(0, 141, true));
  {
    ScriptWriter w;
    w.open_window(1, kTextKind, 0, 16, 0, 14, 3).open_window(2, kListKind, 0, 16, 3, 14, 11);
    w.message_start().window(1).text(menu_marker(142)).message_end();
    set(142, w.end().bytes());
  }

  // Shops: kind 0 from 223, kind 1 from 242, the facility from 257.
  for (const std::size_t n : {223u, 242u, 257u}) {
    ScriptWriter w;
    w.open_window(0, kTextKind, 0, 0, 14, 30, 6).message_start().window(0).text(menu_marker(n)).message_end();
    set(n, w.end().bytes());
  }
  // 224 is also the core label of the Vorak requirements: it writes where the runner points.
  set(224, marker(224));
  for (const std::size_t n : {243u, 258u, 230u, 240u, 237u, 253u, 238u, 254u}) set(n, marker_into(0, n));
  for (const std::size_t n : {225u, 244u}) set(n, shop_question());
  add_facility_scripts(builder, tables);
  add_facility_build_scripts(builder, tables);
  add_pilot_scripts(builder, tables, 87);
  for (const std::size_t n : {226u, 245u}) {
    ScriptWriter w;
    w.close_window(6).message_start().window(0).text(menu_marker(n)).message_end().wait_input(0, false);
    set(n, w.end().bytes());
  }
  set(227, shop_list_heading(5, 227));
  set(246, shop_list_heading(5, 246));
  set(239, shop_list_heading(4, 239));
  set(255, shop_list_heading(4, 255));
  for (const std::size_t n : {228u, 247u}) {
    ScriptWriter w;
    w.open_window(4, kTextKind, 0, 20, 8, 10, 2).message_start().window(4).text(menu_marker(n)).message_end();
    set(n, w.end().bytes());
  }
  for (const std::size_t n : {229u, 248u, 234u, 251u, 235u, 236u, 252u, 241u, 256u}) set(n, marker(n));
  for (const std::size_t n : {232u, 249u, 233u, 250u}) set(n, marker_into(0, n, true));

  for (std::size_t item = 0; item < 7; ++item) {
    if (item < 6) tables.set("name", 241 + item, builder.add(ScriptWriter().message(item_name(item)).end().bytes(), 1));
    tables.set("item", 63 + item,
               builder.add(ScriptWriter().message(U"\u305B\u3064\u3081\u3044" + digit(item)).end().bytes(), 1));
    tables.set("item", 70 + item,
               builder.add(ScriptWriter().message(U"\u3064\u304B\u3063\u305F" + digit(item)).end().bytes(), 1));
  }
}

void add_preview_fixture(RomBuilder& builder) {
  const VorakSpec kind{.flags = 0x0001,
                       .slot_flags = {1, 2, 3, 0, 0, 0},
                       .parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                       .cost = 900,
                       .value = 1600,
                       .base_hp = 9000,
                       .base_ep = 90,
                       .stat_a = 25,
                       .stat_b = 15};
  builder.place(party_offsets::kVorakRecords + 76u * kPreviewKind, vorak_record_bytes(kind));

  // Anchors of slots 0, 1 and 2 and up.
  std::vector<std::uint8_t> pose;
  for (const std::uint16_t x : std::array<std::uint16_t, 7>{40, 72, 96, 0, 0, 0, 0}) put_u16(pose, x);
  for (const std::uint16_t y : std::array<std::uint16_t, 7>{96, 48, 100, 0, 0, 0, 0}) put_u16(pose, y);
  builder.place(world_offsets::kPoseRecords + 28u * kPreviewKind, pose);

  // The unit's picture: a diamond of colour 1 to 3 on a transparent square.
  PictureRecord picture{.n = kPreviewKind};
  picture.tiles8.assign(256 * 64, 0);
  for (std::size_t y = 0; y < 128; ++y) {
    for (std::size_t x = 0; x < 128; ++x) {
      const std::size_t dx = x > 64 ? x - 64 : 64 - x;
      const std::size_t dy = y > 64 ? y - 64 : 64 - y;
      if (dx + dy >= 56) continue;
      const std::size_t tile = (y / 8) * 16 + x / 8;
      picture.tiles8[tile * 64 + (y % 8) * 8 + x % 8] = static_cast<std::uint8_t>(1 + (dx + dy) / 20);
    }
  }
  picture.colours.assign(64, 0);
  picture.colours[1] = bgr555(6, 10, 20);
  picture.colours[2] = bgr555(10, 16, 26);
  picture.colours[3] = bgr555(16, 22, 31);
  place_picture_record(builder, picture_offsets::kPictureBTiles, picture_offsets::kPictureBColours, picture);

  // Part sprites: a 16 x 16 block each, in its own colour.
  const auto part = [&](std::size_t table, std::uint16_t id, std::uint16_t colour) {
    PartGraphic g{.table = table, .part = id};
    g.tiles = numbered_tiles(4);
    g.colours = Bank{0, colour, bgr555(31, 31, 31), bgr555(0, 0, 0)};
    g.animations = {{{0, 10}}};
    g.frames = {{{0, false, -8, -8, 16, 16}}};
    place_part_graphic(builder, g);
  };
  part(world_offsets::kPartGraphicsA, 4, bgr555(31, 8, 8));
  part(world_offsets::kPartGraphicsA, 7, bgr555(8, 31, 8));
  part(world_offsets::kPartGraphicsB, 6, bgr555(31, 31, 8));

  // Parts shop 3 lists part 7 and part 150.
  std::vector<std::uint8_t> shop;
  for (const std::uint16_t id : std::array<std::uint16_t, 4>{7, 150, 0xFFFF, 0xFFFF}) put_u16(shop, id);
  builder.place(party_rule_offsets::kPartsShops + 8u * kUnstockablePartShop, shop);
}

}  // namespace romkit
