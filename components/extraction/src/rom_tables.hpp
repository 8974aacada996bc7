#pragma once

// Records of the image that more than one reader reads.

#include <cstddef>

#include "extraction/tellan_battle.hpp"

namespace extraction {

// Parts: 24 bytes each.
inline constexpr std::size_t kPartRecords = 0x66C8F8;
inline constexpr std::size_t kPartRecordSize = 24;

// Poses: 28 bytes each, the y array at 14.
inline constexpr std::size_t kPoseRecords = 0x6E78EC;
inline constexpr std::size_t kPoseRecordSize = 28;
inline constexpr std::size_t kPoseYArray = 14;

// Battle frame pieces: 20 bytes each, at most 127 in a frame.
inline constexpr std::size_t kPieceSize = 20;
inline constexpr std::size_t kPieceLimit = 127;

// An enemy group: 32 enemy records.
inline constexpr std::size_t kEnemyGroupSize = 32 * kEnemyRecordSize;

}  // namespace extraction
