/*
 * Tests how a battle is built from a cartridge image and a game-state image, and the roster, panel
 * and cue operations that run on a built battle. A hand-written state image fixes every byte, so
 * each starting value can be traced either to the stored bytes or to a recalculated copy. The
 * constructor recalculates its own copy of the image before it builds units. It reads message
 * speed, area, deck commands and command definitions, and when the image or cartridge is too short
 * it falls back to fixed values. The later tests call one operation at a time on a fresh battle
 * and compare the fields before and after.
 */
#include "game-core/battle/battle.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "battle-run/battle_run.hpp"
#include "extraction/assets.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "romkit/battle.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"

namespace {

using game::Battle;
using game::BattleCue;
using game::CueKind;

// Each call builds a new cartridge image for the given revision, so a test may resize or patch its
// copy without affecting other tests.
std::vector<std::uint8_t> fixture_rom(romkit::Revision revision = romkit::Revision::R1) {
  return romkit::make_fixture_rom(revision);
}

// A game-state image written byte by byte: character 1 (member record in the image: alias 0x41,
// bonuses 25, -5, 7, 3, 2) flies unit 4 (kind 15, cannot act, HP 77, EP 5, part 3 in slots 0 and 1,
// stored maxima 999 / 1 and stat words 1 / 1 that a recalculation replaces) in formation slot 2;
// area 7, message speed 3, deck commands 1, 2, 3, none, 4, 5.
std::vector<std::uint8_t> hand_image() {
  // Starts from 16144 zero bytes, so any field not written below reads as zero.
  std::vector<std::uint8_t> image(16144, 0);
  // Writes `value` little-endian, low byte first, over `width` bytes. For example, put(x, 0xFFFB,
  // 2) stores FB then FF, which reads back as -5 when taken as a signed 16-bit word.
  const auto put = [&](std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(2, 7, 1);
  // Member records are 16 bytes apart from offset 3288, so character 1's record starts at 3304.
  const std::size_t member = 3288 + 16 * 1;
  put(member + 2, 0x41, 1);
  put(member + 4, 25, 2);
  put(member + 6, 0xFFFB, 2);
  put(member + 8, 7, 2);
  put(member + 10, 3, 2);
  put(member + 12, 2, 2);
  // Unit records are 56 bytes apart from offset 3372, so unit 4's record starts at 3596.
  const std::size_t unit = 3372 + 56 * 4;
  put(unit + 0, 0x4000, 2);
  put(unit + 2, 0x0003, 2);  // in use, in the formation
  put(unit + 4, 4, 2);
  put(unit + 6, 15, 2);
  put(unit + 8, 77, 4);
  put(unit + 12, 5, 4);
  // Six part entries, 4 bytes apart from unit + 16: each is a word of 1 followed by a part id,
  // which is 3 in entries 0 and 1 and 0xFFFF in the rest.
  for (std::size_t k = 0; k < 6; ++k) {
    put(unit + 16 + 4 * k, 1, 2);
    put(unit + 18 + 4 * k, k < 2 ? 3 : 0xFFFF, 2);
  }
  put(unit + 40, 999, 4);
  put(unit + 44, 1, 4);
  put(unit + 48, 1, 2);
  put(unit + 50, 1, 2);
  put(unit + 53, 1, 1);
  // Six formation words, 4 bytes apart from offset 13824; only slot 2 holds a value, and every
  // other slot is 0xFFFF.
  for (std::size_t s = 0; s < 6; ++s) put(13824 + 4 * s, s == 2 ? 0x0104 : 0xFFFF, 2);
  const std::array<std::uint8_t, 6> deck{1, 2, 3, 255, 4, 5};
  // The deck commands are six bytes from offset 13468; 255 marks the empty fourth entry.
  for (std::size_t s = 0; s < 6; ++s) image[13468 + s] = deck[s];
  // The message-speed byte; MessageSpeedFromTheImage shows an image must be longer than 13848
  // bytes for it to be read.
  image[13848] = 3;
  return image;
}

TEST(HandWrittenImage, PlayerUnitAndConstruction) {
  const auto rom = fixture_rom();
  const auto image = hand_image();
  std::vector<std::uint8_t> copy = image;
  // Recalculates a separate copy first, to learn the values that construction is expected to take
  // from the recalculated record.
  ASSERT_TRUE(extraction::recalculate_unit_stats(rom, copy, 1, 4));
  const auto recalculated = extraction::read_unit(copy, 4);
  ASSERT_TRUE(recalculated);
  // These two checks show the stored maxima 999 and 1 differ from the recalculated ones, so the
  // later expectations can tell which source each field came from.
  ASSERT_NE(recalculated->max_ep, 1);  // the recalculation changes what was stored
  ASSERT_NE(recalculated->max_hp, 999);

  const auto unit = game::build_player_unit(rom, image, 4, 1, false);
  ASSERT_TRUE(unit);
  // HP, EP, the maximum HP, flags, kind and size as stored; the rest from the recalculated copy.
  EXPECT_EQ(unit->hp, 77);
  EXPECT_EQ(unit->ep, 5);
  EXPECT_EQ(unit->max_hp, 999);
  EXPECT_EQ(unit->max_ep, recalculated->max_ep);
  EXPECT_EQ(unit->speed, static_cast<std::int16_t>(recalculated->stat_a));
  EXPECT_EQ(unit->defence, static_cast<std::int16_t>(recalculated->stat_b));
  // Energy defence is half the defence, by integer division.
  EXPECT_EQ(unit->energy_defence, unit->defence / 2);
  EXPECT_EQ(unit->evasion, 0);
  EXPECT_EQ(unit->flags, game::kUnitCannotAct);
  EXPECT_EQ(unit->kind, 15);
  EXPECT_EQ(unit->size, 1);
  EXPECT_EQ(unit->pilot, 1);
  EXPECT_EQ(unit->pilot_code, 0x41);
  EXPECT_EQ(unit->hp_bonus, 25);
  EXPECT_EQ(unit->speed_bonus, -5);
  EXPECT_EQ(unit->defence_bonus, 7);
  EXPECT_EQ(unit->power_bonus, 3);
  EXPECT_EQ(unit->accuracy_bonus, 2);
  EXPECT_EQ(unit->part_ids, (std::array<std::uint16_t, 6>{3, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(unit->ai_kind, 0);
  EXPECT_EQ(unit->rewards, (std::array<std::uint32_t, 2>{}));
  // When the last argument is true, the unit is built without parts: all six part ids are 0xFFFF.
  const auto bare = game::build_player_unit(rom, image, 4, 1, true);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->part_ids, (std::array<std::uint16_t, 6>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));

  // The battle is given the original image, not the recalculated copy; the state_image check below
  // shows it recalculates on its own.
  const Battle b(rom, image, battle_run::story_request(rom, 0), 0, 0);
  ASSERT_EQ(b.panel_entries.size(), 1u);
  const game::PanelEntry row{
      .slot = 2, .hp = 77, .max_hp = recalculated->max_hp, .ep = 5, .max_ep = recalculated->max_ep, .character = 1};
  EXPECT_EQ(b.panel_entries[0], row);
  // One panel entry gives 8 + 9 = 17 frames. The other tests give 33 for three entries and 9 for
  // none, so the wait is 8 per entry plus 9.
  EXPECT_EQ(b.intro_wait, 17u);
  // Message-speed byte 3 maps to 45 frames (see the table in MessageSpeedFromTheImage).
  EXPECT_EQ(b.message_speed, 45);
  EXPECT_EQ(b.area_byte, 7);
  EXPECT_EQ(b.deck_commands, (std::array<std::uint8_t, 6>{1, 2, 3, 255, 4, 5}));
  // The battle's copy was recalculated before its units were built.
  EXPECT_EQ(b.state_image, copy);
  ASSERT_TRUE(b.units[0][2]);
  EXPECT_EQ(b.units[0][2]->max_hp, recalculated->max_hp);
  for (const std::size_t s : {0u, 1u, 3u, 4u, 5u}) EXPECT_FALSE(b.units[0][s]) << s;
  // The reserve starts as a copy of the player's side.
  EXPECT_EQ(b.reserve_units, b.units[0]);
  // Shading waits for the rounds.
  EXPECT_EQ(b.slot_shades[2], 0);
}

// The starting values, both revisions, a story battle and an encounter.
TEST(BattleConstruction, StartingValues) {
  // Each case is one combination of revision and request kind; every expectation below must hold
  // for all four.
  struct Case {
    const char* name;
    romkit::Revision revision;
    bool story;
  };
  const Case cases[] = {{"r1 story 0", romkit::Revision::R1, true},
                        {"r0 story 0", romkit::Revision::R0, true},
                        {"r1 encounter", romkit::Revision::R1, false},
                        {"r0 encounter", romkit::Revision::R0, false}};
  // A fresh party image whose message-speed byte is 2, hence the 30 frames expected below.
  const auto image = battle_run::party_image(2);
  const auto defs = romkit::battle_fixture().command_defs;
  for (const Case& c : cases) {
    const auto rom = fixture_rom(c.revision);
    const auto request = c.story ? battle_run::story_request(rom, 0) : battle_run::encounter_request(0, 0);
    ASSERT_EQ(request.is_scripted(), c.story) << c.name;
    // The trailing arguments 1 and 0 end up as the two terrain bytes, as the check on b.terrain
    // shows.
    const Battle b(rom, image, request, 1, 0);
    EXPECT_EQ(b.phase, 32) << c.name;
    EXPECT_EQ(b.action.kind, 26u) << c.name;
    EXPECT_EQ(b.outcome, game::BattleOutcome::Undecided) << c.name;
    EXPECT_EQ(b.fade_mode, 2) << c.name;
    EXPECT_EQ(b.fade_level, 31) << c.name;
    EXPECT_EQ(b.drawn.fade_level, 31) << c.name;
    EXPECT_EQ(b.panel_slide, 16) << c.name;
    EXPECT_EQ(b.drawn.panel_slide, 16) << c.name;
    // Starts at 255, a value no round phase has set yet.
    EXPECT_EQ(b.last_round_phase, 255) << c.name;
    EXPECT_EQ(b.item_used, 2) << c.name;
    EXPECT_EQ(b.text_window, 1) << c.name;
    EXPECT_FALSE(b.pending) << c.name;
    EXPECT_TRUE(b.cues.empty()) << c.name;
    EXPECT_EQ(b.panel_entries.size(), 3u) << c.name;
    // Three panel entries: 8 × 3 + 9 = 33 frames.
    EXPECT_EQ(b.intro_wait, 8u * 3 + 9) << c.name;
    EXPECT_EQ(b.message_speed, 30) << c.name;
    EXPECT_EQ(b.terrain, (std::array<std::uint8_t, 2>{1, 0})) << c.name;
    EXPECT_EQ(b.area_byte, 3) << c.name;
    EXPECT_EQ(b.readouts[0].shown, game::kOverlayHidden) << c.name;
    EXPECT_EQ(b.drawn.readouts[0].shown, game::kOverlayHidden) << c.name;
    // No panel label dimmed, no cursor, nothing hidden until the rounds say otherwise.
    EXPECT_EQ(b.panel_focus, 2u) << c.name;
    EXPECT_EQ(b.drawn.panel_focus, 2u) << c.name;
    EXPECT_FALSE(b.cursor.shown) << c.name;
    EXPECT_EQ(b.slot_shades, (std::array<std::uint8_t, 12>{})) << c.name;
    EXPECT_EQ(b.runners.size(), 6u) << c.name;
    // The level table holds 99 entries; an entry the cartridge cannot supply would be 0xFFFFFFFF,
    // the same fallback used by this expectation.
    EXPECT_EQ(b.level_table.size(), 99u) << c.name;
    EXPECT_EQ(b.level_table[0], extraction::read_level_experience(rom, 0).value_or(0xFFFFFFFF)) << c.name;
    // Each definition keeps its head, and its two stage words become the two stage_flags entries,
    // in order.
    for (std::size_t n = 0; n < game::kCommandDefCount; ++n) {
      EXPECT_EQ(b.command_defs[n].head, defs[n].head) << c.name << " " << n;
      EXPECT_EQ(b.command_defs[n].stage_flags,
                (std::array<std::uint32_t, 2>{defs[n].first_stage, defs[n].second_stage}))
          << c.name << " " << n;
    }
    // A fresh party image keeps no deck commands.
    EXPECT_EQ(b.deck_commands, (std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 0})) << c.name;
    // The player's side; the fixture's story battle 0 names five enemies (slot 3 empty).
    EXPECT_TRUE(b.units[0][1] && b.units[0][4] && b.units[0][0]) << c.name;
    EXPECT_FALSE(b.units[0][2] || b.units[0][3] || b.units[0][5]) << c.name;
    EXPECT_EQ(b.reserve_units, b.units[0]) << c.name;
    if (c.story) {
      for (const std::size_t s : {0u, 1u, 2u, 4u, 5u}) EXPECT_TRUE(b.units[1][s]) << c.name << " enemy " << s;
      EXPECT_FALSE(b.units[1][3]) << c.name;
    } else {
      // An encounter request puts its single enemy in slot 4.
      EXPECT_TRUE(b.units[1][4]) << c.name;  // the leading pair (0, 0)
      for (const std::size_t s : {0u, 1u, 2u, 3u, 5u}) EXPECT_FALSE(b.units[1][s]) << c.name << " enemy " << s;
    }
    EXPECT_EQ(b.slot_positions[0].x, romkit::battle_fixture().slots[0].x) << c.name;
    // There are 12 slot positions, six per side; the first comes from the fixture's slot table.
    EXPECT_EQ(b.slot_positions[11].y, -4) << c.name;
  }
}

TEST(BattleConstruction, MessageSpeedFromTheImage) {
  const auto rom = fixture_rom();
  const auto request = battle_run::story_request(rom, 0);
  struct Case {
    std::uint8_t byte;
    std::optional<std::uint16_t> frames;
  };
  // Bytes 0 to 4 map to 1, 15, 30, 45 and 60 frames; any byte of 5 or more gives no message speed.
  const Case cases[] = {{0, 1}, {1, 15}, {2, 30}, {3, 45}, {4, 60}, {5, std::nullopt}, {255, std::nullopt}};
  for (const Case& c : cases) {
    const Battle b(rom, battle_run::party_image(c.byte), request, 0, 0);
    EXPECT_EQ(b.message_speed, c.frames) << int{c.byte};
  }
  const auto image = battle_run::party_image(4);
  // The byte at 13848 lies just past a 13848-byte image, so the default of 30 is used. One more
  // byte includes it, and its value 4 gives 60.
  const std::vector<std::uint8_t> short_image(image.begin(), image.begin() + 13848);
  EXPECT_EQ(Battle(rom, short_image, request, 0, 0).message_speed, 30);
  const std::vector<std::uint8_t> just(image.begin(), image.begin() + 13849);
  EXPECT_EQ(Battle(rom, just, request, 0, 0).message_speed, 60);
}

TEST(BattleConstruction, DeckCommandsFromTheImage) {
  const auto rom = fixture_rom();
  romkit::GameStateBuilder image;
  image.empty_party();
  for (std::size_t s = 0; s < 6; ++s) image.u8(13468 + s, static_cast<std::uint8_t>(10 + s));
  const Battle whole(rom, image.bytes(), battle_run::story_request(rom, 0), 0, 0);
  EXPECT_EQ(whole.deck_commands, (std::array<std::uint8_t, 6>{10, 11, 12, 13, 14, 15}));
  // 13470 bytes keep only offsets 13468 and 13469, so only the first two deck commands are read,
  // and the rest become 255.
  const std::vector<std::uint8_t> short_image(image.bytes().begin(), image.bytes().begin() + 13470);
  const Battle cut(rom, short_image, battle_run::story_request(rom, 0), 0, 0);
  EXPECT_EQ(cut.deck_commands, (std::array<std::uint8_t, 6>{10, 11, 255, 255, 255, 255}));
  EXPECT_EQ(cut.area_byte, 0);
  // The area byte sits at offset 2: a 2-byte image falls back to 0, while a 3-byte image reads its
  // third byte, 9.
  EXPECT_EQ(Battle(rom, std::vector<std::uint8_t>(2, 9), battle_run::story_request(rom, 0), 0, 0).area_byte, 0);
  EXPECT_EQ(Battle(rom, std::vector<std::uint8_t>(3, 9), battle_run::story_request(rom, 0), 0, 0).area_byte, 9);
}

TEST(BattleConstruction, CommandDefinitionsAreZeroWhereTheCartridgeIsShort) {
  auto rom = fixture_rom();
  // The cartridge ends 10 bytes into entry 4. That is enough for its head and first stage word,
  // but the second stage word is cut off and reads as 0 rather than as a partial value.
  rom.resize(game::kCommandDefsOffset + 12 * 4 + 10);  // entry 4 ends inside its second stage word
  const auto defs = game::read_command_defs(rom);
  EXPECT_EQ(defs[3].head, romkit::battle_fixture().command_defs[3].head);
  EXPECT_EQ(defs[4].head, romkit::battle_fixture().command_defs[4].head);
  EXPECT_EQ(defs[4].stage_flags[0], romkit::battle_fixture().command_defs[4].first_stage);
  EXPECT_EQ(defs[4].stage_flags[1], 0u);
  // An entry that lies wholly past the end is a default-constructed definition.
  EXPECT_EQ(defs[32], game::CommandDef{});
  EXPECT_TRUE(defs[0].needs_target());
  EXPECT_FALSE(defs[1].needs_target());
}

TEST(BattleConstruction, PaletteBanksLayersAndLabels) {
  const auto rom = fixture_rom();
  // The last argument, 200, becomes the second terrain byte; it names a background the fixture
  // cannot read.
  const Battle b(rom, battle_run::party_image(), battle_run::story_request(rom, 0), 0, 200);
  // Only banks 14 and 15 are loaded, from the panel graphics and the window skin; banks 0 to 13
  // stay zeroed.
  for (std::size_t bank = 0; bank < 14; ++bank) EXPECT_EQ(b.palette_banks[bank], gba::Palette16{}) << bank;
  ASSERT_TRUE(b.panel_graphics);
  EXPECT_EQ(b.palette_banks[14], gba::Palette16::from_bgr555(b.panel_graphics->palette.colors));
  const auto skin = extraction::read_window_skin(rom);
  ASSERT_TRUE(skin);
  EXPECT_EQ(b.palette_banks[15], gba::Palette16::from_bgr555(skin->palette.colors));
  ASSERT_TRUE(b.window_tiles);
  EXPECT_EQ(*b.window_tiles, skin->tiles);
  // Background 200 cannot be read: its layer is absent, the other stays.
  EXPECT_TRUE(b.background_a);
  EXPECT_FALSE(b.background_b);
  EXPECT_EQ(b.terrain, (std::array<std::uint8_t, 2>{0, 200}));
}

TEST(BattleConstruction, NoOccupiedSlot) {
  const auto rom = fixture_rom();
  romkit::GameStateBuilder image;
  image.empty_party();
  // With no occupied formation slot there are no panel entries, and the intro wait is the bare 9
  // frames.
  Battle b(rom, image.bytes(), battle_run::story_request(rom, 0), 0, 0);
  EXPECT_TRUE(b.panel_entries.empty());
  EXPECT_EQ(b.intro_wait, 9u);
  for (const auto& place : b.units[0]) EXPECT_FALSE(place);
  // Labelling with no entries still queues the closing message(0, 1) cue that ends every label
  // run.
  b.label_unit_panels();
  ASSERT_EQ(b.cues.size(), 1u);
  EXPECT_EQ(b.cues[0], BattleCue::message(0, 1));
}

TEST(BattleCues, LabelsAndMessageBoxes) {
  const auto rom = fixture_rom();
  Battle b(rom, battle_run::party_image(), battle_run::story_request(rom, 0), 0, 0);
  // Each entry queues four cues: message(0, 1), OpenWindow, a name message and a Capture carrying
  // the entry's index. One message(0, 1) follows the last entry. Character 0's name uses
  // message(1, 51); the others use message(4, 51, character).
  b.label_unit_panels();
  // Entries in formation-slot order: character 2 (slot 0), 0 (slot 1), 1 (slot 4).
  const std::vector<BattleCue> labels{BattleCue::message(0, 1),     BattleCue::of(CueKind::OpenWindow),
                                      BattleCue::message(4, 51, 2), BattleCue::of(CueKind::Capture, 0, 0, 0),
                                      BattleCue::message(0, 1),     BattleCue::of(CueKind::OpenWindow),
                                      BattleCue::message(1, 51),    BattleCue::of(CueKind::Capture, 0, 0, 1),
                                      BattleCue::message(0, 1),     BattleCue::of(CueKind::OpenWindow),
                                      BattleCue::message(4, 51, 1), BattleCue::of(CueKind::Capture, 0, 0, 2),
                                      BattleCue::message(0, 1)};
  ASSERT_EQ(b.cues.size(), labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(b.cues[i], labels[i]) << i;

  b.cues.clear();
  const game::MessagePart parts[] = {game::MessagePart::unpack(0x00340001), {4, 7, 0}};
  // queue_message puts message(0, 6) and message(0, 7) before the parts, and after them message(0,
  // 5), the given cue and WaitStart.
  b.queue_message(parts, BattleCue::of(CueKind::Sound, 0, 64));
  const std::vector<BattleCue> box{BattleCue::message(0, 6),         BattleCue::message(0, 7),
                                   BattleCue::message(1, 0x34),      BattleCue::message(4, 0, 7),
                                   BattleCue::message(0, 5),         BattleCue::of(CueKind::Sound, 0, 64),
                                   BattleCue::of(CueKind::WaitStart)};
  ASSERT_EQ(b.cues.size(), box.size());
  for (std::size_t i = 0; i < box.size(); ++i) EXPECT_EQ(b.cues[i], box[i]) << i;
  b.cues.clear();
  BattleCue none = BattleCue::of(CueKind::Sound);
  // A cue of kind 0xFF is not queued: empty parts leave only the four framing cues.
  none.kind = static_cast<CueKind>(0xFF);
  b.queue_message({}, none);
  EXPECT_EQ(b.cues.size(), 4u);
}

TEST(CueQueue, RingPushesAndPopsAtBothEnds) {
  game::CueQueue q;
  // Pushing 20 and popping 15 leaves 15 to 19. Pushing 30 at the front then gives 35 entries, with
  // the last one pushed (129) first and 15 at index 30.
  for (std::uint16_t i = 0; i < 20; ++i) q.push_back(BattleCue::of(CueKind::Sound, 0, i));
  for (std::uint16_t i = 0; i < 15; ++i) EXPECT_EQ(q.pop_front().word, i);
  for (std::uint16_t i = 0; i < 30; ++i)
    q.push_front(BattleCue::of(CueKind::Sound, 0, static_cast<std::uint16_t>(100 + i)));
  EXPECT_EQ(q.size(), 35u);
  EXPECT_EQ(q[0].word, 129);
  EXPECT_EQ(q[29].word, 100);
  EXPECT_EQ(q[30].word, 15);
  EXPECT_EQ(q.pop_back().word, 19);
  EXPECT_FALSE(q.contains(CueKind::Capture));
  q.push_back(BattleCue::of(CueKind::Capture));
  EXPECT_TRUE(q.contains(CueKind::Capture));
}

TEST(BattleRoster, LoadersAndPanelRows) {
  const auto rom = fixture_rom();
  romkit::GameStateBuilder image;
  // not_in_use differs from in_use only in its zero use flags.
  romkit::UnitSpec in_use{.kind = 15, .hp = 30, .ep = 5, .max_hp = 60, .max_ep = 9};
  romkit::UnitSpec not_in_use = in_use;
  not_in_use.use_flags = 0;
  // The front row stays empty; slot 4's unit is not in use.
  image.party(std::vector<romkit::PartyMemberSpec>{{.character = 0, .unit = 0, .slot = 3, .spec = in_use},
                                                   {.character = 1, .unit = 1, .slot = 4, .spec = not_in_use}},
              {}, 0);
  Battle b(rom, image.bytes(), battle_run::story_request(rom, 0), 0, 0);
  // Only the unit that is in use is placed; slot 4's unit is left out of units.
  for (std::size_t s = 0; s < 3; ++s) EXPECT_FALSE(b.units[0][s]) << s;
  EXPECT_TRUE(b.units[0][3]);
  EXPECT_FALSE(b.units[0][4]);
  ASSERT_EQ(b.panel_entries.size(), 2u);
  EXPECT_EQ(b.panel_entries[1].slot, 4u);
  // The row for the unit that is not in use shows 0 for HP and EP and 1 for both maxima.
  EXPECT_EQ(b.panel_entries[1].hp, 0);
  EXPECT_EQ(b.panel_entries[1].max_hp, 1);
  EXPECT_EQ(b.panel_entries[1].ep, 0);
  EXPECT_EQ(b.panel_entries[1].max_ep, 1);

  // Rows follow their units; an empty slot finds the row that last saw it.
  EXPECT_TRUE(b.select_panel_row(3));
  EXPECT_EQ(b.panel_row, 0u);
  EXPECT_EQ(b.panel_focus, 1u);
  EXPECT_TRUE(b.select_panel_row(4));
  EXPECT_EQ(b.panel_row, 1u);
  EXPECT_FALSE(b.select_panel_row(5));
  EXPECT_EQ(b.panel_focus, 0u);
  EXPECT_EQ(b.panel_row, 2u);

  b.units[0][3]->hp = -5;
  b.units[0][3]->max_ep = 0;
  const std::uint32_t version = b.panel_version;
  // A refresh clamps HP -5 up to 0 and a maximum EP of 0 up to 1. The version is bumped only when
  // the row changes, so the identical second refresh and the refresh of an empty slot leave it
  // alone.
  b.refresh_panel_row(3);
  EXPECT_EQ(b.panel_entries[0].hp, 0);
  EXPECT_EQ(b.panel_entries[0].max_ep, 1);
  EXPECT_EQ(b.panel_version, version + 1);
  b.refresh_panel_row(3);
  EXPECT_EQ(b.panel_version, version + 1);
  b.refresh_panel_row(5);  // empty: nothing
  EXPECT_EQ(b.panel_version, version + 1);
}

TEST(BattleRoster, MovesAndShades) {
  const auto rom = fixture_rom();
  Battle b(rom, battle_run::party_image(), battle_run::story_request(rom, 0), 0, 0);
  // Moving slot 1 (character 0) onto slot 0 drops the unit there.
  b.slot_shades[1] = 12;
  b.hidden_slots[0] = 1;
  b.drawn.hidden_slots[0] = 1;
  const auto moved = b.units[0][1];
  // Moving side 0's slot 1 to slot 0 carries the shade with the unit, clears the live and drawn
  // hidden flags of the destination, re-points character 0's panel row and adds one slide to both
  // the live and the drawn state.
  b.move_unit(0, 1, 0);
  EXPECT_EQ(b.units[0][0], moved);
  EXPECT_FALSE(b.units[0][1]);
  EXPECT_EQ(b.slot_shades[0], 12);
  EXPECT_EQ(b.slot_shades[1], 0);
  EXPECT_EQ(b.hidden_slots[0], 0);
  EXPECT_EQ(b.drawn.hidden_slots[0], 0);
  EXPECT_EQ(b.panel_entries[1].slot, 0u);  // character 0's row
  ASSERT_EQ(b.slides.size(), 1u);
  ASSERT_EQ(b.drawn.slides, b.slides);
  // From (176, 84) to (184, 56): steps 8 × 65536 / 15 and -28 × 65536 / 15, truncated.
  const auto& slide = b.slides[0];
  EXPECT_EQ(slide.slot, 0u);
  // Positions are 16.16 fixed point. 8 × 65536 / 15 = 34952.5 truncates to 34952, and -28 × 65536
  // / 15 = -122333.9 truncates toward zero to -122333.
  EXPECT_EQ(slide.x, 176 << 16);
  EXPECT_EQ(slide.y, 84 << 16);
  EXPECT_EQ(slide.step_x, 34952);
  EXPECT_EQ(slide.step_y, -122333);
  EXPECT_EQ(slide.target_x, 184 << 16);

  // Retreat: the occupied front row steps back.
  Battle r(rom, battle_run::party_image(), battle_run::story_request(rom, 0), 0, 0);
  // Side 1 starts with units in slots 0, 1, 2, 4 and 5. Slot 0 moves to 3 and slot 2 to 5; slot 1
  // is marked out and stays in place; slot 4 was already filled.
  r.units[1][1]->flags |= game::kUnitOut;
  EXPECT_TRUE(r.retreat_front_row(1));
  EXPECT_TRUE(r.units[1][3] && r.units[1][5]);
  EXPECT_TRUE(r.units[1][4]);  // slot 1's unit is out: it stays
  EXPECT_TRUE(r.units[1][1]);
  EXPECT_FALSE(r.units[1][0] || r.units[1][2]);

  r.units[0][4]->flags |= game::kUnitCannotAct;
  r.slot_shades[2] = 22;
  // The reset clears the shade of 22 left in slot 2 and gives 24 only to index 4, whose side-0
  // unit cannot act.
  r.reset_slot_shade();
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(r.slot_shades[i], i == 4 ? 24 : 0) << i;
}

TEST(BattleRoster, OneSheetReadPerKind) {
  const auto rom = fixture_rom();
  // Story battle 0.s enemies of kinds 60, 61, 15, 60 and 61; whatever reads is read once and copied.
  auto image = battle_run::party_image();
  // Loads directly, without building a battle, so the sprite tables can be compared entry by
  // entry.
  const auto loaded = game::load_panel_and_sprites(rom, image, battle_run::story_request(rom, 0));
  const auto sheet = extraction::read_vorak_sprite(rom, 15);
  // sprites[1][2] is the kind-15 enemy; whether it is present matches a direct read of kind 15.
  EXPECT_EQ(loaded.sprites[1][2].has_value(), sheet.has_value());
  EXPECT_EQ(loaded.sprites[0][1], loaded.sprites[0][0]);  // two units of kind 15
  EXPECT_EQ(loaded.sprites[0][1], loaded.sprites[1][2]);
}

}  // namespace
