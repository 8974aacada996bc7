/*
 * Tests of the game frame, run against the fixture cartridge: the ways a game starts, what one
 * step does (failed phases kept, button lag, the name entry, the title demo, play time, auto
 * text), hooks, map songs, play mode, translation, save-slot summaries and moving a game. Each
 * test builds a Game through make, which aborts on a construction error, drives it with step_ok,
 * and watches it through a RecordingHook's event log and the game's own accessors. ScriptedScreens
 * from the support header take the place of the title and the demo, so a test can set title
 * actions, idle counts and load or step failures through a shared Script.
 */
#include "game-core/game/game.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "extraction/maps.hpp"
#include "extraction/new_game.hpp"
#include "extraction/tellan_text.hpp"
#include "fakes/memory_storage.hpp"
#include "formats/progress.hpp"
#include "game-core/text/port_text.hpp"
#include "game_test_support.hpp"
#include "romkit/game_state.hpp"
#include "romkit/sound.hpp"

namespace {

using game::Game;
using game::GameEvent;
using game::GamePhaseKind;
using namespace game_test;

// Unwraps a constructor's result. On error it records a gtest failure with the formatted error and
// aborts, because a function returning Game has no value it could hand back.
Game make(base::Expected<Game, game::GameError> made) {
  if (!made) {
    ADD_FAILURE() << fmt::format("{}", made.error());
    std::abort();
  }
  return std::move(*made);
}

// One step with the given buttons. ASSERT_TRUE only returns from this helper, so a caller goes on
// after a failed step unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
void step_ok(Game& game, platform::ButtonSet buttons = {}) {
  const auto stepped = game.step(buttons);
  ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
}

// True when every sample is zero; an empty span also counts as silent, since all_of is true on no
// elements.
bool silent(std::span<const std::int16_t> samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

// A logo game with scripted screens, stepped to the title.
Game at_title(const std::shared_ptr<Script>& script) {
  // kLogoSteps steps take the logo to the title; the first test shows the title arriving on the
  // last of them.
  Game game = make(Game::new_with_logo(fixture_rom()));
  game.set_screens(std::make_unique<ScriptedScreens>(script));
  for (std::uint32_t i = 0; i < game::kLogoSteps; ++i) step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  return game;
}

// The loop starts at 1, so it runs kLogoSteps - 1 steps and leaves the step that ends the logo for
// after it.
TEST(GameStart, TheLogoIsSilentAndTheTitleComesOnTheStep435WithItsSong) {
  Game game = make(Game::new_with_logo(fixture_rom()));
  const auto log = record(game);
  ASSERT_EQ(game.phase_kind(), GamePhaseKind::Logo);
  for (std::uint32_t i = 1; i < game::kLogoSteps; ++i) {
    step_ok(game);
    ASSERT_EQ(game.phase_kind(), GamePhaseKind::Logo) << i;
    ASSERT_TRUE(silent(game.sound_output())) << i;
  }
  EXPECT_TRUE(events_of<GameEvent::SongStarted>(*log).empty());
  EXPECT_TRUE(events_of<GameEvent::TitleShown>(*log).empty());

  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  // Frame 435, then the title and its cue-0 song (song 1).
  ASSERT_GE(log->size(), 3u);
  // Only the events of the final step matter here: its Frame, then the title, then the song, in
  // that order.
  const std::vector<GameEvent> tail(log->end() - 3, log->end());
  EXPECT_EQ(tail, (std::vector<GameEvent>{GameEvent::Frame{435}, GameEvent::TitleShown{},
                                          GameEvent::SongStarted{romkit::kSongSquare}}));
  EXPECT_FALSE(game.sound_driver().is_song_stopped(1));
  EXPECT_FALSE(silent(game.sound_output()));
}

// Game::create with no start path stays Blank: Start does nothing, yet step_count still counts
// every step.
TEST(GameStart, ABareGameStaysBlankAndDrawsBlack) {
  Game game = make(Game::create(fixture_rom()));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Blank);
  for (int i = 0; i < 5; ++i) step_ok(game, press(platform::buttons::start));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Blank);
  EXPECT_EQ(game.step_count(), 5u);
  platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
  // draw overwrites the whole frame with black, so none of the {1, 2, 3} fill may remain.
  game.draw(frame);
  EXPECT_EQ(frame, platform::Frame(240, 160, platform::Rgb{}));
}

