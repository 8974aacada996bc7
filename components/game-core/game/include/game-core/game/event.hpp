#pragma once

// The event runner: the compiled-in event scripts (lists of EventCommand) run on 17 threads, each
// a stack of lists, beside one runner-wide wait that drives the screen fade and the waits for a
// message, scene, menu, battle or the pause after a map change. The game ticks it once a step
// through an EventContext, which is all a command ever reaches of the game.
//
// Thread 16 runs room lists and object scripts synchronously; thread 1 runs apart from the sweeps
// (the field runs it on free steps); the others run in the sweeps of the tick.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/rom.hpp"
#include "game-core/game/field.hpp"
#include "game-core/game/screens.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/apu/driver.hpp"

namespace game {

struct EventCommand;
using CommandList = std::span<const EventCommand>;
using FlagList = std::span<const std::uint16_t>;
using ObjectList = std::span<const std::size_t>;
// An object operand: a map object index (0 the player), -2 the marker object, -4 the current
// object (the one the last sight-line branch chose).
using ObjectRef = std::int64_t;
inline constexpr ObjectRef kMarkerObject = -2;
inline constexpr ObjectRef kCurrentObject = -4;
// A cell whose two values are equal and negative names a place: the marker's cell, the cell below
// it, the front event's destination.
inline constexpr std::int64_t kMarkerCell = -2;
inline constexpr std::int64_t kBelowMarkerCell = -3;
inline constexpr std::int64_t kFrontEventCell = -4;
// The player's own cell for the warps and room loads.
inline constexpr std::int64_t kPlayerCell = -1;

struct CellPair {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
};
using CellList = std::span<const CellPair>;

// Who carries a command out: the runner itself, its field and wait half, or the field's objects.
enum class CommandHandler : std::uint8_t { Runner, Field, Object };

namespace cmd {

#define TELLAN_COMMAND(code, handler) \
  static constexpr std::uint8_t kCode = code; \
  static constexpr CommandHandler kHandler = CommandHandler::handler

// Blocks and branches.
struct StartThread {
  TELLAN_COMMAND(18, Runner);
  CommandList list;
  std::uint64_t thread = 0;
};
struct EndThread {
  TELLAN_COMMAND(19, Runner);
};
struct StopThread {
  TELLAN_COMMAND(20, Runner);
  std::uint64_t thread = 0;
};
struct Block {
  TELLAN_COMMAND(38, Runner);
  CommandList list;
};
struct Repeat {
  TELLAN_COMMAND(39, Runner);
  CommandList list;
  std::uint16_t times = 0;
};
struct Loop {
  TELLAN_COMMAND(90, Runner);
  CommandList list;
};
// The player-area branch has no code of its own: check-x (0 or 1) stands in its place.
struct IfPlayerInArea {
  TELLAN_COMMAND(0, Runner);
  std::uint8_t check_x = 0;
  std::uint64_t x_min = 0;
  std::uint64_t x_max = 0;
  std::uint8_t check_y = 0;
  std::uint64_t y_min = 0;
  std::uint64_t y_max = 0;
  CommandList then_list;
  CommandList else_list;
};
struct IfFlags {
  TELLAN_COMMAND(17, Runner);
  FlagList set_flags;
  FlagList clear_flags;
  CommandList then_list;
  CommandList else_list;
};
struct IfCompanionSlot {
  TELLAN_COMMAND(30, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint64_t slot = 0;
};
struct IfMarked {
  TELLAN_COMMAND(47, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint8_t mark = 0;
};
struct IfMapArea {
  TELLAN_COMMAND(48, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint8_t area = 0;
};
struct IfPlayerMoving {
  TELLAN_COMMAND(64, Runner);
  CommandList then_list;
  CommandList else_list;
};
struct IfPlayerInRect {
  TELLAN_COMMAND(67, Runner);
  CommandList then_list;
  CommandList else_list;
  std::int32_t x_min = 0;
  std::int32_t x_max = 0;
  std::int32_t y_min = 0;
  std::int32_t y_max = 0;
};
struct IfUnitOfKind {
  TELLAN_COMMAND(74, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint32_t kind = 0;
};
struct IfFormation {
  TELLAN_COMMAND(75, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint8_t condition = 0;
};
struct IfStateByte {
  TELLAN_COMMAND(76, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint64_t offset = 0;
};
struct IfLastBattleLost {
  TELLAN_COMMAND(83, Runner);
  CommandList then_list;
  CommandList else_list;
};
struct IfMarkerShown {
  TELLAN_COMMAND(87, Runner);
  CommandList then_list;
  CommandList else_list;
};
struct IfCellUnderPlayer {
  TELLAN_COMMAND(91, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint16_t mask = 0;
};
struct IfStateCounterAbove {
  TELLAN_COMMAND(92, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint16_t n = 0;
};
struct IfThreadRunning {
  TELLAN_COMMAND(94, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint64_t thread = 0;
};
struct IfSongPlaying {
  TELLAN_COMMAND(95, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint16_t song = 0;
};
struct IfSeenByObject {
  TELLAN_COMMAND(111, Runner);
  ObjectList objects;
  CommandList then_list;
  CommandList else_list;
};

// Waits and timing.
struct Sleep {
  TELLAN_COMMAND(2, Field);
  std::uint32_t frames = 0;
};
struct PauseAll {
  TELLAN_COMMAND(3, Field);
  std::uint32_t frames = 0;
};
struct WaitObjectIdle {
  TELLAN_COMMAND(7, Field);
  ObjectRef object = 0;
};
struct WaitSongEnd {
  TELLAN_COMMAND(9, Field);
  std::uint16_t song = 0;
};
struct WaitObjectFrame {
  TELLAN_COMMAND(10, Field);
  ObjectRef object = 0;
  std::uint64_t frame = 0;
};
struct WaitAnimationEnd {
  TELLAN_COMMAND(54, Field);
  ObjectRef object = 0;
};
struct WaitAnyFlag {
  TELLAN_COMMAND(62, Field);
  FlagList flags;
};
struct WaitPlayerInArea {
  TELLAN_COMMAND(63, Field);
  std::uint8_t check_x = 0;
  std::uint64_t x_min = 0;
  std::uint64_t x_max = 0;
  std::uint8_t check_y = 0;
  std::uint64_t y_min = 0;
  std::uint64_t y_max = 0;
};
struct WaitPlayerInRect {
  TELLAN_COMMAND(66, Field);
  std::int32_t x_min = 0;
  std::int32_t x_max = 0;
  std::int32_t y_min = 0;
  std::int32_t y_max = 0;
};

// Screen.
struct SetFade {
  TELLAN_COMMAND(24, Field);
  std::uint8_t level = 0;
};
struct FadeOutStepwise {
  TELLAN_COMMAND(34, Field);
  std::uint16_t mask = 0;
};
struct FadeInStepwise {
  TELLAN_COMMAND(35, Field);
  std::uint16_t mask = 0;
};
struct StartFadeIn {
  TELLAN_COMMAND(36, Field);
};
struct StartSlowFadeIn {
  TELLAN_COMMAND(37, Field);
};
struct FadeOutThenResume {
  TELLAN_COMMAND(49, Field);
};
struct FadeOutAfter {
  TELLAN_COMMAND(50, Field);
  std::uint8_t delay = 0;
};
struct SetFadeToWhite {
  TELLAN_COMMAND(60, Field);
  std::uint8_t flag = 0;
};
struct SetFlash {
  TELLAN_COMMAND(110, Field);
  std::uint8_t level = 0;
};
struct ScrollCamera {
  TELLAN_COMMAND(44, Object);
  std::int32_t dx = 0;  // 16.16
  std::int32_t dy = 0;
};

// Warps and rooms.
struct Warp {
  TELLAN_COMMAND(80, Field);
  std::uint64_t map = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint8_t facing = 255;  // 255 keeps the facing
};
struct WarpToReturnPoint {
  TELLAN_COMMAND(84, Field);
};
struct WarpThroughExit {
  TELLAN_COMMAND(89, Field);
};
struct LoadRoomObjects {
  TELLAN_COMMAND(100, Field);
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t map = 0;
  std::uint64_t count = 0;
  std::uint32_t address = 0;  // revision-1 cartridge address of the records
};
struct LoadRoomObjectsQuiet {
  TELLAN_COMMAND(101, Field);
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t map = 0;
  std::uint64_t count = 0;
  std::uint32_t address = 0;
};
struct ShowPartyScene {
  TELLAN_COMMAND(120, Field);
  std::uint8_t scene = 0;
};

// Scenes, shops and battles: each enters its wait.
struct PlayCutscene {
  TELLAN_COMMAND(40, Field);
  std::uint8_t scene = 0;
};
struct PlayTextCrawl {
  TELLAN_COMMAND(82, Field);
};
struct OpenShop {
  TELLAN_COMMAND(41, Field);
  std::uint8_t kind = 0;
  std::uint8_t shop = 0;
};
// A goods shop whose number comes from the state counter at the map's entry.
struct OpenCounterShop {
  TELLAN_COMMAND(117, Field);
};
struct StartTouchBattle {
  TELLAN_COMMAND(42, Field);
};
struct StartStoryBattle {
  TELLAN_COMMAND(81, Field);
  std::uint8_t battle = 0;
};
struct FinishTouchBattle {
  TELLAN_COMMAND(43, Field);
};
struct SetExitOverride {
  TELLAN_COMMAND(109, Runner);
  std::uint64_t mode = 2;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t first_map = 0;
  std::uint64_t last_map = 0;
  std::uint64_t replacement = 0;
};
struct SetReturnPoint {
  TELLAN_COMMAND(97, Runner);
  std::uint8_t number = 0;
};
struct PlayExitSound {
  TELLAN_COMMAND(88, Runner);
};

// Messages and rewards.
struct ShowMessage {
  TELLAN_COMMAND(4, Field);
  std::uint16_t script = 0;
};
struct ShowMessageWithCount {
  TELLAN_COMMAND(5, Field);
  FlagList flags;
  std::uint16_t script = 0;
};
struct ShowTableMessage {
  TELLAN_COMMAND(45, Field);
  std::string_view table;
  std::uint16_t script = 0;
};
struct ShowRewardName {
  TELLAN_COMMAND(78, Field);
};
struct GrantReward {
  TELLAN_COMMAND(77, Runner);
};
// Kind in bits 0-7 (255 clears the override), item or name in 8-15, part in 16-31, money in 32-63.
struct SetReward {
  TELLAN_COMMAND(73, Runner);
  std::uint64_t reward = 0;
};
struct OpenFlagObject {
  TELLAN_COMMAND(69, Runner);
};
struct IfChoseFirst {
  TELLAN_COMMAND(79, Runner);
  CommandList then_list;
  CommandList else_list;
};
struct JoinChosenCompanion {
  TELLAN_COMMAND(31, Runner);
  CommandList list;
  std::uint64_t slot = 0;
  std::uint8_t with_unit = 0;
};
struct IfRewardKind {
  TELLAN_COMMAND(71, Runner);
  CommandList then_list;
  CommandList else_list;
  std::uint8_t kind = 0;
};
struct IfRewardNameKnown {
  TELLAN_COMMAND(72, Runner);
  CommandList then_list;
  CommandList else_list;
};

// Map objects.
struct WalkTo {
  TELLAN_COMMAND(6, Object);
  std::int64_t x = 0;
  std::int64_t y = 0;
  ObjectRef object = 0;
  std::int32_t speed = 0;  // 16.16
  std::uint8_t settle_shift = 0;
  std::uint8_t behaviour = 0;
};
struct Walk {
  TELLAN_COMMAND(8, Runner);
  ObjectRef object = 0;
  std::int32_t x = 0;  // whole pixels
  std::int32_t y = 0;
  std::int32_t speed = 0;  // whole pixels a step
  std::uint32_t steps_per_leg = 0;
  std::uint8_t move_camera = 0;
};
struct Face {
  TELLAN_COMMAND(11, Object);
  ObjectRef object = 0;
  std::uint64_t facing = 0;
};
struct SetPlayerControl {
  TELLAN_COMMAND(12, Object);
  std::uint8_t on = 0;
};
struct Hide {
  TELLAN_COMMAND(13, Object);
  ObjectRef object = 0;
};
struct Show {
  TELLAN_COMMAND(51, Object);
  ObjectRef object = 0;
};
struct Nudge {
  TELLAN_COMMAND(14, Object);
  ObjectRef object = 0;
  std::int32_t dx = 0;  // whole pixels
  std::int32_t dy = 0;
};
struct SetPixelPosition {
  TELLAN_COMMAND(52, Object);
  ObjectRef object = 0;
  std::int32_t x = 0;  // whole pixels
  std::int32_t y = 0;
};
struct PlaceAt {
  TELLAN_COMMAND(15, Object);
  std::int64_t x = 0;
  std::int64_t y = 0;
  ObjectRef object = 0;
};
struct PlayAnimationOnce {
  TELLAN_COMMAND(53, Object);
  ObjectRef object = 0;
  std::uint64_t row = 0;
};
struct PlayAnimation {
  TELLAN_COMMAND(56, Object);
  ObjectRef object = 0;
  std::uint64_t row = 0;
};
struct HoldFrame {
  TELLAN_COMMAND(55, Object);
  ObjectRef object = 0;
  std::uint64_t frame = 0;
};
struct JumpToFrame {
  TELLAN_COMMAND(57, Object);
  ObjectRef object = 0;
  std::uint64_t frame = 0;
};
struct SnapToCell {
  TELLAN_COMMAND(58, Object);
  ObjectRef object = 0;
};
struct SetAnimationSpeed {
  TELLAN_COMMAND(61, Object);
  ObjectRef object = 0;
  std::int8_t shift = 0;
};
struct SetSprite {
  TELLAN_COMMAND(85, Runner);
  ObjectRef object = 0;
  std::uint64_t sprite = 0;
};
struct StepBack {
  TELLAN_COMMAND(98, Object);
  std::int32_t speed = 0;  // 16.16
  std::uint8_t settle_shift = 0;
};
struct WalkPlayerBy {
  TELLAN_COMMAND(99, Object);
  std::int64_t dx = 0;  // cells
  std::int64_t dy = 0;
  std::int32_t speed = 0;
  std::uint8_t settle_shift = 0;
};
struct PlaceAtRandom {
  TELLAN_COMMAND(106, Object);
  CellList cells;  // the pick's count is the list's length
  ObjectRef object = 0;
};
struct SetCellSize {
  TELLAN_COMMAND(107, Object);
  std::uint64_t size = 0;  // tiles
};
struct FacePlayerToObject {
  TELLAN_COMMAND(112, Runner);
};
struct PlaceNearPlayer {
  TELLAN_COMMAND(113, Runner);
  ObjectRef object = 0;
  std::int32_t dx = 0;  // cells
  std::int32_t dy = 0;
};
struct PlaceOnObject {
  TELLAN_COMMAND(114, Runner);
  ObjectRef object = 0;
  ObjectRef other = 0;
};
struct WalkNearPlayer {
  TELLAN_COMMAND(115, Runner);
  ObjectRef object = 0;
  std::int32_t dx = 0;  // cells
  std::int32_t dy = 0;
  std::int32_t speed = 0;
  std::uint8_t move_camera = 0;
};
struct SetPlayOnce {
  TELLAN_COMMAND(116, Object);
  ObjectRef object = 0;
};
struct SetBehaviour {
  TELLAN_COMMAND(118, Object);
  ObjectRef object = 0;
  std::uint64_t value = 0;
};
struct StoreObjectCell {
  TELLAN_COMMAND(119, Runner);
  ObjectRef object = 0;
};

// Story state, party and sound.
struct SetFlag {
  TELLAN_COMMAND(16, Runner);
  std::uint16_t flag = 0;
  std::uint8_t on = 0;
};
struct Mark {
  TELLAN_COMMAND(46, Runner);
  std::uint8_t mark = 0;
};
struct MarkName {
  TELLAN_COMMAND(68, Runner);
  std::uint8_t name = 0;
};
struct MarkFlagObjectTaken {
  TELLAN_COMMAND(70, Runner);
};
struct ResetStateCounter {
  TELLAN_COMMAND(93, Runner);
};
struct SetTouchSuppressed {
  TELLAN_COMMAND(102, Runner);
  std::uint8_t flag = 0;
};
struct SetWaterPassable {
  TELLAN_COMMAND(103, Runner);
  std::uint8_t flag = 0;
};
struct RerollAreaEnemies {
  TELLAN_COMMAND(108, Runner);
};
struct AddCharacterGroup {
  TELLAN_COMMAND(25, Runner);
  std::uint8_t group = 0;
};
struct JoinPartyList {
  TELLAN_COMMAND(26, Runner);
  std::uint8_t list = 0;
};
struct LeavePartyList {
  TELLAN_COMMAND(27, Runner);
  std::uint8_t list = 0;
};
struct FormStartingParty {
  TELLAN_COMMAND(86, Runner);
  std::uint8_t choice = 0;
};
struct CompanionLeaves {
  TELLAN_COMMAND(32, Runner);
  std::uint64_t slot = 0;
};
struct ClearCompanionSlots {
  TELLAN_COMMAND(33, Runner);
};
struct RefreshCompanionFlags {
  TELLAN_COMMAND(28, Runner);
};
struct ClearCompanionFlag {
  TELLAN_COMMAND(29, Runner);
  std::uint64_t slot = 0;
};
struct PlayMusic {
  TELLAN_COMMAND(21, Runner);
  std::uint16_t song = 0;
};
struct RestartMusic {
  TELLAN_COMMAND(22, Runner);
  std::uint16_t song = 0;
};
struct PlaySound {
  TELLAN_COMMAND(23, Runner);
  std::uint16_t sound = 0;
};
struct StopAllSound {
  TELLAN_COMMAND(59, Runner);
};
struct PlayMapMusic {
  TELLAN_COMMAND(96, Runner);
};
struct SaveMusic {
  TELLAN_COMMAND(104, Runner);
};
struct RestoreMusic {
  TELLAN_COMMAND(105, Runner);
};

#undef TELLAN_COMMAND

}  // namespace cmd

struct EventCommand {
  using Kind = std::variant<
      cmd::StartThread, cmd::EndThread, cmd::StopThread, cmd::Block, cmd::Repeat, cmd::Loop, cmd::IfPlayerInArea,
      cmd::IfFlags, cmd::IfCompanionSlot, cmd::IfMarked, cmd::IfMapArea, cmd::IfPlayerMoving, cmd::IfPlayerInRect,
      cmd::IfUnitOfKind, cmd::IfFormation, cmd::IfStateByte, cmd::IfLastBattleLost, cmd::IfMarkerShown,
      cmd::IfCellUnderPlayer, cmd::IfStateCounterAbove, cmd::IfThreadRunning, cmd::IfSongPlaying,
      cmd::IfSeenByObject, cmd::Sleep, cmd::PauseAll, cmd::WaitObjectIdle, cmd::WaitSongEnd, cmd::WaitObjectFrame,
      cmd::WaitAnimationEnd, cmd::WaitAnyFlag, cmd::WaitPlayerInArea, cmd::WaitPlayerInRect, cmd::SetFade,
      cmd::FadeOutStepwise, cmd::FadeInStepwise, cmd::StartFadeIn, cmd::StartSlowFadeIn, cmd::FadeOutThenResume,
      cmd::FadeOutAfter, cmd::SetFadeToWhite, cmd::SetFlash, cmd::ScrollCamera, cmd::Warp, cmd::WarpToReturnPoint,
      cmd::WarpThroughExit, cmd::LoadRoomObjects, cmd::LoadRoomObjectsQuiet, cmd::ShowPartyScene,
      cmd::SetExitOverride, cmd::SetReturnPoint, cmd::PlayExitSound, cmd::WalkTo, cmd::Walk, cmd::Face,
      cmd::SetPlayerControl, cmd::Hide, cmd::Show, cmd::Nudge, cmd::SetPixelPosition, cmd::PlaceAt,
      cmd::PlayAnimationOnce, cmd::PlayAnimation, cmd::HoldFrame, cmd::JumpToFrame, cmd::SnapToCell,
      cmd::SetAnimationSpeed, cmd::SetSprite, cmd::StepBack, cmd::WalkPlayerBy, cmd::PlaceAtRandom, cmd::SetCellSize,
      cmd::FacePlayerToObject, cmd::PlaceNearPlayer, cmd::PlaceOnObject, cmd::WalkNearPlayer, cmd::SetPlayOnce,
      cmd::SetBehaviour, cmd::StoreObjectCell, cmd::SetFlag, cmd::Mark, cmd::MarkName, cmd::MarkFlagObjectTaken,
      cmd::ResetStateCounter, cmd::SetTouchSuppressed, cmd::SetWaterPassable, cmd::RerollAreaEnemies,
      cmd::AddCharacterGroup, cmd::JoinPartyList, cmd::LeavePartyList, cmd::FormStartingParty, cmd::CompanionLeaves,
      cmd::ClearCompanionSlots, cmd::RefreshCompanionFlags, cmd::ClearCompanionFlag, cmd::PlayMusic,
      cmd::RestartMusic, cmd::PlaySound, cmd::StopAllSound, cmd::PlayMapMusic, cmd::SaveMusic, cmd::RestoreMusic,
      cmd::ShowMessage, cmd::ShowMessageWithCount, cmd::ShowTableMessage, cmd::ShowRewardName, cmd::GrantReward,
      cmd::SetReward, cmd::OpenFlagObject, cmd::IfChoseFirst, cmd::JoinChosenCompanion, cmd::IfRewardKind,
      cmd::IfRewardNameKnown, cmd::PlayCutscene, cmd::PlayTextCrawl, cmd::OpenShop, cmd::OpenCounterShop,
      cmd::StartTouchBattle, cmd::StartStoryBattle, cmd::FinishTouchBattle>;

