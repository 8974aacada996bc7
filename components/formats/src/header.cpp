/*
 * Checks and identifies a ROM image by its header. parse_rom_header checks the size, a fixed byte
 * and a complement byte over the header, then reads the title, game code, maker code and version.
 * identify_rom maps the game code to a GameTitle and hashes the whole image with SHA-1 to look for
 * a row in a known-dump table. The table is built once on first use, and sha1_hex produces
 * lowercase hex through OpenSSL's EVP digest calls.
 */
#include "formats/header.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "known_dumps_config.hpp"

namespace formats {
namespace {

// Offsets within the header: 12 title bytes, 4 game-code bytes, 2 maker-code bytes, then the fixed
// byte, the version byte and the complement byte.
constexpr std::size_t kTitle = 0xA0;
constexpr std::size_t kGameCode = 0xAC;
constexpr std::size_t kMakerCode = 0xB0;
constexpr std::size_t kFixed = 0xB2;
constexpr std::size_t kVersion = 0xBC;
constexpr std::size_t kComplement = 0xBD;
constexpr std::uint8_t kFixedValue = 0x96;

// Lossy UTF-8, then trailing NULs and spaces removed (inner ones stay).
std::string header_text(RomImage rom, std::size_t offset, std::size_t length) {
  // Bytes that are not valid UTF-8 are replaced rather than failing the parse.
  std::u32string text = base::utf8_decode_lossy(rom.subspan(offset, length));
  while (!text.empty() && (text.back() == U'\0' || text.back() == U' ')) text.pop_back();
  return base::utf8_encode(text);
}

}  // namespace

std::string to_string(GameTitle title) {
  switch (title) {
    case GameTitle::VorakTellan:
      // The port's one name for the game; the cartridge's own header bytes stay as they are.
      return "Voraks Tellan";
    case GameTitle::VorakOstrelle:
      return "Vorak Ostrelle";
    case GameTitle::VorakTellanKantrel:
      return "Vorak Tellan Kantrel";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown game";
}

std::string to_string(const HeaderError& e) {
  return std::visit(base::Overloaded{
                        [](const HeaderError::TooShort& c) {
                          return fmt::format("ROM is {} bytes, shorter than the {}-byte header", c.actual, kHeaderSize);
                        },
                        [](const HeaderError::BadFixedValue& c) {
                          return fmt::format("fixed header byte is {:#04x}, expected {:#04x}", c.actual, kFixedValue);
                        },
                        [](const HeaderError::BadComplement& c) {
                          return fmt::format("header complement is {:#04x}, expected {:#04x}", c.actual, c.expected);
                        },
                    },
                    e.kind);
}

std::string to_string(const RomError& e) {
  return std::visit(base::Overloaded{
                        [](const RomError::Header& c) { return to_string(c.cause); },
                        [](const RomError::UnsupportedGame& c) {
                          return fmt::format("unsupported game code {} (title {})", c.game_code, c.title);
                        },
                    },
                    e.kind);
}

// The array is built on the first call, and the span refers to that static storage. Row order
// matters because identify_rom takes the first row whose hash matches.
std::span<const KnownDump> known_dumps() noexcept {
  static const std::array<KnownDump, 3> rows{{
      {"KQVJ", "Japan", std::string(config::kSha1KqvjRevision1), 1, GameTitle::VorakTellan},
      {"KQVJ", "Japan", std::string(config::kSha1KqvjRevision0), 0, GameTitle::VorakTellan},
      {"KQWJ", "Japan", std::string(config::kSha1Kqwj), 0, GameTitle::VorakTellanKantrel},
  }};
  return rows;
}

base::Expected<RomHeader, HeaderError> parse_rom_header(RomImage rom) {
  // Size is checked before any header byte is read.
  if (rom.size() < kHeaderSize) return base::unexpected(HeaderError::TooShort{rom.size()});
  if (rom[kFixed] != kFixedValue) return base::unexpected(HeaderError::BadFixedValue{rom[kFixed]});
  std::uint8_t sum = 0;
  // Sums bytes 0xA0 through 0xBC, wrapping at 256. The complement byte must equal 0xE7 - sum, also
  // mod 256: a sum of 0x30 needs 0xB7, and a sum of 0xF0 needs 0xF7.
  for (std::size_t i = kTitle; i <= kVersion; ++i) sum = static_cast<std::uint8_t>(sum + rom[i]);
  const auto expected = static_cast<std::uint8_t>(0xE7 - sum);
  if (rom[kComplement] != expected) {
    return base::unexpected(HeaderError::BadComplement{rom[kComplement], expected});
  }
  return RomHeader{
      .title = header_text(rom, kTitle, 12),
      .game_code = header_text(rom, kGameCode, 4),
      .maker_code = header_text(rom, kMakerCode, 2),
      .version = rom[kVersion],
  };
}

base::Expected<RomIdentity, RomError> identify_rom(RomImage rom) { return identify_rom(rom, known_dumps()); }

// The game comes from the game code alone, never from the dump table. An image with a known code
// but an unlisted hash is still identified, with dump left empty. An unknown code fails, carrying
// both code and title. VorakOstrelle is never chosen here.
base::Expected<RomIdentity, RomError> identify_rom(RomImage rom, std::span<const KnownDump> dumps) {
  auto header = parse_rom_header(rom);
  if (!header) return base::unexpected(RomError::Header{std::move(header).error()});

  GameTitle game{};
  if (header->game_code == "KQVJ") {
    game = GameTitle::VorakTellan;
  } else if (header->game_code == "KQWJ") {
    game = GameTitle::VorakTellanKantrel;
  } else {
    return base::unexpected(RomError::UnsupportedGame{header->game_code, header->title});
  }

  // The hash covers the whole image, not only the header.
  RomIdentity identity{.header = std::move(*header), .sha1 = sha1_hex(rom), .dump = std::nullopt, .game = game};
  for (const KnownDump& row : dumps) {
    if (row.sha1 == identity.sha1) {
      identity.dump = row;
      break;
    }
  }
  return identity;
}

// Any failing digest step, or a digest that is not 20 bytes long, goes to base::fatal instead of
// returning a value. The context is freed by the unique_ptr on every path out.
std::string sha1_hex(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != 20) {
    base::fatal("SHA-1 digest failed in libcrypto");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(40);
  // Each byte becomes two lowercase digits, high nibble first, so 0xA7 gives "a7"; 20 bytes give
  // 40 characters.
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

}  // namespace formats
