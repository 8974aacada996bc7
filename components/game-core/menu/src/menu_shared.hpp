#pragma once

// What the menu's screens share: window slots, list and number modes, button codes as the menu
// scripts test them, save-image offsets and reads, script numbers and facility steps.

#include <cstddef>
#include <cstdint>
#include <span>

#include "game-core/text/windows.hpp"
#include "platform/video.hpp"

namespace game {

// Window slots.
inline constexpr std::uint8_t kHelpWindow = 0;
inline constexpr std::uint8_t kMoneyWindow = 1;
inline constexpr std::uint8_t kPaneWindow = 1;
inline constexpr std::uint8_t kMemberWindow = 3;

// Window modes, padding and alignment of drawn numbers.
inline constexpr std::uint8_t kListMode = 1;
inline constexpr std::uint8_t kTextMode = 0;
inline constexpr std::uint8_t kSpaces = 0;
inline constexpr std::uint8_t kLeftAligned = 1;
inline constexpr std::uint8_t kRightAligned = 0;
inline constexpr std::uint8_t kZeroPadded = 2;
inline constexpr std::uint32_t kNameColumns = 8;
inline constexpr std::size_t kPageRows = 6;

// The party in the save image.
inline constexpr std::uint8_t kNoUnit = 255;
inline constexpr std::size_t kUnitStorage = 153;
inline constexpr std::size_t kPartStock = 13132;
inline constexpr std::uint16_t kLastStockedPart = 149;
inline constexpr std::size_t kCharacterUnitByte = 2;
inline constexpr std::uint8_t kOwnUnitFlag = 0x08;
inline constexpr std::uint16_t kWrecked = 0x800;
inline constexpr std::uint8_t kFullStock = 8;  // a part stock above this keeps no returned part

// Button codes.
inline constexpr std::uint16_t kCodeB = 0;
inline constexpr std::uint16_t kCodeA = 1;
inline constexpr std::uint16_t kCodeL = 2;
inline constexpr std::uint16_t kCodeR = 4;
inline constexpr std::uint16_t kCodeUp = 32;
inline constexpr std::uint16_t kCodeDown = 64;
inline constexpr std::uint16_t kCodeStart = 128;

// Menu scripts.
inline constexpr std::uint64_t kScriptKeyWait = 37;
inline constexpr std::uint64_t kScriptListWait = 35;
inline constexpr std::uint64_t kScriptMainChoice = 47;
inline constexpr std::uint64_t kScriptSecondListHeader = 48;
inline constexpr std::uint64_t kScriptSecondList = 49;
inline constexpr std::uint64_t kSpacer = 42;

// Facility steps and modes several facility screens hand over.
inline constexpr std::uint8_t kBuildScreen = 17;
inline constexpr std::uint8_t kForBuild = 0;  // the parts question's mode
inline constexpr std::uint8_t kFromPilots = 3;
inline constexpr std::uint64_t kLoadoutPages = 6;

inline constexpr platform::Rgb kBlack{0, 0, 0};

inline std::uint8_t byte_or(std::span<const std::uint8_t> work, std::size_t at, std::uint8_t none) {
  return at < work.size() ? work[at] : none;
}

inline std::uint8_t byte_at(std::span<const std::uint8_t> work, std::size_t offset) {
  return offset < work.size() ? work[offset] : 0;
}

inline std::int32_t as_signed(std::uint16_t v) { return static_cast<std::int16_t>(v); }

inline void clear_page_markers(Windows& windows, std::uint8_t window) {
  if (Window* w = windows.slot(window)) w->arrows = SideArrows{};
}

}  // namespace game