  template <typename Case>
  requires std::constructible_from<Kind, Case>
  constexpr EventCommand(Case c) : kind(c) {}  // NOLINT(google-explicit-constructor)

  // The kind code; the player-area branch answers its check-x flag.
  constexpr std::uint8_t code() const noexcept {
    if (const auto* area = std::get_if<cmd::IfPlayerInArea>(&kind)) return area->check_x != 0 ? 1 : 0;
    return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kCode; }, kind);
  }
  constexpr CommandHandler handler() const noexcept {
    return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kHandler; }, kind);
  }

  Kind kind;
};

// The runner-wide wait. Its codes are shared with the field step: none is all bits set.
struct RunnerWait {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct FadeOut {
    std::uint8_t delay = 0;
    friend bool operator==(const FadeOut&, const FadeOut&) = default;
  };
  struct FadeOutResume {
    std::uint64_t thread = 0;
    std::uint8_t delay = 0;
    friend bool operator==(const FadeOutResume&, const FadeOutResume&) = default;
  };
  struct Message {
    std::uint64_t thread = 0;
    friend bool operator==(const Message&, const Message&) = default;
  };
  struct Scene {
    std::uint64_t thread = 0;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct EventMenu {
    std::uint64_t thread = 0;
    friend bool operator==(const EventMenu&, const EventMenu&) = default;
  };
  struct Battle {
    std::uint64_t thread = 0;
    friend bool operator==(const Battle&, const Battle&) = default;
  };
  // What the field calls a countdown: every thread stands still, then the thread resumes.
  struct Pause {
    std::uint64_t thread = 0;
    std::uint32_t frames = 0;
    friend bool operator==(const Pause&, const Pause&) = default;
  };
  struct Hold {
    std::uint32_t frames = 0;
    friend bool operator==(const Hold&, const Hold&) = default;
  };
  struct FadeIn {
    std::uint8_t step_threads = 0;
    std::uint8_t slow = 0;
    std::uint8_t delay = 0;
    std::uint8_t hold = 0;
    friend bool operator==(const FadeIn&, const FadeIn&) = default;
  };
  using Kind = std::variant<None, FadeOut, FadeOutResume, Message, Scene, EventMenu, Battle, Pause, Hold, FadeIn>;

  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  template <typename Case>
  requires std::constructible_from<Kind, Case> RunnerWait(Case c) : kind(c) {}
  RunnerWait() : kind(None{}) {}

