/*
 * Tests the achievements: the id and text tables; unlocking with its reports, popup queue and file
 * writes; the achievements file format and loading; the conditions read from a state, the
 * statistics and the cartridge archive; battle and ending unlocks; the stopped switch; and the
 * popup's timing and drawing. fakes::MemorySave provides the storage and counts its writes, and
 * romkit builds whole states and a fixture cartridge. The helpers look ids up by name, so an
 * unknown id fails at index_of instead of testing some other bit.
 */
#include "game-core/records/achievements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extraction/maps.hpp"
#include "extraction/new_game.hpp"
#include "extraction/tellan_encounter.hpp"
#include "fakes/memory_storage.hpp"
#include "formats/progress.hpp"
#include "game-core/text/window_drawing.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "text-support/support.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using game::AchievementArchive;
using game::AchievementPopup;
using game::AchievementReport;
using game::Achievements;
using game::AchievementSet;
using game::kAchievementDefs;
using game::StatsRecord;
using platform::Frame;
using Index = std::vector<std::size_t>;

// value() throws for an unknown id, so a mistyped id fails the test instead of matching nothing.
std::size_t index_of(std::string_view id) { return game::find_achievement(id).value(); }
AchievementSet bit(std::string_view id) { return AchievementSet{1} << index_of(id); }
AchievementReport unlocked(std::string_view id) { return AchievementReport::Unlocked{id}; }

// A missing file reads as empty text.
std::string text_of(const std::optional<Bytes>& file) { return file ? std::string(file->begin(), file->end()) : ""; }
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Each text entry must sit at the same index as its definition, with its keys built from the id.
// Lookup is case-sensitive, so Chapter-1 is not found.
TEST(AchievementTable, IdsAndTextsStandInTheSameOrder) {
  ASSERT_EQ(game::achievement_texts().size(), kAchievementDefs.size());
  for (std::size_t i = 0; i < kAchievementDefs.size(); ++i) {
    const std::string id(kAchievementDefs[i].id);
    EXPECT_EQ(game::achievement_texts()[i].id, id);
    EXPECT_EQ(game::achievement_texts()[i].name.key, "port/achievement/" + id);
    EXPECT_EQ(game::achievement_texts()[i].help.key, "port/achievement/" + id + "-help");
    EXPECT_EQ(game::find_achievement(id), i);
  }
  EXPECT_EQ(game::find_achievement("Chapter-1"), std::nullopt);
}

// The duplicated index in one call and the whole second call both add nothing: one report, one
// queued popup, one write. The file is a header comment line followed by one id per line.
TEST(Achievements, UnlockingTwiceReportsQueuesAndWritesOnce) {
  fakes::MemorySave save;
  Achievements a;
  a.load(save.storage());
  EXPECT_TRUE(a.reports().empty());  // no file yet

  const Index chapter1{index_of("chapter-1"), index_of("chapter-1")};
  a.unlock(chapter1);
  a.unlock(chapter1);
  EXPECT_EQ(a.reports(), std::vector<AchievementReport>{unlocked("chapter-1")});
  EXPECT_EQ(a.popup_queue(), Index{0});
  EXPECT_EQ(save.disk->writes(), 1u);
  EXPECT_EQ(text_of(save.disk->file()), "# re-voraks-tellan achievements\nchapter-1\n");

  // Out of range and known candidates keep everything as it was.
  a.unlock(Index{31, 63, 1000, 0});
  EXPECT_EQ(a.reports().size(), 1u);
  EXPECT_EQ(save.disk->writes(), 1u);
  EXPECT_EQ(a.unlocked(), bit("chapter-1"));
}

