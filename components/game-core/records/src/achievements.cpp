/*
 * Judges and records the port's achievements as a bit mask of unlocked definitions. An archive
 * built from the ROM lists the chests, Xolth data and characters that the completion conditions
 * must cover. Conditions are checked against the state, the statistics and the story progress.
 * `load` reads the set from its storage as a text file of ids, and each unlock writes the whole
 * file back, queues a report for the hooks and queues an index for the popup. `advance_popup`
 * starts the popup from everything queued and counts its frames, and `draw_popup` slides it down
 * from the frame's top.
 */
#include "game-core/records/achievements.hpp"

#include <algorithm>
#include <utility>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "extraction/assets.hpp"
#include "extraction/maps.hpp"
#include "extraction/new_game.hpp"
#include "extraction/tellan_encounter.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/text/window_drawing.hpp"

namespace game {

namespace st = formats::state;

namespace {

// Xolth data given by events rather than by chests or encounters.
constexpr std::array<std::uint8_t, 23> kEventData{6,   17,  18,  23,  32,  61,  63,  67,  68,  69,  72, 91,
                                                  120, 124, 125, 126, 127, 128, 129, 140, 144, 146, 149};
// The character groups whose members the guide can hold.
constexpr std::size_t kCharacterGroups = 10;
// A character entry's flag bit for "in the guide".
constexpr std::uint8_t kCharacterMet = 0x20;
// The offset from a chest's value to its story flag.
constexpr std::size_t kChestFlagBase = 30;

// The popup is 6 cells (48 pixels) high, and its width tops out at 30 cells.
constexpr std::size_t kPopupHeightCells = 6;
constexpr std::size_t kPopupMaxWidthCells = 30;
// The lines' widest width in cells below which the window grows with them.
constexpr std::uint64_t kPopupGrowLimit = 27;
// The popup slides in over 8 frames, stays whole until frame 158 and slides out until it is gone
// at frame 166.
constexpr std::uint32_t kPopupSlideFrames = 8;
constexpr std::uint32_t kPopupSlideEnd = 166;

// Leaves the vector ascending with each value once, so the completion checks test every chest or
// data entry a single time.
template <typename T>
void sort_distinct(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A byte past the end of the state reads as 0, so a short state fails the flag checks instead of
// reading out of range.
std::uint8_t state_byte(std::span<const std::uint8_t> state, std::size_t offset) {
  return base::ByteReader(state).u8(offset).value_or(0);
}

// Unicode White_Space at either end of a line.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Both ends are stripped, and a '\r' counts as white space, so ids from CRLF files still match.
std::u32string_view trim(std::u32string_view line) {
  while (!line.empty() && is_white_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_white_space(line.back())) line.remove_suffix(1);
  return line;
}

// The definitions of one kind, in table order.
void append_kind(std::vector<std::size_t>& out, AchievementKind kind) {
  // Indices come out ascending, which sets the order the unlocks are reported in.
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    if (kAchievementDefs[i].condition.kind == kind) out.push_back(i);
  }
}

}  // namespace

// A linear search that returns the first definition with exactly this id, or nothing when none has
// it.
std::optional<std::size_t> find_achievement(std::string_view id) noexcept {
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    if (kAchievementDefs[i].id == id) return i;
  }
  return std::nullopt;
}

// A chest whose reward has a name index and no item counts as Xolth data. The encounter enemy
// kinds and the event entries are added, and duplicates are removed. A failed character listing
// leaves the list empty, and an empty list makes the characters condition never met.
AchievementArchive AchievementArchive::build(formats::RomImage rom) {
  AchievementArchive archive;
  archive.chests = extraction::list_kind4_object_ids(rom);
  sort_distinct(archive.chests);
  for (const std::uint16_t chest : archive.chests) {
    const auto reward = extraction::read_reward(rom, chest);
    if (reward && reward->name_index && !reward->item) archive.data.push_back(*reward->name_index);
  }
  for (const std::uint8_t kind : extraction::list_encounter_enemy_kinds(rom)) archive.data.push_back(kind);
  archive.data.insert(archive.data.end(), kEventData.begin(), kEventData.end());
  sort_distinct(archive.data);
  archive.characters = extraction::list_group_characters(rom, kCharacterGroups).value_or(std::vector<std::uint8_t>{});
  return archive;
}