  std::uint64_t code() const noexcept;
  bool is_none() const noexcept { return std::holds_alternative<None>(kind); }
  // The waiting thread of a message, scene, menu, battle, pause or resuming fade-out.
  std::optional<std::uint64_t> thread() const noexcept;

  Kind kind;
  friend bool operator==(const RunnerWait&, const RunnerWait&) = default;
};

struct ScriptFrame {
  CommandList commands;
  std::uint64_t pc = 0;
  std::uint16_t repeat = 1;  // 0 forever, 1 once, n > 1 n more times
  std::uint64_t count() const noexcept { return commands.size(); }
};

// A Walk command's progress across steps.
struct WalkState {
  std::int32_t dx = 0;  // 16.16 a step
  std::int32_t dy = 0;
  std::uint64_t direction = 0;
  std::int32_t remaining = 0;
  std::uint8_t axis = 2;  // 0 x, 1 y, 2 no walk in progress
  friend bool operator==(const WalkState&, const WalkState&) = default;
};

struct ScriptThread {
  std::optional<std::vector<ScriptFrame>> frames;  // nothing: idle
  WalkState walk;
  std::uint32_t delay = 0;
  std::uint16_t fade_counter = 0;

  bool idle() const noexcept { return !frames.has_value(); }
  // One frame over the list, run once.
  static ScriptThread started(CommandList list);
};

// The exit redirection that event commands set (mode 2: none).
struct ExitOverride {
  std::uint64_t mode = 2;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t first_map = 0;
  std::uint64_t last_map = 0;
  std::uint64_t replacement = 0;
  friend bool operator==(const ExitOverride&, const ExitOverride&) = default;
};

// The front event just met: its map and exit.
struct FrontEventRecord {
  std::uint64_t map = 0;
  std::uint64_t exit = 0;
  friend bool operator==(const FrontEventRecord&, const FrontEventRecord&) = default;
};

// The flag object just reached: its index and number (also its reward number).
struct FlagObjectRecord {
  std::uint64_t object = 0;
  std::uint16_t number = 0;
  friend bool operator==(const FlagObjectRecord&, const FlagObjectRecord&) = default;
};

struct BattleTouch {
  bool set = false;
  std::uint64_t object = 0;
  friend bool operator==(const BattleTouch&, const BattleTouch&) = default;
};

// A song kept by SaveMusic: the player's playing flag and its song.
struct SavedSong {
  bool playing = false;
  std::uint16_t song = 0;
  friend bool operator==(const SavedSong&, const SavedSong&) = default;
};

// A reward reduced to its kind and value.
enum class RewardKind : std::uint8_t { Item = 0, Name = 1, Part = 2, SecondName = 3, Money = 4, Nothing = 5 };
struct RewardValue {
  RewardKind kind = RewardKind::Nothing;
  std::uint64_t value = 0;
  friend bool operator==(const RewardValue&, const RewardValue&) = default;
};
inline constexpr std::uint64_t kNoRewardOverride = 0xFF;

// Values kept live during play and written into the image when saving.
struct LiveProgress {
  std::uint32_t area = 1;
  std::uint32_t counter = 0;  // the progress record's counter at state offset 3284
  std::uint32_t money = 0;
  std::uint16_t chapter = 3;  // the state's byte at offset 13848, plus one
  friend bool operator==(const LiveProgress&, const LiveProgress&) = default;
};

// The boxes the field keeps while an event waits on them; an empty box ends its wait at once.
struct FieldBoxes {
  std::unique_ptr<CutsceneBox> cutscene;
  std::unique_ptr<CrawlBox> crawl;
  std::unique_ptr<BattleBox> battle;
};

// Opens event shop (kind, number) as the game's event menu; a failure goes to the error slot.
using ShopOpener = std::function<base::Expected<void, GameError>(std::uint8_t kind, std::uint8_t shop)>;

// The game's records that event commands read and write besides the field and the image.
struct EventRecords {
  // Runners over other text tables, kept for field messages that outlive one event.
  std::vector<ScriptRunner> saved_runners;
  // The field's current message runs on this saved runner, else on the dialogue runner.
  std::optional<std::size_t> message_source;
  // The saved runner whose registers and windows the next message takes over.
  std::optional<std::size_t> register_handover;
  std::uint64_t reward_override = kNoRewardOverride;
  std::optional<std::uint64_t> pending_map_change;
  std::optional<std::uint64_t> deferred_room_entry;
  ExitOverride exit_override;
  std::optional<std::uint16_t> last_sound;
  std::optional<FrontEventRecord> front_event;
  std::optional<FlagObjectRecord> flag_object;
  std::optional<std::uint64_t> current_object;
  std::optional<SavedSong> saved_song;
  BattleTouch battle_touch;
  std::uint64_t last_battle_object = 0;
  std::uint8_t last_battle_outcome = 255;
  std::uint8_t last_battle_lost = 0;
};

// Everything a command reaches of the game. Built by the game for each run of the runner, which
// the game takes out of itself meanwhile.
struct EventContext {
  std::optional<GameError> error;  // the first failure of the run; later ones are dropped
  formats::RomImage rom;
  std::optional<Field>& field;
  Windows& windows;
  ScriptRunner& dialogue_runner;
  EventRecords& records;
  std::uint8_t& touch_suppressed;
  std::uint8_t& fade_to_white;
  std::uint8_t& flash_level;
  bool& camera_memory_valid;
  gba::SoundDriver& sound_driver;
  HookList& hooks;
  std::vector<std::uint8_t>& state_image;
  AreaEnemies& area_enemies;
  std::uint16_t entry_state_counter = 0;
  std::uint16_t step = 0;  // the low 16 bits of the game's step count
  LiveProgress& live;      // rewards raise its money; battles start from it
  FieldBoxes& boxes;
  GameScreens& screens;  // builds the battles and cut-scenes
  ShopOpener open_shop;

