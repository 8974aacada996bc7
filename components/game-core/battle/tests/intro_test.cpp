/*
 * Tests the battle's intro sequence one scene at a time on a turn_bench Bench. Each test calls
 * run_intro_scene or intro_menu_completion directly after setting frame_count, intro_scene,
 * intro_slot, message_wait or the fade fields by hand to reach one branch. The checks read the
 * cues each scene queues (song, captures, fade, message parts, wait start) and the scene number it
 * moves on to. A retreat is followed through one full Bench step into the ending phase.
 */
#include <gtest/gtest.h>

#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "turn_bench.hpp"

namespace {

using game::CueKind;
using game::MessagePart;
using turn_bench::Bench;

TEST(Intro, SceneZeroLeavesAtFrameFiveWithTheSong) {
  Bench b;
  // A zero wait makes the scene's exit frame the song frame itself, so the loop shows frames 0 to
  // 4 keep scene 0 and frame 5 both queues the song and leaves.
  b.battle.intro_wait = 0;
  while (b.battle.frame_count < 5) {
    b.battle.run_intro_scene();
    EXPECT_EQ(b.battle.intro_scene, 0u) << b.battle.frame_count;
    ++b.battle.frame_count;
  }
  b.battle.run_intro_scene();
  EXPECT_EQ(b.battle.intro_scene, 1u);
  ASSERT_FALSE(b.battle.cues.empty());
  EXPECT_EQ(b.battle.cues[0], game::BattleCue::of(CueKind::Song, 0, 22));
  // Then the panels are labelled, one capture per entry.
  std::size_t captures = 0;
  for (std::size_t i = 0; i < b.battle.cues.size(); ++i) {
    if (b.battle.cues[i].kind == CueKind::Capture) ++captures;
  }
  EXPECT_EQ(captures, b.battle.panel_entries.size());

  // With the usual wait the song comes at frame 5 and the scene stays until intro_wait + 5.
  Bench w;
  w.battle.frame_count = 5;
  w.battle.run_intro_scene();
  EXPECT_EQ(w.battle.intro_scene, 0u);
  w.battle.cues.clear();
  // The song was queued at frame 5 and the cues cleared, so leaving at intro_wait + 5 must add
  // nothing new.
  w.battle.frame_count = w.battle.intro_wait + 5;
  w.battle.run_intro_scene();
  EXPECT_EQ(w.battle.intro_scene, 1u);
  EXPECT_TRUE(w.battle.cues.empty());
}

TEST(Intro, AnnouncesEnemiesWithSheetsOnly) {
  Bench b;
  auto& t = b.battle;
  // Only enemy slots 1 and 4 keep a sheet, so scene 7 should be reached for those two alone.
  for (auto& sheet : t.unit_sprites[1]) sheet.reset();
  t.unit_sprites[1][1] = extraction::SpriteSheet{};
  t.unit_sprites[1][4] = extraction::SpriteSheet{};
  const std::vector<std::uint64_t> announced{1, 4};
  t.intro_scene = 5;
  t.intro_slot = 0;
  std::vector<std::uint64_t> seen;
  int passes = 0;
  while (t.intro_scene != 8 && passes < 100) {
    ++passes;
    if (t.intro_scene == 7) {
      seen.push_back(t.intro_slot);
      // State 4 marks the announcement as read so scene 7 can move on; passes caps the loop should
      // the scene stall.
      t.message_wait.state = 4;
    }
    t.run_intro_scene();
  }
  EXPECT_EQ(seen, announced);
  // Each announcement: the unit's name parts, then battle-text 15.
  bool found = false;
  for (std::size_t i = 0; i < t.cues.size(); ++i) found = found || t.cues[i].part == MessagePart{1, 0, 15};
  EXPECT_TRUE(found);

  // Without sheets: six passes of scenes 5 and 6, then scene 8, nothing queued.
  Bench n;
  for (auto& sheet : n.battle.unit_sprites[1]) sheet.reset();
  n.battle.intro_scene = 5;
  n.battle.intro_slot = 0;
  std::vector<std::uint32_t> scenes;
  while (n.battle.intro_scene != 8 && scenes.size() < 20) {
    n.battle.run_intro_scene();
    scenes.push_back(n.battle.intro_scene);
  }
  // Each of the six enemy slots goes from scene 5 to 6 and, with no sheet, back to 5 for the next
  // slot; after the sixth slot scene 6 goes to 8.
  EXPECT_EQ(scenes, (std::vector<std::uint32_t>{6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 8}));
  EXPECT_TRUE(n.battle.cues.empty());
}

TEST(Intro, MenuChoices) {
  struct Case {
    std::uint16_t choice;
    std::uint32_t scene;
    std::uint8_t blocked;
    std::uint32_t mark;
  };
  // Fight slides; 1-3 open a screen with the gauges blocked (the pause menu marks the frame); 4
  // retreats; 5 shows the menu again.
  for (const Case& c : {Case{0, 22, 0, 0}, Case{1, 12, 1, 9}, Case{2, 14, 1, 9}, Case{3, 16, 1, 40}, Case{4, 11, 0, 9},
                        Case{5, 10, 0, 9}}) {
    Bench b;
    // The mark and the frame differ so the table shows which choice restamps intro_mark: only
    // choice 3 sets it to the frame, 40.
    b.battle.intro_mark = 9;
    b.battle.frame_count = 40;
    b.battle.intro_menu_completion(c.choice);
    EXPECT_EQ(b.battle.intro_scene, c.scene) << c.choice;
    EXPECT_EQ(b.battle.gauges_blocked, c.blocked) << c.choice;
    EXPECT_EQ(b.battle.intro_mark, c.mark) << c.choice;
    EXPECT_EQ(b.battle.intro_choice, c.choice);
    // Scene 10 shows the menu again with message part {0,0,0}; a scripted battle uses part 24
    // instead.
    if (c.scene == 10) {
      b.battle.run_intro_scene();
      ASSERT_EQ(b.battle.cues.size(), 1u);
      EXPECT_EQ(b.battle.cues[0].part, (MessagePart{0, 0, 0}));
    }
  }
  Bench scripted;
  scripted.battle.set_scripted();
  scripted.battle.intro_scene = 10;
  scripted.battle.run_intro_scene();
  EXPECT_EQ(scripted.battle.cues[0].part, (MessagePart{0, 0, 24}));
}

TEST(Intro, RetreatEndsBeforeAnyRound) {
  Bench b;
  b.battle.intro_menu_completion(4);
  b.battle.run_intro_scene();
  EXPECT_EQ(b.battle.outcome, game::BattleOutcome::Retreated);
  EXPECT_EQ(b.battle.intro_scene, game::kIntroFinished);
  // One step after kIntroFinished with a Retreated outcome enters kEndingBegins, so the round
  // counter never moves.
  b.step();
  EXPECT_EQ(b.battle.phase, game::battle_phase::kEndingBegins);
  EXPECT_EQ(b.battle.stats.rounds, 0u);
}

TEST(Intro, SlideRunsTwentyThreeSteps) {
  Bench b;
  b.battle.intro_menu_completion(0);
  std::vector<std::int32_t> xs;
  std::vector<std::int32_t> ys;
  // panel_slide falls by 2 from 14 to 0 over the first 8 runs and scene_offset by 1 to -12 over
  // 12, while the scene lasts 23 runs.
  while (b.battle.intro_scene == 22 && xs.size() < 40) {
    b.battle.run_intro_scene();
    xs.push_back(b.battle.panel_slide);
    ys.push_back(b.battle.scene_offset);
  }
  ASSERT_EQ(xs.size(), 23u);
  EXPECT_EQ(b.battle.intro_scene, game::kIntroFinished);
  EXPECT_EQ(std::vector<std::int32_t>(xs.begin(), xs.begin() + 8),
            (std::vector<std::int32_t>{14, 12, 10, 8, 6, 4, 2, 0}));
  EXPECT_EQ(xs.back(), 0);
  for (std::int32_t t = 0; t < 12; ++t) EXPECT_EQ(ys[static_cast<std::size_t>(t)], -(t + 1));
  EXPECT_EQ(ys.back(), -12);
}

TEST(Intro, FadeAndMessagesWaitTheirTurn) {
  Bench b;
  auto& t = b.battle;
  t.intro_scene = 1;
  t.run_intro_scene();
  EXPECT_EQ(t.cues[0], game::BattleCue::of(CueKind::Fade, 0));
  t.cues.clear();
  t.fade_mode = 0;
  // The fade scene waits on fade_timer: at 34 it stays on scene 2, at 35 it moves to 3 and sets
  // fade_mode to 2.
  t.fade_timer = 34;
  t.run_intro_scene();
  EXPECT_EQ(t.intro_scene, 2u);
  t.fade_timer = 35;
  t.run_intro_scene();
  EXPECT_EQ(t.intro_scene, 3u);
  EXPECT_EQ(t.fade_mode, 2);
  t.run_intro_scene();
  ASSERT_EQ(t.cues.size(), 4u);
  EXPECT_EQ(t.cues[1].part, (MessagePart{1, 0, 1}));
  EXPECT_EQ(t.cues[3].kind, CueKind::WaitStart);
  t.run_intro_scene();
  EXPECT_EQ(t.intro_scene, 4u);  // the message is not read yet
  t.message_wait.state = 4;
  t.run_intro_scene();
  EXPECT_EQ(t.intro_scene, 5u);
  // Leaving scene 4 sets message_wait back to 0, ready for the next message.
  EXPECT_EQ(t.message_wait.state, 0);
}

}  // namespace
