/*
 * Runs the player's aiming menu. A cursor moves over the acting unit's parts while text scripts
 * show each part's numbers; the view then zooms onto the target side's unit pictures to choose an
 * area of positions, and markers fly to the chosen units and count up their HP and a gauge. In
 * each frame that starts with an empty command queue, the keys are read and handle_state advances
 * the numbered state, which queues commands; run_command then plays them one at a time and holds a
 * command across frames while it waits. State and commands share the sprite stage's slots and
 * sheets, the registers handed to scripts, and the sounds, freeze count and note that the caller
 * takes. The result is an AimChoice of part, side and slots, or a backing out.
 */
#include "game-core/battle/aim.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/fixed16.hpp"
#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/battle/reach.hpp"
#include "game-core/text/windows.hpp"

namespace game {
namespace {

using base::Fixed16;
namespace cmd = aim_command;
namespace sp = aim_sprite;

// Keys in the handheld's order.
constexpr std::uint16_t kKeyA = 1u << 0;
constexpr std::uint16_t kKeyB = 1u << 1;
constexpr std::uint16_t kKeyRight = 1u << 4;
constexpr std::uint16_t kKeyLeft = 1u << 5;
constexpr std::uint16_t kKeyUp = 1u << 6;
constexpr std::uint16_t kKeyDown = 1u << 7;
constexpr std::size_t kKeys = 10;

// A held key fires on the press, then after 16 more held frames, then every 7th frame. Frame 0
// fires, frames 1..16 count 16 down to 0, frame 17 fires and sets 6, and frame 24 fires again.
constexpr std::uint8_t kFirstRepeat = 16;
constexpr std::uint8_t kNextRepeat = 6;
// Cursor searches try up to 13 slots modulo 6, which covers the six part slots more than twice.
constexpr std::uint32_t kPartTries = 13;

// Messages of the "system" texts.
constexpr std::uint64_t kPartPrompt = 12;
constexpr std::uint64_t kPartNumbers = 14;
constexpr std::uint64_t kPartList = 16;
constexpr std::uint64_t kPartWindow = 17;
constexpr std::uint64_t kOutOfReach = 19;
constexpr std::uint64_t kNoEnergy = 20;

constexpr std::uint16_t kOpenSound = 100;
constexpr std::uint16_t kMoveSound = 64;
constexpr std::uint16_t kRefuseSound = 79;
constexpr std::uint16_t kBackSound = 63;
constexpr std::uint16_t kConfirmSound = 66;
constexpr std::uint16_t kAreaSound = 67;
constexpr std::uint16_t kAreaMoveSound = 72;

constexpr std::uint16_t kSelfText = 112;  // a part whose use is never remembered
// Values of fade used as end markers: 100 once fade_step's ramp is over, and 255 once the part-2
// highlight has fully risen.
constexpr std::uint8_t kAimFadeDone = 100;
constexpr std::uint8_t kHighlightDone = 255;

// Digit d's tile for 0..9, blank, overflow.
constexpr std::array<std::uint16_t, 12> kDigitTiles{3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 4, 5};
// X offsets of the four digit pieces, 7 pixels apart.
constexpr std::array<std::int16_t, 4> kDigitX{-13, -6, 1, 8};

// Packs two 8.8 scales into the slot's layout, vertical in the high half and horizontal in the low
// half. A negative horizontal keeps its low 16 bits in two's complement.
std::int32_t packed_scale(std::int32_t horizontal, std::int32_t vertical) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(vertical) << 16 |
                                   (static_cast<std::uint32_t>(horizontal) & 0xFFFFu));
}

// Null for slot numbers past the stage. used_slot also rejects free slots, so the helpers below
// ignore slots that are missing or free.
SpriteSlot* slot_at(SpriteStage& stage, std::size_t n) { return n < stage.slots.size() ? &stage.slots[n] : nullptr; }
SpriteSlot* used_slot(SpriteStage& stage, std::size_t n) {
  SpriteSlot* s = slot_at(stage, n);
  return s != nullptr && s->in_use() ? s : nullptr;
}

void show(SpriteStage& stage, std::size_t n, bool on) {
  if (SpriteSlot* s = used_slot(stage, n)) {
    s->flags = static_cast<std::uint16_t>(on ? s->flags | slot_flag::kShown : s->flags & ~slot_flag::kShown);
  }
}

// A slot set up by the mode: its own number, a place, animation 0.
void set_slot(SpriteStage& stage, std::size_t n, std::uint64_t sheet, std::int32_t x, std::int32_t y,
              std::uint16_t flags) {
  SpriteSlot* s = slot_at(stage, n);
  if (s == nullptr) return;
  // The fresh slot replaces everything the old one held: default scale, step 0, animation 0, no
  // motion and no kind.
  SpriteSlot slot;
  slot.state = kSlotInUse;
  slot.sheet = sheet;
  slot.number = n;
  slot.x = Fixed16::from_whole(x);
  slot.y = Fixed16::from_whole(y);
  slot.flags = flags;
  // Read from the new slot, so the count comes from step 0 of animation 0 of the new sheet.
  slot.frames_left = stage.step_duration(slot, 0);
  *s = slot;
}

// Turns the runtime's button bits 0..5 (up, down, left, right, A, B, mapped below) into the key
// bits that read_keys tracks.
std::uint16_t key_bits(std::uint16_t buttons) {
  std::uint16_t keys = 0;
  const auto map = [&](unsigned button, std::uint16_t key) {
    if ((static_cast<unsigned>(buttons) >> button & 1u) != 0) keys = static_cast<std::uint16_t>(keys | key);
  };
  map(0, kKeyUp);
  map(1, kKeyDown);
  map(2, kKeyLeft);
  map(3, kKeyRight);
  map(4, kKeyA);
  map(5, kKeyB);
  return keys;
}

base::Unexpected<GameError> script_failed(ScriptError e) {
  return base::unexpected(GameError(GameError::Script{std::move(e)}));
}

}  // namespace

// A previous choice is ten bytes: eight little-endian bytes of the remembered part, then two of
// the kind it was made for. Without one, remembered stays 0.
AimRequest AimRequest::from(const AimSetup& setup, const AimValues& values) {
  AimRequest r;
  if (setup.previous) {
    const auto& b = *setup.previous;
    r.remembered = 1;
    for (std::size_t i = 0; i < 8; ++i) r.remembered_part |= std::uint64_t{b[i]} << (8 * i);
    r.remembered_kind = static_cast<std::uint16_t>(b[8] | b[9] << 8);
  }
  r.parts = setup.rows;
  r.positions = setup.positions;
  r.own_slot = values.slot;
  r.ep = values.ep;
  r.part_numbers = values.parts;
  r.kind = values.kind;
  return r;
}