// Indices 0 to 29 without engineer make 29 unlocks, and the legend stays locked while engineer is
// missing. Everything queued shows as a single Many popup, which empties the queue.
TEST(Achievements, TheLastOtherUnlocksTheLegendTooAndTheyAnnounceTogether) {
  fakes::MemorySave save;
  Achievements a;
  a.load(save.storage());
  Index all_but_engineer;
  for (std::size_t i = 0; i < 30; ++i) {
    if (i != index_of("engineer")) all_but_engineer.push_back(i);
  }
  a.unlock(all_but_engineer);
  EXPECT_FALSE(a.is_unlocked(index_of("legend-of-xolth")));
  EXPECT_TRUE(a.advance_popup());
  ASSERT_TRUE(a.popup());
  EXPECT_EQ(*a.popup(), (AchievementPopup{AchievementPopup::Many{29}}));
  EXPECT_TRUE(a.popup_queue().empty());
  (void)a.take_reports();
  while (a.popup()) a.advance_popup();

  // Unlocking engineer completes the rest, so the legend unlocks in the same step and is reported
  // and queued after it. The set is then full, and the second write holds all of it.
  a.lab_development();
  EXPECT_EQ(a.reports(), (std::vector<AchievementReport>{unlocked("engineer"), unlocked("legend-of-xolth")}));
  EXPECT_EQ(a.popup_queue(), (Index{index_of("engineer"), index_of("legend-of-xolth")}));
  EXPECT_EQ(a.unlocked(), game::kAllAchievements);
  EXPECT_EQ(save.disk->writes(), 2u);
  EXPECT_EQ(game::parse_achievements_file(text_of(save.disk->file())), game::kAllAchievements);

  // The two new unlocks again share one popup.
  EXPECT_TRUE(a.advance_popup());
  EXPECT_EQ(*a.popup(), (AchievementPopup{AchievementPopup::Many{2}}));
}

TEST(Achievements, TheEndingCountsWithinFifteenHoursOncePerStart) {
  struct Case {
    std::uint32_t play_frames;
    bool unlocks;
  };
  // 3,240,000 frames is 15 hours at 60 frames a second (15 * 3600 * 60), so one frame less still
  // unlocks and the limit itself does not.
  for (const Case c : {Case{0, true}, Case{3'239'999, true}, Case{3'240'000, false}, Case{0xFFFFFFFF, false}}) {
    Achievements a;
    a.ending_reached(true, StatsRecord{.play_frames = c.play_frames});
    EXPECT_EQ(a.is_unlocked(index_of("against-the-clock")), c.unlocks) << c.play_frames;
  }

  // Only the step on which the ending starts counts.
  Achievements a;
  // The ending starts here with too many frames. The next call with true is not a new start, so
  // its 10 frames do not count.
  a.ending_reached(true, StatsRecord{.play_frames = 3'240'000});
  a.ending_reached(true, StatsRecord{.play_frames = 10});
  EXPECT_EQ(a.unlocked(), 0u);
  // A false step ends the ending, and the following true starts it again and unlocks. The repeated
  // true reports nothing more.
  a.ending_reached(false, StatsRecord{.play_frames = 10});
  a.ending_reached(true, StatsRecord{.play_frames = 10});
  a.ending_reached(true, StatsRecord{.play_frames = 10});
  EXPECT_EQ(a.reports(), std::vector<AchievementReport>{unlocked("against-the-clock")});
}

TEST(Achievements, AFailedWriteReportsAProblemAndKeepsTheBit) {
  fakes::MemorySave save;
  // The write fails at its renaming step, so no file appears, yet the bit stays set in memory.
  save.disk->fail_writes_at(fakes::WriteStep::Renaming, "disk full");
  Achievements a;
  a.load(save.storage());
  a.unlock(Index{index_of("summit")});
  EXPECT_TRUE(a.is_unlocked(index_of("summit")));
  EXPECT_EQ(save.disk->file(), std::nullopt);

  auto hook = std::make_unique<text_test::RecordingHook>("console");
  const auto log = hook->log();
  game::HookList hooks;
  game::install_hook(hooks, std::move(hook));
  // flush_reports turns each report into an event for the installed hooks, in order: the unlock
  // first, then the failed write as a SaveReport. The report list is then emptied.
  a.flush_reports(hooks);
  EXPECT_EQ(*log, (std::vector<game::GameEvent>{game::GameEvent::Achievement{"summit"},
                                                game::GameEvent::SaveReport{"cannot write the save: disk full"}}));
  EXPECT_TRUE(a.reports().empty());

  // The next unlock writes the whole set, the earlier bit included.
  save.disk->fail_writes_at(std::nullopt);
  // With writes working again, the file holds both ids even though only veteran was just unlocked.
  a.unlock(Index{index_of("veteran")});
  EXPECT_EQ(text_of(save.disk->file()), "# re-voraks-tellan achievements\nsummit\nveteran\n");
}

