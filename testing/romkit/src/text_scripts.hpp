#pragma once

#include <cstdint>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/text.hpp"

namespace romkit {

// Adds the message scripts the game runs ("dialogue", "system", "name-entry") and points their
// table entries at them.
void add_game_scripts(RomBuilder& builder, TextTableWriter& tables);

}  // namespace romkit
