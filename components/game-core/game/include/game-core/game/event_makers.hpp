/*
 * Builds event commands for the compiled-in script lists. Each maker hands its operands, unchanged
 * and in the same order, to one `cmd::` kind and returns it as an `EventCommand`. Being
 * `constexpr`, a maker can fill an `inline constexpr` array, so whole lists are made when the
 * program is compiled. List operands are other such arrays, or `{}` for none. That is how threads,
 * blocks and both branches of a test point at further lists.
 */
#pragma once

// One maker per command kind, so that compiled-in lists read like rows of commands:
//
//   inline constexpr EventCommand kTurn[] = {ev::face(1, kDown), ev::sleep(30)};
//   inline constexpr EventCommand kRoom[] = {ev::walk_to(3, 4, 1, ev::fixed(0.5), 0, 0), ev::block(kTurn)};
//
// Operands come in the order of each kind's fields. Lists are written leaves first, since a list
// names the lists it opens; an empty list is `{}`.

#include <cstdint>

#include "game-core/game/event.hpp"

namespace game::ev {

// A 16.16 speed or camera step from a plain number of pixels.
consteval std::int32_t fixed(double pixels) { return static_cast<std::int32_t>(pixels * 65536.0); }

// `thread` is a number chosen by the caller. `check_script_tree` reports numbers past 16. The
// opening scene runs on thread 3 and both of its side lists on thread 4. Each list started this
// way in the compiled scripts closes with `end_thread()`.
constexpr EventCommand start_thread(CommandList list, std::uint64_t thread) { return cmd::StartThread{list, thread}; }
constexpr EventCommand end_thread() { return cmd::EndThread{}; }
constexpr EventCommand stop_thread(std::uint64_t thread) { return cmd::StopThread{thread}; }
// Runs a nested list in place. Every `block`, `repeat`, `loop` or branch adds one level of
// nesting, which `check_script_tree` bounds at `kMaxScriptDepth` (32).
constexpr EventCommand block(CommandList list) { return cmd::Block{list}; }
constexpr EventCommand repeat(CommandList list, std::uint16_t times) { return cmd::Repeat{list, times}; }
// Has no count, unlike `repeat`. `check_script_tree` reports a loop whose list is empty.
constexpr EventCommand loop(CommandList list) { return cmd::Loop{list}; }
// Takes the axis switches and unsigned bounds first and the two lists last. Compare
// `if_player_in_rect`, which puts its lists first and its bounds after them as signed values.
constexpr EventCommand if_player_in_area(std::uint8_t check_x, std::uint64_t x_min, std::uint64_t x_max,
                                         std::uint8_t check_y, std::uint64_t y_min, std::uint64_t y_max,
                                         CommandList then_list, CommandList else_list) {
  return cmd::IfPlayerInArea{check_x, x_min, x_max, check_y, y_min, y_max, then_list, else_list};
}
// The first-room script calls this with an empty set list and the opening-done flag as its clear
// list. The opening list it runs sets that same flag, so the branch is taken on one entry only.
constexpr EventCommand if_flags(FlagList set_flags, FlagList clear_flags, CommandList then_list,
                                CommandList else_list) {
  return cmd::IfFlags{set_flags, clear_flags, then_list, else_list};
}
// This maker and the tests below take the two lists before their own operand. This is the reverse
// of `if_player_in_area`, because operand order follows each kind's fields.
constexpr EventCommand if_companion_slot(CommandList then_list, CommandList else_list, std::uint64_t slot) {
  return cmd::IfCompanionSlot{then_list, else_list, slot};
}
constexpr EventCommand if_marked(CommandList then_list, CommandList else_list, std::uint8_t mark) {
  return cmd::IfMarked{then_list, else_list, mark};
}
constexpr EventCommand if_map_area(CommandList then_list, CommandList else_list, std::uint8_t area) {
  return cmd::IfMapArea{then_list, else_list, area};
}
constexpr EventCommand if_player_moving(CommandList then_list, CommandList else_list) {
  return cmd::IfPlayerMoving{then_list, else_list};
}
// The bounds come as x_min, x_max, y_min, y_max, not as two corner points. Swapping the middle
// pair silently tests a different rectangle.
constexpr EventCommand if_player_in_rect(CommandList then_list, CommandList else_list, std::int32_t x_min,
                                         std::int32_t x_max, std::int32_t y_min, std::int32_t y_max) {
  return cmd::IfPlayerInRect{then_list, else_list, x_min, x_max, y_min, y_max};
}
constexpr EventCommand if_unit_of_kind(CommandList then_list, CommandList else_list, std::uint32_t kind) {
  return cmd::IfUnitOfKind{then_list, else_list, kind};
}
constexpr EventCommand if_formation(CommandList then_list, CommandList else_list, std::uint8_t condition) {
  return cmd::IfFormation{then_list, else_list, condition};
}
constexpr EventCommand if_state_byte(CommandList then_list, CommandList else_list, std::uint64_t offset) {
  return cmd::IfStateByte{then_list, else_list, offset};
}
constexpr EventCommand if_last_battle_lost(CommandList then_list, CommandList else_list) {
  return cmd::IfLastBattleLost{then_list, else_list};
}
// The front-event list tests this three times. It takes the marker's exit when shown, places the
// player at the exit's end when not, and lets the player out again when shown.
constexpr EventCommand if_marker_shown(CommandList then_list, CommandList else_list) {
  return cmd::IfMarkerShown{then_list, else_list};
}
constexpr EventCommand if_cell_under_player(CommandList then_list, CommandList else_list, std::uint16_t mask) {
  return cmd::IfCellUnderPlayer{then_list, else_list, mask};
}
constexpr EventCommand if_state_counter_above(CommandList then_list, CommandList else_list, std::uint16_t n) {
  return cmd::IfStateCounterAbove{then_list, else_list, n};
}
constexpr EventCommand if_thread_running(CommandList then_list, CommandList else_list, std::uint64_t thread) {
  return cmd::IfThreadRunning{then_list, else_list, thread};
}
constexpr EventCommand if_song_playing(CommandList then_list, CommandList else_list, std::uint16_t song) {
  return cmd::IfSongPlaying{then_list, else_list, song};
}
// The one test whose first operand is a list of objects rather than a branch.
constexpr EventCommand if_seen_by_object(ObjectList objects, CommandList then_list, CommandList else_list) {
  return cmd::IfSeenByObject{objects, then_list, else_list};
}
// Counted in frames. The scripts use 60 for the pause around a front event's fade.
constexpr EventCommand sleep(std::uint32_t frames) { return cmd::Sleep{frames}; }
constexpr EventCommand pause_all(std::uint32_t frames) { return cmd::PauseAll{frames}; }
constexpr EventCommand wait_object_idle(ObjectRef object) { return cmd::WaitObjectIdle{object}; }
constexpr EventCommand wait_song_end(std::uint16_t song) { return cmd::WaitSongEnd{song}; }
// The marker lists wait on frames 8 and 41 (or 32) of one animation, so that sounds and the
// player's move land partway through it.
constexpr EventCommand wait_object_frame(ObjectRef object, std::uint64_t frame) {
  return cmd::WaitObjectFrame{object, frame};
}
constexpr EventCommand wait_animation_end(ObjectRef object) { return cmd::WaitAnimationEnd{object}; }
constexpr EventCommand wait_any_flag(FlagList flags) { return cmd::WaitAnyFlag{flags}; }
// Has the same operand shape as `if_player_in_area`, without the lists.
constexpr EventCommand wait_player_in_area(std::uint8_t check_x, std::uint64_t x_min, std::uint64_t x_max,
                                           std::uint8_t check_y, std::uint64_t y_min, std::uint64_t y_max) {
  return cmd::WaitPlayerInArea{check_x, x_min, x_max, check_y, y_min, y_max};
}
constexpr EventCommand wait_player_in_rect(std::int32_t x_min, std::int32_t x_max, std::int32_t y_min,
                                           std::int32_t y_max) {
  return cmd::WaitPlayerInRect{x_min, x_max, y_min, y_max};
}
constexpr EventCommand set_fade(std::uint8_t level) { return cmd::SetFade{level}; }
constexpr EventCommand fade_out_stepwise(std::uint16_t mask) { return cmd::FadeOutStepwise{mask}; }
constexpr EventCommand fade_in_stepwise(std::uint16_t mask) { return cmd::FadeInStepwise{mask}; }
constexpr EventCommand start_fade_in() { return cmd::StartFadeIn{}; }
constexpr EventCommand start_slow_fade_in() { return cmd::StartSlowFadeIn{}; }
constexpr EventCommand fade_out_then_resume() { return cmd::FadeOutThenResume{}; }
constexpr EventCommand fade_out_after(std::uint8_t delay) { return cmd::FadeOutAfter{delay}; }
constexpr EventCommand set_fade_to_white(std::uint8_t flag) { return cmd::SetFadeToWhite{flag}; }
constexpr EventCommand set_flash(std::uint8_t level) { return cmd::SetFlash{level}; }
// Steps are 16.16 values, so `ev::fixed(2.0)` = 131072 moves two pixels.
constexpr EventCommand scroll_camera(std::int32_t dx, std::int32_t dy) { return cmd::ScrollCamera{dx, dy}; }
// Operands run map, x, y, facing. The coordinates are signed 64-bit, unlike the unsigned map
// number.
constexpr EventCommand warp(std::uint64_t map, std::int64_t x, std::int64_t y, std::uint8_t facing) {
  return cmd::Warp{map, x, y, facing};
}
constexpr EventCommand warp_to_return_point() { return cmd::WarpToReturnPoint{}; }
constexpr EventCommand warp_through_exit() { return cmd::WarpThroughExit{}; }
// Position comes first here, then map, count and a 32-bit cartridge address. The quiet variant
// below takes the same operands in the same order.
constexpr EventCommand load_room_objects(std::int64_t x, std::int64_t y, std::uint64_t map, std::uint64_t count,
                                         std::uint32_t address) {
  return cmd::LoadRoomObjects{x, y, map, count, address};
}
constexpr EventCommand load_room_objects_quiet(std::int64_t x, std::int64_t y, std::uint64_t map, std::uint64_t count,
                                               std::uint32_t address) {
  return cmd::LoadRoomObjectsQuiet{x, y, map, count, address};
}
constexpr EventCommand show_party_scene(std::uint8_t scene) { return cmd::ShowPartyScene{scene}; }
// Every operand is unsigned 64-bit, so a swapped pair compiles without warning.
constexpr EventCommand set_exit_override(std::uint64_t mode, std::uint64_t x, std::uint64_t y, std::uint64_t first_map,
                                         std::uint64_t last_map, std::uint64_t replacement) {
  return cmd::SetExitOverride{mode, x, y, first_map, last_map, replacement};
}
constexpr EventCommand set_return_point(std::uint8_t number) { return cmd::SetReturnPoint{number}; }
constexpr EventCommand play_exit_sound() { return cmd::PlayExitSound{}; }
// The target cell comes before the object, while `walk` and `face` take the object first. The
// speed is 16.16: `ev::fixed(1.0)` = 65536 is one pixel per step, and the opening's stroll
// `ev::fixed(0.5)` = 32768.
constexpr EventCommand walk_to(std::int64_t x, std::int64_t y, ObjectRef object, std::int32_t speed,
                               std::uint8_t settle_shift, std::uint8_t behaviour) {
  return cmd::WalkTo{x, y, object, speed, settle_shift, behaviour};
}
// Takes the object first, then signed x and y, a 16.16 speed, a step count for each leg and a
// camera switch.
constexpr EventCommand walk(ObjectRef object, std::int32_t x, std::int32_t y, std::int32_t speed,
                            std::uint32_t steps_per_leg, std::uint8_t move_camera) {
  return cmd::Walk{object, x, y, speed, steps_per_leg, move_camera};
}
// Object 0 is the player. The scripts turn the hero with `face(0, …)` and the clerk with `face(1,
// …)`.
constexpr EventCommand face(ObjectRef object, std::uint64_t facing) { return cmd::Face{object, facing}; }
constexpr EventCommand set_player_control(std::uint8_t on) { return cmd::SetPlayerControl{on}; }
constexpr EventCommand hide(ObjectRef object) { return cmd::Hide{object}; }
constexpr EventCommand show(ObjectRef object) { return cmd::Show{object}; }
// A relative pixel shift. The opening scene nudges the player by −2 and then +2 for a small hop.
constexpr EventCommand nudge(ObjectRef object, std::int32_t dx, std::int32_t dy) { return cmd::Nudge{object, dx, dy}; }
constexpr EventCommand set_pixel_position(ObjectRef object, std::int32_t x, std::int32_t y) {
  return cmd::SetPixelPosition{object, x, y};
}
// Cell first, object last. The scripts park the player with x and y set to `kOffMap` (255) while
// hidden by a marker or a warp.
constexpr EventCommand place_at(std::int64_t x, std::int64_t y, ObjectRef object) { return cmd::PlaceAt{x, y, object}; }
constexpr EventCommand play_animation_once(ObjectRef object, std::uint64_t row) {
  return cmd::PlayAnimationOnce{object, row};
}
constexpr EventCommand play_animation(ObjectRef object, std::uint64_t row) { return cmd::PlayAnimation{object, row}; }
constexpr EventCommand hold_frame(ObjectRef object, std::uint64_t frame) { return cmd::HoldFrame{object, frame}; }
constexpr EventCommand jump_to_frame(ObjectRef object, std::uint64_t frame) { return cmd::JumpToFrame{object, frame}; }
constexpr EventCommand snap_to_cell(ObjectRef object) { return cmd::SnapToCell{object}; }
// A signed shift, so negative values are allowed.
constexpr EventCommand set_animation_speed(ObjectRef object, std::int8_t shift) {
  return cmd::SetAnimationSpeed{object, shift};
}
constexpr EventCommand set_sprite(ObjectRef object, std::uint64_t sprite) { return cmd::SetSprite{object, sprite}; }
// Takes no object operand.
constexpr EventCommand step_back(std::int32_t speed, std::uint8_t settle_shift) {
  return cmd::StepBack{speed, settle_shift};
}
// The offsets are signed 64-bit cells, unlike the 32-bit pixel offsets of `nudge`.
constexpr EventCommand walk_player_by(std::int64_t dx, std::int64_t dy, std::int32_t speed, std::uint8_t settle_shift) {
  return cmd::WalkPlayerBy{dx, dy, speed, settle_shift};
}
// The candidate cells come as a list operand before the object.
constexpr EventCommand place_at_random(CellList cells, ObjectRef object) { return cmd::PlaceAtRandom{cells, object}; }
constexpr EventCommand set_cell_size(std::uint64_t size) { return cmd::SetCellSize{size}; }
constexpr EventCommand face_player_to_object() { return cmd::FacePlayerToObject{}; }
constexpr EventCommand place_near_player(ObjectRef object, std::int32_t dx, std::int32_t dy) {
  return cmd::PlaceNearPlayer{object, dx, dy};
}
constexpr EventCommand place_on_object(ObjectRef object, ObjectRef other) { return cmd::PlaceOnObject{object, other}; }
constexpr EventCommand walk_near_player(ObjectRef object, std::int32_t dx, std::int32_t dy, std::int32_t speed,
                                        std::uint8_t move_camera) {
  return cmd::WalkNearPlayer{object, dx, dy, speed, move_camera};
}
constexpr EventCommand set_play_once(ObjectRef object) { return cmd::SetPlayOnce{object}; }
constexpr EventCommand set_behaviour(ObjectRef object, std::uint64_t value) { return cmd::SetBehaviour{object, value}; }
constexpr EventCommand store_object_cell(ObjectRef object) { return cmd::StoreObjectCell{object}; }
// `on` selects set (1) or clear (0). The opening sets its own done flag with 1.
constexpr EventCommand set_flag(std::uint16_t flag, std::uint8_t on) { return cmd::SetFlag{flag, on}; }
constexpr EventCommand mark(std::uint8_t mark) { return cmd::Mark{mark}; }
constexpr EventCommand mark_name(std::uint8_t name) { return cmd::MarkName{name}; }
constexpr EventCommand mark_flag_object_taken() { return cmd::MarkFlagObjectTaken{}; }
constexpr EventCommand reset_state_counter() { return cmd::ResetStateCounter{}; }
constexpr EventCommand set_touch_suppressed(std::uint8_t flag) { return cmd::SetTouchSuppressed{flag}; }
constexpr EventCommand set_water_passable(std::uint8_t flag) { return cmd::SetWaterPassable{flag}; }
constexpr EventCommand reroll_area_enemies() { return cmd::RerollAreaEnemies{}; }
constexpr EventCommand add_character_group(std::uint8_t group) { return cmd::AddCharacterGroup{group}; }
constexpr EventCommand join_party_list(std::uint8_t list) { return cmd::JoinPartyList{list}; }
constexpr EventCommand leave_party_list(std::uint8_t list) { return cmd::LeavePartyList{list}; }
constexpr EventCommand form_starting_party(std::uint8_t choice) { return cmd::FormStartingParty{choice}; }
constexpr EventCommand companion_leaves(std::uint64_t slot) { return cmd::CompanionLeaves{slot}; }
constexpr EventCommand clear_companion_slots() { return cmd::ClearCompanionSlots{}; }
constexpr EventCommand refresh_companion_flags() { return cmd::RefreshCompanionFlags{}; }
constexpr EventCommand clear_companion_flag(std::uint64_t slot) { return cmd::ClearCompanionFlag{slot}; }
// `restart_music` takes the same song operand.
constexpr EventCommand play_music(std::uint16_t song) { return cmd::PlayMusic{song}; }
constexpr EventCommand restart_music(std::uint16_t song) { return cmd::RestartMusic{song}; }
constexpr EventCommand play_sound(std::uint16_t sound) { return cmd::PlaySound{sound}; }
constexpr EventCommand stop_all_sound() { return cmd::StopAllSound{}; }
constexpr EventCommand play_map_music() { return cmd::PlayMapMusic{}; }
constexpr EventCommand save_music() { return cmd::SaveMusic{}; }
constexpr EventCommand restore_music() { return cmd::RestoreMusic{}; }

// The operand is a message script number; the opening shows 40 and 41.
constexpr EventCommand show_message(std::uint16_t script) { return cmd::ShowMessage{script}; }
constexpr EventCommand show_message_with_count(FlagList flags, std::uint16_t script) {
  return cmd::ShowMessageWithCount{flags, script};
}
// Names a message table as well as the script number. The reward lists draw on two named tables
// and mix their numbers freely.
constexpr EventCommand show_table_message(std::string_view table, std::uint16_t script) {
  return cmd::ShowTableMessage{table, script};
}
constexpr EventCommand show_reward_name() { return cmd::ShowRewardName{}; }
constexpr EventCommand play_cutscene(std::uint8_t scene) { return cmd::PlayCutscene{scene}; }
constexpr EventCommand play_text_crawl() { return cmd::PlayTextCrawl{}; }
// Takes two operands, kind then shop, both 8-bit.
constexpr EventCommand open_shop(std::uint8_t kind, std::uint8_t shop) { return cmd::OpenShop{kind, shop}; }
constexpr EventCommand open_counter_shop() { return cmd::OpenCounterShop{}; }
constexpr EventCommand start_touch_battle() { return cmd::StartTouchBattle{}; }
constexpr EventCommand start_story_battle(std::uint8_t battle) { return cmd::StartStoryBattle{battle}; }
constexpr EventCommand finish_touch_battle() { return cmd::FinishTouchBattle{}; }
constexpr EventCommand grant_reward() { return cmd::GrantReward{}; }
// Takes a 64-bit reward value.
constexpr EventCommand set_reward(std::uint64_t reward) { return cmd::SetReward{reward}; }
constexpr EventCommand open_flag_object() { return cmd::OpenFlagObject{}; }
constexpr EventCommand if_chose_first(CommandList then_list, CommandList else_list) {
  return cmd::IfChoseFirst{then_list, else_list};
}
// Carries one list, the slot and a unit switch, in that order.
constexpr EventCommand join_chosen_companion(CommandList list, std::uint64_t slot, std::uint8_t with_unit) {
  return cmd::JoinChosenCompanion{list, slot, with_unit};
}
// The flag-object list tests kinds 0 to 4 in turn, each with an empty else. A reward of any other
// kind shows only the opening and closing messages.
constexpr EventCommand if_reward_kind(CommandList then_list, CommandList else_list, std::uint8_t kind) {
  return cmd::IfRewardKind{then_list, else_list, kind};
}
// The name reward branches here between a list that grants and explains the known name and one
// that only grants it. Both paths give the reward.
constexpr EventCommand if_reward_name_known(CommandList then_list, CommandList else_list) {
  return cmd::IfRewardNameKnown{then_list, else_list};
}

}  // namespace game::ev