TEST(GameStart, TheFirstRoomStartIsAFieldInMap4WithTheOpeningDoneAndCue3Playing) {
  Game game = make(Game::new_in_first_room(fixture_rom()));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Field);
  ASSERT_TRUE(game.field());
  EXPECT_EQ(game.field()->map, 4u);
  EXPECT_EQ(game.field()->objects[0].cell_x, 5u);
  EXPECT_EQ(game.field()->objects[0].cell_y, 2u);
  // Flag 287 is the mark that the opening has already run.
  EXPECT_TRUE(game.windows().has_flag(287));
  EXPECT_FALSE(game.sound_driver().is_song_stopped(romkit::kSongNoise));  // cue 3 is song 7
  step_ok(game);
  platform::Frame drawn(240, 160, platform::Rgb{1, 2, 3});
  // The field is the only thing drawn: the game's picture must equal the field drawn alone onto
  // black.
  game.draw(drawn);
  platform::Frame field_alone(240, 160, platform::Rgb{});
  game.field()->draw(field_alone);
  EXPECT_EQ(drawn, field_alone);
}

TEST(GameStart, ADialogueTableThatDoesNotReadFailsWithItsText) {
  // A dialogue table whose pointer leaves the image: its table error, as text.
  auto rom = romkit::make_fixture_rom();
  // rom_offset_for_revision turns the address into an offset in the fixture's revision; four 0xFF
  // bytes send the table pointer outside the image.
  const auto table = formats::rom_offset_for_revision(rom, 0x74FC54);
  std::fill_n(rom.begin() + static_cast<std::ptrdiff_t>(table), 4, std::uint8_t{0xFF});
  // The expected error comes from the same loader, so the test checks that Game::create hands its
  // text on unchanged inside GameError::Text.
  const auto expected_text = extraction::load_text_table(rom, "dialogue");
  ASSERT_FALSE(expected_text);
  const auto made = Game::create(std::make_shared<const std::vector<std::uint8_t>>(rom));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), game::GameError(game::GameError::Text{to_string(expected_text.error())}));
}

TEST(GameStep, AFailingPhaseIsPutBackNotLeftBlank) {
  auto script = std::make_shared<Script>();
  // load_title fails on the step that would end the logo; that step returns a Boot error and the
  // logo stays the phase instead of leaving none.
  script->load_failure = extraction::AssetError(extraction::AssetError::TooShort{10, "title tiles"});
  Game game = make(Game::new_with_logo(fixture_rom()));
  game.set_screens(std::make_unique<ScriptedScreens>(script));
  for (std::uint32_t i = 1; i < game::kLogoSteps; ++i) step_ok(game);
  const auto failed = game.step({});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<game::GameError::Boot>(failed.error().kind));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Logo);

  // Once the title loads, the next step gets there; a title that fails stays the phase.
  script->load_failure.reset();
  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  // Once the title is in place, its own step fails with the script error wrapped as
  // GameError::Script, and the title stays.
  script->title_failure = game::ScriptError(game::ScriptError::NoSuchString{7});
  const auto title_failed = game.step({});
  ASSERT_FALSE(title_failed);
  EXPECT_EQ(title_failed.error(), game::GameError(game::GameError::Script{*script->title_failure}));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
}

