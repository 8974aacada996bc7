#pragma once

// Save files: an image of the cartridge's save memory (formats/save.hpp) with the game state as
// block 0 of every copy, and two records of the port's own in the spare area, which the cartridge
// never reads: the hero's whole name and the play statistics. Both carry the sum of the state they
// belong to, so a record left over from another state is ignored.
//
//   spare area (offsets from its first byte; numbers little-endian)
//   offset   width   field
//   0        4       "VTLN"
//   4        4       save_checksum of the state
//   8        1       name length n, 0 to 55
//   9        n       the hero's name, UTF-8; the bytes after it up to 63 are not written
//   64       4       "VTLT"
//   68       4       save_checksum of the state
//   72       1       body length L; 44 is written, longer bodies are read
//   73       44      battles won, lost, retreated, enemy units destroyed, own units destroyed,
//                    frames played, money won, best hit, longest battle (u32 each), then the story
//                    battles won (u64)
//   117              not written
//
// Save files come from users and emulators: reading checks every length against the spare area
// and never fails; a bad sum, a wrong length or a missing record is a verdict or a default.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "formats/save.hpp"
#include "game-core/records/stats.hpp"

namespace game {

inline constexpr std::array<std::uint8_t, 4> kNameRecordMagic{'V', 'T', 'L', 'N'};
inline constexpr std::array<std::uint8_t, 4> kStatsRecordMagic{'V', 'T', 'L', 'T'};
inline constexpr std::size_t kNameRecordAt = 0;
inline constexpr std::size_t kStatsRecordAt = 64;
// The longest name the name record holds; a longer one is not recorded at all.
inline constexpr std::size_t kLongestRecordedName = 55;
inline constexpr std::size_t kStatsBodySize = 44;

// The statistics in the record's order (which is not the order of StatsRecord's fields).
std::array<std::uint8_t, kStatsBodySize> stats_body(const StatsRecord& stats) noexcept;
StatsRecord stats_from_body(std::span<const std::uint8_t, kStatsBodySize> body) noexcept;

// What one good copy of a save holds.
struct SlotRecord {
  std::vector<std::uint8_t> state;  // 16,144 bytes
  std::string name;                 // from the name record, else decoded from the state, else empty
  StatsRecord stats;                // zero without a matching statistics record
  friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};

// The verdict on a save file.
struct SaveSummary {
  struct FirstCopy {
    SlotRecord record;
    friend bool operator==(const FirstCopy&, const FirstCopy&) = default;
  };
  // Copy 0 is not good; this is the first later copy that is.
  struct OtherCopy {
    SlotRecord record;
    friend bool operator==(const OtherCopy&, const OtherCopy&) = default;
  };
  // No save of this game: no file, too short for the layout, or another header.
  struct NoSave {
    friend bool operator==(const NoSave&, const NoSave&) = default;
  };
  // A save of this game without a good copy.
  struct Broken {
    friend bool operator==(const Broken&, const Broken&) = default;
  };
  using Kind = std::variant<FirstCopy, OtherCopy, NoSave, Broken>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SaveSummary(Case c) : kind(std::move(c)) {}

  // The good copy's record, or null.
  const SlotRecord* record() const noexcept;

  Kind kind;
  friend bool operator==(const SaveSummary&, const SaveSummary&) = default;
};

// What a slot list shows of one slot.
struct SlotSummary {
  struct Saved {
    std::string name;
    std::uint32_t money = 0;
    std::uint8_t level = 0;
    std::uint8_t area = 0;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct Broken {
    friend bool operator==(const Broken&, const Broken&) = default;
  };
  using Kind = std::variant<Saved, Empty, Broken>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SlotSummary(Case c) : kind(std::move(c)) {}

  const Saved* saved() const noexcept { return std::get_if<Saved>(&kind); }

  Kind kind;
  friend bool operator==(const SlotSummary&, const SlotSummary&) = default;
};

// The new save image: the old file when it is a save of this layout (its other bytes kept), else a
// blank image; the state in block 0 of every copy; the name record when the name has at most 55
// bytes; the statistics record when the spare area has room. Fails only when the state does not fit
// block 0 (or the layout has none).
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, formats::SaveLayoutError> build_save_image(
    const formats::SaveLayout& layout, std::optional<std::span<const std::uint8_t>> old_file,
    std::span<const std::uint8_t> state, std::string_view name, const StatsRecord& stats);

// One copy's record, or nothing when its block 0 has a bad sum or is not a whole state. The image
// may be any length: one shorter than the layout has no good copy.
std::optional<SlotRecord> read_copy_record(std::span<const std::uint8_t> image, const formats::SaveLayout& layout,
                                           std::size_t copy);

SaveSummary summarize_save(const formats::SaveLayout& layout, std::optional<std::span<const std::uint8_t>> file);

// The file with its whole spare area set to 0xFF, for an export as the cartridge writes it; a file
// shorter than the layout comes back unchanged.
std::vector<std::uint8_t> strip_port_records(const formats::SaveLayout& layout, std::span<const std::uint8_t> file);

// Saved (name, money, party level, area byte 2) for a good copy whose state reads; Empty for no
// save; Broken otherwise.
SlotSummary slot_summary_from_record(const SaveSummary& summary);

}  // namespace game
