// The battle's opening: song, fade-in, the introduction, one announcement per enemy with a sprite
// sheet, then the intro menu; Fight slides the panel in, retreat ends the battle before any round.
// The menu's other choices open a screen (the formation screen, the deck command menu, the pause
// menu's unit screens) and come back through the re-entry scenes to the menu.

#include <algorithm>

#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

// Scene 0 queues the song and labels the unit panels on this frame, then waits a further
// intro_wait frames past it before starting the fade.
constexpr std::uint32_t kLabelFrame = 5;
constexpr std::uint16_t kIntroSong = 22;
constexpr std::uint32_t kFadeLength = 34;
// Scene 22 advances one step per call until intro_mark reaches this value, so a slide that starts
// from 0 lasts 23 calls.
constexpr std::uint32_t kSlideSteps = 23;
constexpr std::uint16_t kEnemyAppears = 15;
constexpr std::uint16_t kWhatNow = 16;
constexpr std::uint32_t kFadeDone = 35;
constexpr std::uint32_t kMenuFadeInAt = 5;
// Scene 18 steps the pause menu only from 41 frames after intro_mark, 36 frames after its fade cue
// at kMenuFadeInAt; if no menu was built, it goes straight on to closing.
constexpr std::uint32_t kMenuStepsFrom = 41;
constexpr std::uint32_t kMenuBuildAt = 7;
constexpr std::uint32_t kRelabelAt = 3;
constexpr std::uint32_t kReentryAfter = 6;
// The pause menu opened from a battle shows area 1, no experience or money, message speed 3.
constexpr MenuStatus kBattleMenuStatus{1, 0, 0, 3};

// Wraps a script number as a message part of kind 1, the form the announcements here append after
// a unit name.
MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

// Wraps a ScriptError from a screen or menu step in a GameError so it can leave run_intro_screens
// as that method's failure.
GameError script_error(ScriptError e) { return GameError(GameError::Script{std::move(e)}); }

}  // namespace

