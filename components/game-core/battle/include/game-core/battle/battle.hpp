#pragma once

// One battle in progress: built in one pass from the cartridge and a copy of the game-state image
// (the constructor cannot fail: what cannot be read stays empty), then stepped once per game step
// until it reports itself finished with an outcome, its statistics and its copy of the image.
//
// One set of names. The battle's fields go by other names in older notes; the code's name first,
// then "=" and the other names ("a / b": two notes naming it differently; an empty side: the code's
// name). Names not listed are the code's everywhere.
// - Record: `Battle`, one flat record (no separate round state or scene set-up types);
//   extraction::BattleRequest `song_byte()` [33], `option_byte()` [34], `background()` [29],
//   `battle_number()` [37]; `phase`, `last_round_phase`, `levels_gained`, `text_window` =
//   phase bytes; `scripted_battle`, `gauges_armed`, `gauges_blocked`, `item_used` = battle flags;
//   `BattleAction` {kind u32, stage u8, step u32, counter u32, arg u64}; `message_speed` =
//   / message wait mode + message wait frames; `message_wait` = / message state + message wait count.
// - Cues: `BattleCue` {kind `CueKind`, arg u8, word u16, value u64, part} = {arg, value16, number,
//   value64} / {a, w, q}; `MessagePart` {selector, extra, script} as u32 selector | extra << 8 |
//   script << 16; `CueQueue`; `cue_wait` = cue delay; `pending` (optional `MessagePart`) =
//   / pending kind, extra, script; `sounds` = / sound ids; `song_request` (optional u16).
// - Units: `UnitRef`; each place a `std::optional<UnitSlot>`; `StatusEntry` {effect, amount,
//   source_part, kind, turns} = / `StatusModifier` {kind, percent, message, reserved, rounds}
//   (packed u64 little-endian in this order); `add_status` = / add modifier; `PartSlot` {present,
//   flags, power, part_id, accuracy, ep_cost, reach, shape, duration} = / `PartEntry` {present,
//   flags, value, part_id, base, power, three bytes}; `hp_bonus` ... `accuracy_bonus` (i16, member
//   record +4 ... +12) = / pilot bonuses; `rewards` = / reserved; `part_ids` (u16, 0xFFFF none);
//   `kind` = / name id; `round_flags` = turn flags; `speed`, `defence`, `energy_defence`, `evasion`,
//   `ai_kind`, `size`, `pilot_code`, `pilot` = / stat a, stat b, stat c, reserved 2, enemy byte,
//   size class, member byte, character; `reserve_units` = starting units; `unit_sprites` =
//   / sprites; `reserve_sprites` = player sprites; build_player_unit's `without_first_parts` =
//   the special flag / the parts restriction flag.
// - Drawing state: `PanelEntry`, `panel_entries` = player slot entry, player entries + panel
//   labels / panel; `panel_focus` (0 none lit, 1 row lit, 2 all lit), `panel_row` = highlight;
//   `panel_graphics` = panel; `readouts` (six {shown, x, y, hp, ep}) = / gauges; `cursor` =
//   / cursor shown + cursor slot; `slides` of `SlideEntry` = unit moves / (the drawn copy: slide
//   log); `hit_effects` of `HitEffect` = animations of unit animations (counter: frames run, age:
//   frames since it ended, active: not finished, variant: the second variant, step: the step
//   index); `hidden_slots` = / hit marks; `slot_shades`; `panel_slide`, `scene_offset` = / slide;
//   `fade_mode` = fade direction; extraction::PlacedPicture (its `layer` is the bank) = battle layer.
// - Turn state: `ResultEntry` = attack result; `plan` (optional `AttackPlan` {slots, part, side}) =
//   AI plan; `aims` (six optional `AimReport`); `intro_scene`, `intro_mark`, `intro_slot`,
//   `intro_wait` = scene state, intro length / scene, scene mark, scene slot; `rng` (base::Rng16),
//   `frame_word`, `frame_count` = random, frame counter; `show_damage_numbers` = damage numbers on;
//   `animations_off` = skip-animations switch; `command_ready` = command set; `state_image` = game
//   state; `terrain` = / side level; `area_byte` (state byte 2) = party level / attack option;
//   `excess_accuracy` = / turn word; `round_rules` = round flags; `deck_commands` (six bytes at
//   formats::state::kSlotCommands) = / round commands; `command_defs` (33 `CommandDef` {head,
//   stage_flags[2]}) = scene set-up entries; `graphics` = / effect tables.
// - Functions: `living_slots`, `slot_filter`, `slots_of_kind`, `owned_battle_items`,
//   `number_parts`, `cached_vorak_sprite`, `results_with_outcome`, `hit_chance` = / live slots,
//   slot filters, same name slots, held item kinds, number message parts, vorak sprite cached,
//   collect landed results, estimate hit; `queue_message`, `label_unit_panels`,
//   `load_battle_units`, `reload_player_units`, `load_panel_and_sprites` = push message box cues,
//   push intro cues, build battle units, build starting units, build player entries;
//   `scene_unit_from_slot`, `effect_targets`, `EffectRequest` {Targets, AimReport, Cancelled,
//   RefreshTargets, Finished}, `EffectsSetup` + `Effects::new` = / build scene sprite, build enemy
//   targets, scene requests 0-4, build attack scene; `draw_background_layer` = draw battle layer;
//   `draw_banked_layer` (the formation screen's renderer) = / draw battle layer. "Deck command" and
//   `BattleMenu` = / round command, battle menu.
//

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "base/rng16.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"
#include "game-core/battle/attack.hpp"
#include "game-core/battle/battle_menu.hpp"
#include "game-core/battle/cues.hpp"
#include "game-core/battle/effects.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/battle/units.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/battle_result.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace gba {
struct WindowSkin;
}

