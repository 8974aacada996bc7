#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rom.hpp"
#include "game-core/text/script.hpp"
#include "platform/video.hpp"

namespace script_dump {

// A frame where the script waits for a key, as the screen shows it at the start of that step.
struct WaitFrame {
  std::size_t step = 0;
  game::ScriptWait wait = game::ScriptWait::KeyWait;
  platform::Frame frame;
};

struct ScriptRun {
  std::vector<WaitFrame> frames;
  std::size_t steps = 0;
  bool started = false;  // false when the table is missing: nothing ran
  bool finished = false;
  std::optional<game::ScriptError> error;
  std::array<std::uint16_t, 8> registers{};
};

// Runs string `index` of text table `key` as a screen would: the window snapshot taken early in
// every step, the runner stepped once a step. Whenever the script waits for a key it presses A
// (Start, then B, when A does not end the wait), once the more marker shows (at once for a choice),
// and keeps the frame of the first press of each wait. Stops after `step_limit` steps. What the
// image lacks (table, skin, font) is named in `problems`.
ScriptRun run_script(formats::RomImage rom, std::string_view key, std::uint64_t index,
                     std::vector<std::string>& problems, std::size_t step_limit = 20'000);

}  // namespace script_dump
