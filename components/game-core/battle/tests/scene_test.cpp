#include "game-core/battle/scene.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using game::EffectEvent;
using game::SpriteSlot;
using game::SpriteStage;
namespace flag = game::slot_flag;
namespace mo = game::slot_motion;
namespace ev = game::effect_event;

constexpr std::int32_t kPx = 0x10000;

// A sheet with one animation of `steps` steps of `duration` frames each, every step frame 0.
extraction::BattleSprite sheet(std::size_t steps, std::uint16_t duration) {
  extraction::BattleSprite s;
  s.frames.resize(1);
  extraction::SpriteAnimation a;
  for (std::size_t i = 0; i < steps; ++i) a.steps.push_back({0, duration});
  s.first_animation = a;
  s.animations = {a};
  return s;
}

// A stage whose slot n runs `kind` at home (100, 50), driven and running.
SpriteSlot& driven(SpriteStage& stage, std::size_t n, std::uint8_t kind, std::uint16_t param_a, std::uint16_t param_b) {
  if (stage.sheets.empty()) stage.sheets.push_back(sheet(4, 2));
  SpriteSlot& s = stage.slots[n];
  s = SpriteSlot{};
  s.state = game::kSlotInUse;
  s.number = n;
  s.home_x = s.x = 100 * kPx;
  s.home_y = s.y = 50 * kPx;
  s.frames_left = 2;
  s.mode = 1;
  s.kind = kind;
  s.flags = flag::kAnimated | flag::kOnce;
  s.param_a = param_a;
  s.param_b = param_b;
  s.motion = mo::kRunning | mo::kBusy;
  return s;
}

// A waiting slot n (busy, not running).
SpriteSlot& waiting(SpriteStage& stage, std::size_t n) {
  SpriteSlot& s = driven(stage, n, 1, 0, 0);
  s.motion = mo::kBusy;
  return s;
}

void frames(SpriteStage& stage, std::uint8_t side, int n) {
  for (int i = 0; i < n; ++i) {
    stage.advance(side);
    stage.animate();
  }
}

TEST(SpriteStage, MotionFamiliesOnBothSides) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::uint16_t param_a;
    std::uint16_t param_b;
    int frames;
    std::uint8_t side;
    std::int32_t x;  // whole pixels
    std::int32_t y;
    bool shown;
    std::uint8_t motion;
  };
  // 13: 24 px a frame towards the far side while the distance (param_b >> 8 = 48) is not passed.
  // 14: 15 px back first. 17/20: signed 5-bit velocities (param_b 0x43 = dx 2, dy 3; 20 in quarters).
  // 18: dx 2, dy 3, upwards with bit 4 (0x53). 36: 128 px back, then waits for its animation.
  const Case cases[] = {
      {"13 side 0", 13, 0, 0x3000, 3, 0, 148, 50, true, mo::kRunning | mo::kBusy},
      {"13 side 1", 13, 0, 0x3000, 3, 1, 52, 50, true, mo::kRunning | mo::kBusy},
      {"13 done", 13, 0, 0x3000, 5, 0, 172, 50, false, 0},
      {"14 side 0", 14, 0, 0xE400, 2, 0, 109, 50, true, mo::kRunning | mo::kBusy},
      {"14 side 1", 14, 0, 0xE400, 2, 1, 91, 50, true, mo::kRunning | mo::kBusy},
      {"17 side 0", 17, 9, 0x43, 3, 0, 94, 41, true, mo::kRunning | mo::kBusy},
      {"17 side 1", 17, 9, 0x43, 3, 1, 106, 41, true, mo::kRunning | mo::kBusy},
      {"18 side 0", 18, 9, 0x1C53, 3, 0, 96, 44, true, mo::kRunning | mo::kBusy},
      {"18 side 1", 18, 9, 0x1C53, 3, 1, 104, 44, true, mo::kRunning | mo::kBusy},
      {"20 side 1", 20, 9, 0x43, 4, 1, 102, 53, true, mo::kRunning | mo::kBusy},
      {"20 side 0", 20, 9, 0x43, 4, 0, 98, 53, true, mo::kRunning | mo::kBusy},
      {"36 side 0", 36, 0, 0x0500, 1, 0, -28, 50, true, mo::kRunning | mo::kBusy},
      {"36 side 1", 36, 0, 0x0500, 1, 1, 228, 50, true, mo::kRunning | mo::kBusy},
  };
  for (const Case& c : cases) {
    SpriteStage stage;
    driven(stage, 1, c.kind, c.param_a, c.param_b);
    frames(stage, c.side, c.frames);
    const SpriteSlot& s = stage.slots[1];
    EXPECT_EQ(s.x >> 16, c.x) << c.name;
    EXPECT_EQ(s.y >> 16, c.y) << c.name;
    EXPECT_EQ((s.flags & flag::kShown) != 0, c.shown) << c.name;
    EXPECT_EQ(s.motion, c.motion) << c.name;
  }
}