namespace game {

class Windows;
class TextRenderer;

// Values of `Battle::phase`: 0..31 the phases of a round, then the outer states.
namespace battle_phase {
inline constexpr std::uint8_t kRoundMenu = 3;
inline constexpr std::uint8_t kAttackScene = 21;
inline constexpr std::uint8_t kDecide = 31;
inline constexpr std::uint8_t kIntro = 32;
inline constexpr std::uint8_t kInRounds = 33;
inline constexpr std::uint8_t kEndingBegins = 34;
inline constexpr std::uint8_t kEndingSteps = 35;
inline constexpr std::uint8_t kClosingFadeStart = 36;
inline constexpr std::uint8_t kClosingFade = 37;
inline constexpr std::uint8_t kClosingCue = 38;
inline constexpr std::uint8_t kFinished = 39;
}  // namespace battle_phase

inline constexpr std::uint32_t kIntroFinished = 23;
// Actions 0..25 are the steps of the deck-command flow.
inline constexpr std::uint32_t kLastFlowStep = 25;
// The prompt of the item and command target cursors.
inline constexpr std::uint16_t kCursorPrompt = 57;

// For each player slot and each of up, down, left and right, the slots to try in order.
using CursorMoves = std::array<std::array<std::array<std::uint8_t, 3>, 4>, 6>;
inline constexpr std::uint8_t kNoMove = 255;
inline constexpr CursorMoves kCursorMoves{{
    // up, down, left, right
    {{{255, 255, 255}, {1, 2, 255}, {255, 255, 255}, {3, 4, 5}}},
    {{{0, 255, 255}, {2, 255, 255}, {255, 255, 255}, {4, 3, 5}}},
    {{{1, 0, 255}, {255, 255, 255}, {255, 255, 255}, {5, 4, 3}}},
    {{{255, 255, 255}, {4, 5, 255}, {0, 1, 2}, {255, 255, 255}}},
    {{{3, 255, 255}, {5, 255, 255}, {1, 0, 2}, {255, 255, 255}}},
    {{{4, 3, 255}, {255, 255, 255}, {2, 1, 0}, {255, 255, 255}}},
}};

// Kinds of `BattleAction`: 0..25 the steps of the deck-command flow, then these.
namespace battle_action {
inline constexpr std::uint32_t kRowAdvance = 27;
inline constexpr std::uint32_t kExpiredStatuses = 28;
inline constexpr std::uint32_t kStatusMessages = 29;
inline constexpr std::uint32_t kPause = 30;
inline constexpr std::uint32_t kTurnPrompt = 31;
inline constexpr std::uint32_t kResultDisplay = 32;
inline constexpr std::uint32_t kItemUse = 33;
inline constexpr std::uint32_t kIdle = 26;
inline constexpr std::uint32_t kFinished = 35;
}  // namespace battle_action

struct BattleAction {
  std::uint32_t kind = battle_action::kIdle;
  std::uint8_t stage = 0;
  std::uint32_t step = 0;
  std::uint32_t counter = 0;
  std::uint64_t arg = 0;
  friend bool operator==(const BattleAction&, const BattleAction&) = default;
};

// One row of the player's status panel, one per occupied formation slot.
struct PanelEntry {
  std::u32string label;     // the unit's name as the message engine wrote it; empty when built
  std::uint64_t slot = 0;   // follows the unit when it moves
  std::int32_t hp = 0;      // never below 0
  std::int32_t max_hp = 1;  // at least 1
  std::int32_t ep = 0;
  std::int32_t max_ep = 1;
  std::uint8_t character = 0;
  friend bool operator==(const PanelEntry&, const PanelEntry&) = default;
};

// The gauge overlay of a player slot; the first entry's `shown` is 2 while the overlay is hidden.
struct Readout {
  std::uint32_t shown = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t hp = 0;
  std::int32_t ep = 0;
  friend bool operator==(const Readout&, const Readout&) = default;
};
inline constexpr std::uint32_t kOverlayHidden = 2;

struct TargetCursor {
  bool shown = false;
  std::uint64_t slot = 0;
  friend bool operator==(const TargetCursor&, const TargetCursor&) = default;
};

// A unit gliding to a new slot; positions and steps in 16.16.
struct SlideEntry {
  std::uint64_t side = 0;
  std::uint64_t slot = 0;  // the slot it glides to
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t step_x = 0;
  std::int32_t step_y = 0;
  std::int32_t target_x = 0;
  std::int32_t target_y = 0;
  friend bool operator==(const SlideEntry&, const SlideEntry&) = default;
};

// An effect animation on one unit: kinds 0..5 of the effect tables, or kHitFlash (a landing flash,
// or a destruction flash in its second variant).
struct HitEffect {
  UnitRef target;
  std::uint32_t kind = 0;
  std::uint32_t counter = 0;  // frames run
  std::uint32_t age = 0;      // frames since its animation ended
  std::uint32_t step = 0;
  std::uint32_t step_left = 1;  // frames left in the current step
  bool ended = false;           // the animation has ended
  bool active = true;
  bool variant = false;
  friend bool operator==(const HitEffect&, const HitEffect&) = default;
};

struct DamageNumber {
  UnitRef target;
  std::uint16_t value = 0;  // 0..9999
  std::uint8_t flags = 0;
  std::uint32_t age = 0;  // steps since made; gone at kDamageNumberLife
  friend bool operator==(const DamageNumber&, const DamageNumber&) = default;
};
inline constexpr std::uint32_t kDamageNumberLife = 90;
inline constexpr std::uint32_t kHitFlash = 255;

struct AttackPlan {
  std::vector<UnitRef> slots;
  std::uint8_t part = 0;
  std::uint8_t side = 0;
  friend bool operator==(const AttackPlan&, const AttackPlan&) = default;
};

struct AimReport {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const AimReport&, const AimReport&) = default;
};

