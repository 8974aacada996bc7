#include "game-core/battle/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "game-core/battle/reach.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "test_numbers.hpp"
#include "text-support/support.hpp"

namespace {

using game::EffectRequest;
using game::Effects;
using game::EffectsSetup;

using battle_test::kA;
struct EffectsScene {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::Windows windows{rom, "HERO"};

  Effects make(EffectsSetup setup) {
    setup.attacker.side = 0;
    setup.attacker.kind = 1;
    return Effects(rom, std::move(setup));
  }
  // Steps until the player is done (or `limit` steps), collecting its requests.
  std::vector<EffectRequest> run(Effects& e, std::uint16_t buttons = 0, int limit = 2000) {
    std::vector<EffectRequest> all;
    for (int i = 0; i < limit && !e.done(); ++i) {
      EXPECT_TRUE(e.step(rom, buttons, windows).has_value());
      for (auto& r : e.take_requests()) all.push_back(std::move(r));
    }
    return all;
  }
};

// A slot 1 that waits for a start no neighbour gives: the scene's sprites never finish.
void stall(Effects& e) {
  if (e.stage.sheets.empty()) e.stage.sheets.push_back(extraction::BattleSprite{});
  game::SpriteSlot& s = e.stage.slots[1];
  s = game::SpriteSlot{};
  s.state = game::kSlotInUse;
  s.number = 1;
  s.mode = 1;
  s.kind = 1;
  s.motion = game::slot_motion::kBusy;
}

template <typename T>
std::size_t count_of(const std::vector<EffectRequest>& requests) {
  std::size_t n = 0;
  for (const auto& r : requests) n += std::holds_alternative<T>(r.kind) ? 1u : 0u;
  return n;
}

TEST(Effects, BackedOutAimingEndsCancelledWithoutTargets) {
  for (const std::uint8_t aim_only : {std::uint8_t{0}, std::uint8_t{1}}) {
    EffectsScene scene;
    EffectsSetup setup;
    setup.aim = game::AimSetup{};
    setup.aim_only = aim_only;
    Effects e = scene.make(setup);
    // Wait for the part list, then B backs out of it.
    std::vector<EffectRequest> requests;
    bool pressed = false;
    for (int i = 0; i < 2000 && !e.done(); ++i) {
      const bool choosing = e.aim_state && e.aim_state->state == 4 && e.aim_state->commands.empty();
      const std::uint16_t b = choosing && !pressed ? 1u << 5 : 0;
      pressed = pressed || b != 0;
      ASSERT_TRUE(e.step(scene.rom, b, scene.windows).has_value());
      for (auto& r : e.take_requests()) requests.push_back(std::move(r));
    }
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(e.done());
    EXPECT_EQ(count_of<EffectRequest::Cancelled>(requests), 1u);
    EXPECT_EQ(count_of<EffectRequest::Targets>(requests), 0u);
    EXPECT_EQ(count_of<EffectRequest::RefreshTargets>(requests), 0u);  // nothing announced or launched
    EXPECT_EQ(count_of<EffectRequest::Finished>(requests), 0u);
    EXPECT_EQ(scene.windows.picture_fade(), 16);
  }
}

TEST(Effects, EnemyAttackAnnouncesLaunchesAndFinishes) {
  EffectsScene scene;
  EffectsSetup setup;
  setup.targets = {game::SceneUnit{.unit = 2, .kind = 1, .side = 0}};
  Effects e = scene.make(setup);
  const auto requests = scene.run(e);
  EXPECT_TRUE(e.done());
  EXPECT_EQ(count_of<EffectRequest::RefreshTargets>(requests), 1u);
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(std::holds_alternative<EffectRequest::Finished>(requests.back().kind));
}

TEST(Effects, SlideInLastsFortyFrames) {
  EffectsScene scene;
  Effects e = scene.make(EffectsSetup{});
  int in_slide = 0;
  std::vector<std::int32_t> xs;
  for (int i = 0; i < 400 && e.state <= 5; ++i) {
    const bool sliding = e.state == 5;
    ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    if (sliding) {
      ++in_slide;
      xs.push_back(e.scene_x);
    }
  }
  EXPECT_EQ(in_slide, 40);
  ASSERT_EQ(xs.size(), 40u);
  EXPECT_EQ(xs[0], -176 * 65536);
  EXPECT_EQ(xs[1], -176 * 65536);                  // n = 0
  EXPECT_EQ(xs[38], 37 * 37 * 0x2000 - 0xB00000);  // n = 37, still negative
  EXPECT_EQ(xs[39], 0);                            // n = 38 ends the slide
  EXPECT_EQ(e.state, 8);
  EXPECT_EQ(e.counter, 30u);
}

TEST(Effects, FreezeHoldsStatesAndSceneUpdates) {
  EffectsScene scene;
  Effects e = scene.make(EffectsSetup{});
  while (e.state != 5) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  e.freeze = 3;
  const std::uint32_t counter = e.counter;
  const std::int32_t scroll = e.backdrop_scroll;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  EXPECT_EQ(e.counter, counter);
  EXPECT_EQ(e.backdrop_scroll, scroll);  // no update flag while frozen
  ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  EXPECT_EQ(e.counter, counter + 1);
  EXPECT_NE(e.backdrop_scroll, scroll);
}

TEST(Effects, BackdropOfTerrain) {
  struct Row {
    std::uint8_t terrain;
    bool flying;
    std::uint8_t kind;
  };
  for (const Row& r : {Row{0, false, 1}, Row{0, true, 7}, Row{2, true, 8}, Row{9, true, 7}, Row{10, true, 16},
                       Row{13, true, 15}, Row{12, true, 7}, Row{7, true, 10}, Row{20, false, 20}, Row{20, true, 7},
                       Row{15, true, 15}, Row{16, true, 16}}) {
    EXPECT_EQ(game::backdrop_for_terrain(r.terrain, r.flying), r.kind) << int{r.terrain} << r.flying;
  }
}

TEST(Effects, AreaByteBranches) {
  struct Row {
    std::uint32_t flags;
    std::uint8_t reach;
    std::uint8_t shape;
    std::uint8_t area;
  };
  for (const Row& r :
       {Row{0x4, 0, 0, 15}, Row{0x2, 0, 0, 16}, Row{0x2, 0, 2, 17}, Row{0x2, 0, 4, 18}, Row{0x2, 0, 3, 3},
        Row{0x1, 3, 0, 7}, Row{0x1, 6, 0, 0}, Row{0x1, 3, 2, 12}, Row{0x1, 6, 2, 2}, Row{0x1, 2, 1, 1}}) {
    EXPECT_EQ(game::area_byte(r.flags, r.reach, r.shape), r.area) << r.flags << " " << int{r.reach} << int{r.shape};
  }
}

// Story battle 0's parts: 7 aims at the opponents (flags 1), 6 at the own side (flags 2).
TEST(Effects, SingleTargetPartsStrikeEachTargetInTurn) {
  struct Row {
    std::uint16_t part;
    std::size_t targets;
    int passes;  // pass set-ups: the launch, then one per target for a single-target part
  };
  for (const Row& r : {Row{7, 3, 4}, Row{7, 1, 2}, Row{7, 0, 1}, Row{6, 3, 1}, Row{6, 1, 1}}) {
    EffectsScene scene;
    EffectsSetup setup;
    setup.attacker.parts[0] = r.part;
    for (std::size_t i = 0; i < r.targets; ++i) {
      setup.targets.push_back(game::SceneUnit{.unit = i, .kind = 1, .side = 1});
    }
    Effects e = scene.make(setup);
    int passes = 0;
    std::vector<std::uint64_t> struck;
    for (int i = 0; i < 4000 && !e.done(); ++i) {
      const std::uint8_t before = e.state;
      ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
      if (before == 1) {
        ++passes;
        struck.push_back(e.strike.side == 1 ? e.strike.unit : 99);
      }
    }
    EXPECT_TRUE(e.done());
    EXPECT_EQ(passes, r.passes) << r.part << " " << r.targets;
    if (r.passes == 4) {
      EXPECT_EQ(struck, (std::vector<std::uint64_t>{99, 0, 1, 2}));
    }
  }
}

// Held A cuts the waits of states 11 and 14 short once the allowance is used up: 60 frames on the
// first pass, 35 on later ones, shared by both waits; in cut-scenes A changes nothing.
TEST(Effects, HeldASkipsStalledWaitsAfterTheAllowance) {
  EffectsScene scene;
  EffectsSetup setup;
  setup.targets = {game::SceneUnit{.unit = 2, .kind = 1, .side = 1}};
  Effects e = scene.make(setup);
  std::vector<std::pair<std::uint8_t, int>> spans;  // (state, frames) of states 11 to 14
  std::uint8_t stalled_pass = 255;
  for (int i = 0; i < 4000 && !e.done(); ++i) {
    if (e.state == 11 && stalled_pass != e.pass) {
      stall(e);
      stalled_pass = e.pass;
    }
    const std::uint8_t before = e.state;
    const bool held = before >= 11 && before <= 14;
    ASSERT_TRUE(e.step(scene.rom, held ? kA : 0, scene.windows).has_value());
    if (!held) continue;
    if (spans.empty() || spans.back().first != before) spans.emplace_back(before, 0);
    ++spans.back().second;
  }
  ASSERT_TRUE(e.done());
  // Pass 0: 60 frames spend the allowance, the 61st ends the wait; the hold of 30 then ends at
  // once. Pass 1: 35 + 1, the reaction, its message, then a hold of 10 cut at once.
  ASSERT_GE(spans.size(), 5u);
  EXPECT_EQ(spans[0], (std::pair<std::uint8_t, int>{11, 61}));
  EXPECT_EQ(spans[1], (std::pair<std::uint8_t, int>{14, 2}));
  EXPECT_EQ(spans[2], (std::pair<std::uint8_t, int>{11, 36}));
  EXPECT_EQ(spans[3].first, 12);

  // Without A, and in a cut-scene with A, the stalled sprites hold the scene.
  for (const std::uint8_t cutscene : {std::uint8_t{0}, std::uint8_t{1}}) {
    EffectsScene again;
    EffectsSetup s = setup;
    s.cutscene = cutscene;
    Effects f = again.make(s);
    while (f.state != 11) ASSERT_TRUE(f.step(again.rom, 0, again.windows).has_value());
    stall(f);
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(f.step(again.rom, cutscene != 0 ? kA : 0, again.windows).has_value());
    }
    EXPECT_EQ(f.state, 11) << int{cutscene};
    EXPECT_EQ(f.skip_allowance, 60) << int{cutscene};
  }
}

