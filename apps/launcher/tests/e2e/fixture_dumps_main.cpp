// The launcher as a build configured with the fixture cartridge's digest as the supported
// revision-1 dump: the same entry, only the known-dump table differs. Test scripts point its
// online services at their own loopback server through TELLAN_TEST_TRANSLATIONS_BASE,
// TELLAN_TEST_RELEASE_API and TELLAN_TEST_CA_FILE.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include "fixture_digest.hpp"
#include "formats/header.hpp"
#include "launcher/launch.hpp"

int main(int argc, char** argv) {
  std::vector<formats::KnownDump> dumps(formats::known_dumps().begin(), formats::known_dumps().end());
  for (formats::KnownDump& dump : dumps) {
    if (dump.game_code == "KQVJ" && dump.revision == 1) dump.sha1 = std::string(kFixtureSha1);
  }
  std::optional<launcher::OnlineConfig> online;
  if (const char* ca = std::getenv("TELLAN_TEST_CA_FILE")) {
    online = launcher::OnlineConfig::production();
    online->ca_file = ca;
    const char* translations = std::getenv("TELLAN_TEST_TRANSLATIONS_BASE");
    const char* api = std::getenv("TELLAN_TEST_RELEASE_API");
    online->raw_base = translations != nullptr ? translations : "";
    online->api_base = api != nullptr ? api : "";
    online->owner = "tester";
  }
  const launcher::LaunchEnv env{.dumps = dumps,
                                .out = std::cout,
                                .err = std::cerr,
                                .make_game = launcher::game_factory(),
                                .online = online};
  return launcher::launcher_main(argc, argv, env);
}