// A deck command's definition: the head's second byte bit 0 says it needs a target; the two words
// drive its presentation stages. All 0 where the cartridge is too short.
struct CommandDef {
  std::uint32_t head = 0;
  std::array<std::uint32_t, 2> stage_flags{};
  bool needs_target() const noexcept { return (head & 0x100u) != 0; }
  friend bool operator==(const CommandDef&, const CommandDef&) = default;
};
inline constexpr std::size_t kCommandDefCount = 33;
inline constexpr std::size_t kCommandDefsOffset = 0x683AC0;  // revision 1
inline constexpr std::size_t kCommandDefSize = 12;

struct MessageWait {
  std::uint16_t state = 0;  // 0 idle, 1 requested, 2 counting, 3 waiting for A, 4 done
  std::uint16_t count = 0;
  friend bool operator==(const MessageWait&, const MessageWait&) = default;
};

struct WindowWait {
  bool set = false;
  std::uint8_t window = 0;
  friend bool operator==(const WindowWait&, const WindowWait&) = default;
};

// What Battle::draw reads: written only by snapshot_for_draw (and a unit move's slide).
struct BattleDrawn {
  std::uint8_t fade_level = 31;
  std::int32_t panel_slide = 16;
  std::int32_t scene_offset = 0;
  std::vector<PanelEntry> panel_entries;
  std::uint64_t panel_focus = 2;
  std::uint64_t panel_row = 0;
  std::array<Readout, 6> readouts{};
  TargetCursor cursor;
  std::vector<HitEffect> hit_effects;
  std::array<std::uint8_t, 12> hidden_slots{};
  std::vector<SlideEntry> slides;
  std::vector<DamageNumber> damage_numbers;
  friend bool operator==(const BattleDrawn&, const BattleDrawn&) = default;
};