TEST(GameStep, AButtonActsOneStepLaterAndAHeldStartCountsOnce) {
  auto script = std::make_shared<Script>();
  Game game = at_title(script);
  const auto log = record(game);
  // Start is held from the first step; a button acts one step after it is passed, so the first
  // step starts no song.
  const auto start = press(platform::buttons::start);
  step_ok(game, start);
  EXPECT_TRUE(events_of<GameEvent::SongStarted>(*log).empty());
  log->clear();
  step_ok(game, start);
  // With no hook answering, cue 4 is song 61, reported first in the step after the Frame event.
  ASSERT_GE(log->size(), 2u);
  // Index 0 is the step's Frame event, so the song follows it at index 1.
  EXPECT_EQ((*log)[1], GameEvent(GameEvent::SongStarted{61}));
  // Keeping Start held for three more steps and then letting go adds no second song: a held button
  // counts once.
  for (int i = 0; i < 3; ++i) step_ok(game, start);
  step_ok(game);
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*log).size(), 1u);

  // A hook's answer replaces the cue's song.
  auto answers = std::make_shared<std::vector<GameEvent>>();
  // The hook answers 5 for every cue. Start is pressed again after the release at the step before,
  // and acts on the second of these two steps.
  game::install_hook(game.hooks(), std::make_unique<RecordingHook>(answers, "chooser", 5));
  step_ok(game, start);
  step_ok(game, start);
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*answers), (std::vector<GameEvent::SongStarted>{{5}}));
}

TEST(GameStep, StartOnATitleThatIsBusyOrUnderAWindowPlaysNothing) {
  auto script = std::make_shared<Script>();
  // With the title not waiting for Start, the press plays nothing; then, while it waits but a
  // window is open, a press plays nothing either.
  script->waits_for_start = false;
  Game game = at_title(script);
  const auto log = record(game);
  step_ok(game, press(platform::buttons::start));
  step_ok(game);
  script->waits_for_start = true;
  game.windows().open(0, 0, 0x04040000, 0);
  step_ok(game, press(platform::buttons::start));
  step_ok(game);
  EXPECT_TRUE(events_of<GameEvent::SongStarted>(*log).empty());
}

// Latin letters for the name entry, one of which the cartridge's character set does not have.
class LatinPages : public game::GameHook {
 public:
  std::string_view name() const override { return "pages"; }
  std::optional<std::vector<game::AlphabetPage>> alphabet_pages() const override {
    return std::vector<game::AlphabetPage>{{"Latin", {U"Zo\u00EB"}}};
  }
};

TEST(GameStep, ANewGameRunsTheNameEntryThenEntersTheFirstRoom) {
  auto script = std::make_shared<Script>();
  // The first title step returns no action; the second returns action 0, which opens the name
  // entry.
  script->title_actions = {std::nullopt, 0};
  Game game = at_title(script);
  const auto log = record(game);
  game::install_hook(game.hooks(), std::make_unique<LatinPages>());
  // Flag 12 is set beforehand so the test can see that entering the name entry clears it.
  game.windows().set_flag(12, true);
  step_ok(game);
  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::NameEntry);
  EXPECT_FALSE(game.windows().has_flag(12));
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*log), (std::vector<GameEvent::SongStarted>{{3}}));  // cue 1
  // Opened for the current name, with the hook's page.
  ASSERT_NE(name_entry(game), nullptr);
  EXPECT_EQ(name_entry(game)->name_text(), game::kDefaultHeroName);
  EXPECT_EQ(name_entry(game)->pages().front().label, "Latin");

  // The default name away, then "Zoë", which has no code for its last letter.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tap(game, platform::buttons::b));
  // A picks the letter under the cursor and right moves to the next, so this spells the page's
  // three letters in order.
  for (const auto b : {platform::buttons::a, platform::buttons::right, platform::buttons::a, platform::buttons::right,
                       platform::buttons::a}) {
    ASSERT_TRUE(tap(game, b));
  }
  EXPECT_TRUE(events_of<GameEvent::HeroNamed>(*log).empty());
  ASSERT_TRUE(confirm_name(game));
  const std::string zoe = "Zo\u00EB";
  EXPECT_EQ(game.hero_name(), zoe);
  EXPECT_EQ(game.windows().hero_name(), zoe);
  EXPECT_EQ(events_of<GameEvent::HeroNamed>(*log), (std::vector<GameEvent::HeroNamed>{{zoe}}));
  EXPECT_TRUE(std::none_of(game.windows().slots().begin(), game.windows().slots().end(),
                           [](const game::Window& w) { return w.in_use(); }));
  // The state holds the cartridge's eight units, the last letter as the full-width question mark.
  const auto progress = formats::read_progress(game.state_image());
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->name, formats::encode_name(zoe).units);
  EXPECT_EQ(formats::decode_name(progress->name), "\uFF3A\uFF4F\uFF1F");

  // The closing: the first player stops at its 43rd step, the first room comes at its 67th. (The
  // question's sound took the first player; a held song on it shows when it stops.)
  ASSERT_TRUE(game.start_map_song(0));
  for (int i = 1; i < 43; ++i) step_ok(game);
  EXPECT_FALSE(game.sound_driver().is_song_stopped(romkit::kSongFixedLoop));
  step_ok(game);
  EXPECT_TRUE(game.sound_driver().is_song_stopped(romkit::kSongFixedLoop));
  // Steps 44 to 66 stay in the closing; the 67th step brings the field on map 4.
  for (int i = 44; i < 67; ++i) step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::NameEntryClosing);
  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Field);
  ASSERT_TRUE(game.field());
  EXPECT_EQ(game.field()->map, 4u);

  // A translation now leaves the player's own name alone.
  ASSERT_TRUE(game.install_translation(game::Catalogue{}));
  EXPECT_EQ(game.hero_name(), zoe);
}