TEST(AchievementsFile, AnyTextReads) {
  struct Case {
    std::string text;
    AchievementSet expected;
  };
  // Surrounding spaces, tabs, carriage returns and ideographic spaces are trimmed, and a last line
  // without a newline still counts. A line holding any other byte, an uppercase or unknown id, or
  // an id with text around it is ignored without affecting other lines; duplicates are harmless.
  const std::vector<Case> cases{
      {"", 0},
      {"# re-voraks-tellan achievements\n\n  \nnot-an-id\n", 0},
      {"  summit \r\n", bit("summit")},
      {"\tsummit\r", bit("summit")},
      {"summit", bit("summit")},
      {"\xE3\x80\x80summit\xE3\x80\x80\n", bit("summit")},  // ideographic spaces
      {"summit\xFF\nchapter-2\n", bit("chapter-2")},
      {"\xFF\xFE\x80\nsummit\n\xC3", bit("summit")},
      {"SUMMIT\nsummit-help\nsum mit\n", 0},
      {std::string("summit\0\n", 8), 0},
      {"veteran\nveteran\nchapter-1\n", bit("veteran") | bit("chapter-1")},
  };
  for (const Case& c : cases) EXPECT_EQ(game::parse_achievements_file(c.text), c.expected) << c.text;

  // Writing a set and parsing the text again returns the same set.
  const AchievementSet set = bit("chapter-1") | bit("chapter-10") | bit("legend-of-xolth");
  EXPECT_EQ(game::achievements_file_text(set),
            "# re-voraks-tellan achievements\nchapter-1\nchapter-10\nlegend-of-xolth\n");
  EXPECT_EQ(game::parse_achievements_file(game::achievements_file_text(set)), set);
}

TEST(AchievementsFile, LoadReplacesTheSetKeepsItWithoutAFileAndReportsAFailedRead) {
  fakes::MemorySave save;
  Achievements a;
  a.unlock(Index{index_of("summit")});
  (void)a.take_reports();

  // With no file, the unlocked set in memory is kept.
  a.load(save.storage());  // missing
  EXPECT_EQ(a.unlocked(), bit("summit"));

  // A failed read also keeps the set and leaves a Problem report with the reason.
  save.disk->fail_reads("no permission");
  a.load(save.storage());
  EXPECT_EQ(a.unlocked(), bit("summit"));
  EXPECT_EQ(a.reports(),
            std::vector<AchievementReport>{AchievementReport::Problem{"cannot read the save: no permission"}});

  save.disk->fail_reads(std::nullopt);
  // A readable file replaces the set, so the summit unlocked earlier is dropped; CRLF lines read
  // like LF ones.
  save.disk->set_file(bytes_of("# re-voraks-tellan achievements\r\nveteran\r\n"));
  a.load(save.storage());
  EXPECT_EQ(a.unlocked(), bit("veteran"));
}

// A whole state with the bytes given.
Bytes state_with(const std::map<std::size_t, std::uint8_t>& bytes, std::span<const std::size_t> flags = {}) {
  // Starts from the builder's whole state, then sets each listed byte and flag.
  romkit::GameStateBuilder b;
  for (const auto& [at, value] : bytes) b.u8(at, value);
  for (const std::size_t flag : flags) b.flag(flag);
  return std::move(b).take();
}