// Animation of the area sheet that outlines `area` under `kind`, with 0 for pairs not listed. For
// example, kind 0 area 3 gives 4; kind 1 areas 6, 7, 8 give 15, 14, 13; kind 5 areas 0..2 give
// 7..9.
std::uint64_t area_frame_animation(std::uint8_t kind, std::uint8_t area) noexcept {
  switch (kind) {
    case 0:
      return area < 6 ? area + 1u : 0;
    case 1:
      return area >= 6 && area <= 8 ? 21u - area : 0;
    case 2:
      return area == 9 ? 21 : area == 10 ? 22 : 0;
    case 3:
      return area == 11 ? 24 : area == 12 ? 23 : 0;
    case 4:
      return 20;
    case 5:
      return area < 3 ? area + 7u : 0;
    case 7:
      return area >= 3 && area <= 5 ? area + 7u : 0;
    case 10:
      return 16;
    case 12:
      return 17;
    default:
      return 0;
  }
}

// Four digits, thousands first, with leading zeros blanked (10) down to the tens; the units always
// show. 7 gives blank, blank, blank, 7; 305 gives blank, 3, 0, 5; 0 gives three blanks and 0. From
// 10000 up, all four show the overflow tile (11).
std::array<std::uint8_t, 4> marker_digits(std::uint32_t n) noexcept {
  constexpr std::uint8_t kBlank = 10;
  if (n >= 10'000) return {11, 11, 11, 11};
  std::array<std::uint8_t, 4> d{static_cast<std::uint8_t>(n / 1000), static_cast<std::uint8_t>(n / 100 % 10),
                                static_cast<std::uint8_t>(n / 10 % 10), static_cast<std::uint8_t>(n % 10)};
  if (n <= 999) d[0] = kBlank;
  if (n < 100) {
    d[1] = kBlank;
    if (d[2] == 0) d[2] = kBlank;
  }
  return d;
}

// Builds one frame of four 8x8 pieces, one per digit, using the digit sheet's tiles. Each field is
// written into the piece bytes as a little-endian 16-bit value, so x = -13 is stored in two's
// complement. Scales of 256 are 1.0 in 8.8.
extraction::BattleFrame digit_frame(const std::array<std::uint8_t, 4>& digits) {
  extraction::BattleFrame frame;
  for (std::size_t i = 0; i < 4; ++i) {
    extraction::BattlePiece piece;
    piece.first_tile = kDigitTiles[std::min<std::size_t>(digits[i], 11)];
    // flips, x, y, width, height, scale x, scale y, affine
    const std::array<std::uint16_t, 8> fields{
        0, static_cast<std::uint16_t>(kDigitX[i]), static_cast<std::uint16_t>(-8), 8, 8, 256, 256, 255};
    for (std::size_t k = 0; k < fields.size(); ++k) {
      piece.bytes[2 * k] = static_cast<std::uint8_t>(fields[k]);
      piece.bytes[2 * k + 1] = static_cast<std::uint8_t>(fields[k] >> 8);
    }
    frame.push_back(piece);
  }
  return frame;
}

// Sets up a line walk from (x, y) to (tx, ty) in 16.16 units. The axis with the longer distance
// moves one whole pixel per sub-step, and the other follows by an error term that starts at the
// difference of the two distances.
void MarkerMotion::start_line(std::int32_t x, std::int32_t y, std::int32_t tx, std::int32_t ty) noexcept {
  target_x = tx;
  target_y = ty;
  step_x = x < tx ? Fixed16::kOne : -Fixed16::kOne;
  step_y = y < ty ? Fixed16::kOne : -Fixed16::kOne;
  distance_x = static_cast<std::uint32_t>(std::llabs(std::int64_t{tx} - x));
  distance_y = static_cast<std::uint32_t>(std::llabs(std::int64_t{ty} - y));
  y_major = distance_y >= distance_x ? 1 : 0;
  error = static_cast<std::int32_t>(std::llabs(std::int64_t{distance_x} - std::int64_t{distance_y}));
}

// Takes up to n sub-steps. Returns true only when the target is reached before the n-th one;
// reaching it on the last sub-step returns false, and the callers' own position test sees the
// arrival on their next call.
bool MarkerMotion::move(std::int32_t& x, std::int32_t& y, std::uint32_t n) noexcept {
  for (std::uint32_t i = 1; i <= n; ++i) {
    std::int32_t& major = y_major != 0 ? y : x;
    std::int32_t& minor = y_major != 0 ? x : y;
    const std::int32_t major_target = y_major != 0 ? target_y : target_x;
    const std::int32_t minor_target = y_major != 0 ? target_x : target_y;
    const std::int32_t major_step = y_major != 0 ? step_y : step_x;
    if (major != major_target) {
      // A start off the whole-pixel grid stops on the target instead of passing it.
      const std::int64_t next = std::int64_t{major} + major_step;
      major = (major_step > 0 && next > major_target) || (major_step < 0 && next < major_target)
                  ? major_target
                  : static_cast<std::int32_t>(next);
    }
    const std::uint32_t minor_distance = y_major != 0 ? distance_x : distance_y;
    const std::uint32_t major_distance = y_major != 0 ? distance_y : distance_x;
    // The error drops by the minor distance each sub-step. When it goes negative, it is topped up
    // by the major distance and the minor axis moves one pixel, so over the line the minor axis
    // moves its distance in step with the major one.
    std::int64_t e = std::int64_t{error} - minor_distance;
    if (e < 0) {
      e += major_distance;
      if (minor != minor_target) minor = Fixed16::add(minor, y_major != 0 ? step_x : step_y);
    }
    // Clamped so a very long line cannot wrap the 32-bit error.
    error = static_cast<std::int32_t>(std::clamp<std::int64_t>(e, INT32_MIN, INT32_MAX));
    // Whole-pixel ends meet on the last major step; a line whose ends are not whole still stops.
    if (major == major_target) minor = minor_target;
    if (x == target_x && y == target_y) return i < n;
  }
  return false;
}

// The cursor starts on the remembered part when one was stored for this same unit kind, else on
// slot 0. It then moves forward to the first slot with a part number, and stays put when there is
// none.
AimState::AimState(formats::RomImage rom, const AimSetup& setup, const AimValues& values, SpriteStage& stage)
    : request(AimRequest::from(setup, values)), part_runner("part", {}) {
  std::uint64_t start =
      request.remembered == 1 && request.remembered_kind == request.kind ? request.remembered_part % 6 : 0;
  for (std::uint32_t i = 0; i < kPartTries; ++i) {
    const std::uint64_t at = (start + i) % 6;
    if (request.part_numbers[at] != 0) {
      start = at;
      break;
    }
  }
  part_cursor = start;
  if (auto table = extraction::load_text_table(rom, "part"); table && *table) {
    part_runner = ScriptRunner("part", std::move(**table));
  }
  // Cursor points per part slot: the pose offset from x 112, with slot 1 raised 16 pixels. A
  // missing pose counts as (0, 0).
  for (std::size_t i = 0; i < 6; ++i) {
    const auto pose = extraction::read_vorak_poses(rom, request.kind, i);
    const std::int32_t px = pose ? static_cast<std::int16_t>(pose->x) : 0;
    const std::int32_t py = pose ? static_cast<std::int16_t>(pose->y) : 0;
    part_points[i] = {px + 112, py - (i == 1 ? 16 : 0)};
  }
  const auto add_sheet = [&](std::size_t n) -> std::optional<std::uint64_t> {
    auto sheet = extraction::read_animation_sprite(rom, n);
    if (!sheet) return std::nullopt;
    stage.sheets.push_back(std::move(*sheet));
    return stage.sheets.size() - 1;
  };
  // A sheet that cannot be read leaves its slots free, and the helpers below then skip those
  // slots.
  if (const auto frame = add_sheet(sp::kAreaSheet)) {
    set_slot(stage, sp::kAreaSlot, *frame, 16, 8, 0);
    if (SpriteSlot* s = slot_at(stage, sp::kAreaSlot)) s->draw_b = 2;
  }
  if (const auto gauge_sheet = add_sheet(sp::kGaugeSheet)) {
    for (std::size_t k = 0; k < 6; ++k) set_slot(stage, sp::kGaugeSlot + k, *gauge_sheet, 30, 30, 0);
  }
  // Each number slot gets its own copy of the digit sheet, because show_marker_number rewrites a
  // sheet's frames and animation for one marker. The first number is built before set_slot, so the
  // slot's step 0 duration is read from that new animation.
  if (const auto digits = extraction::read_animation_sprite(rom, sp::kDigitSheet)) {
    for (std::size_t k = 0; k < 6; ++k) {
      stage.sheets.push_back(*digits);
      number_animations[k] = stage.sheets.size() - 1;
      show_marker_number(k, 6, 0, stage);
      set_slot(stage, sp::kNumberSlot + k, stage.sheets.size() - 1, 30, 30, 0);
    }
  }
  if (const auto marker = add_sheet(sp::kMarkerSheet)) {
    const auto [x, y] = part_points[part_cursor];
    // The cursor and the marker slots after it, up to slot 7, start stacked on the cursor's part
    // point, all showing animation 0.
    for (std::size_t n = sp::kCursorSlot; n <= 7; ++n) {
      set_slot(stage, n, *marker, x, y, slot_flag::kShown | slot_flag::kAnimated);
      stage.set_animation(n, 0);
    }
  }
}

// Each take_ call hands its value over and clears it, so every sound, freeze and note reaches the
// caller once.
std::vector<std::uint16_t> AimState::take_sounds() { return std::exchange(sounds_, {}); }
std::uint8_t AimState::take_freeze() noexcept { return std::exchange(freeze_, 0); }
std::optional<AimNote> AimState::take_note() noexcept { return std::exchange(note_, std::nullopt); }

// Blend mode 2 means no blending; modes 0 and 1 report the pair.
std::optional<std::array<std::uint8_t, 2>> AimState::blend() const noexcept {
  if (blend_mode >= 2) return std::nullopt;
  return std::array<std::uint8_t, 2>{blend_first, blend_second};
}

// Keeps an eight-frame history per key, with bit 0 for this frame. fired is rebuilt on every call
// and holds the keys just pressed or repeating by the kFirstRepeat and kNextRepeat counts.
void AimState::read_keys(std::uint16_t buttons) noexcept {
  const std::uint16_t keys = key_bits(buttons);
  fired = 0;
  for (std::size_t k = 0; k < kKeys; ++k) {
    const bool down = (static_cast<unsigned>(keys) >> k & 1u) != 0;
    const bool was = (key_history[k] & 1u) != 0;
    key_history[k] = static_cast<std::uint8_t>(key_history[k] << 1 | (down ? 1 : 0));
    if (!down) continue;
    bool fire = false;
    if (!was) {
      fire = true;
      key_repeat[k] = kFirstRepeat;
    } else if (key_repeat[k] == 0) {
      fire = true;
      key_repeat[k] = kNextRepeat;
    } else {
      --key_repeat[k];
    }
    if (fire) fired = static_cast<std::uint16_t>(fired | 1u << k);
  }
}

// Keys are read and the state advanced only when no command is queued, so input is ignored while
// commands play. A command that returns Wait stays at the front and ends the frame; Done is
// removed and the next command runs in the same frame; EndFrame is removed and ends the frame. The
// marker update of kEndOfFrame therefore runs only after every command queued ahead of it is done.
base::Expected<void, GameError> AimState::step(formats::RomImage rom, std::uint16_t buttons, ScriptRunner& runner,
                                               Windows& windows, SpriteStage& stage) {
  if (commands.empty()) {
    read_keys(buttons);
    handle_state(rom, stage);
    push({.kind = cmd::kEndOfFrame});
  }
  while (!commands.empty()) {
    auto ran = run_command(commands.front(), rom, buttons, runner, windows, stage);
    // On error the failing command stays queued.
    if (!ran) return base::unexpected(std::move(ran.error()));
    if (*ran == Run::Wait) return {};
    commands.pop_front();
    if (*ran == Run::EndFrame) return {};
  }
  return {};
}

// One step of the unit sprites' fade. fade 0..11 gives blend pairs (fade + 4, 11 − fade), from (4,
// 11) to (15, 0). After the step with 11, sprites 20 and 21 lose semi-transparency and fade
// becomes kAimFadeDone. The next call turns blending off, resets fade to 0, and is the only one
// that returns true, making 13 calls in all from 0.
bool AimState::fade_step(SpriteStage& stage) {
  std::uint8_t c = fade;
  if (c == kAimFadeDone) {
    blend_mode = 2;
    c = 0;
  } else {
    // Clears only bit 1, so a mode of 0 or 1 stays and mode 2 (off) becomes 0.
    blend_mode &= 1;
    blend_first = static_cast<std::uint8_t>(c + 4);
    blend_second = static_cast<std::uint8_t>(c < 11 ? 11 - c : 0);
    ++c;
    if (c == 12) {
      for (std::size_t n : {kUnitSpriteSlot, kUnitSpriteSlot + 1})
        if (SpriteSlot* s = slot_at(stage, n)) s->draw_a = 0;
      c = kAimFadeDone;
    }
  }
  fade = c;
  return c == 0;
}

// States 0 and 1 fade, then go to area entry (6) or backing out (11). State 2 opens the part menu,
// 3 waits for the cursor to arrive, and 4 chooses a part. States 6 and 7 enter and choose an area,
// 8 and 14 wait for idle markers, and 9 locks the targets. States 10 and 11 give the outcome, and
// 12 and 13 report an area out of reach and return to part choice.
void AimState::handle_state(formats::RomImage rom, SpriteStage& stage) {
  switch (state) {
    case 0:
      if (fade_step(stage)) state = 6;
      return;
    case 1:
      if (fade_step(stage)) state = 11;
      return;
    case 2:
      part_ready = 0;
      notice_shown = 0;
      // Register 7 hands the cursor's part slot to the scripts.
      registers[7] = static_cast<std::uint16_t>(part_cursor);
      push_sound(kOpenSound);
      state = 3;
      return;
    case 3:
      // part_ready comes from update_cursor when the cursor reaches the part, or from backing out
      // of area choice.
      if (part_ready != 0) {
        push_message(kPartPrompt);
        push_message(kPartList);
        state = 4;
      }
      return;
    case 4:
      choose_part(stage);
      return;
    case 6:
      enter_area(rom, stage);
      return;
    case 7:
      choose_area(stage);
      return;
    case 8:
      for (std::size_t k = 0; k < 6; ++k) {
        show(stage, sp::kGaugeSlot + k, false);
        show(stage, sp::kNumberSlot + k, false);
      }
      // Moves on only when no motion is busy, the cursor's included.
      if (std::none_of(motions.begin(), motions.end(), [](const MarkerMotion& m) { return m.busy != 0; })) state = 9;
      return;
    case 9:
      lock_targets(stage);
      return;
    case 10:
      push({.kind = cmd::kClearSprites});
      // Chosen with the selected unit slots of the target side in ascending order.
      choice_ = AimChoice{collect_selected_slots(target_side), part_cursor, target_side};
      outcome_ = AimOutcome::Chosen;
      return;
    case 11:
      outcome_ = AimOutcome::BackedOut;
      return;
    case 12:
      push_message(kOutOfReach);
      // Queued behind the message, so state 13 is entered only after the message script has
      // finished.
      push({.kind = cmd::kSetState, .count = 13});
      return;
    case 13:
      fade = 0;
      state = 4;
      return;
    case 14:
      if (std::none_of(motions.begin(), motions.end(), [](const MarkerMotion& m) { return m.busy != 0; })) state = 10;
      return;
    default:
      return;
  }
}

void AimState::choose_part(SpriteStage& stage) {
  for (const std::uint16_t key : {kKeyUp, kKeyDown}) {
    if ((fired & key) == 0) continue;
    if (notice_shown != 0) {
      push_message(kPartPrompt);
      notice_shown = 0;
    }
    push_sound(kMoveSound);
    std::uint64_t found = part_cursor;
    for (std::uint32_t i = 1; i <= kPartTries; ++i) {
      // Up walks backwards. Adding 6 × 13 keeps the unsigned sum from wrapping, so from slot 0 the
      // first try is (0 + 78 − 1) % 6 = 5. Slots with part number 0 are skipped, and when no other
      // slot has one the cursor stays.
      const std::uint64_t at = key == kKeyUp ? (part_cursor + 6 * kPartTries - i) % 6 : (part_cursor + i) % 6;
      if (request.part_numbers[at] != 0) {
        found = at;
        break;
      }
    }
    if (found != part_cursor) {
      part_cursor = found;
      registers[7] = static_cast<std::uint16_t>(found);
      // A fresh motion makes update_cursor start a new line to the new part point. part_ready is
      // set again when the cursor arrives.
      motions[0] = MarkerMotion{};
      fade = 0;
      show(stage, sp::kCursorSlot, true);
    }
  }
  // On part slot 2 the unit sprites are made semi-transparent, and the blend pair moves from (15,
  // 0) to (4, 11) over 12 frames, then holds at kHighlightDone. On other slots, fade_step fades
  // them back.
  if (part_cursor == 2) {
    if (fade != kHighlightDone) {
      blend_mode = 1;
      blend_first = static_cast<std::uint8_t>(15 - std::min<std::uint8_t>(fade, 15));
      blend_second = fade;
      for (std::size_t n : {kUnitSpriteSlot, kUnitSpriteSlot + 1})
        if (SpriteSlot* s = slot_at(stage, n)) s->draw_a = 1;
      fade = fade < 11 ? static_cast<std::uint8_t>(fade + 1) : kHighlightDone;
    }
  } else {
    fade_step(stage);
  }
  const AimPart& p = part();
  if ((fired & kKeyA) != 0) {
    // A slot without a part costs nothing, so A passes the EP test there; enter_area then sends
    // the menu back to part choice.
    const std::int64_t cost = part_present() ? p.ep_cost : 0;
    if (request.ep < cost) {
      push_sound(kRefuseSound);
      // Register 6 carries the unit's EP for the no-energy message, or 0 when it does not fit
      // 1..65535.
      registers[6] = request.ep > 0 && request.ep < 65536 ? static_cast<std::uint16_t>(request.ep) : 0;
      push_message(kNoEnergy);
      notice_shown = 1;
    } else {
      // A notice still shown is replaced by the prompt, unless this is the part that was last
      // aimed.
      if (notice_shown != 0 && last_area_part != part_cursor) {
        push_message(kPartPrompt);
        notice_shown = 0;
      }
      part_ready = 0;
      fade = 0;
      state = 0;
    }
  } else if ((fired & kKeyB) != 0) {
    part_ready = 0;
    push_sound(kBackSound);
    fade = 0;
    state = 1;
  } else if (part_ready != 0) {
    // Runs once per arrival of the cursor. The info window is cleared, then the part script runs
    // with the part id, or with the slot's raw part number when no part is present. The window
    // text and the numbers message follow.
    const std::uint16_t number = request.part_numbers[part_cursor % 6];
    push({.kind = cmd::kClearInfoWindow});
    push({.kind = cmd::kPartScript, .value = part_present() ? p.part_id : number});
    push_message(kPartWindow);
    push({.kind = cmd::kFreeze, .count = 2});
    push({.kind = cmd::kWait, .count = 1});
    push_message(kPartNumbers);
    // run_command copies these registers into the runner when each script starts, which is after
    // handle_state returns, so the scripts see the values set here.
    registers[6] = part_present() ? p.ep_cost : number;
    if (part_present()) {
      registers[2] = std::min<std::uint16_t>(p.number, 999);
      // No accuracy is shown for parts flagged 0x2 or 0x4 (own side or the user itself). The
      // number is capped at 999 and accuracy at 99.
      registers[3] = (p.flags & 0x6u) != 0 ? 0 : std::min<std::uint16_t>(p.accuracy, 99);
      // Register 4 gets the value that enter_area reads as the part's area byte.
      registers[4] = p.animation;
    }
    part_ready = 0;
  }
}

// Decides the target side and first area of the chosen part. A 0x4 part (the user) selects the
// acting slot. 0x1 aims at side 1 and 0x2 at side 0, both going on to area choice. 0x8, without
// the others, fills every selected place and skips area choice. The tests go in that order, and a
// part with none of these flags keeps the previous target side.
void AimState::enter_area(formats::RomImage rom, SpriteStage& stage) {
  selected.fill(0);
  if (!part_present()) {
    // No part: state 13 returns to part choice.
    state = 13;
    return;
  }
  const AimPart& p = part();
  const auto note = [&] { note_ = AimNote{part_cursor, request.kind, p.part_id}; };
  const auto skip_area = [&] {
    push({.kind = cmd::kCloseInfoWindow});
    push_sound(kConfirmSound);
    last_area_part = part_cursor;
    // State 14 waits for idle markers, then gives the outcome Chosen without any area choice.
    state = 14;
  };
  if ((p.flags & 0x4u) != 0) {
    if (request.own_slot < 6) selected[request.own_slot] = 1;
    target_side = 0;
    skip_area();
    return;
  }
  if ((p.flags & 0x1u) != 0) {
    target_side = 1;
    if (p.part_id != kSelfText) note();
  } else if ((p.flags & 0x2u) != 0) {
    target_side = 0;
  } else if ((p.flags & 0x8u) != 0) {
    selected.fill(1);
    target_side = 1;
    note();
    skip_area();
    return;
  }
  // A unit in slots 0..2 counts as front row for the area kind.
  const std::uint8_t kind = game::area_kind(p.animation, request.own_slot < 3);
  set_up_pictures(rom, stage);
  // Aiming the same part again reuses the area left last time; otherwise the first candidate that
  // covers an occupied picture is used. Pictures are set up first because that test reads
  // occupied.
  const std::uint8_t chosen = last_area_part == part_cursor ? area : initial_area(kind);
  last_area_part = part_cursor;
  if (chosen == kOutOfReachNear || chosen == kOutOfReachFar) {
    // The part keeps the refusal as its area: choosing it again must not reuse an area of
    // another part.
    area = chosen;
    push_sound(kRefuseSound);
    // Register 0 tells the message which refusal it is: 1 for kOutOfReachFar, 0 for
    // kOutOfReachNear.
    registers[0] = chosen == kOutOfReachFar ? 1 : 0;
    notice_shown = 1;
    state = 12;
    return;
  }
  // Stored only for an area in reach, after the refusal test.
  area_kind = kind;
  // The area is selected before the marker values are filled, because fill_marker_values reads
  // selected. The zoom-in runs 31 frames before state 7 is set and keys are read again.
  push({.kind = cmd::kFreeze, .count = 1});
  push({.kind = cmd::kCloseInfoWindow});
  push_sound(kAreaSound);
  push({.kind = cmd::kSelectArea, .count = chosen});
  push({.kind = cmd::kMarkerValues});
  push({.kind = cmd::kZoomIn, .value = 0});
  push({.kind = cmd::kStartAnimation, .arg_a = sp::kAreaSlot, .arg_b = area_frame_animation(kind, chosen)});
  push({.kind = cmd::kSetState, .count = 7});
}

// Rebuilds the six pictures of the target side by display position, freeing each slot first; a
// position with no unit stays free and unoccupied. Sheets are cached by sprite kind in
// picture_sheets_, failed reads included, so each kind is read at most once per aiming state.
// Pictures start turned with scale 0 until zoom_in sets it, and own-side pictures are mirrored.
void AimState::set_up_pictures(formats::RomImage rom, SpriteStage& stage) {
  const std::size_t side = std::min<std::uint64_t>(target_side, 1);
  for (std::size_t k = 0; k < 6; ++k) {
    occupied[k] = 0;
    SpriteSlot* s = slot_at(stage, sp::kPictureSlot + k);
    if (s == nullptr) continue;
    s->state = kSlotFree;
    const AimPosition& at = request.positions[side][kDisplaySlot[side][k]];
    if (at.unit.side == kNoSide) continue;
    auto known = std::find_if(picture_sheets_.begin(), picture_sheets_.end(),
                              [&](const auto& e) { return e.first == at.sprite_kind; });
    if (known == picture_sheets_.end()) {
      std::optional<std::uint64_t> index;
      if (auto sprite = extraction::read_vorak_battle_sprite(rom, at.sprite_kind)) {
        stage.sheets.push_back(std::move(*sprite));
        index = stage.sheets.size() - 1;
      }
      picture_sheets_.emplace_back(at.sprite_kind, index);
      known = picture_sheets_.end() - 1;
    }
    if (!known->second) continue;
    // set_slot rewrites the slot in place, so s still points at it for the settings that follow.
    set_slot(stage, sp::kPictureSlot + k, *known->second, kDisplayX[k], kDisplayY[k],
             side == 0 ? slot_flag::kMirrored : 0);
    s->state = kSlotTurned;
    s->scale = 0;
    s->angle = 0;
    s->draw_b = 2;
    occupied[k] = 1;
  }
}

bool AimState::any_occupied(std::uint8_t a) const {
  const auto positions = area_positions(a);
  return std::any_of(positions.begin(), positions.end(), [&](std::uint8_t p) { return occupied[p] != 0; });
}

// Kinds with no candidate list are fixed areas equal to the kind. Otherwise the first candidate
// that covers an occupied picture is used, else the kind's fallback.
std::uint8_t AimState::initial_area(std::uint8_t kind) const {
  const auto candidates = area_candidates(kind);
  if (!candidates) return kind;
  for (const std::uint8_t a : candidates->areas)
    if (any_occupied(a)) return a;
  return candidates->fallback;
}

// Within a group of three areas starting at b, up tries the next area, then the previous one (both
// wrapping); down tries them in reverse. Only areas that cover an occupied picture count: from b =
// 0, c = 1, up tries 2 then 0. With across, left or right jumps to the other row, trying the same
// column first, then the others in the order 2, 1, 0, so from c = 1 it tries 4, 5, 3.
std::optional<std::uint8_t> AimState::move_area_in_group(std::uint8_t c, std::uint8_t b, bool across) const {
  const auto group = [&](unsigned k) { return static_cast<std::uint8_t>(b + (c - b + k) % 3); };
  const auto first = [&](std::initializer_list<std::uint8_t> tries) -> std::optional<std::uint8_t> {
    for (const std::uint8_t a : tries)
      if (any_occupied(a)) return a;
    return std::nullopt;
  };
  if ((fired & kKeyUp) != 0)
    if (auto a = first({group(1), group(2)})) return a;
  if ((fired & kKeyDown) != 0)
    if (auto a = first({group(2), group(1)})) return a;
  if (across && (fired & (kKeyLeft | kKeyRight)) != 0) {
    const std::uint8_t d = c % 3;
    const std::uint8_t other = c <= 2 ? 3 : 0;
    std::array<std::uint8_t, 3> order{d, 0, 0};
    std::size_t n = 1;
    for (const std::uint8_t e : {std::uint8_t{2}, std::uint8_t{1}, std::uint8_t{0}})
      if (e != d) order[n++] = e;
    if (auto a = first({static_cast<std::uint8_t>(order[0] + other), static_cast<std::uint8_t>(order[1] + other),
                        static_cast<std::uint8_t>(order[2] + other)}))
      return a;
  }
  return std::nullopt;
}

// Kind 0 moves among single positions within rows 0..2 and 3..5, and across them. Kinds 5 and 7
// stay in one row, kind 1 cycles areas 6..8, and kinds 2 and 3 toggle between two areas on
// left/right or up/down. Kinds 4, 10 and 12 always answer their one fixed area. Reads the whole
// fired mask, not a single key.
std::optional<std::uint8_t> AimState::next_area() const {
  switch (area_kind) {
    case 0:
      if (area <= 5) return move_area_in_group(area, area <= 2 ? 0 : 3, true);
      return std::nullopt;
    case 5:
      if (area <= 2) return move_area_in_group(area, 0, false);
      return std::nullopt;
    case 7:
      if (area >= 3 && area <= 5) return move_area_in_group(area, 3, false);
      return std::nullopt;
    case 1:
      if (area >= 6 && area <= 8) return move_area_in_group(area, 6, false);
      return std::nullopt;
    case 2:
      if ((fired & (kKeyLeft | kKeyRight)) != 0) return area == 9 ? 10 : 9;
      return std::nullopt;
    case 3:
      if ((fired & (kKeyUp | kKeyDown)) != 0) return area == 11 ? 12 : 11;
      return std::nullopt;
    case 4:
      return kAreaAll;
    case 10:
      return 9;
    case 12:
      return 10;
    default:
      return std::nullopt;
  }
}

// Each fired direction asks next_area. A move happens only to a different area that covers an
// occupied picture, and then the markers, values and outline follow it. Because next_area reads
// all fired keys, a second fired key in the same frame can move again from the new area.
void AimState::choose_area(SpriteStage& stage) {
  for (const std::uint16_t key : {kKeyUp, kKeyDown, kKeyLeft, kKeyRight}) {
    if ((fired & key) == 0) continue;
    const auto next = next_area();
    if (!next || *next == area || !any_occupied(*next)) continue;
    sounds_.push_back(kAreaMoveSound);
    select_area(*next);
    fill_marker_values();
    stage.set_animation(sp::kAreaSlot, area_frame_animation(area_kind, area));
  }
  // B sends every marker back (kind 0), zooms the pictures away over 16 frames and restores the
  // part list. It also sets part_ready, so choose_part refreshes the info window once state 13
  // returns to state 4.
  if ((fired & kKeyB) != 0) {
    push_sound(kBackSound);
    for (std::size_t r = 1; r <= 6; ++r) motions[r].set_kind(0);
    push({.kind = cmd::kZoomOut, .value = 0, .step_frames = 1});
    push_message(kPartList);
    part_ready = 1;
    push({.kind = cmd::kSetState, .count = 13});
    push({.kind = cmd::kStartAnimation, .arg_a = sp::kAreaSlot, .arg_b = 0});
  } else if ((fired & kKeyA) != 0) {
    push_sound(kConfirmSound);
    // State 8 hides gauges and numbers and waits for the markers to go idle before locking.
    state = 8;
  }
}

// Markers that reached a target switch to animation 2. The cursor and markers then play their
// animation once and stop on its last step, which kWaitForCursor waits for after a 32-frame
// zoom-out.
void AimState::lock_targets(SpriteStage& stage) {
  for (std::size_t r = 1; r <= 6; ++r)
    if (motions[r].kind == 1) stage.set_animation(r + 1, 2);
  for (std::size_t n = sp::kCursorSlot; n <= 7; ++n)
    if (SpriteSlot* s = used_slot(stage, n)) s->flags |= slot_flag::kOnce | slot_flag::kAnimated;
  push({.kind = cmd::kZoomOut, .value = 0, .step_frames = 2});
  push({.kind = cmd::kWaitForCursor});
  push({.kind = cmd::kClearSprites});
  push({.kind = cmd::kSetState, .count = 10});
}

// Marks the target places of area a and gives each position one marker: the first position marker
// 6, the next marker 5, and so on. Every marker is first set to kind 2, so markers past the area's
// positions hide and follow the cursor. For kinds 0, 5 and 7, every position of the area is
// selected, empty or not; for other kinds only occupied positions are.
void AimState::select_area(std::uint8_t a) {
  area = a;
  for (std::size_t r = 1; r <= 6; ++r) motions[r].set_kind(2);
  selected.fill(0);
  const std::size_t side = std::min<std::uint64_t>(target_side, 1);
  const bool every = area_kind == 0 || area_kind == 5 || area_kind == 7;
  const auto positions = area_positions(a);
  for (std::size_t i = 0; i < positions.size() && i < 6; ++i) {
    const std::uint8_t p = positions[i];
    if (!every && occupied[p] == 0) continue;
    // selected is indexed by side × 6 + unit slot; kDisplaySlot converts the display position.
    selected[side * 6 + kDisplaySlot[side][p]] = 1;
    MarkerMotion& m = motions[6 - i];
    m.set_kind(1);
    m.has_target = 1;
    m.position = p;
  }
}

// Per display position: a selected place gets the unit's HP (0 for an empty place) and, as its
// gauge, the part's estimate for that place. An unselected place gets gauge 0 and keeps its old
// HP.
void AimState::fill_marker_values() {
  const std::size_t side = std::min<std::uint64_t>(target_side, 1);
  for (std::size_t k = 0; k < 6; ++k) {
    const std::size_t s = kDisplaySlot[side][k];
    if (selected[side * 6 + s] != 0) {
      const AimPosition& at = request.positions[side][s];
      target_hp[k] = at.unit.side == kNoSide ? 0 : at.hp;
      gauge[k] = part_present() ? part().estimates[side * 6 + s] : 0;
    } else {
      gauge[k] = 0;
    }
  }
}

// Jumps a slot in use to a step and restarts that step's frame count. Ignored when the slot is
// free or its sheet is missing.
void AimState::go_to_step(SpriteStage& stage, std::size_t slot, std::uint64_t step) {
  SpriteSlot* s = used_slot(stage, slot);
  if (s == nullptr || s->sheet >= stage.sheets.size()) return;
  s->step = step;
  s->frames_left = stage.step_duration(*s, step);
}

// Records n, capped at 65535, as the shown HP of display position w; a w of 6 or more records
// nothing. Then it redraws number sprite m: its digit frame is appended to the sprite's own sheet
// copy once and overwritten after that, and the sheet's animations are replaced by one single-step
// animation of that frame. The number thus changes without the sheet growing.
void AimState::show_marker_number(std::size_t m, std::size_t w, std::uint32_t n, SpriteStage& stage) {
  if (w <= 5) shown_hp[w] = static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 65535));
  if (m >= 6 || !number_animations[m] || *number_animations[m] >= stage.sheets.size()) return;
  extraction::BattleSprite& sheet = stage.sheets[*number_animations[m]];
  extraction::BattleFrame frame = digit_frame(marker_digits(n));
  std::optional<std::size_t>& at = number_frames_[m];
  if (!at || *at >= sheet.frames.size()) {
    sheet.frames.push_back(std::move(frame));
    at = sheet.frames.size() - 1;
  } else {
    sheet.frames[*at] = std::move(frame);
  }
  sheet.animations = {
      extraction::SpriteAnimation{{{static_cast<std::uint16_t>(std::min<std::size_t>(*at, 0x7FFF)), 1}}}};
}

