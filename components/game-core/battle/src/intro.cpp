// The battle's opening: song, fade-in, the introduction, one announcement per enemy with a sprite
// sheet, then the intro menu; Fight slides the panel in, retreat ends the battle before any round.

#include <algorithm>

#include "game-core/battle/battle.hpp"

namespace game {
namespace {

constexpr std::uint32_t kLabelFrame = 5;
constexpr std::uint16_t kIntroSong = 22;
constexpr std::uint32_t kFadeLength = 34;
constexpr std::uint32_t kSlideSteps = 23;
constexpr std::uint16_t kEnemyAppears = 15;
constexpr std::uint16_t kWhatNow = 16;

MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

}  // namespace

bool Battle::message_read() {
  if (message_wait.state != 4) return false;
  message_wait.state = 0;
  return true;
}

void Battle::run_intro_scene() {
  switch (intro_scene) {
    case 0:
      if (frame_count == kLabelFrame) {
        cues.push_back(BattleCue::of(CueKind::Song, 0, kIntroSong));
        label_unit_panels();
      }
      if (frame_count >= std::uint64_t{intro_wait} + kLabelFrame) intro_scene = 1;
      break;
    case 1:
      cues.push_back(BattleCue::of(CueKind::Fade, 0));
      intro_scene = 2;
      break;
    case 2:
      if (fade_mode != 2 && fade_timer > kFadeLength) {
        fade_mode = 2;
        intro_scene = 3;
      }
      break;
    case 3:
      cues.push_back(BattleCue::message(0, 2));
      cues.push_back(BattleCue::message(1, 1));
      cues.push_back(BattleCue::message(0, 5));
      cues.push_back(BattleCue::of(CueKind::WaitStart));
      intro_scene = 4;
      break;
    case 4:
      if (message_read()) {
        intro_slot = 0;
        intro_scene = 5;
      }
      break;
    case 5:
      if (intro_slot < kSideSlots && unit_sprites[1][intro_slot]) {
        std::vector<MessagePart> parts = unit_name_parts(UnitRef{1, intro_slot});
        parts.push_back(text(kEnemyAppears));
        queue_message(parts, std::nullopt);
        intro_scene = 7;
      } else {
        intro_scene = 6;
      }
      break;
    case 6:
      ++intro_slot;
      intro_scene = intro_slot >= kSideSlots ? 8 : 5;
      break;
    case 7:
      if (message_read()) intro_scene = 6;
      break;
    case 8: {
      const std::array<MessagePart, 1> what_now{text(kWhatNow)};
      queue_message(what_now, std::nullopt);
      intro_scene = 9;
      break;
    }
    case 9:
      if (message_read()) intro_scene = 10;
      break;
    case 10:
      cues.push_back(BattleCue::message(0, scripted_battle != 0 ? 24 : 0));
      break;
    case 11:
      outcome = BattleOutcome::Retreated;
      intro_scene = kIntroFinished;
      break;
    case 22: {
      const std::uint32_t t = intro_mark;
      panel_slide = std::max(14 - 2 * static_cast<std::int32_t>(std::min<std::uint32_t>(t, 7)), 0);
      scene_offset = -static_cast<std::int32_t>(std::min<std::uint32_t>(t + 1, 12));
      intro_mark = t + 1;
      if (intro_mark >= kSlideSteps) intro_scene = kIntroFinished;
      break;
    }
    default:
      break;
  }
}

}  // namespace game