using SideSprites = std::array<std::optional<extraction::SpriteSheet>, kSideSlots>;

// One visible unit of a drawn frame.
struct UnitDrawRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  const extraction::SpriteSheet* sheet = nullptr;
  std::int32_t shake = 0;
  std::uint8_t flash_kind = 255;  // 255: none
  std::uint8_t flash_level = 0;
  std::uint8_t shade = 0;
  std::uint8_t side = 0;
};

// What Battle::draw reuses from call to call, so that a frame allocates nothing once warm.
struct DrawScratch {
  gba::SpriteLayer layer;
  std::vector<UnitDrawRecord> records;
  std::vector<std::pair<std::int32_t, std::int32_t>> points;  // damage-number pixels
  platform::Frame label{32, 16, platform::Rgb{}};
};

// The flash of an effect animation on a unit: (kind, level); kind 255 for none.
std::pair<std::uint8_t, std::uint8_t> unit_flash(std::span<const HitEffect> effects, UnitRef who);
// Draws frame 0 of the status panel's tiles for the label list (Battle::draw uses it).
void draw_battle_panel(platform::Frame& frame, const extraction::BattlePanel& panel,
                       std::span<const gba::Palette16> banks, std::span<const formats::Tile> window_tiles,
                       std::span<const PanelEntry> labels, std::uint64_t focus, std::uint64_t row,
                       std::int32_t offset_y);

// The six message runners, by table: "battle-menu", "battle-text", "name", "battle-label", "item",
// "part".
inline constexpr std::array<const char*, 6> kBattleTables{"battle-menu",  "battle-text", "name",
                                                          "battle-label", "item",        "part"};

struct PanelAndSprites {
  std::vector<PanelEntry> entries;
  std::array<SideSprites, 2> sprites;
};

// The panel rows and the sprite sheets of both sides; recalculates every occupied formation unit in
// `state` (the battle's own copy). Each Vorak kind's sheet is read once.
PanelAndSprites load_panel_and_sprites(formats::RomImage rom, std::span<std::uint8_t> state,
                                       const extraction::BattleRequest& request);
// Both sides: the formation's units (without their first part slots in a scripted battle whose
// option byte is 2) and the request's enemies.
Sides load_battle_units(formats::RomImage rom, std::span<const std::uint8_t> state,
                        const extraction::BattleRequest& request);
// The player's side as built at the start, never restricted.
Side reload_player_units(formats::RomImage rom, std::span<const std::uint8_t> state);
std::array<CommandDef, kCommandDefCount> read_command_defs(formats::RomImage rom);

class Battle {
 public:
  Battle(formats::RomImage rom, std::span<const std::uint8_t> state_image, const extraction::BattleRequest& request,
         std::uint8_t background_a, std::uint8_t background_b);