// The rocket's blocks (part 26): two 64-tile shells hold 4,096 bytes of tiles, the impact's 64 and
// 65 tiles 4,128; only the second skips the next frame, and that frame moves nothing.
TEST(Effects, HeavyLayoutsSkipTheNextFrame) {
  EffectsScene scene;
  EffectsSetup setup;
  setup.attacker.parts[0] = 26;
  Effects e = scene.make(setup);
  while (!e.palette_bgr) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  e.setup.targets = {e.strike};
  e.target_states = {game::TargetState{1, 0, 0}};
  const std::size_t unit_sheets = e.stage.sheets.size();
  e.layout(scene.rom, false);
  EXPECT_EQ(e.delay, 0u);
  std::size_t tiles = 0;
  for (std::size_t i = unit_sheets; i < e.stage.sheets.size(); ++i) tiles += e.stage.sheets[i].tiles.size();
  EXPECT_EQ(tiles * 32, 4096u);
  e.stage.reset();
  e.layout(scene.rom, true);
  EXPECT_EQ(e.delay, 1u);
  const Effects before = e;
  ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  EXPECT_EQ(e.delay, 0u);
  EXPECT_EQ(e.state, before.state);
  EXPECT_EQ(e.step_index, before.step_index);
  EXPECT_EQ(e.stage.slots, before.stage.slots);
  // A missed strike lays out the second table's spark: light again.
  e.target_states = {game::TargetState{0, 0, 0}};
  e.stage.reset();
  e.layout(scene.rom, true);
  EXPECT_EQ(e.delay, 0u);
}