TEST(SpriteStage, AnimationEndsTheFlyingKinds) {
  // 17 and 20 vanish when their play-once animation ends: 4 steps of 2 frames.
  for (const std::uint8_t kind : {std::uint8_t{17}, std::uint8_t{20}}) {
    SpriteStage stage;
    driven(stage, 1, kind, 9, 0x43);
    frames(stage, 0, 8);
    EXPECT_NE(stage.slots[1].flags & flag::kShown, 0) << int{kind};
    frames(stage, 0, 2);
    EXPECT_EQ(stage.slots[1].flags & flag::kShown, 0) << int{kind};
    EXPECT_EQ(stage.slots[1].motion, 0) << int{kind};
  }
  // 22 keeps showing and stops; its height follows the wave.
  SpriteStage stage;
  for (std::size_t i = 0; i < 256; ++i) stage.wave[i] = static_cast<std::uint16_t>(257 * i);
  driven(stage, 1, 22, 9, 0x40);  // c = 2 px a frame
  frames(stage, 1, 1);
  EXPECT_EQ(stage.slots[1].x, 102 * kPx);
  EXPECT_EQ(stage.slots[1].y, 50 * kPx + static_cast<std::int16_t>(257 * (2 ^ 0x80)) * 8192);
  frames(stage, 1, 20);
  EXPECT_NE(stage.slots[1].flags & flag::kShown, 0);
  EXPECT_EQ(stage.slots[1].motion, 0);
}

// The kinds that start, restart or repeat another slot, each driving slot 1 on side 0 with slot 2 as
// the slot it starts (a waiting slot that does not move by itself). The sheet has 4 steps of 2
// frames, so step n is shown at frames 2n + 1 and 2n + 2 and frame 9 sees the animation ended. A slot
// that has run before (its step left at 3) and is started again counts its steps from 0 when its
// kind restarts its own animation.
TEST(SpriteStage, RestartingAndRepeatingKinds) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::uint16_t param_a;
    std::uint16_t param_b;
    std::uint64_t step;  // slot 1's step when it starts
    int starts;          // the frame slot 2 starts running
    bool target_busy;    // slot 2 still busy once started
    std::int32_t x;      // slot 1 after 10 frames, whole pixels
  };
  const Case cases[] = {
      // 10: the next slot at step param_a (param_b's target step 255 never comes); ends with its
      // animation, back home.
      {"10", 10, 2, 0xFFFF, 0, 5, true, 100},
      // 12: at step param_a restarts target 1 (slot 2); hidden at home when its animation ends.
      {"12", 12, 2, 0x0001, 0, 5, true, 100},
      // 19: home, then 24 px a frame (left on side 0) while 0, 24 and 48 are not past 48; then
      // restarts target 1 at its animation 0.
      {"19", 19, 0, 0x3001, 0, 5, true, 28},
      // 23: from step param_a starts the next slot whatever its busy bit says.
      {"23", 23, 2, 0x0000, 0, 5, true, 100},
      // 24: restarts its own animation on its first frame; from step param_a starts the next slot.
      {"24", 24, 2, 0x0000, 0, 5, true, 100},
      {"24 run before", 24, 2, 0x0000, 3, 5, true, 100},
      // 25: at step = param_a restarts target (param_b >> 10) = 1 and clears its busy bit.
      {"25", 25, 2, 1 << 10, 0, 5, false, 100},
      {"25 run before", 25, 3, 1 << 10, 3, 7, false, 100},
      // 31: from step param_a on restarts the target, leaving its busy bit.
      {"31", 31, 2, 1 << 10, 0, 5, true, 100},
      {"31 run before", 31, 2, 1 << 10, 3, 5, true, 100},
      // 27: 15 px back (left), then 24 px a frame (right) while 0, 24, 48 are not past 240 - 192;
      // then restarts target 1 and counts param_a down; at 0 it stops being busy.
      {"27", 27, 1, 0xC001, 0, 5, true, 157},
      // 32: the same, and it clears the target's busy bit.
      {"32", 32, 1, 0xC001, 0, 5, false, 157},
  };
  for (const Case& c : cases) {
    SpriteStage stage;
    driven(stage, 1, c.kind, c.param_a, c.param_b).step = c.step;
    waiting(stage, 2).mode = 0;
    int starts = 0;
    for (int frame = 1; frame <= 10; ++frame) {
      frames(stage, 0, 1);
      if (starts == 0 && (stage.slots[2].motion & mo::kRunning) != 0) starts = frame;
    }
    EXPECT_EQ(starts, c.starts) << c.name;
    EXPECT_EQ((stage.slots[2].motion & mo::kBusy) != 0, c.target_busy) << c.name;
    EXPECT_EQ(stage.slots[1].x >> 16, c.x) << c.name;
    EXPECT_EQ(stage.slots[1].flags & flag::kShown, 0) << c.name;
    EXPECT_EQ(stage.slots[1].motion, 0) << c.name;
  }
}

