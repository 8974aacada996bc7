// make-fixture-rom <out.gba> [--revision 0|1] [--game-code <code>] [--save <out.sav>]: writes the
// fixture cartridge to a file; another game code makes the same image another cartridge (the
// sibling's, or an unknown one). With --save the fixture's save is written too, for imports.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "romkit/fixture.hpp"
#include "romkit/saves.hpp"

namespace {

// Checks the stream after close, so a failure in open, write or the final flush is reported.
// Returns true only if the stream stayed good.
bool write_bytes(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "make-fixture-rom: cannot write %s: %s\n", path, std::strerror(errno));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  // Without --revision the image is built as revision 1.
  romkit::Revision revision = romkit::Revision::R1;
  const char* game_code = nullptr;
  const char* save_path = nullptr;
  // Each option consumes the next argument. An option with no value, any other "--" argument, or a
  // second path clears path and stops parsing, which leads to the usage message and exit code 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--revision" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (value != "0" && value != "1") {
        std::fprintf(stderr, "make-fixture-rom: revision must be 0 or 1\n");
        return 2;
      }
      revision = value == "0" ? romkit::Revision::R0 : romkit::Revision::R1;
    } else if (arg == "--game-code" && i + 1 < argc) {
      game_code = argv[++i];
    } else if (arg == "--save" && i + 1 < argc) {
      save_path = argv[++i];
    } else if (path == nullptr && !arg.starts_with("--")) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr,
                 "usage: make-fixture-rom <out.gba> [--revision 0|1] [--game-code <code>] [--save <out.sav>]\n");
    return 2;
  }
  romkit::RomBuilder builder(revision);
  romkit::build_fixture(builder);
  // The header is rewritten after the fixture is built, with the fixture's own title and maker
  // code, so only the game code differs.
  if (game_code != nullptr) {
    builder.write_header(romkit::HeaderFields{
        .title = romkit::kFixtureTitle, .game_code = game_code, .maker_code = romkit::kFixtureMakerCode});
  }
  // Exits with 1 if the image cannot be written. The save is attempted only after the image
  // succeeded.
  if (!write_bytes(path, std::move(builder).take())) return 1;
  if (save_path != nullptr && !write_bytes(save_path, romkit::fixture_save())) return 1;
  return 0;
}
