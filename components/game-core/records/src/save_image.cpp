/*
 * Builds save images and reads them back. build_save_image starts from the old file when it is
 * already a save of this layout and from a blank image otherwise, writes the same state into every
 * copy's block 0, then puts a name record and a stats record into the spare area, each tagged with
 * its magic and the state's checksum. read_copy_record and summarize_save take the first copy
 * whose block reads as a whole state; a spare-area record is used only when its magic and checksum
 * match that state. slot_summary_from_record turns the result into a slot-list entry, and
 * strip_port_records blanks the spare area to 0xFF.
 */
#include "game-core/records/save_image.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "formats/progress.hpp"
#include "formats/state_offsets.hpp"

namespace game {
namespace {

namespace st = formats::state;

// Spare-area offsets of the fields after each magic.
constexpr std::size_t kNameSum = kNameRecordAt + 4;
// Both records share one shape: the 4-byte magic at +0, the state's u32 checksum at +4, a u8
// length at +8 and that many bytes from +9.
constexpr std::size_t kNameLength = kNameRecordAt + 8;
constexpr std::size_t kNameBytes = kNameRecordAt + 9;
constexpr std::size_t kStatsSum = kStatsRecordAt + 4;
constexpr std::size_t kStatsLength = kStatsRecordAt + 8;
constexpr std::size_t kStatsBody = kStatsRecordAt + 9;

// False for a file shorter than the header, so std::equal never reads past the file.
bool begins_with_header(const formats::SaveLayout& layout, std::span<const std::uint8_t> file) {
  return file.size() >= layout.header.size() && std::equal(layout.header.begin(), layout.header.end(), file.begin());
}

// Only a file passing both checks is reused as the base of a new image; anything else is replaced
// by a blank one.
bool is_save_of(const formats::SaveLayout& layout, std::span<const std::uint8_t> file) {
  return layout.check_memory(file).has_value() && begins_with_header(layout, file);
}

bool magic_at(base::ByteReader spare, std::size_t at, const std::array<std::uint8_t, 4>& magic) {
  const auto bytes = spare.slice(at, magic.size());
  return bytes && std::equal(magic.begin(), magic.end(), bytes->begin());
}

std::string name_from_state(std::span<const std::uint8_t> state) {
  const auto progress = formats::read_progress(state);
  if (!progress) return {};
  return formats::decode_name(progress->name);
}

// The size check makes sure the length byte at kNameLength exists before it is dereferenced. A
// record whose checksum differs from this state's is ignored, so a name written with another state
// is not shown. A length running past the spare area, or bytes that are not UTF-8, also give
// nullopt.
std::optional<std::string> recorded_name(base::ByteReader spare, std::uint32_t sum) {
  if (spare.size() <= kNameLength || !magic_at(spare, kNameRecordAt, kNameRecordMagic)) return std::nullopt;
  if (spare.u32(kNameSum) != sum) return std::nullopt;
  const auto bytes = spare.slice(kNameBytes, *spare.u8(kNameLength));
  if (!bytes || !base::utf8_decode(*bytes)) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Any failed check gives a zeroed record. A length shorter than the body is refused; a longer one
// is accepted, but only the first kStatsBodySize bytes are read.
StatsRecord recorded_stats(base::ByteReader spare, std::uint32_t sum) {
  if (spare.size() <= kStatsLength || !magic_at(spare, kStatsRecordAt, kStatsRecordMagic)) return {};
  if (spare.u32(kStatsSum) != sum) return {};
  const std::uint8_t length = *spare.u8(kStatsLength);
  if (length < kStatsBodySize || !spare.contains(kStatsBody, length)) return {};
  return stats_from_body(spare.bytes().subspan(kStatsBody).first<kStatsBodySize>());
}

}  // namespace

// Nine u32 counters fill bytes 0 to 35 in field order. The 64-bit story_battles is then split, low
// half at 36 and high half at 40. Example: story_battles 1 << 33 writes 0 at 36 and 2 at 40.
std::array<std::uint8_t, kStatsBodySize> stats_body(const StatsRecord& stats) noexcept {
  std::array<std::uint8_t, kStatsBodySize> body{};
  const base::ByteWriter w(body);
  const std::array<std::uint32_t, 9> counters{
      stats.won,         stats.lost,         stats.retreated, stats.enemies_destroyed, stats.units_lost,
      stats.play_frames, stats.battle_money, stats.best_hit,  stats.longest_battle};
  for (std::size_t i = 0; i < counters.size(); ++i) w.u32(4 * i, counters[i]);
  w.u32(36, static_cast<std::uint32_t>(stats.story_battles));
  w.u32(40, static_cast<std::uint32_t>(stats.story_battles >> 32));
  return body;
}

// The inverse of stats_body: at(i) reads the u32 at 4 * i, and indices 9 and 10 are joined back as
// the low and high halves of story_battles.
StatsRecord stats_from_body(std::span<const std::uint8_t, kStatsBodySize> body) noexcept {
  const base::ByteReader r(body);
  const auto at = [&r](std::size_t i) { return *r.u32(4 * i); };
  return StatsRecord{
      .story_battles = std::uint64_t{at(9)} | std::uint64_t{at(10)} << 32,
      .won = at(0),
      .lost = at(1),
      .retreated = at(2),
      .enemies_destroyed = at(3),
      .units_lost = at(4),
      .play_frames = at(5),
      .battle_money = at(6),
      .best_hit = at(7),
      .longest_battle = at(8),
  };
}

const SlotRecord* SaveSummary::record() const noexcept {
  if (const auto* first = std::get_if<FirstCopy>(&kind)) return &first->record;
  if (const auto* other = std::get_if<OtherCopy>(&kind)) return &other->record;
  return nullptr;
}

base::Expected<std::vector<std::uint8_t>, formats::SaveLayoutError> build_save_image(
    const formats::SaveLayout& layout, std::optional<std::span<const std::uint8_t>> old_file,
    std::span<const std::uint8_t> state, std::string_view name, const StatsRecord& stats) {
  // Reusing the old file keeps every byte that the writes below do not touch.
  std::vector<std::uint8_t> image = old_file && is_save_of(layout, *old_file)
                                        ? std::vector<std::uint8_t>(old_file->begin(), old_file->end())
                                        : formats::blank_save_image(layout);
  // The first failing copy returns its error, so a caller never gets an image with only some
  // copies written.
  for (std::size_t copy = 0; copy < layout.copies; ++copy) {
    if (auto written = formats::write_save_block(image, layout, copy, 0, state); !written) {
      return base::unexpected(written.error());
    }
  }

  // The checksum binds both records to this state. A record that is not rewritten below keeps the
  // earlier state's checksum, and it is read back only if that checksum equals this one.
  const std::uint32_t sum = formats::save_checksum(state);
  const std::span<std::uint8_t> spare = layout.spare_area_mut(image);
  const base::ByteWriter w(spare);
  // A name that is too long or does not fit gets no record; readers then fall back to the name
  // inside the state.
  if (name.size() <= kLongestRecordedName && w.contains(kNameBytes, name.size())) {
    std::copy(kNameRecordMagic.begin(), kNameRecordMagic.end(), spare.begin() + kNameRecordAt);
    w.u32(kNameSum, sum);
    w.u8(kNameLength, static_cast<std::uint8_t>(name.size()));
    std::transform(name.begin(), name.end(), spare.begin() + kNameBytes,
                   [](char c) { return static_cast<std::uint8_t>(c); });
  }
  // Written only when the whole body fits; the length byte always holds kStatsBodySize.
  if (w.contains(kStatsBody, kStatsBodySize)) {
    std::copy(kStatsRecordMagic.begin(), kStatsRecordMagic.end(), spare.begin() + kStatsRecordAt);
    w.u32(kStatsSum, sum);
    w.u8(kStatsLength, static_cast<std::uint8_t>(kStatsBodySize));
    const auto body = stats_body(stats);
    std::copy(body.begin(), body.end(), spare.begin() + kStatsBody);
  }
  return image;
}

// Gives nullopt unless the copy's block reads and is exactly st::kSize bytes. The name comes from
// the matching spare-area record or else from the state; stats fall back to zero.
std::optional<SlotRecord> read_copy_record(std::span<const std::uint8_t> image, const formats::SaveLayout& layout,
                                           std::size_t copy) {
  const auto block = formats::read_save_block(image, layout, copy, 0);
  if (!block || !*block || (*block)->size() != st::kSize) return std::nullopt;
  const std::span<const std::uint8_t> state = **block;
  const std::uint32_t sum = formats::save_checksum(state);
  const base::ByteReader spare(layout.spare_area(image));

  SlotRecord record;
  record.state.assign(state.begin(), state.end());
  auto name = recorded_name(spare, sum);
  record.name = name ? std::move(*name) : name_from_state(state);
  record.stats = recorded_stats(spare, sum);
  return record;
}

// NoSave when there is no file or the file is not a save of the layout. Otherwise the first
// readable copy decides: FirstCopy for copy 0, OtherCopy for a later copy, and Broken when no copy
// reads.
SaveSummary summarize_save(const formats::SaveLayout& layout, std::optional<std::span<const std::uint8_t>> file) {
  if (!file || !is_save_of(layout, *file)) return SaveSummary::NoSave{};
  for (std::size_t copy = 0; copy < layout.copies; ++copy) {
    if (auto record = read_copy_record(*file, layout, copy)) {
      if (copy == 0) return SaveSummary::FirstCopy{std::move(*record)};
      return SaveSummary::OtherCopy{std::move(*record)};
    }
  }
  return SaveSummary::Broken{};
}

// Returns a copy. When the memory check fails, the bytes come back unchanged.
std::vector<std::uint8_t> strip_port_records(const formats::SaveLayout& layout, std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> out(file.begin(), file.end());
  if (layout.check_memory(out)) {
    const auto spare = layout.spare_area_mut(out);
    std::fill(spare.begin(), spare.end(), std::uint8_t{0xFF});
  }
  return out;
}

// Empty only for NoSave. A summary with no record, or whose state's progress cannot be read, is
// Broken. Money, level and area are read straight from their state offsets.
SlotSummary slot_summary_from_record(const SaveSummary& summary) {
  if (std::holds_alternative<SaveSummary::NoSave>(summary.kind)) return SlotSummary::Empty{};
  const SlotRecord* record = summary.record();
  if (!record || !formats::read_progress(record->state)) return SlotSummary::Broken{};
  const base::ByteReader r(record->state);
  return SlotSummary::Saved{
      .name = record->name,
      .money = *r.u32(st::kMoney),
      .level = *r.u8(st::kPartyLevel),
      .area = *r.u8(st::kArea),
  };
}

}  // namespace game