std::vector<std::uint64_t> AimState::collect_selected_slots(std::size_t side) const {
  std::vector<std::uint64_t> slots;
  if (side > 1) return slots;
  for (std::uint64_t s = 0; s < 6; ++s)
    if (selected[side * 6 + s] != 0) slots.push_back(s);
  return slots;
}

// Markers go from 6 down to 1, before the cursor. In kind 0, marker r copies the place of slot r,
// which is marker r − 1's sprite for r above 1, so each marker reads its leader before the leader
// moves this frame and the chain trails one frame per link.
void AimState::update_markers(SpriteStage& stage) {
  for (std::size_t r = 6; r >= 1; --r) update_marker(r, stage);
  update_cursor(stage);
}

// Cursor motion kinds: 0 starts a line to the current part point, 1 moves up to 3 pixels a frame,
// 2 marks arrival by setting part_ready and clearing busy, and 3 rests until choose_part resets
// the motion.
void AimState::update_cursor(SpriteStage& stage) {
  SpriteSlot* cursor = used_slot(stage, sp::kCursorSlot);
  MarkerMotion& m = motions[0];
  // Without a cursor sprite (its sheet could not be read) the cursor is at once where it goes, so
  // the part window still opens.
  if (cursor == nullptr && m.kind < 2) m.kind = 2;
  if (cursor == nullptr && m.kind != 2) return;
  switch (m.kind) {
    case 0: {
      m.busy = 1;
      const auto [x, y] = part_points[part_cursor % 6];
      m.start_line(cursor->x, cursor->y, Fixed16::from_whole(x), Fixed16::from_whole(y));
      m.kind = 1;
      return;
    }
    case 1:
      // The equality test catches an arrival that move reported as false on its last sub-step, as
      // well as a zero-length line.
      if (cursor->x == m.target_x && cursor->y == m.target_y) {
        m.kind = 2;
      } else if (m.move(cursor->x, cursor->y, 3)) {
        m.kind = 2;
      }
      return;
    case 2:
      part_ready = 1;
      m.busy = 0;
      m.kind = 3;
      return;
    default:
      return;
  }
}

