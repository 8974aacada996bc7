#pragma once

// The enhanced mode's 31 achievements: which are unlocked, when a condition is met, the small text
// file beside the saves that keeps the unlocked set, the reports waiting for the hooks, and the
// window that slides down from the top of the screen to announce an unlock.
//
// The game owns one `Achievements` and calls it at fixed points: `ending_reached` every step,
// `check_progress` now and then on a quiet field, `battle_won` after a battle's statistics,
// `lab_development` when a lab has built a unit, `advance_popup` every step the screen is not
// fading, and `flush_reports` to hand what happened to the hooks.
//
// The achievements file: UTF-8 text, lines ended by "\n", the header line then the id of every
// unlocked achievement in table order. Any text reads: each line that, trimmed of white space,
// equals an id sets that id; every other line is ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/progress.hpp"
#include "formats/rom.hpp"
#include "game-core/text/battle_result.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/records/stats.hpp"
#include "game-core/text/text_renderer.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/storage.hpp"
#include "platform/video.hpp"

namespace game {

enum class AchievementKind : std::uint8_t {
  StoryFlags = 0,         // every listed story flag is set
  StoryBattle = 1,        // story battle n was won
  ResearchCount = 2,      // at least n Vorak kinds researched
  ArchiveComplete = 3,    // every Xolth data the game gives is held
  ChestsOpened = 4,       // every chest's flag is set
  CharactersMet = 5,      // every character of the groups is in the guide
  DeckCommands = 6,       // all 33 deck commands learned
  UnitKind = 7,           // a unit of that Vorak kind is owned
  CoreCount = 8,          // at least n kinds of core owned
  UnitCount = 9,          // at least n units held
  PartyLevel = 10,        // party level at least n
  Money = 11,             // money at least n
  BattlesWon = 12,        // at least n battles won
  BestHit = 13,           // a blow of at least n damage
  LongestBattle = 14,     // a battle of at least n rounds
  FlawlessStoryWin = 15,  // tested when a story battle is won without losing a unit
  FirstRoundWin = 16,     // tested when a battle is won in round 1
  LabDevelopment = 17,    // a lab developed a unit
  EndingInTime = 18,      // the ending reached within 15 hours of play
  AllOthers = 19,         // every other achievement is unlocked
};

inline constexpr std::size_t kMaxConditionFlags = 2;

struct AchievementCondition {
  AchievementKind kind = AchievementKind::StoryFlags;
  std::uint32_t value = 0;  // n, or the Vorak kind
  std::array<std::uint16_t, kMaxConditionFlags> flags{};
  std::uint8_t flag_count = 0;

  constexpr std::span<const std::uint16_t> story_flags() const noexcept { return {flags.data(), flag_count}; }
};

// An achievement's bit in the unlocked set and its place in the menu are its index in the table.
// Its name and help line are the port texts of achievement_texts() at the same index.
struct AchievementDef {
  std::string_view id;
  AchievementCondition condition;
};

namespace achievement_detail {
constexpr AchievementDef flags(std::string_view id, std::uint16_t a) {
  return {id, {AchievementKind::StoryFlags, 0, {a, 0}, 1}};
}
constexpr AchievementDef flags(std::string_view id, std::uint16_t a, std::uint16_t b) {
  return {id, {AchievementKind::StoryFlags, 0, {a, b}, 2}};
}
constexpr AchievementDef count(std::string_view id, AchievementKind kind, std::uint32_t n) {
  return {id, {kind, n, {}, 0}};
}
constexpr AchievementDef feat(std::string_view id, AchievementKind kind) { return {id, {kind, 0, {}, 0}}; }
}  // namespace achievement_detail

inline constexpr std::array<AchievementDef, kAchievementCount> kAchievementDefs = [] {
  using achievement_detail::count;
  using achievement_detail::feat;
  using achievement_detail::flags;
  using K = AchievementKind;
  return std::array<AchievementDef, kAchievementCount>{
      flags("chapter-1", 324),
      flags("chapter-2", 344),
      flags("chapter-3", 365),
      flags("chapter-4", 376),
      flags("chapter-5", 404),
      flags("chapter-6", 427),
      flags("chapter-7", 434),
      flags("chapter-8", 303),
      flags("chapter-9", 311),
      flags("chapter-10", 316),
      flags("old-rivals", 420),
      count("defiance", K::StoryBattle, 25),
      flags("lost-data", 314, 315),
      count("researcher", K::ResearchCount, 50),
      feat("complete-archive", K::ArchiveComplete),
      feat("treasure-hunter", K::ChestsOpened),
      feat("whos-who", K::CharactersMet),
      feat("tactics-master", K::DeckCommands),
      count("lion-reborn", K::UnitKind, 144),
      count("core-forger", K::CoreCount, 10),
      count("full-hangar", K::UnitCount, 50),
      feat("engineer", K::LabDevelopment),
      count("summit", K::PartyLevel, 99),
      count("millionaire", K::Money, 1'000'000),
      count("veteran", K::BattlesWon, 300),
      count("devastating-blow", K::BestHit, 3000),
      count("war-of-attrition", K::LongestBattle, 20),
      feat("flawless-victory", K::FlawlessStoryWin),
      feat("lightning-strike", K::FirstRoundWin),
      feat("against-the-clock", K::EndingInTime),
      feat("legend-of-xolth", K::AllOthers),
  };
}();

// Bit i for definition i.
using AchievementSet = std::uint64_t;
inline constexpr AchievementSet kAllAchievements = (AchievementSet{1} << kAchievementCount) - 1;

// The index of the definition with this id.
std::optional<std::size_t> find_achievement(std::string_view id) noexcept;

// What the ROM holds for the collection achievements, built once.
struct AchievementArchive {
  std::vector<std::uint8_t> data;        // Xolth data the game gives, sorted, distinct
  std::vector<std::uint16_t> chests;     // the chests' values, sorted, distinct
  std::vector<std::uint8_t> characters;  // the characters of groups 0 to 9; empty when one is missing