TEST(GameStep, ANameEntryThatCannotBeBuiltFailsTheStepAsBootAndKeepsTheTitle) {
  // The name-entry picture's block loses its compression mark; nothing else reads it.
  auto rom = romkit::make_fixture_rom();
  // Zeroing this byte makes the picture's block fail to decode; NameEntry::create is called
  // directly to get the error the game should report.
  rom[formats::rom_offset_for_revision(rom, 0x4142B8)] = 0;
  const auto expected = game::NameEntry::create(rom, game::kDefaultHeroName, {});
  ASSERT_FALSE(expected);
  auto script = std::make_shared<Script>();
  script->title_actions = {0};
  Game game = make(Game::new_with_logo(std::make_shared<const std::vector<std::uint8_t>>(std::move(rom))));
  game.set_screens(std::make_unique<ScriptedScreens>(script));
  for (std::uint32_t i = 0; i < game::kLogoSteps; ++i) step_ok(game);
  // The title's first step returns action 0 at once, so this is the step that tries to build the
  // name entry.
  const auto failed = game.step({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), expected.error());
  EXPECT_TRUE(std::holds_alternative<game::GameError::Boot>(failed.error().kind));
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
}

TEST(GameStep, AnIdleTitleGivesWayToTheDemoAndComesBackWithItsSong) {
  auto script = std::make_shared<Script>();
  script->demo_steps = 3;
  Game game = at_title(script);
  const auto log = record(game);
  // Setting the idle count after the title is in place makes the next step start the demo;
  // start_title_demo sets the count back to 0, so the title does not fall straight back into it.
  script->idle_count = 600;
  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::TitleDemo);
  step_ok(game);
  step_ok(game);
  // The third demo step ends the demo (ScriptedDemo counts down from demo_steps). TitleShown and
  // song 1 come from the return, since the log began after the first title.
  step_ok(game);
  EXPECT_EQ(game.phase_kind(), GamePhaseKind::Title);
  EXPECT_EQ(game.demo_alternate(), 1u);
  EXPECT_EQ(events_of<GameEvent::TitleShown>(*log).size(), 1u);
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*log), (std::vector<GameEvent::SongStarted>{{1}}));
  script->idle_count = 600;
  // Another round: one step into the demo and three in it. The alternate passed to the demo goes
  // 0, then 1, and the game's value moves on to 0.
  for (int i = 0; i < 4; ++i) step_ok(game);
  EXPECT_EQ(script->demo_alternates, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(game.demo_alternate(), 0u);
}