bool achievement_condition_met(const AchievementDef& def, std::span<const std::uint8_t> state, const StatsRecord& stats,
                               const formats::Progress& progress, const AchievementArchive& archive) {
  const AchievementCondition& c = def.condition;
  const std::uint32_t n = c.value;
  switch (c.kind) {
    case AchievementKind::StoryFlags:
      return std::all_of(c.story_flags().begin(), c.story_flags().end(),
                         [&](std::uint16_t flag) { return progress.flag(flag); });
    case AchievementKind::StoryBattle:
      // The n < 64 test keeps the shift within the u64.
      return n < 64 && ((stats.story_battles >> n) & 1) != 0;
    case AchievementKind::ResearchCount:
      return extraction::count_researched_kinds(state) >= n;
    case AchievementKind::ArchiveComplete:
      // An empty archive never counts as complete, so a ROM that yields no data cannot unlock
      // this.
      return !archive.data.empty() && std::all_of(archive.data.begin(), archive.data.end(), [&](std::uint8_t d) {
        return state_byte(state, st::kXolthData + d) != 0;
      });
    case AchievementKind::ChestsOpened:
      return !archive.chests.empty() && std::all_of(archive.chests.begin(), archive.chests.end(), [&](std::uint16_t v) {
        // A chest with value v is opened when story flag v + 30 is set. For example, chest 5 is
        // checked through flag 35.
        return progress.flag(std::size_t{v} + kChestFlagBase);
      });
    case AchievementKind::CharactersMet:
      return !archive.characters.empty() &&
             std::all_of(archive.characters.begin(), archive.characters.end(), [&](std::uint8_t character) {
               return (state_byte(state, st::character_at(character)) & kCharacterMet) != 0;
             });
    case AchievementKind::DeckCommands:
      // Every mark byte must be nonzero.
      for (std::size_t i = 0; i < st::kMarkCount; ++i) {
        if (state_byte(state, st::kMarks + i) == 0) return false;
      }
      return true;
    case AchievementKind::UnitKind:
      // A value above 0xFFFF cannot name a unit kind, so the condition fails rather than being
      // truncated.
      return n <= 0xFFFF && extraction::find_unit_of_kind(state, static_cast<std::uint16_t>(n)).has_value();
    case AchievementKind::CoreCount:
      return extraction::count_owned_cores(state) >= n;
    case AchievementKind::UnitCount:
      return state_byte(state, st::kUnitCount) >= n;
    case AchievementKind::PartyLevel:
      return state_byte(state, st::kPartyLevel) >= n;
    case AchievementKind::Money:
      return base::ByteReader(state).u32(st::kMoney).value_or(0) >= n;
    case AchievementKind::BattlesWon:
      return stats.won >= n;
    case AchievementKind::BestHit:
      return stats.best_hit >= n;
    case AchievementKind::LongestBattle:
      return stats.longest_battle >= n;
    // The state never meets these kinds. They unlock only through `battle_won`, `ending_reached`,
    // `lab_development` or the AllOthers pass in `unlock`.
    case AchievementKind::FlawlessStoryWin:
    case AchievementKind::FirstRoundWin:
    case AchievementKind::LabDevelopment:
    case AchievementKind::EndingInTime:
    case AchievementKind::AllOthers:
      return false;
  }
  return false;
}

// Already unlocked indices are skipped, and the rest come out in ascending table order.
std::vector<std::size_t> collect_reached_achievements(AchievementSet unlocked, std::span<const std::uint8_t> state,
                                                      const StatsRecord& stats, const formats::Progress& progress,
                                                      const AchievementArchive& archive) {
  std::vector<std::size_t> reached;
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    if (((unlocked >> i) & 1) != 0) continue;
    if (achievement_condition_met(kAchievementDefs[i], state, stats, progress, archive)) reached.push_back(i);
  }
  return reached;
}