// A scene stalled in its sprite wait keeps scrolling: the sky's 3.0 a frame, the ripples and drifts
// of backdrop 33 and a camera sweep that never stops all wrap instead of overflowing.
TEST(Effects, TwentyThousandStalledFramesWrap) {
  for (const std::uint8_t backdrop : {std::uint8_t{7}, std::uint8_t{11}}) {
    EffectsScene scene;
    EffectsSetup setup;
    setup.cutscene = 1;
    setup.attacker.backdrop = backdrop;
    Effects e = scene.make(setup);
    while (e.state != 11) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    stall(e);
    game::SpriteSlot& sweep = e.stage.slots[2];
    sweep = e.stage.slots[1];
    sweep.number = 2;
    sweep.kind = 8;
    sweep.motion = game::slot_motion::kRunning;
    const auto start = static_cast<std::uint32_t>(e.backdrop_scroll);
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    EXPECT_EQ(e.state, 11);
    const std::uint32_t speed = backdrop == 7 ? 0x30000u : 0x1000u;
    EXPECT_EQ(static_cast<std::uint32_t>(e.backdrop_scroll), start - 20000u * speed) << int{backdrop};
  }
}

// Offset sequences walk their id list a frame at a time: kind 1 sets the offset, returns it to 0
// past its last entry and starts one flash (29 down to 16) when the strike may flash; kind 2 adds
// and keeps its sum.
TEST(Effects, OffsetSequencesAndTheFlash) {
  EffectsScene scene;
  const auto put = [&](std::size_t at, std::int16_t v) {
    scene.rom[at] = static_cast<std::uint8_t>(v);
    scene.rom[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  };
  for (std::size_t i = 0; i < 16; ++i) {
    put(0x6D4168 + 2 * i, static_cast<std::int16_t>(i % 2 == 0 ? 3 : -2));  // kind 1
    put(0x6D41E8 + 2 * i, 1);                                               // kind 2
  }
  for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
    EffectsSetup setup;
    setup.cutscene = 1;
    Effects e = scene.make(setup);
    while (e.state != 11) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    e.stage.reset();
    stall(e);
    e.flash_enabled = 1;
    e.stage.events.push_back(game::EffectEvent{game::effect_event::kSequence, kind});
    std::vector<std::int32_t> offsets;
    std::vector<int> levels;
    for (int i = 0; i < 18; ++i) {
      ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
      offsets.push_back(e.sequence_x >> 16);
      levels.push_back(scene.windows.picture_fade());
    }
    if (kind == 1) {
      EXPECT_EQ(offsets[0], 3);
      EXPECT_EQ(offsets[1], -2);
      EXPECT_EQ(offsets[14], 3);
      EXPECT_EQ(offsets[15], 0);  // the last entry, then back to 0
      EXPECT_EQ(levels[0], 16);
      EXPECT_EQ(levels[1], 29);
      EXPECT_EQ(levels[13], 17);
      for (int i = 14; i < 18; ++i) EXPECT_EQ(levels[static_cast<std::size_t>(i)], 16) << i;
    } else {
      EXPECT_EQ(offsets[0], 1);
      EXPECT_EQ(offsets[15], 16);
      EXPECT_EQ(offsets[17], 16);
      for (const int level : levels) EXPECT_EQ(level, 16);
    }
  }
}