TEST(GameStep, PlayTimeCountsRealFramesOnTheFieldOnly) {
  Game title = make(Game::new_with_logo(fixture_rom()));
  // With fast forward at 3, the title still counts no play time over 30 steps.
  title.set_fast_forward(3);
  for (int i = 0; i < 30; ++i) step_ok(title);
  EXPECT_EQ(title.statistics().play_frames, 0u);

  Game field = make(Game::new_in_first_room(fixture_rom()));
  field.set_fast_forward(3);
  for (int i = 0; i < 2; ++i) step_ok(field);
  EXPECT_EQ(field.statistics().play_frames, 0u);
  // On the field at factor 3 one play frame is counted per three steps, so the third step gives
  // the first.
  step_ok(field);
  EXPECT_EQ(field.statistics().play_frames, 1u);
  field.set_fast_forward(1);
  // At factor 1 each step is a real frame: four steps take the count from 1 to 5.
  for (int i = 0; i < 4; ++i) step_ok(field);
  EXPECT_EQ(field.statistics().play_frames, 5u);
}

TEST(GameStep, SelectTogglesAutoTextOverAMessageInEnhancedPlayOnly) {
  for (const bool enhanced : {false, true}) {
    Game game = make(Game::new_in_first_room(fixture_rom()));
    if (enhanced) game.set_play_mode(game::PlayMode::with(game::Enhancements{}));
    const auto log = record(game);
    // A message window is opened and shown so that Select has something to act on.
    game.windows().open(0, 0, 0x04040000, 1);
    game.windows().show(true, 0);
    step_ok(game, press(platform::buttons::select));
    // Select is passed on two steps, but only one toggle appears: the press acts one step later
    // and is held, so it counts once.
    step_ok(game, press(platform::buttons::select));
    const auto changes = events_of<GameEvent::ModeChanged>(*log);
    if (!enhanced) {
      EXPECT_TRUE(changes.empty());
      EXPECT_TRUE(events_of<GameEvent::SongStarted>(*log).empty());
      EXPECT_FALSE(game.windows().auto_text());
      continue;
    }
    game::Enhancements toggled;
    toggled.auto_text = true;
    EXPECT_EQ(changes, (std::vector<GameEvent::ModeChanged>{{toggled}}));
    EXPECT_EQ(events_of<GameEvent::SongStarted>(*log), (std::vector<GameEvent::SongStarted>{{64}}));
    EXPECT_TRUE(game.windows().auto_text());
    EXPECT_EQ(game.play_mode(), game::PlayMode::with(toggled));
  }
}

TEST(GameHooks, InstallingReplacesAHookOfTheSameNameInItsPlace) {
  Game game = make(Game::create(fixture_rom()));
  // A hook installed under a name already in the list takes that entry's place, so the list stays
  // first, second, and the replaced recorder gets nothing.
  const auto first = record(game, "first");
  const auto second = record(game, "second");
  const auto replacement = record(game, "first");
  EXPECT_EQ(game.hooks().names(), (std::vector<std::string_view>{"first", "second"}));
  step_ok(game);
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(*replacement, *second);
  // One step brings exactly one event, and the replacement and the second recorder see the same
  // one.
  EXPECT_EQ(replacement->size(), 1u);
  // The window manager reports through the same list.
  game.windows().play_sound(9);
  EXPECT_EQ(replacement->back(), GameEvent(GameEvent::SongStarted{9}));
}

// A hook that chooses the song of map 0 only.
class MapZeroSong final : public game::GameHook {
 public:
  std::string_view name() const override { return "map-zero-song"; }
  std::optional<std::uint64_t> song_for(std::uint64_t map) const override {
    return map == 0 ? std::optional<std::uint64_t>(romkit::kSongNoise) : std::nullopt;
  }
};

