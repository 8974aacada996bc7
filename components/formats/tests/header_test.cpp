/*
 * Tests ROM header parsing, ROM identification against tables of known dumps, and the
 * fixture-writing tool. Each image comes from romkit::RomBuilder with only the fields under test
 * set, so a case changes one thing. The cases pin the order in which header checks fail and their
 * exact texts. They also check that identify_rom takes the first row whose digest matches and owns
 * its copy of it, and that the series is known from the game code when no row matches. The last
 * test runs the external tool and checks its file against sha1sum.
 */
#include "formats/header.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"

namespace {

using formats::GameTitle;
using formats::HeaderError;
using formats::RomError;

// Builds an image of size bytes (0x200 unless given) with the header written from fields; fields
// left unnamed take the builder's defaults.
std::vector<std::uint8_t> image(const romkit::HeaderFields& fields, std::size_t size = 0x200) {
  romkit::RomBuilder builder(romkit::Revision::R1, size);
  builder.write_header(fields);
  return std::move(builder).take();
}

TEST(ParseRomHeader, ReadsAndTrimsTheTexts) {
  struct Case {
    const char* name;
    std::string title_bytes;
    std::string expected_title;
  };
  // Trailing spaces and NULs are cut and inner ones kept; an invalid byte becomes U+FFFD, encoded
  // as EF BF BD.
  const Case cases[] = {
      {"three letters then NULs", std::string("ABC"), "ABC"},
      {"inner space kept, trailing spaces cut", std::string("AB CD   "), "AB CD"},
      {"inner NUL kept", std::string("AB\0CD", 5), std::string("AB\0CD", 5)},
      {"invalid byte becomes U+FFFD", std::string("A\xFF"), "A\xEF\xBF\xBD"},
      {"twelve bytes", std::string("VORAK TELLAN"), "VORAK TELLAN"},
  };
  for (const auto& c : cases) {
    const auto rom = image({.title = c.title_bytes, .game_code = "KQVJ", .maker_code = "A4", .version = 1});
    const auto header = formats::parse_rom_header(rom);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->title, c.expected_title) << c.name;
    EXPECT_EQ(header->game_code, "KQVJ");
    EXPECT_EQ(header->maker_code, "A4");
    EXPECT_EQ(header->version, 1);
  }
}

TEST(ParseRomHeader, FailsInOrderWithExactTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rom;
    HeaderError error;
    const char* text;
  };
  // The header is 192 bytes, so 191 falls one short.
  const Case cases[] = {
      {"191 bytes", std::vector<std::uint8_t>(191), HeaderError::TooShort{191},
       "ROM is 191 bytes, shorter than the 192-byte header"},
      {"empty", {}, HeaderError::TooShort{0}, "ROM is 0 bytes, shorter than the 192-byte header"},
      {"fixed byte checked before the complement", image({.fixed = 0x00, .complement = 0x12}),
       HeaderError::BadFixedValue{0x00}, "fixed header byte is 0x00, expected 0x96"},
      {"stored complement first, computed second",
       image({.title = "", .game_code = "", .maker_code = "", .version = 0, .complement = 0x0a}),
       HeaderError::BadComplement{0x0a, 0x51}, "header complement is 0x0a, expected 0x51"},
  };
  for (const auto& c : cases) {
    const auto header = formats::parse_rom_header(c.rom);
    ASSERT_FALSE(header) << c.name;
    EXPECT_EQ(header.error(), c.error) << c.name;
    EXPECT_EQ(fmt::format("{}", header.error()), c.text) << c.name;
  }
}

TEST(ParseRomHeader, ExactlyTheHeaderIsEnough) {
  const auto rom = image({}, formats::kHeaderSize);
  EXPECT_TRUE(formats::parse_rom_header(rom));
}

TEST(IdentifyRom, MatchesTheDigestAgainstTheRowsInOrder) {
  const auto rom = romkit::make_fixture_rom();
  const std::string digest = formats::sha1_hex(rom);
  // Row 0's empty digest never matches, and row 1 wins over row 2 by order, even though row 1's
  // game code and game differ from the image's.
  const std::array<formats::KnownDump, 3> rows{{
      {"KQWJ", "Elsewhere", "", 0, GameTitle::VorakTellanKantrel},  // empty digest never matches
      {"KQWJ", "Japan", digest, 0, GameTitle::VorakTellanKantrel},  // row's own code is not compared
      {"KQVJ", "Japan", digest, 1, GameTitle::VorakTellan},
  }};
  const auto identity = formats::identify_rom(rom, rows);
  ASSERT_TRUE(identity);
  // The game comes from the header's code KQVJ, not from row 1, which says VorakTellanKantrel;
  // revision 0 comes from row 1.
  EXPECT_EQ(identity->game, GameTitle::VorakTellan);
  EXPECT_EQ(identity->sha1, digest);
  ASSERT_TRUE(identity->dump);
  EXPECT_EQ(identity->dump->region, "Japan");
  EXPECT_EQ(identity->dump->revision, 0);
}

