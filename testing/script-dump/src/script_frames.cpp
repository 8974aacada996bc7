/*
 * Runs one message script from the cartridge's text tables, one step at a time, pressing a key
 * whenever it waits, and keeps a picture of the screen at each wait. run_script first loads the
 * table and builds the skin, renderer and windows, then starts a ScriptRunner. In the loop, each
 * step freezes the windows, reads the runner's wait, picks the buttons, steps the runner and
 * throws away any queued sounds. Problems with the image go into the caller's list. A start or
 * step error goes into the run's error, and the loop stops on the first error or when the script
 * ends.
 */
#include "script_frames.hpp"

#include <fmt/format.h>

#include "dump-support/text_screen.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/windows.hpp"
#include "platform/buttons.hpp"

namespace script_dump {

namespace {

constexpr std::uint32_t kMarkerShown = 21;  // waiting frames until the more marker first shows

bool waits_for_a_key(game::ScriptWait wait) {
  return wait == game::ScriptWait::KeyWait || wait == game::ScriptWait::Choice || wait == game::ScriptWait::PageWait;
}

platform::ButtonSet press(platform::Button button) {
  platform::ButtonSet set;
  set.insert(button);
  return set;
}

}  // namespace

ScriptRun run_script(formats::RomImage rom, std::string_view key, std::uint64_t index,
                     std::vector<std::string>& problems, std::size_t step_limit) {
  ScriptRun run;
  const auto table = extraction::load_text_table(rom, key);
  // An error means the table could not be read, and an empty result means it is absent. Either way
  // the run comes back unstarted and without an error.
  if (!table) {
    problems.push_back(fmt::format("text table {}: {}", key, table.error()));
    return run;
  }
  if (!*table) {
    problems.push_back(fmt::format("no text table {}", key));
    return run;
  }
  const auto skin = dump_support::read_skin(rom, problems);
  const game::TextRenderer renderer = dump_support::make_renderer(rom, problems);
  game::Windows windows(rom, "\u30C6\u30E9");
  windows.set_font(game::LatinFont());
  game::ScriptRunner runner(std::string(key), **table);
  if (auto started = runner.start(index); !started) {
    run.error = started.error();
    return run;
  }
  run.started = true;

  // Keys are tried in this order. The first press of a wait is A, and if the wait goes on, the
  // next presses are Start, then B, then A again.
  const platform::ButtonSet keys[] = {press(platform::buttons::a), press(platform::buttons::start),
                                      press(platform::buttons::b)};
  std::size_t attempt = 0;
  bool pressed = false;
  for (std::size_t step = 0; step < step_limit; ++step) {
    windows.freeze_all();
    platform::ButtonSet buttons;
    const game::ScriptWait wait = runner.wait();
    // Any step that is not waiting resets the attempt, so the next wait starts again with A and
    // keeps a fresh frame.
    if (!waits_for_a_key(wait)) {
      attempt = 0;
    } else if (!pressed && (wait == game::ScriptWait::Choice || runner.counter() >= kMarkerShown)) {
      if (attempt == 0) {
        run.frames.push_back(
            {step, wait, skin ? dump_support::draw_screen(windows, *skin, renderer) : dump_support::blank_screen()});
      }
      buttons = keys[attempt++ % std::size(keys)];
    }
    pressed = buttons.bits != 0;
    const auto result = runner.step(rom, buttons, windows);
    windows.take_queued_sounds();
    run.steps = step + 1;
    if (!result) {
      run.error = result.error();
      break;
    }
    // A true result means the script ended. The registers below are read whether the run finished,
    // failed or reached the step limit.
    if (*result) {
      run.finished = true;
      break;
    }
  }
  run.registers = runner.registers();
  return run;
}

}  // namespace script_dump