  static AchievementArchive build(formats::RomImage rom);
  friend bool operator==(const AchievementArchive&, const AchievementArchive&) = default;
};

// Whether a progress condition (kinds 0 to 14) is met; false for the kinds that are told, not
// checked. A byte outside the state counts as 0.
bool achievement_condition_met(const AchievementDef& def, std::span<const std::uint8_t> state, const StatsRecord& stats,
                               const formats::Progress& progress, const AchievementArchive& archive);

// The definitions not in `unlocked` whose condition is met, in table order.
std::vector<std::size_t> collect_reached_achievements(AchievementSet unlocked, std::span<const std::uint8_t> state,
                                                      const StatsRecord& stats, const formats::Progress& progress,
                                                      const AchievementArchive& archive);

inline constexpr std::string_view kAchievementsFileHeader = "# re-voraks-tellan achievements";

AchievementSet parse_achievements_file(std::string_view text);
std::string achievements_file_text(AchievementSet unlocked);

struct AchievementReport {
  struct Unlocked {
    std::string_view id;
    friend bool operator==(const Unlocked&, const Unlocked&) = default;
  };
  struct Problem {
    std::string text;
    friend bool operator==(const Problem&, const Problem&) = default;
  };
  using Kind = std::variant<Unlocked, Problem>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> AchievementReport(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const AchievementReport&, const AchievementReport&) = default;
};

// The event that tells the hooks: Achievement with the id, or SaveReport with the problem.
GameEvent achievement_event(const AchievementReport& report);

// The announcement on screen: one achievement by index, or a count of several.
struct AchievementPopup {
  struct One {
    std::size_t index = 0;
    friend bool operator==(const One&, const One&) = default;
  };
  struct Many {
    std::size_t count = 0;
    friend bool operator==(const Many&, const Many&) = default;
  };
  std::variant<One, Many> shown;
  friend bool operator==(const AchievementPopup&, const AchievementPopup&) = default;
};

// The song that greets an announcement.
inline constexpr std::uint16_t kAchievementSong = 53;
// Play time below which the ending counts as reached in time: 15 hours of 60 frames.
inline constexpr std::uint32_t kEndingFrameLimit = 3'240'000;
// The announcement goes away on the step that finds its timer here.
inline constexpr std::uint32_t kPopupFrames = 165;

class Achievements {
 public:
  Achievements() = default;

  // Reads the file: its set replaces the unlocked one; a missing file keeps the set; a failed read
  // queues a problem. Writes go to this storage from now on.
  void load(std::unique_ptr<platform::SaveStorage> storage);

  // Unlocks what the state and statistics have reached. Nothing for a state image that is not whole.
  void check_progress(formats::RomImage rom, std::span<const std::uint8_t> state, const StatsRecord& stats);
  // A won battle in its first round, or a won story battle without a unit lost.
  void battle_won(BattleOutcome outcome, const BattleStats& battle, std::uint8_t story);
  // Told every step whether the ending is running; unlocks once per start when within the time.
  void ending_reached(bool running, const StatsRecord& stats);
  void lab_development();

  // Sets the candidates (indices up to 30, repeats counted once) not yet unlocked, adds the last
  // one when every other is unlocked, reports and queues each, and writes the file once. Nothing
  // happens when no candidate is new.
  void unlock(std::span<const std::size_t> candidates);

  // The game's switch that stops achievements: while it is set, check_progress, battle_won,
  // ending_reached and lab_development do nothing.
  bool stopped() const noexcept { return stopped_; }
  void set_stopped(bool stopped) noexcept { stopped_ = stopped; }

  // One step of the announcement: a shown one counts its timer up and ends at kPopupFrames; else
  // the queued indices become the next one. True when a new one starts, and the game then plays
  // kAchievementSong.
  bool advance_popup();
  // The announcement's window, slid down from the top of the frame by its timer.
  void draw_popup(platform::Frame& frame, const HookList& hooks, const TextRenderer& renderer,
                  const gba::WindowSkin& skin) const;

  // Sends every waiting report to the hooks, in order, and empties the list.
  void flush_reports(const HookList& hooks);
  // Takes the waiting reports.
  std::vector<AchievementReport> take_reports();

  AchievementSet unlocked() const noexcept { return unlocked_; }
  bool is_unlocked(std::size_t index) const noexcept { return index < 64 && ((unlocked_ >> index) & 1) != 0; }
  const std::vector<AchievementReport>& reports() const noexcept { return reports_; }
  const std::vector<std::size_t>& popup_queue() const noexcept { return popup_queue_; }
  const std::optional<AchievementPopup>& popup() const noexcept { return popup_; }
  std::uint32_t popup_timer() const noexcept { return timer_; }
  const std::optional<AchievementArchive>& archive() const noexcept { return archive_; }

 private:
  void unlock_kind(AchievementKind kind);

  AchievementSet unlocked_ = 0;
  std::unique_ptr<platform::SaveStorage> storage_;
  std::vector<AchievementReport> reports_;
  std::vector<std::size_t> popup_queue_;
  std::optional<AchievementPopup> popup_;
  std::uint32_t timer_ = 0;
  std::optional<AchievementArchive> archive_;
  bool ending_seen_ = false;
  bool stopped_ = false;
};

}  // namespace game
