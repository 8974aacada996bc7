// The launcher as a build configured with the fixture cartridge's digest as the supported
// revision-1 dump: the same entry, only the known-dump table differs.

#include <iostream>
#include <vector>

#include "fixture_digest.hpp"
#include "formats/header.hpp"
#include "launcher/launch.hpp"

int main(int argc, char** argv) {
  std::vector<formats::KnownDump> dumps(formats::known_dumps().begin(), formats::known_dumps().end());
  for (formats::KnownDump& dump : dumps) {
    if (dump.game_code == "KQVJ" && dump.revision == 1) dump.sha1 = std::string(kFixtureSha1);
  }
  const launcher::LaunchEnv env{
      .dumps = dumps, .out = std::cout, .err = std::cerr, .make_game = launcher::game_factory()};
  return launcher::launcher_main(argc, argv, env);
}
