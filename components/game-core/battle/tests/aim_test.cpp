/*
 * Tests the aiming mode AimState, which picks a part from the unit's list and then an area of
 * target slots, by stepping it frame by frame against a fixture ROM. The Aiming harness builds the
 * ROM, message windows, a runner for the system text table and a sprite stage. It gives the acting
 * unit one part at index 1, fills all six slots of side 1 and logs every started script through a
 * hook. Its step runs one frame and animates the stage, settle steps until a state has no queued
 * commands, and press adds a released frame so the next press counts as new.
 */
#include "game-core/battle/aim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "extraction/tellan_text.hpp"
#include "game-core/battle/reach.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/battle.hpp"
#include "romkit/fixture.hpp"
#include "test_numbers.hpp"

namespace {

using game::AimState;
namespace cmd = game::aim_command;

using battle_test::kA;
using battle_test::kB;
using battle_test::kOne;
// Pad bits as step and read_keys receive them; kA and kB come from test_numbers.
constexpr std::uint16_t kUp = 1u << 0;
constexpr std::uint16_t kDown = 1u << 1;
constexpr std::uint16_t kRight = 1u << 3;

// Keys in the mode's own order.
constexpr std::uint16_t kKeyA = 1u << 0;
// These bits of fired use a different order from the pad; e.g. pad kUp at bit 0 fires as kKeyUp at
// bit 6.
constexpr std::uint16_t kKeyRight = 1u << 4;
constexpr std::uint16_t kKeyUp = 1u << 6;

// If the system table can't be loaded or is empty, the runner gets empty string positions instead
// of failing.
game::ScriptRunner system_runner(formats::RomImage rom) {
  auto table = extraction::load_text_table(rom, "system");
  return game::ScriptRunner("system", table && *table ? std::move(**table) : extraction::StringPositions{});
}

// The message scripts started, as "table/number" with the runner's r0 and r6 at the start.
using Started = std::vector<std::string>;
class StartedScripts : public game::GameHook {
 public:
  // The log is shared so the test can still read it after the hook has been handed to the windows.
  explicit StartedScripts(std::shared_ptr<Started> log) : log_(std::move(log)) {}
  std::string_view name() const override { return "started"; }
  void on_event(const game::GameEvent& event) override {
    if (const auto* s = std::get_if<game::GameEvent::ScriptStarted>(&event.kind))
      log_->push_back(s->table + "/" + std::to_string(s->script));
  }

 private:
  std::shared_ptr<Started> log_;
};

// A part row with flags 0x1, part id 3, number 40, accuracy 80 and estimates 50..61; area_byte
// becomes its animation byte.
game::AimRow single_part(std::uint8_t area_byte, std::uint16_t ep_cost = 0) {
  game::AimRow row{.present = 1,
                   .flags = 0x1,
                   .part_id = 3,
                   .number = 40,
                   .accuracy = 80,
                   .ep_cost = ep_cost,
                   .animation = area_byte};
  for (std::size_t i = 0; i < 12; ++i) row.estimates[i] = static_cast<std::uint16_t>(50 + i);
  return row;
}

// Kind 20 has a battle sprite in the fixture.
game::AimPosition unit_at(std::uint8_t side, std::uint64_t slot, std::uint16_t hp, std::uint16_t kind = 20) {
  // The kind is stored both in the scene unit and in the position.
  return game::AimPosition{game::SceneUnit{.unit = slot, .kind = kind, .side = side}, hp, kind};
}

struct Aiming {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::Windows windows{rom, "HERO"};
  game::ScriptRunner system = system_runner(rom);
  game::SpriteStage stage;
  game::AimSetup setup;
  // Only part index 1 holds a part, so the part cursor starts there.
  game::AimValues values{.slot = 1, .ep = 100, .parts = {0, 20, 0, 0, 0, 0}, .kind = 1};

  std::shared_ptr<Started> started = std::make_shared<Started>();

  Aiming() {
    game::install_hook(windows.hooks(), std::make_unique<StartedScripts>(started));
    setup.rows[1] = single_part(0);
    // Every slot of side 1 holds a unit with 100 HP.
    for (std::uint64_t s = 0; s < 6; ++s) setup.positions[1][s] = unit_at(1, s, 100);
  }