// Decoding is lossy and never fails. Each line is trimmed, and lines that are empty, hold
// non-ASCII text or name no definition are ignored. A repeated id sets the same bit again.
AchievementSet parse_achievements_file(std::string_view text) {
  const std::u32string decoded =
      base::utf8_decode_lossy({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  AchievementSet set = 0;
  std::u32string_view rest = decoded;
  while (!rest.empty()) {
    const std::size_t end = rest.find(U'\n');
    const std::u32string_view line = trim(rest.substr(0, end));
    rest = end == std::u32string_view::npos ? std::u32string_view{} : rest.substr(end + 1);
    // Ids are plain ASCII, so a line with anything else names none.
    if (line.empty() || std::any_of(line.begin(), line.end(), [](char32_t c) { return c > 0x7F; })) continue;
    std::string ascii(line.size(), '\0');
    std::transform(line.begin(), line.end(), ascii.begin(), [](char32_t c) { return static_cast<char>(c); });
    if (const auto index = find_achievement(ascii)) set |= AchievementSet{1} << *index;
  }
  return set;
}

// The header comes first, then one id per unlocked definition in table order, each followed by
// '\n'. This is the format `parse_achievements_file` reads back.
std::string achievements_file_text(AchievementSet unlocked) {
  std::string text(kAchievementsFileHeader);
  text += '\n';
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    if (((unlocked >> i) & 1) == 0) continue;
    text += kAchievementDefs[i].id;
    text += '\n';
  }
  return text;
}

// An Unlocked report becomes an achievement event carrying a copy of the id, and any other report
// becomes a save report with its problem text.
GameEvent achievement_event(const AchievementReport& report) {
  if (const auto* unlocked = std::get_if<AchievementReport::Unlocked>(&report.kind)) {
    return GameEvent::Achievement{std::string(unlocked->id)};
  }
  return GameEvent::SaveReport{std::get<AchievementReport::Problem>(report.kind).text};
}

// With no storage nothing is read or written later. A read error is reported and a missing file is
// silent, and both leave the current set unchanged.
void Achievements::load(std::unique_ptr<platform::SaveStorage> storage) {
  storage_ = std::move(storage);
  if (!storage_) return;
  auto bytes = storage_->read();
  if (!bytes) {
    reports_.emplace_back(AchievementReport::Problem{to_string(bytes.error())});
    return;
  }
  if (!*bytes) return;
  const std::vector<std::uint8_t>& file = **bytes;
  unlocked_ = parse_achievements_file({reinterpret_cast<const char*>(file.data()), file.size()});
}

// The archive is built from the ROM once and then kept. A state whose progress cannot be read
// checks nothing.
void Achievements::check_progress(formats::RomImage rom, std::span<const std::uint8_t> state,
                                  const StatsRecord& stats) {
  if (stopped_) return;
  if (!archive_) archive_ = AchievementArchive::build(rom);
  const auto progress = formats::read_progress(state);
  if (!progress) return;
  const std::vector<std::size_t> reached = collect_reached_achievements(unlocked_, state, stats, *progress, *archive_);
  unlock(reached);
}

// Only won battles count. The first-round win is appended before the flawless story win (story
// flag 1, no own unit destroyed), so its report and popup come first.
void Achievements::battle_won(BattleOutcome outcome, const BattleStats& battle, std::uint8_t story) {
  if (stopped_ || outcome != BattleOutcome::Won) return;
  // The first-round win is told before the flawless one.
  std::vector<std::size_t> candidates;
  if (battle.rounds == 1) append_kind(candidates, AchievementKind::FirstRoundWin);
  if (story == 1 && battle.own_units_destroyed == 0) append_kind(candidates, AchievementKind::FlawlessStoryWin);
  unlock(candidates);
}

// `ending_seen_` holds the last step's value, so the unlock happens only on the step the ending
// starts running, and only while `play_frames` is below the limit.
void Achievements::ending_reached(bool running, const StatsRecord& stats) {
  if (stopped_) return;
  if (running && !ending_seen_ && stats.play_frames < kEndingFrameLimit) unlock_kind(AchievementKind::EndingInTime);
  ending_seen_ = running;
}

void Achievements::lab_development() {
  if (stopped_) return;
  unlock_kind(AchievementKind::LabDevelopment);
}

void Achievements::unlock_kind(AchievementKind kind) {
  std::vector<std::size_t> candidates;
  append_kind(candidates, kind);
  unlock(candidates);
}

// Candidates that are out of range or already unlocked are dropped, and a repeated candidate is
// dropped on its second appearance. Once every definition other than AllOthers is unlocked, the
// AllOthers ones unlock in the same call. The whole file is then rewritten, and a failed write
// becomes a report while the unlocks stay in memory.
void Achievements::unlock(std::span<const std::size_t> candidates) {
  std::vector<std::size_t> kept;
  for (const std::size_t index : candidates) {
    if (index >= kAchievementCount || is_unlocked(index)) continue;
    unlocked_ |= AchievementSet{1} << index;
    kept.push_back(index);
  }
  if (kept.empty()) return;

  AchievementSet others = 0;
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    if (kAchievementDefs[i].condition.kind != AchievementKind::AllOthers) others |= AchievementSet{1} << i;
  }
  if ((unlocked_ & others) == others) {
    for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
      if (kAchievementDefs[i].condition.kind != AchievementKind::AllOthers || is_unlocked(i)) continue;
      unlocked_ |= AchievementSet{1} << i;
      kept.push_back(i);
    }
  }

  for (const std::size_t index : kept) {
    reports_.emplace_back(AchievementReport::Unlocked{kAchievementDefs[index].id});
    popup_queue_.push_back(index);
  }

  if (!storage_) return;
  const std::string text = achievements_file_text(unlocked_);
  const auto written = storage_->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!written) reports_.emplace_back(AchievementReport::Problem{to_string(written.error())});
}

