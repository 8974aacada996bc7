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
//   63      "not available" into window 0 (no wait)  37   a key wait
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

#include "romkit/builder.hpp"
#include "romkit/text.hpp"

namespace romkit {

inline constexpr std::size_t kMenuLineBreak = 300;
inline constexpr std::size_t kMenuJumpFirst = 301;
inline constexpr std::size_t kMenuMainRows = 6;

void add_menu_fixture(RomBuilder& builder, TextTableWriter& tables);

}  // namespace romkit