TEST(IdentifyRom, TheMatchedRowIsTheResultsOwnCopy) {
  const auto rom = romkit::make_fixture_rom();
  std::optional<formats::RomIdentity> identity;
  {
    // Texts long enough to live on the heap, gone with the rows.
    const std::string code = "KQVJ";
    const std::string region = "Japan, a region with a long name";
    const std::string digest = formats::sha1_hex(rom);
    const std::vector<formats::KnownDump> rows{{code, region, digest, 1, GameTitle::VorakTellan}};
    auto found = formats::identify_rom(rom, rows);
    ASSERT_TRUE(found);
    // Reading the fields after the scope ends shows that the result holds copies, not views into
    // the rows.
    identity = std::move(*found);
  }
  ASSERT_TRUE(identity->dump);
  EXPECT_EQ(identity->dump->game_code, "KQVJ");
  EXPECT_EQ(identity->dump->region, "Japan, a region with a long name");
  EXPECT_EQ(identity->dump->sha1, identity->sha1);
}

TEST(IdentifyRom, KnowsTheSeriesByGameCodeEvenWithoutADump) {
  struct Case {
    const char* code;
    GameTitle game;
    const char* shown;
  };
  const Case cases[] = {
      {"KQVJ", GameTitle::VorakTellan, "Voraks Tellan"},
      {"KQWJ", GameTitle::VorakTellanKantrel, "Vorak Tellan Kantrel"},
  };
  for (const auto& c : cases) {
    const auto rom = image({.game_code = c.code});
    // With no rows there is no dump, yet the digest is still 40 lowercase hex digits.
    const auto identity = formats::identify_rom(rom, {});
    ASSERT_TRUE(identity) << c.code;
    EXPECT_EQ(identity->game, c.game);
    EXPECT_FALSE(identity->dump);
    EXPECT_EQ(identity->sha1.size(), 40u);
    EXPECT_EQ(identity->sha1.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(fmt::format("{}", identity->game), c.shown);
  }
  EXPECT_EQ(fmt::format("{}", GameTitle::VorakOstrelle), "Vorak Ostrelle");
}

TEST(IdentifyRom, RefusesOtherGamesAndBrokenHeaders) {
  const auto other = formats::identify_rom(image({.title = "OTHER GAME", .game_code = "ABCE"}));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), (RomError::UnsupportedGame{"ABCE", "OTHER GAME"}));
  EXPECT_EQ(fmt::format("{}", other.error()), "unsupported game code ABCE (title OTHER GAME)");

  // A code that lost a trailing space is no longer "KQVJ".
  const auto short_code = formats::identify_rom(image({.game_code = "KQV "}));
  ASSERT_FALSE(short_code);
  // The message shows the code trimmed to KQV.
  EXPECT_EQ(fmt::format("{}", short_code.error()), "unsupported game code KQV (title VORAK TELLAN)");

  const auto broken = formats::identify_rom(std::vector<std::uint8_t>(100));
  ASSERT_FALSE(broken);
  // Header failures are wrapped in RomError::Header and keep the header's text.
  EXPECT_EQ(broken.error(), RomError::Header{HeaderError::TooShort{100}});
  EXPECT_EQ(fmt::format("{}", broken.error()), "ROM is 100 bytes, shorter than the 192-byte header");
}

TEST(IdentifyRom, CompiledInTableHasThreeRowsInOrder) {
  const auto rows = formats::known_dumps();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].game_code, "KQVJ");
  EXPECT_EQ(rows[0].revision, 1);
  EXPECT_EQ(rows[1].game_code, "KQVJ");
  EXPECT_EQ(rows[1].revision, 0);
  EXPECT_EQ(rows[2].game_code, "KQWJ");
  EXPECT_EQ(rows[2].game, GameTitle::VorakTellanKantrel);
  // Rows without a digest are allowed; any digest that is given has 40 characters.
  for (const auto& row : rows) {
    EXPECT_EQ(row.region, "Japan");
    EXPECT_TRUE(row.sha1.empty() || row.sha1.size() == 40);
  }
}

std::string run_and_read(const std::string& command) {
  std::string out;
  // Runs the command through the shell and collects its output in chunks of at most 255
  // characters; a failed popen gives an empty string.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  pclose(pipe);
  return out;
}

TEST(FixtureTool, WritesAnImageThatIdentifiesAndMatchesSha1sum) {
  // A directory named after the process id keeps parallel runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("fixture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.gba";
  // MAKE_FIXTURE_ROM is joined to the adjacent string literals and quoted, so paths with spaces
  // work.
  ASSERT_EQ(std::system(("'" MAKE_FIXTURE_ROM "' '" + path.string() + "'").c_str()), 0);

  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto identity = formats::identify_rom(rom);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->header.game_code, "KQVJ");
  EXPECT_EQ(identity->header.version, 1);
  EXPECT_EQ(identity->game, GameTitle::VorakTellan);
  EXPECT_EQ(formats::rom_revision(rom), formats::RomRevision::Revision1);

  const std::string sha1sum = run_and_read("sha1sum '" + path.string() + "'");
  // sha1sum prints the digest's 40 hex digits before the file name.
  EXPECT_EQ(sha1sum.substr(0, 40), identity->sha1);
  std::filesystem::remove_all(dir);
}

}  // namespace