// No hook chooses a song at first, so map 0 plays the ROM's song; each song started is reported
// once.
TEST(GameSongs, AMapSongComesFromTheHooksElseTheRomAndWithNeitherNothingPlays) {
  Game game = make(Game::create(fixture_rom()));
  const auto log = record(game);
  ASSERT_EQ(extraction::read_map_music(*fixture_rom(), 0), romkit::kSongFixedLoop);
  ASSERT_TRUE(game.start_map_song(0));
  EXPECT_FALSE(game.sound_driver().is_song_stopped(romkit::kSongFixedLoop));

  // Past the last map the ROM has no song: no event, and what plays keeps playing.
  ASSERT_EQ(extraction::read_map_music(*fixture_rom(), 343), std::nullopt);
  // start_map_song still succeeds for a map with no song; nothing is reported and the current song
  // is not stopped.
  ASSERT_TRUE(game.start_map_song(343));
  EXPECT_FALSE(game.sound_driver().is_song_stopped(romkit::kSongFixedLoop));

  game::install_hook(game.hooks(), std::make_unique<MapZeroSong>());
  // Once installed, the hook's answer for map 0 wins over the ROM's.
  ASSERT_TRUE(game.start_map_song(0));
  EXPECT_FALSE(game.sound_driver().is_song_stopped(romkit::kSongNoise));
  EXPECT_EQ(events_of<GameEvent::SongStarted>(*log),
            (std::vector<GameEvent::SongStarted>{{romkit::kSongFixedLoop}, {romkit::kSongNoise}}));
}

TEST(GamePlayMode, EnhancementsChangeOnlyInEnhancedPlayAndOnlyWhenTheyDiffer) {
  Game classic = make(Game::create(fixture_rom()));
  const auto classic_log = record(classic);
  game::Enhancements other;
  other.damage_numbers = true;
  // Classic play ignores a change of enhancements: the mode stays classic and no event is sent.
  classic.change_enhancements(game::PlayMode::with(other));
  EXPECT_TRUE(classic.play_mode().is_classic());
  EXPECT_TRUE(classic_log->empty());

  Game enhanced = make(Game::create(fixture_rom()));
  enhanced.set_play_mode(game::PlayMode::with(game::Enhancements{}));
  const auto log = record(enhanced);
  // In enhanced play, a switch to classic and a change to the same enhancements send nothing; only
  // the first change to `other` is reported, and repeating it sends nothing again.
  enhanced.change_enhancements(game::PlayMode::classic());
  enhanced.change_enhancements(game::PlayMode::with(game::Enhancements{}));
  enhanced.change_enhancements(game::PlayMode::with(other));
  enhanced.change_enhancements(game::PlayMode::with(other));
  EXPECT_EQ(*log, (std::vector<GameEvent>{GameEvent::ModeChanged{other}}));
  EXPECT_EQ(enhanced.play_mode(), game::PlayMode::with(other));
}

TEST(GamePlayMode, FastForwardKeepsTheSubstepInsideTheNewFactor) {
  Game game = make(Game::new_in_first_room(fixture_rom()));
  // A factor of 0 is taken as 1.
  game.set_fast_forward(0);
  EXPECT_EQ(game.steps_per_frame(), 1u);
  game.set_fast_forward(4);
  for (int i = 0; i < 3; ++i) step_ok(game);
  EXPECT_EQ(game.frame_substep(), 3u);
  // The substep 3 from factor 4 lies outside factor 2 and comes back as 1.
  game.set_fast_forward(2);
  EXPECT_EQ(game.steps_per_frame(), 2u);
  EXPECT_EQ(game.frame_substep(), 1u);
}

TEST(GameTranslation, TheDefaultHeroNameTakesItsLatinForm) {
  Game game = make(Game::create(fixture_rom()));
  EXPECT_EQ(game.hero_name(), game::kDefaultHeroName);
  EXPECT_EQ(game.windows().hero_name(), game::kDefaultHeroName);
  game::Catalogue catalogue;
  catalogue.messages.emplace("port/autosave/notice", "Saving");
  // Installing twice gives no warnings either time and leaves a single hook, so the second install
  // replaces the first.
  for (int i = 0; i < 2; ++i) {
    const auto warnings = game.install_translation(catalogue);
    ASSERT_TRUE(warnings) << fmt::format("{}", warnings.error());
    EXPECT_TRUE(warnings->empty());
  }
  EXPECT_TRUE(game.translated());
  EXPECT_EQ(game.hooks().size(), 1u);
  // port_text finds the catalogue's message through the hook list.
  EXPECT_EQ(game::port_text(game.hooks(), "port/autosave/notice"), "Saving");
  EXPECT_EQ(game.hero_name(), game::kDefaultHeroNameLatin);
  EXPECT_EQ(game.windows().hero_name(), game::kDefaultHeroNameLatin);
}