bool met(std::string_view id, const Bytes& state, const StatsRecord& stats = {},
         const AchievementArchive& archive = {}) {
  // Reads progress with value(), so the state must parse; the condition itself also gets the raw
  // state and the statistics.
  const auto progress = formats::read_progress(state).value();
  return game::achievement_condition_met(kAchievementDefs[index_of(id)], state, stats, progress, archive);
}

TEST(AchievementConditions, StateStatisticsAndArchive) {
  const std::size_t lost_data[] = {314, 315};
  const std::size_t only_314[] = {314};
  // lost-data needs flags 314 and 315 together.
  EXPECT_TRUE(met("lost-data", state_with({}, lost_data)));
  EXPECT_FALSE(met("lost-data", state_with({}, only_314)));

  // Each threshold is checked at its value and one below: the level byte at 3282 at 99, and the
  // byte at 13060 at 50.
  EXPECT_TRUE(met("summit", state_with({{3282, 99}})));
  EXPECT_FALSE(met("summit", state_with({{3282, 98}})));
  EXPECT_TRUE(met("full-hangar", state_with({{13060, 50}})));
  EXPECT_FALSE(met("full-hangar", state_with({{13060, 49}})));
  // 1,000,000 = 0x0F4240 and one less.
  EXPECT_TRUE(met("millionaire", state_with({{3368, 0x40}, {3369, 0x42}, {3370, 0x0F}})));
  EXPECT_FALSE(met("millionaire", state_with({{3368, 0x3F}, {3369, 0x42}, {3370, 0x0F}})));

  // tactics-master needs all 33 bytes from 13435 to 13467 set, and clearing the last one fails it.
  std::map<std::size_t, std::uint8_t> commands;
  for (std::size_t i = 13435; i <= 13467; ++i) commands[i] = 1;
  EXPECT_TRUE(met("tactics-master", state_with(commands)));
  commands[13467] = 0;
  EXPECT_FALSE(met("tactics-master", state_with(commands)));

  // Counted areas: researched kinds from 13282, cores from 13068; a unit's kind is the u16 at 6 of its record.
  const auto non_zero = [](std::size_t from, std::size_t n) {
    std::map<std::size_t, std::uint8_t> bytes;
    // Entries lie 3 bytes apart from `from`, with values 1 to n so that none is zero.
    for (std::size_t i = 0; i < n; ++i) bytes[from + 3 * i] = static_cast<std::uint8_t>(1 + i);
    return bytes;
  };
  // researcher counts at least 50 such entries, and core-forger at least 10.
  EXPECT_TRUE(met("researcher", state_with(non_zero(13282, 50))));
  EXPECT_FALSE(met("researcher", state_with(non_zero(13282, 49))));
  EXPECT_TRUE(met("core-forger", state_with(non_zero(13068, 10))));
  EXPECT_FALSE(met("core-forger", state_with(non_zero(13068, 9))));
  // Unit record 7 lies at 3372 + 56 * 7, and its kind at +6 read as a u16 is 144. Setting the high
  // byte makes it 400, so only an exact 144 passes.
  EXPECT_TRUE(met("lion-reborn", state_with({{3372 + 56 * 7 + 6, 144}})));
  EXPECT_FALSE(met("lion-reborn", state_with({{3372 + 56 * 7 + 6, 144}, {3372 + 56 * 7 + 7, 1}})));
  EXPECT_FALSE(met("lion-reborn", state_with({{3372 + 56 * 7 + 6, 143}})));

  const Bytes blank = state_with({});
  // defiance needs bit 25 of story_battles; bit 24 alone fails.
  EXPECT_TRUE(met("defiance", blank, StatsRecord{.story_battles = std::uint64_t{1} << 25}));
  EXPECT_FALSE(met("defiance", blank, StatsRecord{.story_battles = std::uint64_t{1} << 24}));
  // Statistic thresholds are checked at their value and one below: 300 wins, a best hit of 3000, a
  // 20-round battle.
  EXPECT_TRUE(met("veteran", blank, StatsRecord{.won = 300}));
  EXPECT_FALSE(met("veteran", blank, StatsRecord{.won = 299}));
  EXPECT_TRUE(met("devastating-blow", blank, StatsRecord{.best_hit = 3000}));
  EXPECT_FALSE(met("devastating-blow", blank, StatsRecord{.best_hit = 2999}));
  EXPECT_TRUE(met("war-of-attrition", blank, StatsRecord{.longest_battle = 20}));
  EXPECT_FALSE(met("war-of-attrition", blank, StatsRecord{.longest_battle = 19}));

  // The collections: empty lists are never complete; each listed item counts.
  const AchievementArchive archive{.data = {3, 152}, .chests = {0, 497}, .characters = {1, 86}};
  // Chest n counts as opened when flag 30 + n is set, so chests 0 and 497 use flags 30 and 527.
  const std::size_t chest_flags[] = {30, 527};
  // Data id n is found at 13282 + n. With no archive the lists are empty, and the archive is never
  // complete.
  EXPECT_FALSE(met("complete-archive", state_with({{13282 + 3, 1}, {13282 + 152, 1}})));
  EXPECT_TRUE(met("complete-archive", state_with({{13282 + 3, 1}, {13282 + 152, 1}}), {}, archive));
  EXPECT_FALSE(met("complete-archive", state_with({{13282 + 3, 1}}), {}, archive));
  EXPECT_FALSE(met("treasure-hunter", state_with({}, chest_flags)));
  EXPECT_TRUE(met("treasure-hunter", state_with({}, chest_flags), {}, archive));
  EXPECT_FALSE(met("treasure-hunter", state_with({}, std::span(chest_flags).first(1)), {}, archive));
  // A chest whose flag would lie past the last one is never opened.
  EXPECT_FALSE(met("treasure-hunter", state_with({}, chest_flags), {}, AchievementArchive{.chests = {498}}));
  // Character n is known when bit 0x20 of byte 13476 + 4 * n is set (1 gives 13480, 86 gives
  // 13820); 0xDF has every bit but that one.
  EXPECT_FALSE(met("whos-who", state_with({{13476 + 4, 0x20}, {13476 + 344, 0x20}})));
  EXPECT_TRUE(met("whos-who", state_with({{13476 + 4, 0x20}, {13476 + 344, 0x20}}), {}, archive));
  EXPECT_FALSE(met("whos-who", state_with({{13476 + 4, 0x20}, {13476 + 344, 0xDF}}), {}, archive));

  // The told kinds are never met by the check, whatever the state.
  for (const std::string_view id :
       {"engineer", "flawless-victory", "lightning-strike", "against-the-clock", "legend-of-xolth"}) {
    EXPECT_FALSE(met(id, state_with(commands), StatsRecord{.story_battles = ~0ull, .won = ~0u}, archive)) << id;
  }

  // Bytes outside a short image count as 0.
  const Bytes short_state(100, 0xFF);
  // The progress claims level 99, but summit still fails: the check reads the state's own byte,
  // which lies past these 100 bytes.
  const formats::Progress rich{.party_level = 99};
  EXPECT_FALSE(game::achievement_condition_met(kAchievementDefs[index_of("summit")], short_state, {}, rich, archive));
}