// Marker r moves sprite r + 1 and drives gauge slot r + 7 and number slot r + 23. Kinds 0 and 2
// follow a leader, and kind 2 is hidden. Kind 1 with a target flies at 10 pixels a frame to its
// picture, then shows the gauge and number and counts them up.
void AimState::update_marker(std::size_t r, SpriteStage& stage) {
  MarkerMotion& m = motions[r];
  SpriteSlot* sprite = used_slot(stage, r + 1);
  const std::size_t gauge_slot = r + 7;
  const std::size_t number_slot = r + 23;
  if (m.kind == 0 || m.kind == 2) {
    // Only while phase is 0: the marker restarts animation 0, and a shown marker also restarts the
    // cursor's current animation so the two play in step. The gauge goes back to step 0, and gauge
    // and number are hidden.
    if (m.phase == 0) {
      if (sprite != nullptr) {
        stage.set_animation(r + 1, 0);
        if (m.kind == 2) {
          show(stage, r + 1, false);
        } else {
          show(stage, r + 1, true);
          if (const SpriteSlot* cursor = used_slot(stage, sp::kCursorSlot))
            stage.set_animation(sp::kCursorSlot, cursor->animation);
        }
        go_to_step(stage, gauge_slot, 0);
        show(stage, gauge_slot, false);
        show(stage, number_slot, false);
      }
      // A marker that had a target resets that position's shown number to 0.
      if (m.has_target != 0) show_marker_number(r - 1, m.position, 0, stage);
    }
    if (m.phase <= 1) {
      m.phase = 1;
      m.busy = 0;
      m.counted = 0;
      // Kind 2 follows the cursor and kind 0 follows slot r. The copy repeats every frame while
      // phase stays 1.
      const SpriteSlot* leader = used_slot(stage, m.kind == 2 ? sp::kCursorSlot : r);
      if (sprite != nullptr && leader != nullptr) {
        sprite->x = leader->x;
        sprite->y = leader->y;
      }
    }
    return;
  }
  if (m.kind != 1 || m.has_target == 0) return;
  const std::size_t position = std::min<std::uint64_t>(m.position, 5);
  switch (m.phase) {
    case 0: {
      const SpriteSlot* picture = used_slot(stage, sp::kPictureSlot + position);
      const std::int32_t tx = picture != nullptr ? picture->x : 0;
      // The end point is 25 pixels above the picture; an empty position gives (0, −25).
      const std::int32_t ty = Fixed16::sub(picture != nullptr ? picture->y : 0, Fixed16::from_whole(25));
      m.phase = 1;
      m.busy = 1;
      if (sprite == nullptr) {
        m.target_x = tx;
        m.target_y = ty;
        return;
      }
      show(stage, r + 1, true);
      m.start_line(sprite->x, sprite->y, tx, ty);
      return;
    }
    case 1:
      // A marker without a sprite arrives at once.
      if (sprite == nullptr || (sprite->x == m.target_x && sprite->y == m.target_y) ||
          m.move(sprite->x, sprite->y, 10)) {
        m.phase = 2;
      }
      return;
    case 2: {
      if (sprite != nullptr) {
        stage.set_animation(r + 1, 1);
        const std::int32_t x = sprite->x;
        const std::int32_t y = sprite->y;
        if (SpriteSlot* g = used_slot(stage, gauge_slot)) {
          g->x = Fixed16::add(x, Fixed16::from_whole(15));
          g->y = y;
          show(stage, gauge_slot, true);
        }
        if (SpriteSlot* n = used_slot(stage, number_slot)) {
          n->x = Fixed16::add(x, Fixed16::from_whole(10));
          n->y = Fixed16::sub(y, Fixed16::from_whole(8));
          show(stage, number_slot, true);
        }
      }
      show_marker_number(r - 1, position, 0, stage);
      m.busy = 0;
      // A marker landing again on the position it has already counted skips the count-up.
      if (m.counted != 0 && m.counted_position == position) {
        m.phase = 4;
      } else {
        go_to_step(stage, gauge_slot, 0);
        m.phase = 3;
      }
      return;
    }
    case 3: {
      const SpriteSlot* g = used_slot(stage, gauge_slot);
      // The gauge advances up to 8 steps a frame toward its target step. The number rises by a
      // sixteenth of the HP each frame, plus 1 when the HP is below 16. HP 100 goes 0, 6, 12, ...
      // 96, then 102 passes it and 100 is shown, on the 17th frame.
      const std::uint64_t reached = (g != nullptr ? g->step : 0) + 8;
      go_to_step(stage, gauge_slot, std::min<std::uint64_t>(gauge[position], reached));
      const std::uint32_t f = target_hp[position];
      const std::uint32_t next = std::uint32_t{shown_hp[position]} + f / 16 + (f < 16 ? 1 : 0);
      show_marker_number(r - 1, position, next, stage);
      if (next >= f) {
        show_marker_number(r - 1, position, f, stage);
        // Phase 4 comes only once the number has reached the HP and the gauge its target step.
        m.phase = reached < gauge[position] ? 3 : 4;
      }
      return;
    }
    case 4:
      m.counted = 1;
      m.counted_position = position;
      return;
    default:
      return;
  }
}