// Returns true only on the step a popup starts. A shown popup counts up to `kPopupFrames` and is
// cleared one step later. Everything queued meanwhile becomes the next popup: one index shows its
// name, and several show their count.
bool Achievements::advance_popup() {
  if (popup_) {
    if (timer_ >= kPopupFrames) {
      popup_.reset();
    } else {
      ++timer_;
    }
    return false;
  }
  if (popup_queue_.empty()) return false;
  if (popup_queue_.size() == 1) {
    popup_ = AchievementPopup{AchievementPopup::One{popup_queue_.front()}};
  } else {
    popup_ = AchievementPopup{AchievementPopup::Many{popup_queue_.size()}};
  }
  popup_queue_.clear();
  timer_ = 0;
  return true;
}

void Achievements::draw_popup(platform::Frame& frame, const HookList& hooks, const TextRenderer& renderer,
                              const gba::WindowSkin& skin) const {
  if (!popup_) return;
  const std::uint32_t t = timer_;
  // For example, t = 3 shows 18 rows, t = 100 shows all 48, t = 160 shows 36, and from t = 166 on
  // nothing is drawn.
  const std::uint32_t slide = t < kPopupSlideFrames ? t : t <= kPopupSlideEnd ? kPopupSlideEnd - t : 0;
  const std::size_t visible = std::min(slide, kPopupSlideFrames) * kPopupHeightCells;
  if (visible == 0) return;

  const std::string first = port_text(hooks, "port/achievements/unlocked");
  std::string second;
  if (const auto* one = std::get_if<AchievementPopup::One>(&popup_->shown)) {
    second = "\u2605 ";
    if (one->index < kAchievementCount) second += port_text(hooks, achievement_texts()[one->index].name.key);
  } else {
    const auto count = static_cast<std::uint32_t>(std::get<AchievementPopup::Many>(popup_->shown).count);
    const PortValue values[] = {{"count", count}};
    second = format_port_text(port_text(hooks, "port/achievements/many"), values);
  }

  const LatinFont& latin = renderer.latin();
  // Widths are rounded up to 8-pixel cells. A 100-pixel line needs 13 cells, so the window is 16
  // cells (128 pixels) wide, and from 27 cells on it is held at 30.
  const std::uint64_t cells = std::max((latin.line_width(first) + 7) / 8, (latin.line_width(second) + 7) / 8);
  const std::size_t width_cells = cells < kPopupGrowLimit ? static_cast<std::size_t>(cells) + 3 : kPopupMaxWidthCells;
  const std::size_t width = width_cells * 8;
  const std::size_t height = kPopupHeightCells * 8;

  platform::Frame window(width, height, platform::Rgb{0, 0, 0});
  draw_frame(skin, window, 0, 0, width_cells, kPopupHeightCells, 0);
  renderer.draw_text(window, 8, 8, first, skin.palette, false);
  renderer.draw_text(window, 8, 24, second, skin.palette, false);

  // The window's bottom rows, as many as show, go to the frame's top rows.
  const auto left = (static_cast<std::int64_t>(frame.width) - static_cast<std::int64_t>(width)) / 2;
  for (std::size_t row = 0; row < visible && row < frame.height; ++row) {
    // With 18 rows visible, the window's rows 30 to 47 go to the frame's rows 0 to 17, so the
    // window appears to slide down.
    const std::size_t source_row = height - visible + row;
    for (std::size_t x = 0; x < width; ++x) {
      const std::int64_t to = left + static_cast<std::int64_t>(x);
      if (to < 0 || to >= static_cast<std::int64_t>(frame.width)) continue;
      frame.at(static_cast<std::size_t>(to), row) = window.at(x, source_row);
    }
  }
}

// Reports reach the hooks in the order they were queued, and the queue is empty afterwards.
void Achievements::flush_reports(const HookList& hooks) {
  for (const AchievementReport& report : take_reports()) notify_hooks(hooks, achievement_event(report));
}

// Leaves the report list empty, so each report is handed out once.
std::vector<AchievementReport> Achievements::take_reports() { return std::exchange(reports_, {}); }

}  // namespace game
