// identify-rom <image>: checks a cartridge image's header and prints what it is, with the SHA-1
// digest and the known dump it matches under this build's digest settings.

#include <cstdio>

#include "base/file_io.hpp"
#include "formats/header.hpp"
#include "formats/rom.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: identify-rom <image>\n", stderr);
    return 2;
  }
  // The launcher's own reader: a pipe or device is refused at once, a file past 32 MiB too.
  const auto rom = base::read_whole_file(argv[1], formats::kMaxRomBytes);
  if (!rom) {
    fmt::print(stderr, "identify-rom: cannot read {}: {}\n", argv[1], rom.error());
    return 1;
  }
  const auto identity = formats::identify_rom(*rom);
  if (!identity) {
    fmt::print(stderr, "identify-rom: {}\n", identity.error());
    return 1;
  }
  const formats::RomHeader& header = identity->header;
  fmt::print("game: {}\ntitle: {}\ngame code: {}\nmaker code: {}\nversion: {}\nsha1: {}\n", identity->game,
             header.title, header.game_code, header.maker_code, header.version, identity->sha1);
  if (identity->dump) {
    fmt::print("known dump: {}, revision {}\n", identity->dump->region, identity->dump->revision);
  } else {
    fmt::print("known dump: none\n");
  }
  return 0;
}