// Frame h of the zoom, with h counting 0..30. Up to h = 14 the area outline turns: its scale
// halves fall from 1152 to 256 by 64 a frame, and the angle climbs from 2048 by 1024 a frame. At
// 15 the outline stops turning and the occupied pictures show with halves (−1376, 1376). From 16
// to 30 the halves move by 64 a frame to (−416, 416). Markers are updated here because kEndOfFrame
// waits behind this command.
void AimState::zoom_in(AimCommand& c, SpriteStage& stage) {
  const std::int32_t h = c.value;
  if (h <= 14) {
    if (SpriteSlot* s = used_slot(stage, sp::kAreaSlot)) {
      s->flags |= slot_flag::kShown | slot_flag::kAnimated;
      s->state = kSlotTurned;
      s->scale = packed_scale(1152 - 64 * h, 1152 - 64 * h);
      s->angle = static_cast<std::uint16_t>(2048 + 1024 * h);
    }
  } else {
    if (h == 15)
      if (SpriteSlot* s = used_slot(stage, sp::kAreaSlot)) s->state = kSlotInUse;
    for (std::size_t k = 0; k < 6; ++k) {
      SpriteSlot* s = used_slot(stage, sp::kPictureSlot + k);
      if (s == nullptr) continue;
      s->state = kSlotTurned;
      s->scale = h == 15 ? packed_scale(-1376, 1376) : packed_scale(64 * h - 2336, 2336 - 64 * h);
      s->angle = 0;
      if (h == 15) show(stage, sp::kPictureSlot + k, occupied[k] != 0);
    }
  }
  update_markers(stage);
  c.value = static_cast<std::uint16_t>(h + 1);
}

