#pragma once

// The fixture cartridge: a synthetic image of the supported game with content for every reader
// built so far, in either revision.

#include <cstdint>
#include <span>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

inline constexpr const char* kFixtureTitle = "VORAK TELLAN";
inline constexpr const char* kFixtureGameCode = "KQVJ";
inline constexpr const char* kFixtureMakerCode = "A4";

// Writes the header and every fixture table into `builder`.
void build_fixture(RomBuilder& builder);

std::vector<std::uint8_t> make_fixture_rom(Revision revision = Revision::R1);

// A fixture image (of either revision, as its header says) with its title menu script replaced by
// `script`: at most kTitleScriptRoom bytes (text.hpp), for instance title_script_yielding.
std::vector<std::uint8_t> with_title_script(std::vector<std::uint8_t> image, std::span<const std::uint8_t> script);

}  // namespace romkit