  AimState make() { return AimState(rom, setup, values, stage); }
  std::vector<std::uint16_t> step(AimState& a, std::uint16_t buttons = 0) {
    // A step that returns no value fails the test; the function returns the sounds take_sounds
    // hands over after this frame.
    EXPECT_TRUE(a.step(rom, buttons, system, windows, stage).has_value());
    stage.animate();  // as the effects player does after each step
    return a.take_sounds();
  }
  // Steps without buttons until the state is `want` with nothing queued; the sounds played.
  std::vector<std::uint16_t> settle(AimState& a, std::uint8_t want, int limit = 400) {
    std::vector<std::uint16_t> sounds;
    // The limit stops the loop, so a state that is never reached fails the check below instead of
    // hanging.
    for (int i = 0; i < limit && !(a.state == want && a.commands.empty()); ++i) {
      for (auto s : step(a)) sounds.push_back(s);
    }
    EXPECT_EQ(a.state, want);
    return sounds;
  }
  // One press (a frame down, then released) in a settled state.
  std::vector<std::uint16_t> press(AimState& a, std::uint16_t buttons) {
    // The released frame matters because a held key repeats, as HeldKeyRepeats shows.
    auto sounds = step(a, buttons);
    for (auto s : step(a)) sounds.push_back(s);
    return sounds;
  }
};

bool has(const std::vector<std::uint16_t>& v, std::uint16_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

bool queued_message(const AimState& a, std::uint64_t n) {
  return std::any_of(a.commands.begin(), a.commands.end(),
                     [&](const game::AimCommand& c) { return c.kind == cmd::kSystemMessage && c.arg_a == n; });
}

TEST(Aim, RememberedPartOnlyForTheSameKind) {
  struct Case {
    std::uint16_t remembered_kind;
    std::uint64_t expected;
  };
  // The remembered index is 4 and its kind byte sits at previous[8]. Since values.kind is 1, kind
  // 1 restores cursor 4, while kind 2 falls back to the first present part, index 1.
  for (const Case c : {Case{1, 4}, Case{2, 1}}) {
    Aiming t;
    t.values.parts = {0, 20, 0, 0, 21, 0};
    std::array<std::uint8_t, 16> previous{};
    previous[0] = 4;
    previous[8] = static_cast<std::uint8_t>(c.remembered_kind);
    t.setup.previous = previous;
    EXPECT_EQ(t.make().part_cursor, c.expected) << "remembered kind " << c.remembered_kind;
  }
}

TEST(Aim, HeldKeyRepeats) {
  Aiming t;
  AimState a = t.make();
  std::vector<int> fired;
  for (int frame = 0; frame < 40; ++frame) {
    a.read_keys(kUp);
    if ((a.fired & kKeyUp) != 0) fired.push_back(frame);
  }
  // A held key fires on the first frame, again 17 frames later, then every 7 frames.
  EXPECT_EQ(fired, (std::vector<int>{0, 17, 24, 31, 38}));
  a.read_keys(0);
  // After a release, two keys pressed together fire at once in the mode's own bit order.
  a.read_keys(kA | kRight);
  EXPECT_EQ(a.fired, kKeyA | kKeyRight);
}

TEST(Aim, PartListWrapsAndRefuses) {
  Aiming t;
  // Parts sit at indices 1, 3 and 4; index 4 costs 500 against 100 EP.
  t.values.parts = {0, 20, 0, 21, 22, 0};
  t.setup.rows[3] = single_part(0);
  t.setup.rows[4] = single_part(0, 500);
  AimState a = t.make();
  EXPECT_EQ(a.part_cursor, 1u);
  t.settle(a, 4);
  auto sounds = t.press(a, kUp);
  EXPECT_EQ(a.part_cursor, 4u) << "up from the first part wraps to the last";
  EXPECT_TRUE(has(sounds, 64));
  t.settle(a, 4);

  // Too little energy for part 4's 500.
  sounds = t.step(a, kA);
  EXPECT_EQ(a.notice_shown, 1);
  // r6 holds the 100 EP that fell short.
  EXPECT_EQ(a.registers[6], 100);
  EXPECT_TRUE(has(sounds, 79));
  EXPECT_EQ(t.system.stack().empty() ? ~0ull : t.system.stack().front().script, 20u) << "the refusal runs";
  t.settle(a, 4);
  t.step(a, kUp);
  // Moving up from 4 lands on 3 and queues system message 12.
  EXPECT_TRUE(queued_message(a, 12)) << "the next move clears the refusal";
  EXPECT_EQ(a.notice_shown, 0);
  EXPECT_EQ(a.part_cursor, 3u);

  Aiming one;
  AimState b = one.make();
  one.settle(b, 4);
  // With one part, down still plays sound 64 but the cursor stays at 1.
  sounds = one.press(b, kDown);
  EXPECT_TRUE(has(sounds, 64));
  EXPECT_EQ(b.part_cursor, 1u) << "one part: no move";
}

TEST(Aim, EnergyAgainstCost) {
  // Refused below the cost only; r6 shows the EP when it is 1..65,535, else 0.
  struct Case {
    std::int32_t ep;
    std::uint16_t cost;
    bool refused;
    std::uint16_t r6;
  };
  // EP 12 against cost 12 passes. 11 is refused with r6 11. 0 against 1 and -5 against cost 0 are
  // refused with r6 0. 65,535 against 65,535 passes.
  for (const Case& c : {Case{12, 12, false, 0}, Case{11, 12, true, 11}, Case{0, 1, true, 0}, Case{-5, 0, true, 0},
                        Case{65535, 65535, false, 0}}) {
    Aiming t;
    t.values.ep = c.ep;
    t.setup.rows[1] = single_part(0, c.cost);
    AimState a = t.make();
    t.settle(a, 4);
    // Cleared so that only a refusal's write can leave r6 nonzero.
    a.registers[6] = 0;
    const auto sounds = t.step(a, kA);
    EXPECT_EQ(a.notice_shown == 1, c.refused) << c.ep << " " << c.cost;
    EXPECT_EQ(has(sounds, 79), c.refused) << c.ep << " " << c.cost;
    // A refusal stays in state 4; an accepted part leaves for state 0, the fade.
    EXPECT_EQ(a.state, c.refused ? 4 : 0);
    if (c.refused) {
      EXPECT_EQ(a.registers[6], c.r6) << c.ep;
    }
  }
}

TEST(Aim, OutOfReachIsRefusedWithItsSide) {
  // Area byte 5 (distance 1) from the back row gives 255; 9 (distance 3) from the front row 254.
  struct Case {
    std::uint8_t area_byte;
    std::uint64_t slot;
    std::uint16_t r0;
  };
  // Slot 4 with area byte 5 expects r0 1; slot 1 with area byte 9 expects r0 0.
  for (const Case c : {Case{5, 4, 1}, Case{9, 1, 0}}) {
    Aiming t;
    t.values.slot = c.slot;
    t.setup.rows[1] = single_part(c.area_byte);
    AimState a = t.make();
    t.settle(a, 4);
    std::vector<std::uint16_t> sounds = t.step(a, kA);
    // Steps until state 12, where the refusal is shown.
    for (int i = 0; i < 40 && a.state != 12; ++i)
      for (auto s : t.step(a)) sounds.push_back(s);
    EXPECT_EQ(a.state, 12);
    EXPECT_TRUE(has(sounds, 79));
    EXPECT_EQ(a.registers[0], c.r0);
    // Clearing the log leaves only the scripts run on the way back to state 4.
    t.started->clear();
    t.settle(a, 4);
    EXPECT_EQ(*t.started, (Started{"system/19"})) << "the refusal, then back to the parts";
    // The system runner receives the same r0 as the mode.
    EXPECT_EQ(t.system.registers()[0], c.r0);

    // The same part again is refused again: a refused part keeps no area to aim at.
    sounds = t.step(a, kA);
    // The loop also stops on state 7, so entering the area would show up at once instead of
    // waiting out the loop.
    for (int i = 0; i < 100 && a.state != 12 && a.state != 7; ++i)
      for (auto s : t.step(a)) sounds.push_back(s);
    EXPECT_EQ(a.state, 12) << "area byte " << int{c.area_byte};
    EXPECT_TRUE(has(sounds, 79));
    EXPECT_EQ(a.registers[0], c.r0);
  }
}

TEST(Aim, ChoosingAnAreaFiresAndBackKeepsIt) {
  Aiming t;
  AimState a = t.make();
  t.settle(a, 4);
  t.press(a, kA);
  t.settle(a, 7);
  EXPECT_EQ(a.area_kind, 0);
  EXPECT_EQ(a.area, 2) << "kind 0 starts on its first occupied candidate";
  // Area 2 covers only slot 2 of side 1.
  EXPECT_EQ(a.collect_selected_slots(1), (std::vector<std::uint64_t>{2}));
  // Right crosses to the other row at the same height.
  auto sounds = t.press(a, kRight);
  EXPECT_TRUE(has(sounds, 72));
  EXPECT_EQ(a.area, 5);
  // B zooms the pictures out over 16 frames and brings the part list back.
  t.step(a, kB);
  int zoom = 0;
  while (!a.commands.empty() && a.commands.front().kind != cmd::kZoomOut) t.step(a);
  while (!a.commands.empty() && a.commands.front().kind == cmd::kZoomOut) {
    t.step(a);
    ++zoom;
  }
  EXPECT_EQ(zoom, 16) << "after the frame B starts: 15 more, then the frame that hides them";
  t.settle(a, 4);
  t.press(a, kA);
  t.settle(a, 7);
  EXPECT_EQ(a.area, 5) << "the same part keeps its area";
  t.press(a, kA);
  for (int i = 0; i < 200 && a.outcome() == game::AimOutcome::Choosing; ++i) t.step(a);
  ASSERT_EQ(a.outcome(), game::AimOutcome::Chosen);
  // The chosen area 5 selects slot 5 alone.
  EXPECT_EQ(a.choice(), (game::AimChoice{{5}, 1, 1}));
  EXPECT_EQ(a.take_note(), (game::AimNote{1, 1, 3}));
}

TEST(Aim, SelfPartConfirmsItsOwnSlot) {
  struct Case {
    std::uint64_t slot;
    std::vector<std::uint64_t> chosen;
  };
  // A slot past the side names no unit rather than another one.
  for (const Case& c : {Case{2, {2}}, Case{5, {5}}, Case{6, {}}, Case{7, {}}}) {
    Aiming t;
    // Flags 0x4 make the part aim at the acting slot.
    t.setup.rows[1].flags = 0x4;
    t.values.slot = c.slot;
    AimState a = t.make();
    t.settle(a, 4);
    t.press(a, kA);
    for (int i = 0; i < 200 && a.outcome() == game::AimOutcome::Choosing; ++i) t.step(a);
    ASSERT_EQ(a.outcome(), game::AimOutcome::Chosen);
    EXPECT_EQ(a.choice(), (game::AimChoice{c.chosen, 1, 0})) << c.slot;
    // Stage slots 14..19 stay unused, so no target picture was set up.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_FALSE(t.stage.slots[14 + k].in_use()) << "no target picture";
  }
}

TEST(Aim, PartWindowRunsItsScriptsWithTheNumbers) {
  // r2 power (at most 999), r3 accuracy (at most 99, 0 for own-side and self parts), r4 the area
  // byte, r6 the EP cost; an index without a part shows its part number through the same scripts.
  struct Case {
    std::uint32_t flags;
    std::uint16_t power, accuracy;
    std::uint32_t present;
    std::array<std::uint16_t, 4> r2_r3_r4_r6;
    const char* description;
  };
  // Part 27's description prints r4 and r6.
  for (const Case& c :
       {Case{0x1, 999, 99, 1, {999, 99, 7, 12}, "part/27"}, Case{0x1, 1000, 100, 1, {999, 99, 7, 12}, "part/27"},
        Case{0x2, 40, 80, 1, {40, 0, 7, 12}, "part/27"}, Case{0x4, 40, 80, 1, {40, 0, 7, 12}, "part/27"},
        Case{0x1, 40, 80, 0, {0, 0, 0, 20}, "part/20"}}) {
    // Power 1000 and accuracy 100 are clipped to 999 and 99, and flags 0x2 and 0x4 give r3 0. An
    // absent part gives zeros in r2 to r4 and its part number 20 in r6, and runs part/20's
    // description.
    Aiming t;
    game::AimRow& row = t.setup.rows[1];
    // Area byte 7 and cost 12 become r4 and r6.
    row = single_part(7, 12);
    row.flags = c.flags;
    row.number = c.power;
    row.accuracy = c.accuracy;
    row.present = c.present;
    row.part_id = romkit::battle_parts::kBurst;
    AimState a = t.make();
    t.settle(a, 4);
    t.step(a);
    t.settle(a, 4);
    // Exactly these five scripts started, in this order, with the part's description between
    // system/16 and system/17.
    EXPECT_EQ(*t.started, (Started{"system/12", "system/16", c.description, "system/17", "system/14"})) << c.flags;
    EXPECT_EQ((std::array<std::uint16_t, 4>{a.registers[2], a.registers[3], a.registers[4], a.registers[6]}),
              c.r2_r3_r4_r6)
        << c.power << " " << c.accuracy << " " << c.flags;
    EXPECT_EQ(a.part_runner.registers(), a.registers) << "the description gets the mode's registers";
    EXPECT_EQ(a.registers[7], 1);
  }
}

TEST(Aim, OwnSideAllIsOneArea) {
  // Own slots 0, 2 and 5 stand at display positions 5, 3 and 0; the directions find no other area.
  Aiming t;
  t.setup.rows[1].flags = 0x2;
  // area_byte builds the animation byte; here it yields area kind 4, which the check below
  // confirms.
  t.setup.rows[1].animation = game::area_byte(0x2, 0, 4);
  for (const std::uint64_t s : {0u, 2u, 5u}) t.setup.positions[0][s] = unit_at(0, s, 30);
  AimState a = t.make();
  t.settle(a, 4);
  t.press(a, kA);
  t.settle(a, 7);
  EXPECT_EQ(a.area_kind, 4);
  EXPECT_EQ(a.area, game::kAreaAll);
  EXPECT_EQ(a.collect_selected_slots(0), (std::vector<std::uint64_t>{0, 2, 5}));
  // No direction key, and not pad bit 2 either, moves off kAreaAll or plays the move sound 72.
  for (const std::uint16_t key : {kUp, kDown, kRight, std::uint16_t{1u << 2}}) {
    EXPECT_FALSE(has(t.press(a, key), 72)) << key;
    EXPECT_EQ(a.area, game::kAreaAll);
  }
  t.press(a, kA);
  for (int i = 0; i < 200 && a.outcome() == game::AimOutcome::Choosing; ++i) t.step(a);
  EXPECT_EQ(a.choice(), (game::AimChoice{{0, 2, 5}, 1, 0}));
}

TEST(Aim, FadeAndHighlight) {
  // A on a part other than 2 fades for 12 frames, (4, 11) to (15, 0), and enters the area on the
  // 13th; resting on part 2 highlights it from (15, 0) to (4, 11) and then holds.
  Aiming t;
  AimState a = t.make();
  t.settle(a, 4);
  t.step(a);
  t.settle(a, 4);
  t.step(a, kA);
  std::vector<std::array<std::uint8_t, 2>> fade;
  // Records the blend pair on each frame while the fade is still running.
  while (a.state == 0) {
    t.step(a);
    if (a.state == 0) fade.push_back(a.blend().value_or(std::array<std::uint8_t, 2>{0, 0}));
  }
  // Twelve fade frames go from (4, 11) to (15, 0); then state 6 follows with the blend cleared.
  ASSERT_EQ(fade.size(), 12u);
  EXPECT_EQ(fade.front(), (std::array<std::uint8_t, 2>{4, 11}));
  EXPECT_EQ(fade.back(), (std::array<std::uint8_t, 2>{15, 0}));
  EXPECT_EQ(a.state, 6);
  EXPECT_FALSE(a.blend()) << "the scene's own pair again";

  Aiming h;
  // A part only at index 2, so the cursor rests on the part that gets highlighted.
  h.values.parts = {0, 0, 20, 0, 0, 0};
  h.setup.rows[2] = single_part(0);
  AimState b = h.make();
  ASSERT_EQ(b.part_cursor, 2u);
  h.settle(b, 4);
  std::vector<std::array<std::uint8_t, 2>> lit;
  for (int i = 0; i < 40; ++i) {
    h.step(b);
    // Only frames with no queued command are recorded, so the highlight is seen from its start at
    // (15, 0).
    if (b.commands.empty()) lit.push_back(b.blend().value_or(std::array<std::uint8_t, 2>{0, 0}));
  }
  ASSERT_GE(lit.size(), 14u);
  EXPECT_EQ(lit.front(), (std::array<std::uint8_t, 2>{15, 0}));
  // The twelfth recorded frame reaches (4, 11), and the highlight holds there.
  EXPECT_EQ(lit[11], (std::array<std::uint8_t, 2>{4, 11}));
  EXPECT_EQ(lit.back(), (std::array<std::uint8_t, 2>{4, 11}));
  EXPECT_EQ(h.stage.slots[game::kUnitSpriteSlot].draw_a, 1);
}

TEST(Aim, ZoomScales) {
  // The area frame turns in over frames 0..14, the pictures grow from frame 15 to 30; B zooms them
  // back from 416 to 1376 a step a frame.
  Aiming t;
  AimState a = t.make();
  t.settle(a, 4);
  t.press(a, kA);
  std::map<std::uint16_t, std::pair<std::int32_t, std::int32_t>> zoom;  // frame: area frame, picture 0
  // After a step, a zoom command at the front with value v has just run frame v - 1.
  const auto ran = [&](std::uint8_t kind) -> std::optional<std::uint16_t> {
    if (a.commands.empty() || a.commands.front().kind != kind || a.commands.front().value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(a.commands.front().value - 1);
  };
  for (int i = 0; i < 200 && !(a.state == 7 && a.commands.empty()); ++i) {
    t.step(a);
    if (const auto h = ran(cmd::kZoomIn)) zoom[*h] = {t.stage.slots[23].scale, t.stage.slots[14].scale};
  }
  const auto packed = [](std::int32_t x, std::int32_t y) {
    // Packs x into the low 16 bits and y into the high 16 bits, the form the scale word is
    // compared in.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 16 | (static_cast<std::uint32_t>(x) & 0xFFFFu));
  };
  // Frames 0..30 are each recorded once.
  ASSERT_EQ(zoom.size(), 31u);
  // The scale of the area frame in stage slot 23 falls from 1152 at frame 0 to 256 at frame 14.
  EXPECT_EQ(zoom[0].first, packed(1152, 1152));
  EXPECT_EQ(zoom[14].first, packed(256, 256));
  // The scale of picture slot 14 falls by 64 a frame, from 1376 at frame 15 to 1376 - 15 × 64 =
  // 416 at frame 30, with only x negative.
  EXPECT_EQ(zoom[15].second, packed(-1376, 1376));
  EXPECT_EQ(zoom[16].second, packed(-1312, 1312));
  EXPECT_EQ(zoom[30].second, packed(-416, 416));
  EXPECT_EQ(t.stage.slots[23].state, game::kSlotInUse);
  EXPECT_NE(t.stage.slots[14].flags & game::slot_flag::kShown, 0);

  std::vector<std::int32_t> out;
  for (int i = 0; i < 40 && a.state != 4; ++i) {
    // B is pressed only on the first frame of this loop.
    t.step(a, i == 0 ? kB : 0);
    if (ran(cmd::kZoomOut)) out.push_back(t.stage.slots[14].scale);
  }
  // Sixteen zoom-out frames take the scale from 416 back to 1376.
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out.front(), packed(-416, 416));
  EXPECT_EQ(out[15], packed(-1376, 1376));
  EXPECT_EQ(t.stage.slots[14].flags & game::slot_flag::kShown, 0) << "hidden once zoomed out";
}

TEST(Aim, AnyKeysThenAEnds) {
  // Whatever was pressed before, pressing A again and again ends the aiming: no key sequence leaves
  // the mode waiting on something that never comes.
  Aiming t;
  t.values.parts = {20, 21, 22, 0, 23, 24};
  // Parts with area bytes 2, 11, 1 and 0, one of them own-side (flags 0x2) and one self-aimed
  // (0x4), so random keys can reach each kind of aiming.
  t.setup.rows[0] = single_part(2);
  t.setup.rows[1] = single_part(11);
  t.setup.rows[2] = single_part(1);
  t.setup.rows[4] = single_part(0);
  t.setup.rows[4].flags = 0x2;
  t.setup.rows[5] = single_part(0);
  t.setup.rows[5].flags = 0x4;
  for (std::uint64_t s = 0; s < 6; s += 2) t.setup.positions[0][s] = unit_at(0, s, 40);
  // A fixed-seed linear congruential generator keeps every run repeatable.
  std::uint32_t seed = 1;
  for (int run = 0; run < 12; ++run) {
    // A fresh stage for each run keeps the previous run's sprites out.
    t.stage = game::SpriteStage{};
    AimState a = t.make();
    for (int i = 0; i < 300 && a.outcome() == game::AimOutcome::Choosing; ++i) {
      seed = seed * 1103515245u + 12345u;
      t.step(a, static_cast<std::uint16_t>((seed >> 16) & 0x1Fu));  // directions and A, never B
    }
    // A is pressed on every other frame, so each A counts as a new press.
    for (int i = 0; i < 3000 && a.outcome() == game::AimOutcome::Choosing; ++i) t.step(a, i % 2 == 0 ? kA : 0);
    EXPECT_EQ(a.outcome(), game::AimOutcome::Chosen) << "run " << run << " state " << int{a.state};
  }
}

TEST(Aim, BackOnThePartListCancels) {
  Aiming t;
  AimState a = t.make();
  t.settle(a, 4);
  // B on the part list plays sound 63 and ends with BackedOut.
  const auto sounds = t.press(a, kB);
  for (int i = 0; i < 40 && a.outcome() == game::AimOutcome::Choosing; ++i) t.step(a);
  EXPECT_TRUE(has(sounds, 63));
  EXPECT_EQ(a.outcome(), game::AimOutcome::BackedOut);
}

TEST(AimAreas, InitialAreasAndMoves) {
  Aiming t;
  AimState a = t.make();
  // Occupied only at positions 2 and 4.
  a.occupied = {0, 0, 1, 0, 1, 0};
  EXPECT_EQ(a.initial_area(0), 2);
  a.area_kind = 0;
  a.fired = kKeyRight;
  EXPECT_EQ(a.move_area_in_group(2, 0, true), 4) << "5 empty: the first occupied of 4, 3";
  a.occupied[5] = 1;
  EXPECT_EQ(a.move_area_in_group(2, 0, true), 5);
  a.occupied = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(a.initial_area(5), 255) << "a front-row single over an empty front row";
  EXPECT_EQ(a.initial_area(7), 5);
  EXPECT_EQ(a.initial_area(3), 12);
  a.occupied = {};
  // With nothing occupied, kind 7 gives 254.
  EXPECT_EQ(a.initial_area(7), 254);
  EXPECT_EQ(a.initial_area(6), 6) << "a fixed area";
}

TEST(AimAreas, RowOverOneUnitSendsOneMarker) {
  Aiming t;
  AimState a = t.make();
  // One unit, at position 1.
  a.occupied = {0, 1, 0, 0, 0, 0};
  a.area_kind = 2;
  a.select_area(9);
  int targeting = 0;
  // Counts how many of markers 1..6 were set to kind 1.
  for (std::size_t r = 1; r <= 6; ++r) targeting += a.motions[r].kind == 1 ? 1 : 0;
  EXPECT_EQ(targeting, 1);
  EXPECT_EQ(a.motions[5].kind, 1) << "marker 6 - i for the i-th position";
  EXPECT_EQ(a.collect_selected_slots(1), (std::vector<std::uint64_t>{1}));
}

TEST(AimMarkers, HpCountsUp) {
  struct Case {
    std::uint16_t hp;
    int frames;
    std::vector<std::uint16_t> first_shown;
  };
  // 7 counts 1, 2, 3 over 7 frames. 160 rises 10 a frame over 16 frames. 12345 rises 771 a frame,
  // reaching 12336 after 16 frames and 12345 on the 17th.
  for (const Case& c : {Case{7, 7, {1, 2, 3}}, Case{160, 16, {10, 20, 30}}, Case{12345, 17, {771, 1542, 2313}}}) {
    Aiming t;
    AimState a = t.make();
    a.target_hp[0] = c.hp;
    game::MarkerMotion& m = a.motions[6];
    m.set_kind(1);
    m.has_target = 1;
    m.position = 0;
    std::vector<std::uint16_t> shown;
    int counting = 0;
    for (int i = 0; i < 400 && m.phase != 4; ++i) {
      // The phase is read before the update, so only frames spent counting are recorded.
      const bool in_count = m.phase == 3;
      a.update_markers(t.stage);
      if (in_count) {
        ++counting;
        shown.push_back(a.shown_hp[0]);
      }
    }
    EXPECT_EQ(counting, c.frames) << c.hp;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::uint16_t>(shown.begin(), shown.begin() + 3), c.first_shown) << c.hp;
    EXPECT_EQ(shown.back(), c.hp);
  }
  // 12345 has five digits, so all four places hold 11.
  EXPECT_EQ(game::marker_digits(12345), (std::array<std::uint8_t, 4>{11, 11, 11, 11}));
}

TEST(AimMarkers, LinesArrive) {
  struct Case {
    std::int32_t x, y, tx, ty;
    int steps;  // moves of one step until on the target
  };
  // Step counts equal the larger of the x and y distances in kOne units, rounded up: (3, 5) takes
  // 5, (-7, 2) takes 7, no distance takes 0 and (-0.5, 3) takes 3.
  for (const Case& c : {Case{0, 0, 3 * kOne, 5 * kOne, 5}, Case{0, 0, -7 * kOne, 2 * kOne, 7},
                        Case{4 * kOne, 4 * kOne, 4 * kOne, 4 * kOne, 0}, Case{kOne / 2, 0, 0, 3 * kOne, 3}}) {
    game::MarkerMotion m;
    m.start_line(c.x, c.y, c.tx, c.ty);
    std::int32_t x = c.x;
    std::int32_t y = c.y;
    int steps = 0;
    while ((x != c.tx || y != c.ty) && steps < 100) {
      m.move(x, y, 1);
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.tx << " " << c.ty;
  }
  // A move of up to 10 steps that lands on step 4 says so at once.
  game::MarkerMotion m;
  std::int32_t x = 0;
  std::int32_t y = 0;
  m.start_line(0, 0, 4 * kOne, kOne);
  // Returns true when the target is reached within the allowed steps, here on step 4 of 10.
  EXPECT_TRUE(m.move(x, y, 10));
  EXPECT_EQ(x, 4 * kOne);
  EXPECT_EQ(y, kOne);
}

TEST(AimMarkers, Digits) {
  struct Case {
    std::uint32_t n;
    std::array<std::uint8_t, 4> digits;
  };
  // Numbers below 1000 fill their leading places with 10, so 0 gives 10, 10, 10, 0; 10000 or more
  // gives 11 in every place.
  for (const Case& c :
       {Case{5, {10, 10, 10, 5}}, Case{50, {10, 10, 5, 0}}, Case{500, {10, 5, 0, 0}}, Case{5000, {5, 0, 0, 0}},
        Case{0, {10, 10, 10, 0}}, Case{9999, {9, 9, 9, 9}}, Case{10000, {11, 11, 11, 11}}}) {
    EXPECT_EQ(game::marker_digits(c.n), c.digits) << c.n;
  }
  // Tile and offset values for the four places of 500's digit array.
  const auto frame = game::digit_frame({10, 5, 0, 0});
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[0].first_tile, 4);
  EXPECT_EQ(frame[1].first_tile, 10);
  EXPECT_EQ(frame[2].first_tile, 3);
  EXPECT_EQ(frame[0].offset_x(), -13);
  EXPECT_EQ(frame[3].offset_x(), 8);
  EXPECT_EQ(frame[3].offset_y(), -8);
}

TEST(AimMarkers, NumberSheetKeepsOneFrame) {
  Aiming t;
  AimState a = t.make();
  ASSERT_TRUE(a.number_animations[0]);
  const std::size_t frames = t.stage.sheets[*a.number_animations[0]].frames.size();
  // Showing fifty different numbers must not add frames to the number sheet.
  for (std::uint32_t n = 0; n < 50; ++n) a.show_marker_number(0, 0, n, t.stage);
  EXPECT_EQ(t.stage.sheets[*a.number_animations[0]].frames.size(), frames);
}

TEST(AimMarkers, OwnSideShowsSlotFiveFirstMirrored) {
  Aiming t;
  t.setup.rows[1].flags = 0x2;
  t.setup.rows[1].animation = game::area_byte(0x2, 0, 0);
  // Own slots 5 and 1 are occupied.
  t.setup.positions[0][5] = unit_at(0, 5, 30);
  t.setup.positions[0][1] = unit_at(0, 1, 60);
  AimState a = t.make();
  t.settle(a, 4);
  t.press(a, kA);
  t.settle(a, 7);
  EXPECT_EQ(a.target_side, 0u);
  // Own slot 5 is displayed at position 0.
  EXPECT_EQ(game::kDisplaySlot[0][0], 5);
  // Slot 5 at position 0 and slot 1 at position 4 set the occupied array.
  EXPECT_EQ(a.occupied, (std::array<std::uint8_t, 6>{1, 0, 0, 0, 1, 0}));
  // Picture slot 14 is drawn mirrored for the own side.
  EXPECT_NE(t.stage.slots[14].flags & game::slot_flag::kMirrored, 0);
}

}  // namespace
