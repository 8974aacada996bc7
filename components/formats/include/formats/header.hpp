#pragma once

// Cartridge header check and ROM identification.
//
//   offset  width  meaning
//   0xA0    12     game title
//   0xAC    4      game code
//   0xB0    2      maker code
//   0xB2    1      fixed value, 0x96
//   0xBC    1      software version
//   0xBD    1      complement of 0xA0..0xBC
//
// The header is 192 bytes (0x00..0xBF).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"

namespace formats {

inline constexpr std::size_t kHeaderSize = 192;

struct RomHeader {
  std::string title;
  std::string game_code;
  std::string maker_code;
  std::uint8_t version = 0;
  friend bool operator==(const RomHeader&, const RomHeader&) = default;
};

enum class GameTitle : std::uint8_t {
  VorakTellan = 0,
  VorakOstrelle = 1,
  VorakTellanKantrel = 2,
};
std::string to_string(GameTitle title);

// Owns its texts, so an identity made from rows the caller built outlives those rows.
struct KnownDump {
  std::string game_code;
  std::string region;
  std::string sha1;  // 40 lower-case hexadecimal digits; empty matches nothing
  std::uint8_t revision = 0;
  GameTitle game = GameTitle::VorakTellan;
  friend bool operator==(const KnownDump&, const KnownDump&) = default;
};

// The compiled-in table of known dumps: revision 1, revision 0, then the sibling cartridge. The
// digests are build settings.
std::span<const KnownDump> known_dumps() noexcept;

struct RomIdentity {
  RomHeader header;
  std::string sha1;
  std::optional<KnownDump> dump;
  GameTitle game = GameTitle::VorakTellan;
  friend bool operator==(const RomIdentity&, const RomIdentity&) = default;
};

struct HeaderError {
  struct TooShort {
    std::size_t actual;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct BadFixedValue {
    std::uint8_t actual;
    friend bool operator==(const BadFixedValue&, const BadFixedValue&) = default;
  };
  struct BadComplement {
    std::uint8_t actual;
    std::uint8_t expected;
    friend bool operator==(const BadComplement&, const BadComplement&) = default;
  };
  using Kind = std::variant<TooShort, BadFixedValue, BadComplement>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> HeaderError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const HeaderError&, const HeaderError&) = default;
};
std::string to_string(const HeaderError& e);

struct RomError {
  struct Header {
    HeaderError cause;
    friend bool operator==(const Header&, const Header&) = default;
  };
  struct UnsupportedGame {
    std::string game_code;
    std::string title;
    friend bool operator==(const UnsupportedGame&, const UnsupportedGame&) = default;
  };
  using Kind = std::variant<Header, UnsupportedGame>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> RomError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const RomError&, const RomError&) = default;
};
std::string to_string(const RomError& e);

[[nodiscard]] base::Expected<RomHeader, HeaderError> parse_rom_header(RomImage rom);

// Identifies against the compiled-in table.
[[nodiscard]] base::Expected<RomIdentity, RomError> identify_rom(RomImage rom);
// Identifies against the given rows, searched in order.
[[nodiscard]] base::Expected<RomIdentity, RomError> identify_rom(RomImage rom, std::span<const KnownDump> dumps);

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::span<const std::uint8_t> bytes);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::GameTitle);
BASE_FORMAT_WITH_TO_STRING(formats::HeaderError);
BASE_FORMAT_WITH_TO_STRING(formats::RomError);