// A saved game's summary: the party level as the record holds it, and the area of the saved map's
// encounters (the record's area byte when the map has no record); read failures are reported and
// count as no save.
TEST(GameSaves, SlotSummariesReadEachSlotAndReportReadFailures) {
  Game game = make(Game::create(fixture_rom()));
  const auto log = record(game);
  const auto rom = fixture_rom();
  const auto layout = formats::read_save_descriptor(*rom);
  ASSERT_TRUE(layout);
  // The cave's encounters are area 12; no map 900 exists.
  constexpr std::uint16_t kCave = 2;
  constexpr std::uint16_t kNoMap = 900;
  const auto cave = extraction::read_map(*rom, kCave);
  ASSERT_TRUE(cave);
  // The map's encounter word holds the area in its low byte.
  ASSERT_EQ(cave->encounters & 0xFF, 12);
  ASSERT_FALSE(extraction::read_map(*rom, kNoMap));
  // Each save holds area 5, level 9, 4321 in money and a position on the given map; on a build
  // failure the test has already failed and gets empty bytes.
  const auto save_on = [&](std::uint16_t map) {
    romkit::GameStateBuilder state;
    state.area(5).party_level(9).money(4321).position(map, 3, 4);
    auto bytes = game::build_save_image(*layout, std::nullopt, std::move(state).take(), "Rin", game::StatsRecord{});
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<std::uint8_t>{});
  };

  fakes::MemorySave empty, in_cave, nowhere, failing;
  in_cave.disk->set_file(save_on(kCave));
  nowhere.disk->set_file(save_on(kNoMap));
  // Reads from this storage fail with the given message, which the summary must report.
  failing.disk->fail_reads("disk on fire");
  std::vector<std::unique_ptr<platform::SaveStorage>> storages;
  storages.push_back(empty.storage());
  storages.push_back(in_cave.storage());
  storages.push_back(nowhere.storage());
  storages.push_back(failing.storage());
  game.set_slot_storages(std::move(storages));
  EXPECT_EQ(game.slot_count(), 4u);

  using game::SaveSourceKind;
  using game::SlotSummary;
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Slot, 0), SlotSummary(SlotSummary::Empty{}));
  const SlotSummary in_the_cave = SlotSummary::Saved{.name = "Rin", .money = 4321, .level = 9, .area = 12};
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Slot, 1), in_the_cave);
  // The map that does not exist leaves the record's own area, 5.
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Slot, 2),
            SlotSummary(SlotSummary::Saved{.name = "Rin", .money = 4321, .level = 9, .area = 5}));
  // Nothing is reported until the failing slot is read.
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Slot, 3), SlotSummary(SlotSummary::Empty{}));
  EXPECT_EQ(events_of<GameEvent::SaveReport>(*log),
            (std::vector<GameEvent::SaveReport>{{"cannot read the save: disk on fire"}}));
  // Past the list, and the autosave without a writer: no save.
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Slot, 4), SlotSummary(SlotSummary::Empty{}));
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Autosave, 0), SlotSummary(SlotSummary::Empty{}));

  // With a writer on the cave save's storage, the autosave summary reads that save.
  game.start_save_writer(in_cave.storage());
  EXPECT_TRUE(game.has_save_writer());
  EXPECT_EQ(game.slot_summary(SaveSourceKind::Autosave, 0), in_the_cave);
}

TEST(GameMove, AMovedGameKeepsRunning) {
  Game game = make(Game::new_with_logo(fixture_rom()));
  const auto log = record(game);
  for (int i = 0; i < 100; ++i) step_ok(game);
  // Moving half-way through the logo keeps the game's state and hooks: the remaining steps reach
  // the title, and the recorder installed before the move sees it once.
  Game moved = std::move(game);
  for (std::uint32_t i = 100; i < game::kLogoSteps; ++i) step_ok(moved);
  EXPECT_EQ(moved.phase_kind(), GamePhaseKind::Title);
  EXPECT_EQ(events_of<GameEvent::TitleShown>(*log).size(), 1u);
}

}  // namespace