TEST(Achievements, BattlesUnlockOnlyWhenWon) {
  const game::BattleStats flawless_first_round{.rounds = 1};
  Achievements a;
  // Lost and Retreated unlock nothing, even in one round. A win that loses a unit, or a lossless
  // win with 0 as the last argument, unlocks nothing either.
  a.battle_won(game::BattleOutcome::Lost, flawless_first_round, 1);
  a.battle_won(game::BattleOutcome::Retreated, flawless_first_round, 1);
  a.battle_won(game::BattleOutcome::Won, game::BattleStats{.own_units_destroyed = 1, .rounds = 2}, 1);
  a.battle_won(game::BattleOutcome::Won, game::BattleStats{.rounds = 2}, 0);
  EXPECT_EQ(a.unlocked(), 0u);

  // A lossless one-round win with 1 unlocks lightning-strike and flawless-victory, and both share
  // one popup.
  a.battle_won(game::BattleOutcome::Won, flawless_first_round, 1);
  // The first-round win is told first.
  EXPECT_EQ(a.reports(), (std::vector<AchievementReport>{unlocked("lightning-strike"), unlocked("flawless-victory")}));
  EXPECT_EQ(a.popup_queue(), (Index{index_of("lightning-strike"), index_of("flawless-victory")}));
  EXPECT_TRUE(a.advance_popup());
  EXPECT_EQ(*a.popup(), (AchievementPopup{AchievementPopup::Many{2}}));
}

