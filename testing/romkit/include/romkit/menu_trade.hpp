#pragma once

// The fixture cartridge's items, equipment and shops: the "pause-menu" scripts of the item,
// equipment and shop screens, the item names ("name" 241-247) and texts ("item" 63-76), and a
// Vorak kind whose unit the equipment screens preview with its parts.
//
// Scripts write menu_marker(n) where the runner points unless said otherwise. Windows:
//   0 help (opened by 0)   1 the pane (1; 142 a small one)   2 item and stock lists (2, 50, 142)
//   3 member lists (3, 117, 128)   4 slot list (136), stock count (228, 247), sell list (239, 255)
//   5 buy list (227, 246)   6 the shop's main question (225, 244, 259: buy, sell; a plain choice)
//   7 quantity (7) and yes/no (61)
// 10 11 12 13 close windows 2, 3, 4, 5; 15 closes 7; 4 and 29 clear window 4; 34 is 35's coded
// choice. The buy and sell headings save r7 = 5 or 4 and 24 selects that window again, so that
// 35 chooses on the shop's list after an entry's description was written elsewhere.

#include <cstddef>
#include <cstdint>
#include <string>

#include "romkit/builder.hpp"
#include "romkit/text.hpp"

namespace romkit {

// A Vorak kind with changeable slots (words 1, 2, 3), a pose record, a unit picture and part
// sprites: parts 4 and 7 for slots 0 and 2, part 6 for slot 1.
inline constexpr std::uint16_t kPreviewKind = 30;
// The part shop that lists part 150, which has no stock byte.
inline constexpr std::uint8_t kUnstockablePartShop = 3;

// Item i's name: 3 + i characters (item 5: 8); item 6's is "ＮＡＭＥ", the table's last string.
std::u32string item_name(std::size_t item);

void add_item_menu_scripts(RomBuilder& builder, TextTableWriter& tables);
void add_preview_fixture(RomBuilder& builder);
// The facility's pilot screens, with one closing script (335 + c) for each of the first characters.
void add_pilot_scripts(RomBuilder& builder, TextTableWriter& tables, std::size_t characters);

}  // namespace romkit