  void report(GameError e) {
    if (!error) error = std::move(e);
  }
};

// A command's outcome inside run_thread.
enum class CommandOutcome : std::uint8_t { Advance = 0, Continue = 1, Yield = 2, End = 3 };

class EventRunner {
 public:
  static constexpr std::size_t kThreads = 17;
  static constexpr std::uint64_t kRoomThread = 16;
  static constexpr std::uint64_t kFieldThread = 1;
  // Passes through run_thread's loop (commands and list ends) before a thread yields regardless:
  // a Loop that never yields goes on at the next tick instead of hanging the step.
  static constexpr std::uint32_t kRunBudget = 100'000;

  std::optional<std::uint64_t> pending_map_song;
  struct DelayedSong {
    std::uint32_t countdown = 0;
    std::uint64_t map = 0;
    friend bool operator==(const DelayedSong&, const DelayedSong&) = default;
  };
  std::optional<DelayedSong> delayed_map_song;
  std::optional<std::uint64_t> resumed_thread;
  std::optional<std::uint64_t> protected_thread;
  RunnerWait wait;
  std::array<ScriptThread, kThreads> threads{};
  std::uint8_t skip_sweep = 0;
  std::uint8_t fade_level = 0;  // 0..31
  // kRunBudget unless a harness wants a stuck loop to give up sooner.
  std::uint32_t run_budget = kRunBudget;