TEST(Achievements, ProgressIsCheckedOnWholeStatesUnlessStopped) {
  const Bytes rom = romkit::make_fixture_rom();
  const std::size_t flags[] = {324, 344, 314};
  const Bytes state = state_with({{3282, 99}}, flags);

  Achievements a;
  // While stopped, every entry point unlocks nothing and the archive is not built.
  a.set_stopped(true);
  a.check_progress(rom, state, StatsRecord{});
  a.battle_won(game::BattleOutcome::Won, game::BattleStats{.rounds = 1}, 0);
  a.ending_reached(true, StatsRecord{});
  a.lab_development();
  EXPECT_EQ(a.unlocked(), 0u);
  EXPECT_FALSE(a.archive());

  a.set_stopped(false);
  // A prefix of 16143 bytes is not taken as a whole state, so nothing unlocks even with 300 wins.
  a.check_progress(rom, std::span(state).first(16143), StatsRecord{.won = 300});
  EXPECT_EQ(a.unlocked(), 0u);
  ASSERT_TRUE(a.archive());  // built before the state is looked at

  // With the whole state, the chapter flags, level 99 and 300 wins all count. Checking the same
  // state again adds no report.
  a.check_progress(rom, state, StatsRecord{.won = 300});
  EXPECT_EQ(a.reports(), (std::vector<AchievementReport>{unlocked("chapter-1"), unlocked("chapter-2"),
                                                         unlocked("summit"), unlocked("veteran")}));
  a.check_progress(rom, state, StatsRecord{.won = 300});
  EXPECT_EQ(a.reports().size(), 4u);
}

TEST(AchievementArchive, GathersTheCartridgeLists) {
  const Bytes rom = romkit::make_fixture_rom();
  // data must be sorted without duplicates and hold the fixed ids and every encounter enemy kind.
  // chests and characters come straight from the extraction lists; characters are empty when group
  // 10 cannot be listed.
  const AchievementArchive archive = AchievementArchive::build(rom);
  EXPECT_EQ(archive.chests, extraction::list_kind4_object_ids(rom));
  EXPECT_TRUE(std::is_sorted(archive.data.begin(), archive.data.end()));
  EXPECT_EQ(std::adjacent_find(archive.data.begin(), archive.data.end()), archive.data.end());
  for (const int id : {6, 17, 149})
    EXPECT_TRUE(std::binary_search(archive.data.begin(), archive.data.end(), static_cast<std::uint8_t>(id)));
  for (const std::uint8_t kind : extraction::list_encounter_enemy_kinds(rom)) {
    EXPECT_TRUE(std::binary_search(archive.data.begin(), archive.data.end(), kind)) << int{kind};
  }
  EXPECT_EQ(archive.characters, extraction::list_group_characters(rom, 10).value_or(std::vector<std::uint8_t>{}));

  // A chest's reward gives its data when it names one and holds no item. Rewards are 12 bytes from
  // 0x66BCE4: the name index at 4, the item at 9 (255 none); chests 3 and 9 lie past the fixture's.
  ASSERT_EQ(archive.chests, (std::vector<std::uint16_t>{0, 3, 9}));
  // Chest 3's reward names 201 and holds no item (255), so 201 joins the data in its sorted place.
  // Chest 9 names 202 but holds item 4, so 202 stays out.
  Bytes patched = rom;
  const auto reward = [&](std::size_t n, std::uint8_t name, std::uint8_t item) {
    for (std::size_t i = 0; i < 12; ++i) patched[0x66BCE4 + 12 * n + i] = 0;
    patched[0x66BCE4 + 12 * n + 4] = name;
    patched[0x66BCE4 + 12 * n + 6] = 0xFF;
    patched[0x66BCE4 + 12 * n + 7] = 0xFF;
    patched[0x66BCE4 + 12 * n + 8] = 0xFF;
    patched[0x66BCE4 + 12 * n + 9] = item;
  };
  reward(3, 201, 255);
  reward(9, 202, 4);
  const AchievementArchive with_rewards = AchievementArchive::build(patched);
  Bytes expected = archive.data;
  expected.insert(std::upper_bound(expected.begin(), expected.end(), std::uint8_t{201}), std::uint8_t{201});
  ASSERT_FALSE(std::binary_search(archive.data.begin(), archive.data.end(), std::uint8_t{201}));
  ASSERT_FALSE(std::binary_search(archive.data.begin(), archive.data.end(), std::uint8_t{202}));
  EXPECT_EQ(with_rewards.data, expected);

  // Without a cartridge every list but the fixed data is empty.
  const AchievementArchive bare = AchievementArchive::build({});
  EXPECT_TRUE(bare.chests.empty());
  EXPECT_TRUE(bare.characters.empty());
  EXPECT_EQ(bare.data.size(), 23u);
}

