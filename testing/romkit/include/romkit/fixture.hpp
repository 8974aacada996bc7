#pragma once

// The fixture cartridge: a synthetic image of the supported game with content for every reader
// built so far, in either revision.

#include <cstdint>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

inline constexpr const char* kFixtureTitle = "VORAK TELLAN";
inline constexpr const char* kFixtureGameCode = "KQVJ";
inline constexpr const char* kFixtureMakerCode = "A4";

// Writes the header and every fixture table into `builder`.
void build_fixture(RomBuilder& builder);

std::vector<std::uint8_t> make_fixture_rom(Revision revision = Revision::R1);

}  // namespace romkit