  // 0 no wait, 1 a wait is active or threads ran, 2 a fade-in ended, 3 a fade-out ended.
  std::uint8_t tick(bool done, EventContext& ctx);
  void run_thread(std::uint64_t thread, EventContext& ctx);
  void run_threads_from(std::uint64_t thread, EventContext& ctx);
  void start_thread(std::uint64_t thread, CommandList list);
  void start_nested(CommandList list, EventContext& ctx);
  void clear_thread(std::uint64_t thread);
  void tick_thread_one(EventContext& ctx);
  CommandOutcome push_block(std::uint64_t thread, const EventCommand& command);
  CommandOutcome begin_transition_wait(std::uint64_t thread, std::uint64_t time);
  CommandOutcome execute_field_command(std::uint64_t thread, const EventCommand& command, EventContext& ctx);
  static void execute_object_command(std::optional<Field>& field, const EventCommand& command);
  // Runs the thread when its delay has run out, else counts the delay down.
  void run_when_due(std::uint64_t thread, EventContext& ctx);

 private:
  CommandOutcome run_command(std::uint64_t thread, const EventCommand& command, EventContext& ctx);
  CommandOutcome walk(std::uint64_t thread, const cmd::Walk& walk, EventContext& ctx);
  void advance(std::uint64_t thread);
  CommandOutcome push_list(std::uint64_t thread, CommandList list, std::uint16_t repeat, bool advance_first);
  CommandOutcome enter_wait(std::uint64_t thread, RunnerWait w);
  CommandOutcome retry(std::uint64_t thread);
  std::uint8_t fade_in_step(RunnerWait::FadeIn fade, EventContext& ctx);
  void start_pending_song(EventContext& ctx);
};

// The map object chosen by -2: the first of the first 29 objects showing sprite 247 and active.
std::optional<std::size_t> marker_object(const Field& field);
// The time a map change pauses the threads: the new map's objects plus 6 steps.
std::uint64_t transition_time(std::uint64_t objects);

// The command handlers. Failures go to the context's error slot.
void play_map_song(EventContext& ctx, std::uint64_t map);
void play_song_keep(EventContext& ctx, std::uint64_t song);
void play_song_restart(EventContext& ctx, std::uint64_t song);
void play_sound(EventContext& ctx, std::uint64_t sound);
void play_current_map_song(EventContext& ctx);
void play_exit_sound(EventContext& ctx);
void reroll_area_enemies(EventContext& ctx);
void change_object_sprite(EventContext& ctx, ObjectRef object, std::uint64_t sprite);
// The new field's object count, or 6 steps' worth (0 objects) after a failure.
std::uint64_t warp(EventContext& ctx, std::uint64_t map, std::int64_t x, std::int64_t y, std::uint8_t facing);
bool load_room_objects(EventContext& ctx, std::uint64_t map, std::int64_t x, std::int64_t y, std::uint32_t address,
                       std::uint64_t count);
std::uint64_t show_party_scene(EventContext& ctx, std::uint8_t scene);

// Scenes, shops and battles, each into its box (Part of the field's waits).
void load_scene(EventContext& ctx, std::uint8_t scene);
void start_text_crawl(EventContext& ctx);
void open_shop(EventContext& ctx, std::uint8_t kind, std::uint8_t shop);
void open_counter_shop(EventContext& ctx);
void start_touch_battle(EventContext& ctx);
void start_story_battle(EventContext& ctx, std::uint8_t battle);
void finish_touch_battle(EventContext& ctx);

// Messages: a "dialogue" script started by a thread, a script of another text table on its saved
// runner, the reward's name.
void start_dialogue_message(EventContext& ctx, std::uint64_t thread, std::uint16_t script);
void start_table_message(EventContext& ctx, std::string_view table, std::uint16_t script);
void show_reward_name(EventContext& ctx);
// The flag object's reward (or the override), given into the image or the money.
RewardValue current_reward(const EventContext& ctx);
void grant_reward(EventContext& ctx);
// The flag object shows its open row, with its sound.
void open_flag_object(EventContext& ctx);
// The runner the current message runs on.
const ScriptRunner& current_message_runner(const EventContext& ctx);
// Starts message n on `runner`, taking over the registers and windows of `source` when given.
[[nodiscard]] base::Expected<void, GameError> start_message_on(ScriptRunner& runner, const ScriptRunner* source,
                                                               std::uint64_t n);

// Flag objects whose story flag (value + 30) is on show their taken row.
void show_taken_flag_objects(Field& field, const Windows& windows);
// A map set up for entry with the player on (x, y): the area entered, the field with its map state
// records, the party's sprites, the terrain flag and the taken flag objects.
[[nodiscard]] base::Expected<Field, GameError> load_field(formats::RomImage rom, std::span<std::uint8_t> state_image,
                                                          const Windows& windows, AreaEnemies& enemies,
                                                          std::uint64_t map, std::uint64_t x, std::uint64_t y,
                                                          std::uint16_t step);

// An exit's song: none with song field 68; with 0 song 69 for the player's own sprite, else cue 5;
// any other field that song.
[[nodiscard]] base::Expected<void, GameError> play_exit_song(formats::RomImage rom, const HookList& hooks,
                                                             gba::SoundDriver& driver, std::uint64_t map,
                                                             std::uint64_t exit, std::uint16_t player_sprite);

}  // namespace game
