// The fixture cartridge as a player meets it, read through the game's own readers: where the game
// puts the player (every return point, the fixture's save), what the roaming enemies and their
// battles show, what the game plays, and the glyphs the game's own texts need.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "extraction/maps.hpp"
#include "extraction/rom_font.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_encounter.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/font.hpp"
#include "formats/progress.hpp"
#include "game-core/game/field.hpp"
#include "game-core/game/game.hpp"
#include "game-core/menu/guide_screen.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/apu/driver.hpp"
#include "gba-runtime/apu/tables.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/saves.hpp"

namespace {

namespace pb = platform::buttons;

platform::ButtonSet held(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

const std::vector<std::uint8_t>& fixture() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

// The player on cell (x, y) of the map: drawn with the hero's sprite, its feet on an open cell of
// the grid, and free to walk off it.
void expect_playable(std::uint64_t map, std::uint64_t x, std::uint64_t y, const std::string& what) {
  auto field = game::Field::load(fixture(), map, x, y);
  ASSERT_TRUE(field) << what << ": " << fmt::format("{}", field.error());
  const auto& player = field->objects.front();
  EXPECT_EQ(player.sprite_number, game::kPlayerSprite) << what;
  EXPECT_TRUE(player.sprite.has_value()) << what;
  EXPECT_LT(x, field->scene.columns()) << what;
  EXPECT_LT(player.feet_y(), field->scene.rows()) << what;
  EXPECT_FALSE(field->scene.is_blocked(x, player.feet_y())) << what;
  for (std::size_t k = 1; k < field->objects.size(); ++k) {
    const auto& other = field->objects[k];
    const bool blocks = other.active != 0 && other.kind != 3;
    EXPECT_FALSE(blocks && other.cell_x == x && other.feet_y() == player.feet_y()) << what << ": object " << k;
  }
  bool moves = false;
  for (std::uint8_t d = 0; d < 4; ++d) moves = moves || field->can_move(0, d, false);
  EXPECT_TRUE(moves) << what << ": the player cannot take a step";
}

TEST(RouteFixture, EveryReturnPointStandsTheHeroOnAnOpenCell) {
  for (std::size_t n = 0; n < extraction::kReturnPointCount; ++n) {
    const auto point = extraction::read_return_point(fixture(), n);
    ASSERT_TRUE(point) << n;
    expect_playable(point->map, point->x, point->y, fmt::format("return point {}", n));
  }
}

TEST(RouteFixture, TheSaveContinuesOnAnOpenCellWithAPartyInFormation) {
  const auto save = romkit::fixture_save();
  const std::size_t at = romkit::party_fixture().save.header.size();
  ASSERT_GE(save.size(), at + romkit::kGameStateSize);
  const std::span<const std::uint8_t> state = std::span(save).subspan(at, romkit::kGameStateSize);
  const auto progress = formats::read_progress(state);
  ASSERT_TRUE(progress);
  expect_playable(progress->map, progress->x, progress->y, "the save");
  EXPECT_GE(extraction::list_party_characters(state).size(), 2u);
  const auto formation = extraction::read_formation(state);
  std::size_t fighters = 0;
  for (const auto& slot : formation) {
    if (!slot) continue;
    const auto unit = extraction::read_unit(state, slot->unit);
    ASSERT_TRUE(unit) << +slot->unit;
    EXPECT_GT(unit->hp, 0) << +slot->unit;
    EXPECT_TRUE(extraction::read_vorak_sprite(fixture(), unit->kind)) << "kind " << unit->kind;
    ++fighters;
  }
  EXPECT_GE(fighters, 2u);
}

// Every map with roaming enemies: each enemy the roll can bring has a field sprite unlike the
// hero's and a battle sprite, and so has every enemy its battle fields beside it.
TEST(RouteFixture, RoamingEnemiesHaveFieldAndBattleLooks) {
  const auto hero = extraction::read_sprite(fixture(), game::kPlayerSprite);
  ASSERT_TRUE(hero);
  std::size_t enemies = 0;
  for (std::size_t map = 0; map < 343; ++map) {
    const auto record = extraction::read_map(fixture(), map);
    if (!record || (record->encounters & 0x8000) == 0) continue;
    const auto objects = extraction::read_map_objects(fixture(), map);
    ASSERT_TRUE(objects) << map;
    for (std::size_t k = 1; k < objects->size(); ++k) {
      if ((*objects)[k].kind != 1) continue;
      const auto table =
          extraction::read_encounter_table(fixture(), record->encounters & 0x7FFF, (*objects)[k].sprite & 0xFF);
      ASSERT_TRUE(table) << "map " << map << " object " << k << " names no encounter list";
      for (const auto& entry : *table) {
        const std::string what = fmt::format("map {} object {}", map, k);
        // The field shows the leader's kind as a sprite, 255 when the entry has no leader.
        const std::uint8_t leader = extraction::read_enemy_kind(fixture(), {entry.bytes[0], entry.bytes[1]});
        const auto look = extraction::read_sprite(fixture(), leader);
        ASSERT_TRUE(look) << what << " sprite " << +leader << ": " << fmt::format("{}", look.error());
        EXPECT_NE(look->tiles, hero->tiles) << what << " sprite " << +leader << " looks like the hero";
        if (leader != 255) EXPECT_TRUE(extraction::read_vorak_sprite(fixture(), leader)) << what << " kind " << +leader;
        for (std::size_t s = 0; s < extraction::kEnemySlots; ++s) {
          if (entry.enemy_index(s) == 0xFF) continue;
          const auto enemy = extraction::read_encounter_enemy(fixture(), entry, 1, s);
          if (!enemy || enemy->bytes[0] == 255) continue;
          EXPECT_TRUE(extraction::read_vorak_sprite(fixture(), enemy->bytes[0])) << what << " slot " << s;
        }
        ++enemies;
      }
    }
  }
  EXPECT_GT(enemies, 0u);
}

// Every map opens in a running game: its roaming enemies' looks and the people's sprites load.
TEST(RouteFixture, EveryMapOpensInAGame) {
  auto made = game::Game::new_in_first_room(std::make_shared<const std::vector<std::uint8_t>>(fixture()));
  ASSERT_TRUE(made) << fmt::format("{}", made.error());
  std::size_t opened = 0;
  for (std::size_t map = 0; map < 343; ++map) {
    const auto objects = extraction::read_map_objects(fixture(), map);
    if (!extraction::read_map(fixture(), map) || !objects) continue;
    const std::uint64_t x = objects->empty() ? 1 : objects->front().x;
    const std::uint64_t y = objects->empty() ? 1 : objects->front().y;
    const auto entered = made->enter_room(map, x, y);
    EXPECT_TRUE(entered) << "map " << map << ": " << (entered ? "" : fmt::format("{}", entered.error()));
    ++opened;
  }
  EXPECT_GE(opened, 10u);
}

// The loudest sample of a song's first frames, on a driver of its own.
int loudest(std::size_t song, int frames) {
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(fixture());
  gba::SoundDriver driver(rom, gba::game_sound_config(*rom));
  EXPECT_TRUE(driver.play_song(song));
  int most = 0;
  for (int f = 0; f < frames; ++f) {
    const auto out = driver.frame();
    EXPECT_TRUE(out);
    if (!out) break;
    for (const std::int16_t s : driver.output()) most = std::max(most, std::abs(int{s}));
  }
  return most;
}

// A new game past its logo on the idle title; `steps` presses a button once, then lets `n` - 1
// steps pass.
struct TitleGame {
  game::Game g;
  void steps(platform::ButtonSet held, int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(g.step(i == 0 ? held : platform::ButtonSet{}));
  }
};

std::optional<TitleGame> idle_title() {
  auto made = game::Game::new_with_logo(std::make_shared<const std::vector<std::uint8_t>>(fixture()));
  EXPECT_TRUE(made);
  if (!made) return std::nullopt;
  TitleGame title{std::move(*made)};
  title.steps({}, game::kLogoSteps + 60);
  title.steps(held(pb::start), 45);
  return title;
}

TEST(RouteFixture, TheBattleSongIsHeardAndTheTitleMenusCueLeavesTheTitleSong) {
  EXPECT_GT(loudest(22, 30), 256);
  // Start on the idle title opens the menu with cue 4 (song 61); the title song plays on.
  auto title = idle_title();
  ASSERT_TRUE(title && !HasFailure());
  game::Game& g = title->g;
  const auto steps = [&title](platform::ButtonSet held, int n) { title->steps(held, n); };
  const auto& title_player = g.sound_driver().players()[0];
  ASSERT_TRUE(title_player.active);
  const std::size_t title_song = title_player.song;
  ASSERT_NO_FATAL_FAILURE(steps(held(pb::start), 2));
  EXPECT_FALSE(g.sound_driver().is_song_stopped(61));
  ASSERT_NO_FATAL_FAILURE(steps({}, 60));
  EXPECT_TRUE(g.sound_driver().players()[0].active);
  EXPECT_EQ(g.sound_driver().players()[0].song, title_song);
}

// The title menu's third and fourth rows open the machine guide and the character guide.
TEST(RouteFixture, TheTitleMenusGuideRowsOpenTheGuides) {
  for (const bool characters : {false, true}) {
    SCOPED_TRACE(characters);
    auto title = idle_title();
    ASSERT_TRUE(title && !HasFailure());
    game::Game& g = title->g;
    const auto steps = [&title](platform::ButtonSet held, int n) { title->steps(held, n); };
    ASSERT_NO_FATAL_FAILURE(steps(held(pb::start), 30));
    for (int row = 0; row < (characters ? 3 : 2); ++row) ASSERT_NO_FATAL_FAILURE(steps(held(pb::down), 10));
    ASSERT_NO_FATAL_FAILURE(steps(held(pb::a), 1));
    for (int i = 0; i < 200 && g.phase_kind() != game::GamePhaseKind::Guides; ++i) ASSERT_TRUE(g.step({}));
    ASSERT_EQ(g.phase_kind(), game::GamePhaseKind::Guides);
    EXPECT_EQ(std::get<game::GamePhase::Guides>(g.phase().kind).guide->character_guide, characters);
  }
}

// The intro menu of a battle (battle-menu 0) ends on A alone: the battle takes the cursor row as
// the choice whatever key ended the list, so B, Select and the sideways and shoulder keys leave it
// waiting.
TEST(RouteFixture, TheBattleIntroMenuEndsOnAAlone) {
  const auto strings = extraction::load_text_table(fixture(), "battle-menu");
  ASSERT_TRUE(strings && *strings);
  game::ScriptRunner runner("battle-menu", std::move(**strings));
  game::Windows windows(fixture(), "HERO");
  ASSERT_TRUE(runner.start(0));
  const auto steps = [&](platform::ButtonSet held, int n) {
    for (int i = 0; i < n; ++i) {
      const auto done = runner.step(fixture(), i == 0 ? held : platform::ButtonSet{}, windows);
      ASSERT_TRUE(done);
      ASSERT_FALSE(*done) << "the menu ended";
    }
  };
  ASSERT_NO_FATAL_FAILURE(steps({}, 30));
  for (const auto key : {pb::b, pb::right, pb::left, pb::l, pb::r, pb::start, pb::select}) {
    SCOPED_TRACE(+key.value);
    ASSERT_NO_FATAL_FAILURE(steps(held(key), 10));
  }
  ASSERT_TRUE(runner.step(fixture(), held(pb::a), windows));
  for (int i = 0; i < 10 && !runner.finished(); ++i) ASSERT_TRUE(runner.step(fixture(), {}, windows));
  EXPECT_TRUE(runner.finished());
  EXPECT_EQ(runner.registers()[1], 0);
}

// Every character of the game's own texts (the pause menu, the save and quit screens, the
// achievements) has a glyph: the Latin font's or the cartridge font's, never the stand-in.
TEST(RouteFixture, ThePortsTextsHaveGlyphs) {
  const auto font = extraction::read_rom_font(fixture());
  ASSERT_TRUE(font);
  const game::LatinFont latin;
  std::vector<std::string_view> texts;
  for (const auto& t : game::in_game_port_texts()) texts.push_back(t.default_text);
  for (const auto& a : game::achievement_texts()) {
    texts.push_back(a.name.default_text);
    texts.push_back(a.help.default_text);
  }
  for (const std::string_view text : texts) {
    std::u32string wide;
    game::detail::for_each_char(text, [&wide](char32_t c) { wide.push_back(c); });
    bool in_placeholder = false;
    for (const char32_t c : wide) {
      if (c == U'{') in_placeholder = true;
      if (in_placeholder || c == U'\n') {
        if (c == U'}') in_placeholder = false;
        continue;
      }
      if (latin.find_glyph(c) != nullptr) continue;
      const auto code = formats::shift_jis_code(c);
      EXPECT_TRUE(code && formats::find_font_glyph(*font, fixture(), *code))
          << text << ": U+" << fmt::format("{:04X}", static_cast<std::uint32_t>(c));
    }
  }
}

}  // namespace