  // The game frame's calls, in its order: switches, snapshot, step, then the song and the sounds.
  void set_play_switches(bool battle_animations_off, bool damage_numbers_on, bool stop_achievements);
  void snapshot_for_draw();
  // Paints the drawn copies onto the frame; never changes the battle.
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;
  [[nodiscard]] base::Expected<void, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                     Windows& windows);
  std::optional<std::uint16_t> take_song_request() { return std::exchange(song_request, std::nullopt); }
  std::vector<std::uint16_t> take_sounds() { return std::exchange(sounds, {}); }
  bool finished() const noexcept { return outcome != BattleOutcome::Undecided && phase == battle_phase::kFinished; }
  // The event command that starts a story battle marks it.
  void set_scripted() noexcept { scripted_battle = 1; }

  // Outcome tests.
  bool side_defeated() const noexcept;
  void decide_outcome() noexcept;

  // What a finished "battle-menu" script leads to, by its number: the round menu and the command
  // prompt (3, 25, 4, 26) by the cursor r1, the intro menu (0, 24) by its choice.
  void menu_completion(std::uint16_t script);
  void intro_menu_completion(std::uint16_t choice);

  // Cue producers.
  void queue_message(std::span<const MessagePart> parts, std::optional<BattleCue> extra);
  void label_unit_panels();

  // Roster primitives.
  void move_unit(std::size_t side, std::size_t from, std::size_t to);
  bool retreat_front_row(std::size_t side);
  bool select_panel_row(std::size_t slot);
  void refresh_panel_row(std::size_t slot);
  void reset_slot_shade();

  // Rounds and turns.
  void start_new_round();
  void finish_row_move(std::size_t side);
  std::uint8_t begin_unit_turn();
  std::uint8_t end_unit_turn();
  // The current turn-order entry, when it names a side 0..1 and a slot 0..5.
  std::optional<UnitRef> current_entry() const;
  UnitSlot* acting_unit();
  void announce_acting_unit(std::uint16_t label);
  std::vector<MessagePart> unit_name_parts(std::optional<UnitRef> who) const;

  // Actions and their results.
  struct ResultTriple {
    bool landed = false;
    bool second_wording = false;
    bool destroyed = false;
    friend bool operator==(const ResultTriple&, const ResultTriple&) = default;
  };
  std::vector<ResultTriple> resolve_turn_action();
  std::size_t queue_hit_effects(std::uint32_t kind);
  // The result a message maker shows (with `landed_only`, the first landed one from `index` on,
  // moving `index` to it), or none past the last, when the display goes on to linger.
  const ResultEntry* message_result(std::uint64_t& index, bool landed_only);
  void attack_message(std::uint64_t index);
  void effect_message(std::uint64_t index);
  void heal_message(std::uint64_t index);
  void status_message(std::uint64_t index);
  void show_results();
  void step_results();
  // The graphic an effect (kHitFlash: a flash, a destruction flash in the second variant) is drawn
  // with, and its animation, which also times the effect; none without that graphic.
  const extraction::BattleSprite* effect_graphic(std::uint32_t kind, bool variant) const;
  const extraction::SpriteAnimation* effect_animation(std::uint32_t kind, bool variant) const;

  // The attack scene: phase 20 builds it, every step of phase 21 steps it and takes its requests.
  std::uint8_t build_attack_scene(formats::RomImage rom);
  [[nodiscard]] base::Expected<void, GameError> step_attack_scene(formats::RomImage rom, Windows& windows);
  std::optional<std::uint8_t> attack_scene_ended();

  // One intro scene per quiet step of phase 32.
  void run_intro_scene();
  // The intro's screens, every step whatever the phase: the formation screen, the pause menu and
  // the deck command menu are built, stepped and dropped here.
  [[nodiscard]] base::Expected<void, GameError> run_intro_screens(formats::RomImage rom, Windows& windows);
  // The six deck commands of the formation slots from the image (255 where it is too short).
  void read_deck_commands();
  // The message wait has ended: take it and go on.
  bool message_read();

  // Deck commands in the round (actions 0..25): one frame of the flow, the list, its description,
  // the effects and the presentation.
  BattleAction run_command_flow(const BattleAction& step);
  void show_command_description();
  void queue_command_list();
  // The command's effect on the round; a refusal's number (1, 2 or 4) when it cannot be given.
  std::optional<std::uint8_t> apply_command(std::uint8_t number);
  void add_modifier_to_side(std::size_t side, std::size_t end, std::uint16_t kind, std::uint16_t percent,
                            std::uint8_t reserved = 0);
  bool back_row_sits_out(std::size_t side);
  void build_command_targets(std::uint32_t flags, std::size_t side_arg);
  std::vector<std::size_t> bring_back_reserve(std::uint32_t flags);
  // Items in the round (action 33): one frame of the use at `stage`, and the description.
  BattleAction use_item(std::uint8_t stage);
  void show_item_description();
  // The answers of the item list (cue 13) and the command list (cue 14).
  void item_answer();
  void order_answer();
  // The target cursor over the player's slots: the pressed direction's slots tried in order.
  void move_target_cursor(std::uint64_t& target);
  // The units' glide of a row move, one frame; true once it has arrived.
  bool glide_slides(std::uint32_t& counter);

  // The ending (one step per quiet step of phase 35) and its two cues.
  void run_ending_step(formats::RomImage rom);
  void draw_reward(formats::RomImage rom);
  void take_stat_point();
  void give_reward();
  void pay_experience();
  void announce_level();
  void open_stat_screen();
  void scale_level_values(formats::RomImage rom);
  void write_back_units(formats::RomImage rom);
  // Message boxes of the ending: a box of parts, the ability table, the stat-point screen.
  void queue_message_box(std::span<const MessagePart> parts);
  void queue_ability_table(bool extra_wait);
  void queue_stat_points(bool extra_wait);

  // The generator's next draw, fed by the frame word.
  std::uint16_t draw_random() { return rng.next(frame_word); }

  // --- the record ---
  std::vector<ScriptRunner> runners;
  std::array<std::optional<AimReport>, 6> aims{};
  std::vector<UnitRef> turn_order;
  std::uint8_t turn_order_mode = 0;  // the mode the last order was made with
  std::vector<SlideEntry> slides;
  std::vector<std::uint16_t> expired_messages;
  std::vector<DamageNumber> damage_numbers;
  std::uint8_t show_damage_numbers = 0;
  std::optional<std::vector<HitEffect>> hit_effects;
  std::vector<ResultEntry> results;
  std::uint8_t effect_stage = 0;
  std::uint8_t effect_pass = 0;
  std::uint8_t result_step = 0;
  std::uint8_t follow_up = 0;  // the next follow-up message of the current attack entry
  std::uint32_t result_wait = 0;
  std::uint64_t result_index = 0;
  std::optional<AttackPlan> plan;
  std::optional<Effects> effects;
  std::uint64_t turn_index = 0;
  std::array<std::uint16_t, 16> percentages{};
  std::uint16_t command_ready = 0;
  std::uint16_t command = 0;
  std::array<std::uint8_t, 12> hidden_slots{};
  std::uint32_t experience_won = 0;
  std::uint32_t money_won = 0;
  BattleStats stats;
  std::uint16_t excess_accuracy = 0;
  std::array<std::uint8_t, 2> row_advanced{};
  std::uint8_t stop_achievements = 0;
  std::uint8_t animations_off = 0;
  std::uint8_t after_scene = 0;
  TargetCursor cursor;
  std::uint64_t panel_focus = 2;  // 0 every row dimmed, 1 only `panel_row` lit, 2 none dimmed
  std::uint64_t panel_row = 0;
  std::vector<PanelEntry> panel_entries;
  std::vector<std::uint8_t> state_image;
  std::vector<std::uint32_t> level_table;  // 99 thresholds; 0xFFFFFFFF past the cartridge's end
  // The part slots of every place as the round began; kept only for a round whose rules change parts.
  std::optional<std::array<std::array<std::array<PartSlot, 6>, kSideSlots>, 2>> round_snapshot;
  std::array<CommandDef, kCommandDefCount> command_defs{};
  std::array<std::uint8_t, 6> deck_commands{};
  std::uint64_t command_cursor = 0;
  std::uint64_t command_target = 0;
  std::uint8_t command_id = 0;
  std::uint8_t command_shown = 0;
  std::uint8_t command_shown_id = 0;
  std::vector<std::uint8_t> held_items;
  std::uint64_t item_page = 0;
  std::uint64_t item_cursor_row = 0;
  std::uint64_t item_target = 0;
  std::uint8_t item_shown = 0;
  std::uint8_t item_shown_kind = 0;
  std::uint8_t item_kind = 0;
  std::uint16_t round_rules = 0;
  std::uint8_t command_given = 0;
  CueQueue cues;
  std::vector<std::uint16_t> sounds;
  Sides units;
  Side reserve_units;
  std::array<SideSprites, 2> unit_sprites;
  SideSprites reserve_sprites;
  std::array<std::optional<extraction::BattleSprite>, 8> graphics;  // common 6, 2, 4, 3, 1, 0, 5; animation 181
  std::array<Readout, 6> readouts{};
  std::unique_ptr<FormationScreen> formation_screen;
  std::unique_ptr<BattleMenu> battle_menu;
  std::unique_ptr<Menu> pause_menu;
  std::uint32_t intro_scene = 0;
  std::uint32_t intro_mark = 0;
  std::uint64_t intro_slot = 0;
  BattleAction action;
  std::uint32_t fade_timer = 0;
  std::uint8_t fade_mode = 2;  // 0 fading in, 1 fading out, 2 still
  std::array<extraction::SlotPosition, 12> slot_positions{};
  std::int32_t panel_slide = 16;
  std::int32_t scene_offset = 0;
  MessageWait message_wait;
  std::optional<std::uint16_t> message_speed;  // frames of a timed wait; none: until A
  std::optional<std::uint16_t> song_request;
  std::optional<MessagePart> pending;
  std::uint16_t intro_choice = 0;
  base::Rng16 rng;
  std::array<std::uint8_t, 12> slot_shades{};
  std::uint32_t panel_version = 0;
  std::uint32_t panel_version_seen = 0;
  std::uint32_t hold_frames = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t intro_wait = 9;
  extraction::BattleRequest request;
  WindowWait window_wait;
  std::array<std::uint8_t, 2> terrain{};
  std::uint8_t busy = 0;
  std::uint8_t area_byte = 0;
  std::uint16_t frame_word = 0;
  std::uint16_t buttons = 0;
  std::uint16_t previous_buttons = 0;
  std::uint8_t scripted_battle = 0;
  std::uint8_t gauges_armed = 0;
  std::uint8_t gauges_blocked = 0;
  std::uint8_t item_used = 2;
  BattleOutcome outcome = BattleOutcome::Undecided;
  std::uint8_t ending_step = 0;
  std::uint8_t ending_kind = 0;
  std::uint8_t ending_value = 0;
  std::uint8_t last_round_phase = 255;
  std::uint8_t phase = battle_phase::kIntro;
  std::uint8_t levels_gained = 0;
  std::uint16_t stat_points = 0;
  std::array<std::uint16_t, 5> stats_before{};  // in the stat screen's order
  std::uint8_t text_window = 1;
  std::uint8_t cue_wait = 0;
  std::uint8_t fade_level = 31;

  // Read from the cartridge once.
  std::array<gba::Palette16, 16> palette_banks{};  // 14 the panel's colours, 15 the window frame's
  std::optional<extraction::PlacedPicture> formation_picture;
  std::optional<extraction::PlacedPicture> background_a;
  std::optional<extraction::PlacedPicture> background_b;
  std::optional<extraction::BattlePanel> panel_graphics;
  std::optional<std::vector<formats::Tile>> window_tiles;
  std::optional<extraction::ExtraTiles> extra_tiles;
  std::optional<extraction::BattleSprite> formation_sprite;

  BattleDrawn drawn;
  mutable DrawScratch scratch;

 private:
  void draw_units(platform::Frame& frame) const;
  void draw_effect_sprites(platform::Frame& frame) const;
  void draw_readouts(platform::Frame& frame) const;
  void draw_cursor(platform::Frame& frame) const;
  void draw_damage_numbers(platform::Frame& frame) const;
  void draw_panel_and_labels(platform::Frame& frame, const gba::WindowSkin& skin, const TextRenderer& renderer) const;
  std::pair<std::int32_t, std::int32_t> standing_place(UnitRef who) const;
  base::Expected<void, GameError> take_cues(formats::RomImage rom, Windows& windows);
  base::Expected<bool, GameError> apply_cue(formats::RomImage rom, const BattleCue& cue, Windows& windows);
  base::Expected<void, GameError> start_message(const MessagePart& part);
  void run_outer_state();
  std::optional<std::uint8_t> run_round_phase(formats::RomImage rom, std::uint8_t entry);
  void run_action();
  void advance_rows();
  void collect_expired_statuses();
  void announce_expired_statuses();
  void turn_prompt();
  bool step_hit_effects();
  void start_effect_pass();
  void end_of_step(const Windows& windows);
  void update_readouts(std::uint8_t previous_round_phase);
  void update_message_wait();
  void update_fade();
  bool wait_for_action();
  bool fade_done();
  void rebuild_readouts();
  std::size_t runner_for(std::uint8_t selector) const noexcept;
};

}  // namespace game
