#pragma once

// The aiming mode of a player's attack scene: first a part of the acting unit's machine (up and
// down move a cursor over its part points, a window tells the part's numbers), then a target area
// on the target side (the directions move a frame over the six display positions, markers fly to
// the targeted units and count up a hit-chance gauge and the unit's HP), A confirms, B steps back.
//
// The per-state code only decides and queues small commands (a sound, a message script, a wait, a
// frame of zoom, a change of state); one step runs the queue until a command has to wait for a later
// frame. While commands are pending the state code and the key repeat rest; only the scripts the
// commands run see the buttons. Everything shown goes through the effects player's sprite stage and
// the message windows.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/scene.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"

namespace game {

class Windows;

// One unit as an attack scene shows it.
struct SceneUnit {
  std::uint64_t unit = 0;                // battle slot 0..5 (1 in cut-scenes)
  std::array<std::uint16_t, 6> parts{};  // part words, 0 none; bit 12 the attach-point form
  std::uint16_t kind = 0;
  std::uint8_t size_class = 0;  // 0..2
  std::uint8_t backdrop = 0;
  std::uint8_t voice = 0;  // its announcement in the "battle" texts; its reaction is 86 + voice
  std::uint8_t side = 2;   // 2: an empty record
  friend bool operator==(const SceneUnit&, const SceneUnit&) = default;
};
inline constexpr std::uint8_t kNoSide = 2;

// One of the twelve positions the aiming mode shows.
struct AimPosition {
  SceneUnit unit;  // side 2 for an empty position
  std::uint16_t hp = 0;  // clamped to 0..65,535; the markers count up to it
  std::uint16_t sprite_kind = 0;  // the machine kind whose battle sprite shows the unit
  friend bool operator==(const AimPosition&, const AimPosition&) = default;
};

// One part index of the acting unit, as the battle's aiming table holds it.
struct AimRow {
  std::uint32_t present = 0;                  // bit 0
  std::array<std::uint16_t, 12> estimates{};  // hit chance in percent: own slots 0..5, then the opponents'
  std::uint32_t flags = 0;  // 0x1 opponents, 0x2 own side, 0x4 the user itself, 0x8 all twelve positions
  std::uint16_t part_id = 0;  // the part's description in the "part" texts
  std::uint16_t number = 0;   // its power as the part window shows it
  std::uint16_t accuracy = 0;
  std::uint16_t ep_cost = 0;
  std::uint8_t animation = 0;  // the area byte (see reach.hpp)
  friend bool operator==(const AimRow&, const AimRow&) = default;
};
using AimPart = AimRow;

struct AimSetup {
  std::array<AimRow, 6> rows{};
  std::optional<std::array<std::uint8_t, 16>> previous;  // the slot's last aim report
  std::array<std::array<AimPosition, 6>, 2> positions{};
  friend bool operator==(const AimSetup&, const AimSetup&) = default;
};

// The acting unit's numbers the aiming mode starts from.
struct AimValues {
  std::uint64_t slot = 0;
  std::int32_t ep = 0;
  std::array<std::uint16_t, 6> parts{};  // part numbers per index, 0 for an empty index
  std::uint16_t kind = 0;
  friend bool operator==(const AimValues&, const AimValues&) = default;
};

// The whole description the mode keeps: the remembered part comes from the slot's last report
// (part index in its first eight bytes, machine kind in the next two).
struct AimRequest {
  std::uint32_t remembered = 0;
  std::uint64_t remembered_part = 0;
  std::uint16_t remembered_kind = 0;
  std::array<AimPart, 6> parts{};
  std::array<std::array<AimPosition, 6>, 2> positions{};
  std::uint64_t own_slot = 0;
  std::int32_t ep = 0;
  std::array<std::uint16_t, 6> part_numbers{};
  std::uint16_t kind = 0;