// Effect data written byte by byte over the fixture: part 20's record names launch block 40 and
// impact block 41; kind 60 (size classes 1, 1) gets the pose point (30, 40) in part slot 0.
struct HandLayout {
  static constexpr std::size_t kRecords = 0x6E51BC;
  static constexpr std::size_t kBlocks = 0x6D718C;
  static constexpr std::size_t kBlocksSecond = 0x6E8F64;
  static constexpr std::size_t kPoses = 0x6E78EC;
  struct Row {
    std::uint8_t sprite;
    std::uint32_t flags;
    std::int16_t x;
    std::int16_t y;
    std::uint16_t parameter;
    std::uint16_t animation;
    std::uint8_t motion;
    std::uint8_t sound;
  };
  EffectsScene scene;

  void put16(std::size_t at, std::uint16_t v) {
    scene.rom[at] = static_cast<std::uint8_t>(v);
    scene.rom[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void block(std::size_t table, std::size_t n, std::initializer_list<Row> rows) {
    const std::size_t at = table + 272 * n;
    std::fill_n(scene.rom.begin() + static_cast<std::ptrdiff_t>(at), 272, std::uint8_t{0});
    std::size_t k = 0;
    for (const Row& r : rows) {
      scene.rom[at + k] = r.sprite;
      put16(at + 18 + 2 * k, static_cast<std::uint16_t>(r.x));
      put16(at + 54 + 2 * k, static_cast<std::uint16_t>(r.y));
      put16(at + 92 + 4 * k, static_cast<std::uint16_t>(r.flags));
      put16(at + 94 + 4 * k, static_cast<std::uint16_t>(r.flags >> 16));
      put16(at + 164 + 2 * k, r.parameter);
      scene.rom[at + 200 + k] = r.motion;
      put16(at + 218 + 2 * k, r.animation);
      scene.rom[at + 254 + k] = r.sound;
      ++k;
    }
  }
  HandLayout() {
    const std::size_t record = kRecords + 16 * 20;
    std::fill_n(scene.rom.begin() + static_cast<std::ptrdiff_t>(record), 16, std::uint8_t{0});
    scene.rom[record] = 40;
    scene.rom[record + 1] = 41;
    put16(record + 6, 5);                               // x0
    put16(record + 8, static_cast<std::uint16_t>(-3));  // y0
    put16(kPoses + 28 * 60, 30);
    put16(kPoses + 28 * 60 + 14, 40);
  }
  Effects make(std::uint8_t side) {
    EffectsSetup setup;
    setup.attacker.parts[0] = 20;
    Effects e = scene.make(setup);
    e.setup.attacker.kind = 60;
    e.setup.attacker.side = side;
    while (!e.palette_bgr) EXPECT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    e.strike = e.setup.attacker;
    e.side = side;
    e.stage.reset();
    return e;
  }
};

TEST(Effects, LayoutOfAHandMadeBlock) {
  HandLayout h;
  // Row 1: at the unit (bit 2), animated (bit 0), running (bit 4), semi-transparent (bit 3), next
  // from step 3, offset sequence 2, start delay 7. Row 2: on the screen, pulled towards 64 (bit 14)
  // and lowered (bit 15), loops (bit 1), behind the unit picture (bit 20). Row 3 shares row 1's
  // sheet (bit 31, slot 0 + 1). Row 4 names a sprite the cartridge lacks. Row 5 shares the sheet of
  // the slot it fills: it reads its own.
  h.block(HandLayout::kBlocks, 40,
          {{1, 0x0002031D, 10, 20, 0x1234, 0x0702, 13, 9},
           {2, 0x0010C002, 100, 50, 0, 0, 1, 0},
           {3, 0x80000000, 0, 0, 0, 0, 0, 0},
           {200, 0, 0, 0, 0, 0, 0, 0},
           {4, 0x90000000, 7, 8, 0, 0, 0, 0}});
  struct Case {
    std::uint8_t side;
    std::int32_t x1;  // whole pixels of rows 1 and 2
    std::int32_t x2;
    std::uint16_t mirror;
  };
  // Row 1: 10 + 30 + 5 = 45, y 20 + 40 - 3 = 57; turned about 64 on side 1. Row 2: 100 pulled half
  // way to 64 is 82, then turned about 120 on side 1 (a launch); y 50 + 24.
  for (const Case& c : {Case{0, 45, 82, 0}, Case{1, 128 - 45, 240 - 82, game::slot_flag::kMirrored}}) {
    Effects e = h.make(c.side);
    e.layout(h.scene.rom, false);
    const auto& s = e.stage.slots;
    EXPECT_EQ(s[1].x, c.x1 << 16) << int{c.side};
    EXPECT_EQ(s[1].y, 57 << 16);
    EXPECT_EQ(s[1].home_x, s[1].x);
    EXPECT_EQ(s[1].flags, game::slot_flag::kAnimated | game::slot_flag::kOnce | game::slot_flag::kCamera | c.mirror);
    EXPECT_EQ(s[1].animation, 2u);
    EXPECT_EQ(s[1].start_delay, 7);
    EXPECT_EQ(s[1].param_a, 3);
    EXPECT_EQ(s[1].param_b, 0x1234);
    EXPECT_EQ(s[1].kind, 13);
    EXPECT_EQ(s[1].sound, 9);
    EXPECT_EQ(s[1].event, 2);
    EXPECT_EQ(s[1].draw_a, 1);
    EXPECT_EQ(s[1].draw_b, 2);
    EXPECT_EQ(s[1].motion, game::slot_motion::kRunning | game::slot_motion::kBusy);
    EXPECT_EQ(s[1].mode, 1);
    EXPECT_EQ(s[1].number, 1u);

    EXPECT_EQ(s[2].x, c.x2 << 16) << int{c.side};
    EXPECT_EQ(s[2].y, 74 << 16);
    EXPECT_EQ(s[2].flags, c.mirror);
    EXPECT_EQ(s[2].draw_b, 3);
    EXPECT_EQ(s[2].motion, game::slot_motion::kBusy);

    EXPECT_EQ(s[3].sheet, s[1].sheet);
    EXPECT_FALSE(s[4].in_use());
    EXPECT_TRUE(s[5].in_use());
    EXPECT_NE(s[5].sheet, s[1].sheet);
    EXPECT_FALSE(s[6].in_use());
    EXPECT_EQ(e.stage.sheets.size(), 3u);
  }
}

// The impact: a strike that landed lays out the first table's block, a miss or a strike that is
// not a target the second table's; placed on the screen, an impact turns about 112 on side 0.
TEST(Effects, ImpactBlocksOfHitsAndMisses) {
  HandLayout h;
  h.block(HandLayout::kBlocks, 41, {{1, 0, 20, 0, 0, 0, 0, 0}});
  h.block(HandLayout::kBlocksSecond, 41, {{2, 0, 30, 0, 0, 0, 0, 0}, {3, 0, 30, 0, 0, 0, 0, 0}});
  struct Case {
    std::uint8_t hit;
    bool target;
    std::uint8_t side;
    std::size_t slots;
    std::int32_t x;
  };
  for (const Case& c : {Case{1, true, 0, 1, 224 - 20}, Case{1, true, 1, 1, 20}, Case{0, true, 0, 2, 224 - 30},
                        Case{1, false, 1, 2, 30}}) {
    Effects e = h.make(c.side);
    if (c.target) e.setup.targets = {e.strike};
    e.target_states = {game::TargetState{c.hit, 0, 0}};
    e.layout(h.scene.rom, true);
    std::size_t used = 0;
    for (std::size_t i = 1; i <= 18; ++i) used += e.stage.slots[i].in_use() ? 1u : 0u;
    EXPECT_EQ(used, c.slots) << int{c.hit} << c.target << int{c.side};
    EXPECT_EQ(e.stage.slots[1].x, c.x << 16) << int{c.hit} << c.target << int{c.side};
    EXPECT_EQ(e.stage.slots[1].flags & game::slot_flag::kMirrored, c.side == 0 ? game::slot_flag::kMirrored : 0);
  }
}

// Drawing probes: a scene whose backdrop, unit picture, palette and sheets are set by hand.
struct EffectsCanvas {
  EffectsScene scene;
  Effects e = scene.make(EffectsSetup{});
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);

  static constexpr std::uint16_t kBlue = 31u << 10;
  static constexpr std::uint16_t kRed = 31u;
  static constexpr std::uint16_t kGreen = 31u << 5;
  static constexpr std::uint16_t kWhite = 0x7FFF;

  EffectsCanvas() {
    while (!e.palette_bgr) EXPECT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    // Backdrop: index 1 + (picture column % 4), colours 1..4; the unit picture is absent.
    extraction::PictureEntry back;
    back.tiles.bytes.resize(256 * 64);
    for (std::size_t t = 0; t < 256; ++t) {
      for (std::size_t i = 0; i < 64; ++i) back.tiles.bytes[64 * t + i] = static_cast<std::uint8_t>(1 + (i % 8) % 4);
    }
    e.backdrop_picture = back;
    e.unit_picture.reset();
    std::array<std::uint16_t, 256> colours{};
    colours[1] = kBlue;
    colours[2] = 10;
    colours[3] = 20;
    colours[4] = 30;
    colours[64] = kRed;
    e.palette = gba::palette_from_bgr555(colours);
    e.stage.reset();
    e.stage.sheets = {solid(kGreen), solid(kWhite)};
    e.draw_list_shown.clear();
    e.line_scroll_previous.fill(0);
    e.line_scroll_shown.fill(0);
    e.camera_x_shown = 0;
    e.camera_y_shown = 0;
    e.fade_shown = 0;
    e.brightness_shown = game::SceneBrightness{};
    e.blend = {15, 8};
    e.strike.side = 0;
  }
  // One 8 x 8 piece of colour 1 anchored at its top-left, or a 16 x 16 piece of colour 0 but for a
  // 2 x 2 marker right of its centre.
  static extraction::BattleSprite solid(std::uint16_t colour, bool marker = false) {
    extraction::BattleSprite s;
    extraction::BattlePiece piece;
    const std::uint16_t size = marker ? 16 : 8;
    const auto put = [&](std::size_t at, std::uint16_t v) {
      piece.bytes[at - 2] = static_cast<std::uint8_t>(v);
      piece.bytes[at - 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(4, marker ? static_cast<std::uint16_t>(-8) : 0);
    put(6, marker ? static_cast<std::uint16_t>(-8) : 0);
    put(8, size);
    put(10, size);
    put(12, 0x100);
    put(14, 0x100);
    put(16, 0xFF);
    s.frames = {{piece}};
    s.tiles.resize(marker ? 4 : 1);
    if (marker) {
      for (const std::size_t y : {7u, 8u}) {
        for (const std::size_t x : {12u, 13u}) s.tiles[(y / 8) * 2 + x / 8].pixels[(y % 8) * 8 + x % 8] = 1;
      }
    } else {
      s.tiles[0].pixels.fill(1);
    }
    s.palette.colors[1] = colour;
    return s;
  }
  game::EffectSprite sprite(std::uint64_t sheet, std::int32_t x, std::int32_t y, std::uint8_t priority,
                            std::uint8_t mode = 0) const {
    return game::EffectSprite{.sheet = sheet, .x = x, .y = y, .draw_a = mode, .draw_b = priority};
  }
  platform::Frame draw() const {
    platform::Frame frame{240, 160, platform::Rgb{}};
    e.draw(frame, scene.windows, skin, renderer);
    return frame;
  }
};

platform::Rgb rgb(std::uint16_t bgr) { return gba::bgr555_to_rgb(bgr); }

TEST(EffectsDraw, PrioritiesWrapsAndBlending) {
  EffectsCanvas c;
  // Lower priority wins whichever is drawn first; column 512 and line 256 wrap to 0.
  c.e.draw_list_shown = {c.sprite(0, 20, 20, 2), c.sprite(1, 24, 20, 1), c.sprite(1, 40, 20, 2), c.sprite(0, 44, 20, 1),
                         c.sprite(0, 508, 252, 2)};
  auto frame = c.draw();
  EXPECT_EQ(frame.at(21, 21), rgb(EffectsCanvas::kGreen));
  EXPECT_EQ(frame.at(26, 21), rgb(EffectsCanvas::kWhite));
  EXPECT_EQ(frame.at(41, 21), rgb(EffectsCanvas::kWhite));
  EXPECT_EQ(frame.at(46, 21), rgb(EffectsCanvas::kGreen));
  EXPECT_EQ(frame.at(0, 0), rgb(EffectsCanvas::kGreen));
  EXPECT_EQ(frame.at(3, 3), rgb(EffectsCanvas::kGreen));
  EXPECT_EQ(frame.at(4, 3), rgb(EffectsCanvas::kBlue));

  // A semi-transparent sprite over the backdrop at (15, 8) and at another pair; over nothing it is
  // plain. The unit picture (index 64, red, everywhere) covers priority 3 but not 2.
  const auto mixed = [](std::uint16_t front, std::uint16_t back, unsigned eva, unsigned evb) {
    platform::Rgb out;
    const auto channel = [&](unsigned shift) {
      const unsigned f = (unsigned{front} >> shift) & 31u;
      const unsigned b = (unsigned{back} >> shift) & 31u;
      return gba::widen_channel(std::min(31u, (eva * f + evb * b) >> 4));
    };
    out.r = channel(0);
    out.g = channel(5);
    out.b = channel(10);
    return out;
  };
  c.e.draw_list_shown = {c.sprite(0, 104, 100, 2, 1)};
  EXPECT_EQ(c.draw().at(104, 101), mixed(EffectsCanvas::kGreen, EffectsCanvas::kBlue, 15, 8));
  c.e.blend = {4, 12};
  EXPECT_EQ(c.draw().at(104, 101), mixed(EffectsCanvas::kGreen, EffectsCanvas::kBlue, 4, 12));
  c.e.backdrop_picture.reset();
  EXPECT_EQ(c.draw().at(104, 101), rgb(EffectsCanvas::kGreen));
  extraction::PictureEntry unit;
  unit.tiles.bytes.assign(256 * 64, 64);
  c.e.unit_picture = unit;
  c.e.draw_list_shown = {c.sprite(0, 100, 100, 3), c.sprite(1, 120, 100, 2)};
  frame = c.draw();
  EXPECT_EQ(frame.at(101, 101), rgb(EffectsCanvas::kRed));
  EXPECT_EQ(frame.at(121, 101), rgb(EffectsCanvas::kWhite));

  // The fade darkens the finished frame.
  c.e.fade_shown = 8;
  platform::Frame expected = frame;
  expected.darken(8);
  EXPECT_EQ(c.draw().pixels, expected.pixels);
}

TEST(EffectsDraw, LinesZeroToFifteenScrollAsTheStepBegan) {
  EffectsCanvas c;
  c.e.line_scroll_previous.fill(1 << 16);
  c.e.line_scroll_previous[0] = 3 << 16;  // line 0 reads entry 1
  c.e.line_scroll_shown.fill(2 << 16);
  const auto frame = c.draw();
  const std::array<std::uint16_t, 4> shades{EffectsCanvas::kBlue, 10, 20, 30};
  // Column 0 shows picture column `scroll`: colour 1 + scroll % 4.
  EXPECT_EQ(frame.at(0, 0), rgb(shades[1]));
  EXPECT_EQ(frame.at(0, 15), rgb(shades[1]));
  EXPECT_EQ(frame.at(0, 16), rgb(shades[2]));
  EXPECT_EQ(frame.at(0, 159), rgb(shades[2]));
}

// A 16 x 16 piece turned by its slot's angle: the marker right of the centre goes up, left and
// down at a quarter, half and three quarters of a turn, and half as far at scale 2.0.
TEST(EffectsDraw, TurnedByTheSlotsOwnScaleAndAngle) {
  EffectsCanvas c;
  c.e.stage.sheets = {EffectsCanvas::solid(EffectsCanvas::kWhite, true)};
  struct Row {
    std::uint16_t angle;
    std::int32_t scale;
    int dx;
    int dy;
  };
  for (const Row& r : {Row{0x0000, 0x01000100, 1, 0}, Row{0x4000, 0x01000100, 0, -1}, Row{0x8000, 0x01000100, -1, 0},
                       Row{0xC000, 0x01000100, 0, 1}, Row{0x4000, 0x02000200, 0, -1}}) {
    game::EffectSprite s = c.sprite(0, 100, 80, 1);
    s.state = game::kSlotTurned;
    s.angle = r.angle;
    s.scale = r.scale;
    c.e.draw_list_shown = {s};
    const auto frame = c.draw();
    double sx = 0;
    double sy = 0;
    int n = 0;
    for (std::size_t y = 60; y < 100; ++y) {
      for (std::size_t x = 80; x < 120; ++x) {
        if (frame.at(x, y) != rgb(EffectsCanvas::kWhite)) continue;
        sx += static_cast<double>(x) - 100.0;
        sy += static_cast<double>(y) - 80.0;
        ++n;
      }
    }
    ASSERT_GT(n, 0) << r.angle;
    const double cx = sx / n;
    const double cy = sy / n;
    const double far = r.scale == 0x02000200 ? 2.25 : 4.5;
    EXPECT_NEAR(cx, r.dx * far, 2.0) << r.angle << " " << r.scale;
    EXPECT_NEAR(cy, r.dy * far, 2.0) << r.angle << " " << r.scale;
  }
}

TEST(EffectsDraw, BrightnessModeOneFadesOnlyTheUnitSprites) {
  EffectsCanvas c;
  game::SpriteSlot& unit = c.e.stage.slots[game::kUnitSpriteSlot];
  unit.state = game::kSlotInUse;
  unit.sheet = 0;
  c.e.stage.sheets = {EffectsCanvas::solid(std::uint16_t{10u << 5}), EffectsCanvas::solid(std::uint16_t{10u << 5})};
  c.e.draw_list_shown = {c.sprite(0, 20, 20, 1), c.sprite(1, 40, 20, 1)};
  const platform::Rgb plain = rgb(std::uint16_t{10u << 5});
  const platform::Rgb brighter = rgb(std::uint16_t{8u | 18u << 5 | 8u << 10});  // c + 2 x 20 - 32
  for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
    c.e.brightness_shown = game::SceneBrightness{mode, 8, 20};
    const auto frame = c.draw();
    EXPECT_EQ(frame.at(21, 21), mode == 1 ? brighter : plain) << int{mode};
    EXPECT_EQ(frame.at(41, 21), plain) << int{mode};
  }
}

TEST(Effects, DrawIsBlackBehindAFullFade) {
  EffectsScene scene;
  Effects e = scene.make(EffectsSetup{});
  while (!e.palette_bgr) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  for (const std::uint8_t level : {std::uint8_t{16}, std::uint8_t{31}}) {
    e.fade_level = level;
    e.snapshot_for_draw();
    platform::Frame frame{240, 160, platform::Rgb{9, 9, 9}};
    e.draw(frame, scene.windows, skin, renderer);
    for (const auto& p : frame.pixels) ASSERT_EQ(p, (platform::Rgb{0, 0, 0}));
  }
}

}  // namespace