// Runs for 16 × u frames, where u is the frames per step (at least 1). The picture halves grow by
// 64 each step from (−416, 416) to (−1376, 1376), and occupied pictures are shown on the first
// frame. The following call hides the pictures and the outline and ends the command.
bool AimState::zoom_out(AimCommand& c, SpriteStage& stage) {
  const std::uint32_t u = std::max<std::uint32_t>(c.step_frames, 1);
  const std::uint32_t h = c.value;
  if (h >= 16 * u) {
    for (std::size_t k = 0; k < 6; ++k) show(stage, sp::kPictureSlot + k, false);
    show(stage, sp::kAreaSlot, false);
    return true;
  }
  const auto p = static_cast<std::int32_t>(416 + 64 * (h / u));
  for (std::size_t k = 0; k < 6; ++k) {
    SpriteSlot* s = used_slot(stage, sp::kPictureSlot + k);
    if (s == nullptr) continue;
    s->state = kSlotTurned;
    s->scale = packed_scale(-p, p);
    s->angle = 0;
    if (h == 0) show(stage, sp::kPictureSlot + k, occupied[k] != 0);
  }
  c.value = static_cast<std::uint16_t>(h + 1);
  return false;
}

// Plays one command and says whether it waits (stays at the front), is done, or ends the frame.
base::Expected<AimState::Run, GameError> AimState::run_command(AimCommand& c, formats::RomImage rom,
                                                               std::uint16_t buttons, ScriptRunner& runner,
                                                               Windows& windows, SpriteStage& stage) {
  switch (c.kind) {
    case cmd::kSystemMessage:
    case cmd::kPartScript: {
      const bool part_script = c.kind == cmd::kPartScript;
      ScriptRunner& on = part_script ? part_runner : runner;
      // On its first frame a part script borrows the main runner's windows and saved registers,
      // and the runner used takes the current registers. When a part script ends, the main runner
      // takes the window state and saved registers back, so the text flow continues across the two
      // runners.
      if (script_started == 0) {
        if (part_script) {
          part_runner.set_current_window(runner.current_window());
          part_runner.set_text_window(runner.text_window());
          part_runner.saved() = runner.saved();
        }
        if (auto started = on.start(part_script ? c.value : c.arg_a); !started) return script_failed(started.error());
        on.registers() = registers;
        on.saved() = registers;
        script_started = 1;
      }
      auto stepped = on.step(rom, platform::ButtonSet{buttons}, windows);
      if (!stepped) {
        // Cleared so the command starts its script afresh if it runs again.
        script_started = 0;
        return script_failed(std::move(stepped.error()));
      }
      if (!*stepped) return Run::Wait;
      script_started = 0;
      if (part_script) {
        runner.set_current_window(part_runner.current_window());
        runner.set_text_window(part_runner.text_window());
        runner.saved() = part_runner.saved();
      }
      return Run::Done;
    }
    case cmd::kSound:
      sounds_.push_back(c.value);
      return Run::Done;
    case cmd::kEndOfFrame:
      update_markers(stage);
      return Run::EndFrame;
    case cmd::kZoomIn:
      // Values 0..30 are the 31 zoom frames; the command is done on the call after.
      if (c.value > 30) return Run::Done;
      zoom_in(c, stage);
      return Run::Wait;
    case cmd::kZoomOut:
      return zoom_out(c, stage) ? Run::Done : Run::Wait;
    case cmd::kWaitForCursor: {
      // A cursor whose sheet shows nothing never ends its animation: nothing to wait for.
      const SpriteSlot* s = used_slot(stage, sp::kCursorSlot);
      const bool running = s != nullptr && stage.frame_of(*s) != nullptr && (s->flags & slot_flag::kAnimated) != 0 &&
                           (s->flags & slot_flag::kEnded) == 0;
      return running ? Run::Wait : Run::Done;
    }
    // Clears and freezes window 2 and makes it the runner's window, then turns into a one-count
    // wait, so it is done on the third call.
    case cmd::kClearInfoWindow:
      windows.clear(2);
      windows.freeze(2);
      runner.set_current_window(2);
      c = AimCommand{.kind = cmd::kWait, .count = 1};
      return Run::Wait;
    case cmd::kCloseInfoWindow:
      // Waits one frame, closes window 2 on the second call, and is done on the third.
      if (c.count == 0) {
        c.count = 1;
        return Run::Wait;
      }
      if (c.count == 1) {
        windows.close(true, 2);
        c.count = 2;
        return Run::Wait;
      }
      return Run::Done;
    case cmd::kWait:
      if (c.count == 0) return Run::Done;
      --c.count;
      return Run::Wait;
    case cmd::kFreeze:
      // The caller reads the count through take_freeze.
      freeze_ = c.count;
      return Run::Done;
    case cmd::kSetState:
      state = c.count;
      return Run::Done;
    case cmd::kSelectArea:
      select_area(c.count);
      return Run::Done;
    case cmd::kStartAnimation:
      stage.set_animation(c.arg_a, c.arg_b);
      return Run::Done;
    case cmd::kMarkerValues:
      fill_marker_values();
      return Run::Done;
    case cmd::kClearSprites:
      // Slots 1..18 and 24..29 that are in use lose every flag, which hides them. Slots 19..23,
      // including the unit part sprites 20..22, keep theirs, and all motions are marked idle.
      for (std::size_t n = 1; n < stage.slots.size() && n <= 29; ++n) {
        if ((n <= 18 || n >= 24) && stage.slots[n].in_use()) stage.slots[n].flags = 0;
      }
      for (MarkerMotion& m : motions) m.busy = 0;
      return Run::Done;
    default:
      return Run::Done;
  }
}

}  // namespace game
