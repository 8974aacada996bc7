// identify-rom <image>: checks a cartridge image's header and prints what it is, with the SHA-1
// digest and the known dump it matches under this build's digest settings.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/header.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: identify-rom <image>\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "identify-rom: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto identity = formats::identify_rom(rom);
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
