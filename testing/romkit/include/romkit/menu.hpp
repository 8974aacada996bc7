#pragma once

// The pause menu's scripts ("pause-menu") for the fixture cartridge. The windows they use:
//
//   window  rectangle (cells)   kind   what
//   3       (0, 0) 9 x 20       list   the main list, six rows (46 writes, 47 chooses)
//   0       (9, 14) 21 x 6      text   help and messages (46 opens it)
//   2       (9, 0) 21 x 8       text   status: name and level, experience, to the next level (64-67)
//   1       (9, 8) 21 x 4       text   money (44, 45)
//   5       (20, 8) 6 x 12      list   the Classic speed list, five rows (152 writes, 153 chooses)
//   7       (24, 14) 6 x 6      list   yes and no (61)
//
//   script  content
//   44      opens window 1, writes its label        45   writes the money's unit into window 1
//   46      opens windows 3 and 0, six rows into 3   47   a plain choice on window 3: A gives r0 1 and
//                                                         the row in r1, B gives r0 0
//   56      "no items" into window 0, a key wait     61   two rows into window 7, a plain choice on it
//   63      "not available" into window 0 (no wait)  37   a key wait (B cancels)
//   64      opens window 2                           65   the level label into window 2
//   66      a new line and the experience label      67   the next-level label
//   151     the speed label into window 0            152  opens window 5 with the rows 1 to 5
//   153     a plain choice on window 5, then closes it
//   154-158 speed n - 153 in full-width digits into window 0
//   160     the save question into window 0          161  closes window 7, "saved", a key wait
//   162     closes window 7, "not saved", a key wait
//   kMenuLineBreak   a message of 3 + 2 characters over a line break
//   kMenuJumpFirst   a jump, then a message
//
// The strings stand at the same entries in both revisions.

#include <cstddef>
#include <string>
#include <string_view>

#include "romkit/builder.hpp"
#include "romkit/text.hpp"

namespace romkit {

inline constexpr std::size_t kMenuLineBreak = 300;
inline constexpr std::size_t kMenuJumpFirst = 301;
inline constexpr std::size_t kMenuMainRows = 6;

void add_menu_fixture(RomBuilder& builder, TextTableWriter& tables);

// The second list's scripts. Labels and phrases write menu_marker(n) where the runner points, 42
// one ideographic space, 40 "・":
//   0 1 2 3   open windows 0 (help), 1 (the pane), 2 (the part list), 3 (the unit list)
//   48 49     window 4 with six rows; a plain choice on it
//   35        a coded choice (L, R, left, cursor codes; B cancels) on the current window; 27 and 28
//             show and select windows 2 and 3
//   37        a key wait that B cancels
//   68 69     party status: window 1; a slot without a unit
//   80 101    the unit detail's window 1; the part pages' three panes
//   55 103 108  the list headers (open window 1)     57 58 60   refusals with a key wait
//   115 116   window 5 with two rows (the machine and the character guide); a plain choice on it
std::u32string menu_marker(std::size_t n);

// The guides. "system" 2 and 4 are the machine and character index menus: rows ア, イ, ウ in window
// 1, a plain choice; they save the row in s7 (255 when cancelled) and 0 in s6. Guide scripts 0 and
// 1 write into window 0, 2 is the page menu (a plain choice of four rows in window 2: stay, next,
// previous, back; saved in s0 as 0, 1, 2 and 255), the machine guide's 3 marks an unknown machine.
// Machine chapter (0, 0) has pages 0 to 2 (kinds 0, 3 and 0, saved in s5), chapter (0, 1) no page 0.
// Character chapter (0, 0): page 0 is character 1's name string, page 1 character 2's, page 2 a
// page of nobody; chapter (0, 1) has no page 0 and character 3's name as page 1. "characters" holds
// a name string for each character but 86, whose entry is null.
inline constexpr std::size_t kCharactersTable = 0x706664;
inline constexpr std::size_t kCharacterCount = 87;
inline constexpr std::size_t kNullCharacter = 86;
// Entries of the guide tables the fixture leaves null.
bool guide_page_absent(std::string_view key, std::size_t index);
void add_guide_fixture(RomBuilder& builder, TextTableWriter& tables);
void add_second_list_scripts(RomBuilder& builder, TextTableWriter& tables);

}  // namespace romkit