TEST(AchievementPopupTiming, OneAtATimeForItsFrames) {
  Achievements a;
  // advance_popup returns true only when it starts showing a popup, and the timer counts the
  // frames that popup has been shown.
  EXPECT_FALSE(a.advance_popup());
  a.unlock(Index{index_of("summit")});
  EXPECT_TRUE(a.advance_popup());
  EXPECT_EQ(*a.popup(), (AchievementPopup{AchievementPopup::One{index_of("summit")}}));
  EXPECT_EQ(a.popup_timer(), 0u);

  // A second unlock waits in the queue while the first is shown.
  a.unlock(Index{index_of("veteran")});  // waits for the shown one
  // Frames 1 to 165 keep the first popup on screen. The next call takes it down without starting
  // another, and the call after that starts veteran.
  for (std::uint32_t t = 1; t <= 165; ++t) {
    EXPECT_FALSE(a.advance_popup());
    ASSERT_EQ(a.popup_timer(), t);
  }
  EXPECT_TRUE(a.popup());
  EXPECT_FALSE(a.advance_popup());
  EXPECT_FALSE(a.popup());
  EXPECT_TRUE(a.advance_popup());
  EXPECT_EQ(*a.popup(), (AchievementPopup{AchievementPopup::One{index_of("veteran")}}));
}

// Port texts of known widths: full-width characters are 8 pixels each.
class PortTexts : public game::GameHook {
 public:
  explicit PortTexts(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return "texts"; }
  // Only the popup's heading and summit's name are supplied; any other key gives nullopt.
  std::optional<std::string> port_text(std::string_view key) const override {
    if (key == "port/achievements/unlocked") return "あいう";
    if (key == "port/achievement/summit") return name_;
    return std::nullopt;
  }

 private:
  std::string name_;
};

// Built once and shared by every scene.
const text_test::FixtureFont& fixture_font() {
  static const text_test::FixtureFont f;
  return f;
}

// Starts with summit unlocked and its popup showing at timer 0. at(t) advances the popup to frame
// t and draws it on a fresh backdrop frame, so pixels off the popup stay the backdrop.
struct PopupScene {
  gba::WindowSkin skin = text_test::skin_of(64);
  game::TextRenderer renderer = fixture_font().renderer();
  game::HookList hooks;
  Achievements a;

  explicit PopupScene(std::string name) {
    game::install_hook(hooks, std::make_unique<PortTexts>(std::move(name)));
    a.unlock(Index{index_of("summit")});
    a.advance_popup();
  }
  Frame at(std::uint32_t t) {
    while (a.popup_timer() < t) a.advance_popup();
    Frame frame(240, 160, text_test::kBackdrop);
    a.draw_popup(frame, hooks, renderer, skin);
    return frame;
  }
};