  static AimRequest from(const AimSetup& setup, const AimValues& values);
  friend bool operator==(const AimRequest&, const AimRequest&) = default;
};

enum class AimOutcome : std::uint8_t { Choosing, BackedOut, Chosen };

struct AimChoice {
  std::vector<std::uint64_t> slots;  // 0..5, ascending
  std::uint64_t part = 0;
  std::uint64_t side = 0;
  friend bool operator==(const AimChoice&, const AimChoice&) = default;
};

struct AimNote {
  std::uint64_t part = 0;
  std::uint16_t kind = 0;
  std::uint16_t text = 0;
  friend bool operator==(const AimNote&, const AimNote&) = default;
};

// Display positions: the slot each shows, per target side, and their screen points.
inline constexpr std::array<std::array<std::uint8_t, 6>, 2> kDisplaySlot{{{5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}}};
inline constexpr std::array<std::int32_t, 6> kDisplayX{64, 64, 64, 32, 32, 32};
inline constexpr std::array<std::int32_t, 6> kDisplayY{112, 80, 48, 112, 80, 48};

// The area frame's animation for an area kind and area.
std::uint64_t area_frame_animation(std::uint8_t kind, std::uint8_t area) noexcept;
// The four digits a marker shows for a number: 10 blank, 11 the overflow mark.
std::array<std::uint8_t, 4> marker_digits(std::uint32_t n) noexcept;
// The frame of four pieces that shows those digits.
extraction::BattleFrame digit_frame(const std::array<std::uint8_t, 4>& digits);

// One moving sprite of the mode: motion 0 is the part cursor, 1..6 the target markers.
struct MarkerMotion {
  std::uint64_t has_target = 0;
  std::uint64_t position = 0;
  std::uint64_t counted = 0;
  std::uint64_t counted_position = 0;
  std::int32_t target_x = 0;  // 16.16
  std::int32_t target_y = 0;
  std::int32_t step_x = 0;
  std::int32_t step_y = 0;
  std::uint32_t distance_x = 0;
  std::uint32_t distance_y = 0;
  std::int32_t error = 0;
  std::uint16_t kind = 0;  // markers: 0 resting, 1 targeting, 2 parked; cursor: 0 start, 1 moving, 2 arrived, 3 still
  std::uint16_t phase = 0;
  std::uint8_t busy = 0;
  std::uint8_t y_major = 0;

  void set_kind(std::uint16_t k) noexcept {
    kind = k;
    phase = 0;
  }
  // Starts a line from (x, y) to (tx, ty), all 16.16.
  void start_line(std::int32_t x, std::int32_t y, std::int32_t tx, std::int32_t ty) noexcept;
  // Up to n steps along the line; true when one of steps 1..n-1 lands on the target.
  bool move(std::int32_t& x, std::int32_t& y, std::uint32_t n) noexcept;
  friend bool operator==(const MarkerMotion&, const MarkerMotion&) = default;
};

namespace aim_command {
inline constexpr std::uint8_t kSystemMessage = 0;
inline constexpr std::uint8_t kPartScript = 1;
inline constexpr std::uint8_t kSound = 2;
inline constexpr std::uint8_t kEndOfFrame = 3;
inline constexpr std::uint8_t kZoomIn = 4;
inline constexpr std::uint8_t kZoomOut = 5;
inline constexpr std::uint8_t kWaitForCursor = 6;
inline constexpr std::uint8_t kClearInfoWindow = 7;
inline constexpr std::uint8_t kCloseInfoWindow = 8;
inline constexpr std::uint8_t kWait = 9;
inline constexpr std::uint8_t kFreeze = 10;
inline constexpr std::uint8_t kSetState = 11;
inline constexpr std::uint8_t kSelectArea = 12;
inline constexpr std::uint8_t kStartAnimation = 13;
inline constexpr std::uint8_t kMarkerValues = 14;
inline constexpr std::uint8_t kClearSprites = 15;
}  // namespace aim_command

struct AimCommand {
  std::uint8_t kind = 0;
  std::uint8_t count = 0;
  std::uint16_t value = 0;
  std::uint16_t step_frames = 0;
  std::uint64_t arg_a = 0;
  std::uint64_t arg_b = 0;
  friend bool operator==(const AimCommand&, const AimCommand&) = default;
};

// Sprite slots and sheets the mode uses.
namespace aim_sprite {
inline constexpr std::size_t kCursorSlot = 1;
inline constexpr std::size_t kGaugeSlot = 8;    // 8..13
inline constexpr std::size_t kPictureSlot = 14;  // 14..19
inline constexpr std::size_t kAreaSlot = 23;
inline constexpr std::size_t kNumberSlot = 24;  // 24..29
inline constexpr std::size_t kAreaSheet = 151;
inline constexpr std::size_t kGaugeSheet = 152;
inline constexpr std::size_t kDigitSheet = 153;
inline constexpr std::size_t kMarkerSheet = 154;
}  // namespace aim_sprite

class AimState {
 public:
  AimState(formats::RomImage rom, const AimSetup& setup, const AimValues& values, SpriteStage& stage);