// Reports a finished message at most once: the wait state is cleared on the read that sees it, so
// the next call returns false until state 4 is set again.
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
      // For example, with intro_wait 33 the fade is queued once frame 38 is reached; the >= test
      // still moves on if that exact frame is skipped.
      if (frame_count >= std::uint64_t{intro_wait} + kLabelFrame) intro_scene = 1;
      break;
    case 1:
      cues.push_back(BattleCue::of(CueKind::Fade, 0));
      intro_scene = 2;
      break;
    case 2:
      // Setting fade_mode to 2 marks the fade as handled, so this test fires once and the scene
      // advances.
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
      // Only enemy slots (side 1) that hold a sprite sheet are announced; an empty slot is skipped
      // through scene 6 without a message.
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
      // Scenes 5, 6 and 7 loop until every slot has been checked; then scene 8 queues the closing
      // question.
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
      // Scene 10 queues this cue on every call and never moves to another scene itself.
      cues.push_back(BattleCue::message(0, scripted_battle != 0 ? 24 : 0));
      break;
    case 11:
      outcome = BattleOutcome::Retreated;
      intro_scene = kIntroFinished;
      break;
    case 16:
      // The fade cue goes out on the frame after the mark; the else branch then waits for that
      // fade to finish before scene 17 builds the menu.
      if (frame_count == intro_mark + 1) {
        cues.push_back(BattleCue::of(CueKind::Fade, 1));
      } else if (fade_mode != 2 && fade_timer >= kFadeDone) {
        fade_mode = 2;
        fade_level = 31;
        intro_mark = frame_count;
        intro_scene = 17;
      }
      break;
    case 19:
      if (fade_mode != 2 && fade_timer >= kFadeDone) {
        fade_mode = 2;
        fade_level = 31;
        pause_menu.reset();
        // The mark is one past the current frame; scene 20 clamps the difference, so a frame
        // before the mark counts as elapsed 0 instead of wrapping.
        intro_mark = frame_count + 1;
        intro_scene = 20;
      }
      break;
    case 20: {
      const std::uint32_t elapsed = frame_count >= intro_mark ? frame_count - intro_mark : 0;
      if (elapsed == kRelabelAt) label_unit_panels();
      // For example, with intro_wait 41 the re-entry messages and fade are queued 47 frames after
      // the mark, and the panels are relabelled at 3.
      if (std::uint64_t{elapsed} >= std::uint64_t{intro_wait} + kReentryAfter) {
        cues.push_back(BattleCue::message(0, 2));
        cues.push_back(BattleCue::message(0, 6));
        cues.push_back(BattleCue::message(0, 7));
        cues.push_back(BattleCue::message(1, kWhatNow));
        cues.push_back(BattleCue::message(0, 5));
        cues.push_back(BattleCue::of(CueKind::Fade, 0));
        intro_scene = 21;
      }
      break;
    }
    case 21:
      if (fade_mode != 2 && fade_timer > kFadeLength) {
        fade_mode = 2;
        // Only after the re-entry fade ends are the gauges unblocked and the menu scene resumed.
        gauges_blocked = 0;
        intro_scene = 10;
      }
      break;
    case 22: {
      const std::uint32_t t = intro_mark;
      // intro_mark serves here as the step count t: panel_slide goes 14, 12 … to 0 by t = 7, and
      // scene_offset goes −1, −2 … down to −12 by t = 11.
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

base::Expected<void, GameError> Battle::run_intro_screens(formats::RomImage rom, Windows& windows) {
  // One button snapshot is passed to whichever screen is stepped on this call.
  const platform::ButtonSet held{buttons};
  // Creation and the first step fall in the same call, because the formation_screen check below
  // follows at once.
  if (intro_scene == 12 && !formation_screen) {
    formation_screen = std::make_unique<FormationScreen>(rom, state_image, kBattleFormationTimings);
    intro_scene = 13;
  }
  if (formation_screen) {
    if (auto stepped = formation_screen->step(rom, held, windows, state_image); !stepped) {
      return base::unexpected(script_error(std::move(stepped.error())));
    }
    // On close, both the live and drawn fade levels are set to 31 before the player side is
    // reloaded from the changed state image.
    if (formation_screen->state() == formation_state::kClosed) {
      fade_level = 31;
      drawn.fade_level = 31;
      formation_screen.reset();
      // The player's side as the new formation has it.
      PanelAndSprites loaded = load_panel_and_sprites(rom, state_image, request);
      panel_entries = std::move(loaded.entries);
      unit_sprites[0] = loaded.sprites[0];
      reserve_sprites = loaded.sprites[0];
      units[0] = load_battle_units(rom, state_image, request)[0];
      reserve_units = reload_player_units(rom, state_image);
      // Each panel entry adds 8 frames of wait: 4 entries give 41, so scene 20 queues its messages
      // 47 frames after the mark.
      intro_wait = static_cast<std::uint32_t>(8 * panel_entries.size() + 9);
      intro_scene = 20;
      intro_mark = frame_count;
    }
  }
  // This check comes before scene 17's, so a menu built on this call is first stepped on the next
  // call.
  if (intro_scene == 18) {
    if (frame_count == intro_mark + kMenuFadeInAt) cues.push_back(BattleCue::of(CueKind::Fade, 0));
    if (std::uint64_t{frame_count} >= std::uint64_t{intro_mark} + kMenuStepsFrom || !pause_menu) {
      if (fade_mode != 2 && fade_timer >= kFadeDone) {
        fade_mode = 2;
        fade_level = 0;
      }
      bool closed = !pause_menu;
      if (pause_menu) {
        auto report = pause_menu->update(rom, held, windows);
        if (!report) {
          // Only script errors stop the battle; any other update failure is treated as the player
          // closing the menu.
          if (std::holds_alternative<GameError::Script>(report.error().kind)) {
            return base::unexpected(std::move(report.error()));
          }
          closed = true;
        } else {
          closed = *report == MenuOutcome::Closed;
        }
      }
      if (closed) {
        // Restarting the fade here is what scene 19 then waits on before resetting the menu and
        // re-entering.
        fade_timer = 1;
        fade_mode = 1;
        intro_scene = 19;
      }
    }
  }
  if (intro_scene == 17 && std::uint64_t{frame_count} >= std::uint64_t{intro_mark} + kMenuBuildAt) {
    auto menu = Menu::create(rom, kBattleMenuStatus, state_image);
    // If Menu::create fails, scene 18 still follows with no menu, and its !pause_menu test closes
    // it on the next call.
    if (menu) {
      menu->services = std::make_shared<BattleServices>();
      if (auto opened = menu->open_from_battle(rom, windows); !opened) {
        return base::unexpected(script_error(std::move(opened.error())));
      }
      // The unit list is this menu's only screen: leaving it closes the menu, and the battle's black
      // stays behind it instead of the wallpaper.
      menu->from_battle = true;
      pause_menu = std::make_unique<Menu>(std::move(*menu));
    }
    intro_scene = 18;
    intro_mark = frame_count;
  }
  if (intro_scene == 14 && !battle_menu) {
    battle_menu = std::make_unique<BattleMenu>(rom, state_image);
    intro_scene = 15;
  }
  if (battle_menu) {
    if (auto stepped = battle_menu->step(rom, held, windows, state_image); !stepped) {
      return base::unexpected(script_error(std::move(stepped.error())));
    }
    // After the deck command menu closes, the commands are read back into the battle and the same
    // re-entry path as the formation screen follows.
    if (battle_menu->state_ == battle_menu_state::kClosed) {
      fade_level = 31;
      drawn.fade_level = 31;
      battle_menu.reset();
      read_deck_commands();
      intro_scene = 20;
      intro_mark = frame_count;
    }
  }
  return {};
}

}  // namespace game