// n copies of one full-width character, for lines of known width.
std::string full_width(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "あ";
  return s;
}

// True when every pixel outside the band `width` pixels wide from `left`, over the top `rows`
// rows, is still the backdrop.
bool untouched_outside(const Frame& frame, std::size_t left, std::size_t width, std::size_t rows) {
  for (std::size_t y = 0; y < frame.height; ++y) {
    for (std::size_t x = 0; x < frame.width; ++x) {
      const bool inside = y < rows && x >= left && x < left + width;
      if (!inside && frame.at(x, y) != text_test::kBackdrop) return false;
    }
  }
  return true;
}

TEST(AchievementPopupDrawing, SlidesDownCentredAndUpAgain) {
  // "★ " and ten characters: 12 cells of line, a window of 15 cells (120 pixels) from x 60.
  PopupScene s(full_width(10));
  // At frame 0 nothing is drawn yet.
  EXPECT_EQ(s.at(0), Frame(240, 160, text_test::kBackdrop));

  // At frame 8 the whole 6-cell (48-row) window shows, centred: (240 - 120) / 2 = 60.
  const Frame full = s.at(8);
  EXPECT_TRUE(untouched_outside(full, 60, 120, 48));
  // Its frame tiles stand where the skin's frame of 15 x 6 cells has them.
  Frame frame_only(120, 48, platform::Rgb{0, 0, 0});
  // The frame alone is drawn into a separate image, so its corner tiles can be compared with the
  // popup's.
  game::draw_frame(s.skin, frame_only, 0, 0, 15, 6, 0);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{112, 0}, std::pair{0, 40}, std::pair{112, 40}}) {
    EXPECT_NE(text_test::tile_at(frame_only, s.skin, x, y), -1);
    EXPECT_EQ(text_test::tile_at(full, s.skin, 60 + x, y), text_test::tile_at(frame_only, s.skin, x, y));
  }
  // and the lines are drawn inside it.
  std::size_t text_pixels = 0;
  // Pixels that differ from the bare frame belong to the text.
  for (std::size_t y = 0; y < 48; ++y) {
    for (std::size_t x = 0; x < 120; ++x)
      if (full.at(60 + x, y) != frame_only.at(x, y)) ++text_pixels;
  }
  EXPECT_GT(text_pixels, 0u);

  // Three frames in, the window's bottom 18 rows show at the top; on its way up, 36 rows.
  PopupScene rising(full_width(10));
  const Frame three = rising.at(3);
  const Frame later = rising.at(160);
  for (const auto& [frame, rows] : {std::pair{&three, 18u}, std::pair{&later, 36u}}) {
    EXPECT_TRUE(untouched_outside(*frame, 60, 120, rows)) << rows;
    for (std::size_t y = 0; y < rows; ++y) {
      // Row y on screen must equal row 48 - rows + y of the full window, so the window is shifted
      // up, not squeezed.
      for (std::size_t x = 60; x < 180; ++x) ASSERT_EQ(frame->at(x, y), full.at(x, 48 - rows + y)) << rows;
    }
  }
  // At frame 165 the popup is still drawn.
  EXPECT_NE(rising.at(165), Frame(240, 160, text_test::kBackdrop));
}

TEST(AchievementPopupDrawing, WideLinesTakeTheWholeWidth) {
  // 24 characters after the star: 26 cells, a window of 29 cells; 25 give the full 30.
  EXPECT_TRUE(untouched_outside(PopupScene(full_width(24)).at(8), 4, 232, 48));
  const Frame wide = PopupScene(full_width(25)).at(8);
  // The 30-cell window fills the screen from x 0, and both far corners are drawn.
  EXPECT_TRUE(untouched_outside(wide, 0, 240, 48));
  EXPECT_NE(wide.at(0, 0), text_test::kBackdrop);
  EXPECT_NE(wide.at(239, 47), text_test::kBackdrop);
}

}  // namespace
