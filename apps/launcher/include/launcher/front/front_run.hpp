#pragma once

// The launcher without a ROM on its command line: the front screen drawn once into a picture file,
// or the front screen in the window, each game chosen there played, and the screen back after it.

#include <filesystem>

#include "base/expected.hpp"
#include "launcher/command_line.hpp"
#include "launcher/error.hpp"
#include "launcher/front/front_state.hpp"
#include "launcher/launch.hpp"
#include "launcher/run_files.hpp"

namespace launcher {

// The front screen of the remembered settings as one PPM picture; no window opens. The picture
// never takes the place of a file of the run, the command line's `command` files included.
[[nodiscard]] base::Expected<void, Error> dump_front_screen(const std::filesystem::path& dump_path,
                                                            const CommandFiles& command, const LaunchEnv& env);

// Front screen, game, front screen, ... until the user quits or a game's window is closed.
[[nodiscard]] base::Expected<void, Error> run_front_screen(const LaunchOptions& options, const LaunchEnv& env);

}  // namespace launcher