TEST(SpriteStage, UnstartedSlotsKeepTheStageBusy) {
  SpriteStage stage;
  driven(stage, 1, 1, 2, 0);        // starts slot 2 from its step 2
  waiting(stage, 2).param_a = 100;  // never starts slot 3
  waiting(stage, 3);
  frames(stage, 0, 5);
  EXPECT_EQ(stage.slots[2].motion, mo::kRunning | mo::kBusy);  // started at step 2
  EXPECT_EQ(stage.slots[3].motion, mo::kBusy);
  EXPECT_TRUE(stage.busy());
  frames(stage, 0, 200);
  EXPECT_TRUE(stage.busy());  // slot 3 is never started
  stage.slots[3].state = game::kSlotFree;
  EXPECT_FALSE(stage.busy());
}

TEST(SpriteStage, TargetsPastTheStageAreLeftAlone) {
  // Target 255 names slot 256; target 29 slot 30; slot 20 + 31 for kind 29's unit sprite.
  for (const auto& [kind, param_b] : {std::pair<std::uint8_t, std::uint16_t>{10, 0x00FF},
                                      {12, 0x00FF},
                                      {13, 0x00FF},
                                      {14, 0x00FF},
                                      {25, 0x7C00},
                                      {27, 0x00FF},
                                      {29, 0x7FFF},
                                      {36, 0x00FF}}) {
    SpriteStage stage;
    driven(stage, 18, kind, 0, param_b).number = 18;
    frames(stage, 0, 300);
    EXPECT_EQ(stage.slots.size(), game::kStageSlots);
  }
}

TEST(SpriteStage, UnitSpritesNeverAnimate) {
  SpriteStage stage;
  for (std::size_t n = 0; n < 3; ++n) stage.place_unit_sprite(n, sheet(3, 1), 10, 20, n == 1);
  EXPECT_EQ(stage.sheets.size(), 3u);
  EXPECT_EQ(stage.slots[21].x, 118 * kPx);  // mirrored about 64
  EXPECT_EQ(stage.slots[21].flags, 0x9100);
  EXPECT_EQ(stage.slots[22].draw_b, 3);
  EXPECT_EQ(stage.slots[20].draw_b, 2);
  frames(stage, 0, 10);
  for (std::size_t n = 20; n < 23; ++n) EXPECT_EQ(stage.slots[n].step, 0u);
  // Kind 29 restarts a unit sprite with another animation, not shown itself.
  stage.sheets[1].animations.push_back(stage.sheets[1].animations[0]);
  driven(stage, 1, 29, 0, (1 << 5) | 1).sheet = 0;
  stage.slots[21].step = 2;
  frames(stage, 0, 1);
  EXPECT_EQ(stage.slots[21].step, 0u);
  EXPECT_EQ(stage.slots[21].animation, 1u);
  EXPECT_EQ(stage.slots[1].flags & flag::kShown, 0);
}

TEST(SpriteStage, Kind16FreesItsBusyBitOnItsSecondFrame) {
  SpriteStage stage;
  SpriteSlot& s = driven(stage, 1, 16, 0, 50);
  s.start_delay = 3;
  frames(stage, 0, 3);
  EXPECT_TRUE(stage.busy());  // the delay, then the first frame
  frames(stage, 0, 1);
  EXPECT_FALSE(stage.busy());
}

