// launcher [<rom-path> [string-id]] [options]: the program's entry.

#include <iostream>

#include "formats/header.hpp"
#include "launcher/launch.hpp"

int main(int argc, char** argv) {
  const launcher::LaunchEnv env{
      .dumps = formats::known_dumps(), .out = std::cout, .err = std::cerr, .make_game = launcher::game_factory()};
  return launcher::launcher_main(argc, argv, env);
}