  [[nodiscard]] base::Expected<void, GameError> step(formats::RomImage rom, std::uint16_t buttons, ScriptRunner& runner,
                                                     Windows& windows, SpriteStage& stage);
  AimOutcome outcome() const noexcept { return outcome_; }
  const AimChoice& choice() const noexcept { return choice_; }
  std::vector<std::uint16_t> take_sounds();
  std::uint8_t take_freeze() noexcept;
  std::optional<AimNote> take_note() noexcept;
  // The blend pair the scene draws with while aiming: the mode's own in blend modes 0 and 1.
  std::optional<std::array<std::uint8_t, 2>> blend() const noexcept;

  // Maps the held buttons to the mode's keys and fills `fired`, with the key repeat.
  void read_keys(std::uint16_t buttons) noexcept;
  // Target areas.
  std::optional<std::uint8_t> move_area_in_group(std::uint8_t area, std::uint8_t base, bool across) const;
  std::uint8_t initial_area(std::uint8_t kind) const;
  void select_area(std::uint8_t a);
  void fill_marker_values();
  void update_markers(SpriteStage& stage);
  void show_marker_number(std::size_t m, std::size_t w, std::uint32_t n, SpriteStage& stage);
  static void go_to_step(SpriteStage& stage, std::size_t slot, std::uint64_t step);
  std::vector<std::uint64_t> collect_selected_slots(std::size_t side) const;

  AimRequest request;
  ScriptRunner part_runner;
  std::optional<std::uint64_t> last_area_part;
  std::array<MarkerMotion, 7> motions{};
  std::deque<AimCommand> commands;
  std::array<std::uint16_t, 8> registers{};
  std::uint64_t part_cursor = 0;
  std::uint64_t target_side = 1;
  std::array<std::pair<std::int32_t, std::int32_t>, 6> part_points{};
  std::array<std::optional<std::uint64_t>, 6> number_animations{};
  std::array<std::uint8_t, 12> selected{};
  std::array<std::uint8_t, 10> key_history{};
  std::array<std::uint8_t, 10> key_repeat{};
  std::array<std::uint16_t, 6> gauge{};
  std::array<std::uint16_t, 6> target_hp{};
  std::array<std::uint16_t, 6> shown_hp{};
  std::array<std::uint8_t, 6> occupied{};
  std::uint16_t fired = 0;  // the handheld's key order: bit 0 A, 1 B, 4 right, 5 left, 6 up, 7 down
  std::uint8_t script_started = 0;
  std::uint8_t part_ready = 0;
  std::uint8_t notice_shown = 0;
  std::uint8_t blend_mode = 2;
  std::uint8_t blend_first = 0;
  std::uint8_t blend_second = 0;
  std::uint8_t state = 2;
  std::uint8_t fade = 0;
  std::uint8_t area = 0;
  std::uint8_t area_kind = 0;

 private:
  enum class Run : std::uint8_t { Done, Wait, EndFrame };

  void handle_state(formats::RomImage rom, SpriteStage& stage);
  bool fade_step(SpriteStage& stage);
  void choose_part(SpriteStage& stage);
  void enter_area(formats::RomImage rom, SpriteStage& stage);
  void choose_area(SpriteStage& stage);
  void lock_targets(SpriteStage& stage);
  void set_up_pictures(formats::RomImage rom, SpriteStage& stage);
  std::optional<std::uint8_t> next_area() const;
  bool any_occupied(std::uint8_t area) const;
  base::Expected<Run, GameError> run_command(AimCommand& c, formats::RomImage rom, std::uint16_t buttons,
                                             ScriptRunner& runner, Windows& windows, SpriteStage& stage);
  void zoom_in(AimCommand& c, SpriteStage& stage);
  bool zoom_out(AimCommand& c, SpriteStage& stage);
  void update_marker(std::size_t r, SpriteStage& stage);
  void update_cursor(SpriteStage& stage);
  void push(AimCommand c) { commands.push_back(c); }
  void push_message(std::uint64_t n) { push({.kind = aim_command::kSystemMessage, .arg_a = n}); }
  void push_sound(std::uint16_t n) { push({.kind = aim_command::kSound, .value = n}); }
  const AimPart& part() const noexcept { return request.parts[part_cursor % 6]; }
  bool part_present() const noexcept { return (part().present & 1u) != 0; }

  AimOutcome outcome_ = AimOutcome::Choosing;
  AimChoice choice_;
  std::vector<std::uint16_t> sounds_;
  std::uint8_t freeze_ = 0;
  std::optional<AimNote> note_;
  // The digit frame each marker's sheet shows, appended once and then replaced.
  std::array<std::optional<std::size_t>, 6> number_frames_{};
  // Target picture sheets already on the stage, by machine kind, so that entering the area again
  // adds none.
  std::vector<std::pair<std::uint16_t, std::optional<std::uint64_t>>> picture_sheets_;
};

}  // namespace game