TEST(SpriteStage, Kind15RampsFromItsFirstFrame) {
  SpriteStage stage;
  driven(stage, 1, 15, 0, 40);
  frames(stage, 0, 1);
  ASSERT_EQ(stage.events.size(), 1u);
  EXPECT_EQ(stage.events[0], (EffectEvent{ev::kBlend, 0, 15}));
  stage.events.clear();
  frames(stage, 0, 31);
  ASSERT_EQ(stage.events.size(), 31u);
  EXPECT_EQ(stage.events[0], (EffectEvent{ev::kBlend, 0, 15}));  // count 1: n / 2 = 0
  EXPECT_EQ(stage.events[30], (EffectEvent{ev::kBlend, (15 * 15) >> 4, 15 - ((15 * 7) >> 4)}));
  EXPECT_EQ(stage.slots[1].count, 0);
  EXPECT_TRUE(stage.busy());
  frames(stage, 0, 9);
  EXPECT_FALSE(stage.busy());  // counter_b reached 40 with the ramp done
}

TEST(SpriteStage, ScenePanMovesByItsUnsignedSpeed) {
  SpriteStage stage;
  stage.camera_x = 7 * kPx;
  driven(stage, 1, 9, 0, 0);
  waiting(stage, 2);
  std::vector<std::int32_t> xs;
  for (int i = 0; i < 60; ++i) {
    stage.events.clear();
    stage.advance(0);
    for (const EffectEvent& e : stage.events) {
      if (e.kind == ev::kCamera) xs.push_back(e.x);
    }
  }
  ASSERT_EQ(xs.size(), 60u);
  EXPECT_EQ(xs[0], 7 * kPx + 36 * 8192);
  EXPECT_EQ(stage.slots[2].motion, mo::kRunning | mo::kBusy);  // started at sub-step 2
  // Sub-step 4 adds (0xFFC0 + 2k) x 8192: the first such frame moves by -8 px modulo 512.
  const SpriteSlot& s = stage.slots[1];
  EXPECT_GE(s.param_b, 5);
  bool found = false;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    const std::uint32_t delta = static_cast<std::uint32_t>(xs[i]) - static_cast<std::uint32_t>(xs[i - 1]);
    if (delta == 0xFFC2u * 8192u) {
      EXPECT_EQ((delta >> 16) & 0x1FF, 512u - 8u);  // 0xFFC2 / 8 px: -7.75 modulo 512
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The pan's stages: 18 frames slowing down, a pause of 6 frames after the next slot starts, 10
// frames back; kind 33 frees the scene there, kind 9 after 10 more frames and three sub-steps.
TEST(SpriteStage, ScenePansFreeTheSceneInTime) {
  for (const auto& [kind, frames_busy] : {std::pair<std::uint8_t, int>{9, 50}, {33, 38}}) {
    SpriteStage stage;
    driven(stage, 1, kind, 0, 0);
    int busy = 0;
    while (stage.busy() && busy < 1000) {
      stage.advance(0);
      ++busy;
    }
    EXPECT_EQ(busy, frames_busy) << int{kind};
    EXPECT_EQ(stage.slots[1].motion, 0) << int{kind};
  }
}

TEST(SpriteStage, PaletteFlashesBrightenAndReturn) {
  SpriteStage stage;
  driven(stage, 1, 35, 0, 0).sound = 9;
  frames(stage, 0, 200);
  std::vector<std::uint8_t> levels;
  for (const EffectEvent& e : stage.events) {
    if (e.kind == ev::kBrightness) levels.push_back(e.b);
  }
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(stage.events[0], (EffectEvent{ev::kSound, 9}));
  EXPECT_EQ(levels.front(), 16);
  EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 32);
  EXPECT_EQ(levels.back(), 16);
  EXPECT_EQ(stage.slots[1].motion, 0);
  // Kind 34 holds its flash and is never busy.
  SpriteStage holding;
  driven(holding, 1, 34, 0, 0);
  frames(holding, 0, 200);
  EXPECT_FALSE(holding.busy());
  EXPECT_EQ(holding.events.back(), (EffectEvent{ev::kBrightness, 8, 31, 1}));
}

TEST(SpriteStage, CameraSweepHoldsAheadAndFreesTheScene) {
  SpriteStage stage;
  driven(stage, 1, 8, 0, 0);
  int frame = 0;
  while (stage.busy() && frame < 400) {
    stage.events.clear();
    stage.advance(0);
    ++frame;
  }
  EXPECT_LT(frame, 400);
  const EffectEvent& last = stage.events.back();
  EXPECT_EQ(last.kind, ev::kCamera);
  EXPECT_EQ(last.x - last.y, 0x1080000);
}

}  // namespace
