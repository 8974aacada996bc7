/*
 * Sets up a battle from the cartridge image and a copy of the game-state image, and keeps the
 * unit, panel and drawing state that later phases change. The constructor fills units, panel rows,
 * sprites, backgrounds, palettes, text runners, and level and command tables from the ROM. It
 * works on its own state copy because stat recalculation writes into it. The other methods move
 * units between slots, queue message cues, keep panel rows in step with their units, decide the
 * outcome, and copy live values into drawn for drawing.
 */
#include "game-core/battle/battle.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "extraction/assets.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/tellan_formation.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/commands.hpp"

namespace game {
namespace {

namespace st = formats::state;

// Cartridge tables the constructor reads beyond the extraction readers:
//   offset (revision 1)   width     meaning
//   0x683AC0 + 12n        3 × u32   deck command n's definition (n < 33): head, two stage words
// and from the game-state image:
//   2                     1         area byte
//   13468                 6         deck command of each formation slot, 255 none
//   13848                 1         message speed: 0..4 timed, larger until A
constexpr std::size_t kLevelEntries = 99;
// Stored for a level entry that cannot be read.
constexpr std::uint32_t kNoLevel = 0xFFFFFFFF;
constexpr std::uint16_t kDefaultMessageFrames = 30;
// Frames per message for speed bytes 0 to 4; byte 2, for example, gives 30.
constexpr std::array<std::uint16_t, 5> kMessageFrames{1, 15, 30, 45, 60};
// Colour offsets 224 and 240 fill palette banks 14 and 15.
constexpr std::size_t kPanelColours = 224;
constexpr std::size_t kWindowColours = 240;
// Common sprite numbers in the order they fill graphics; the animation sprite goes in the slot
// after them.
constexpr std::array<std::size_t, 7> kCommonSprites{6, 2, 4, 3, 1, 0, 5};
constexpr std::size_t kAnimationSprite = 181;

// Shifts as unsigned so that negative pixel values convert to 16.16 without a signed shift; 3
// becomes 196608.
std::int32_t fixed(std::int32_t pixels) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(pixels) << 16); }

// A slot counts only if it holds a unit that is not out.
bool present(const Place& p) { return p.has_value() && !p->out(); }

}  // namespace

std::array<CommandDef, kCommandDefCount> read_command_defs(formats::RomImage rom) {
  std::array<CommandDef, kCommandDefCount> defs{};
  const base::ByteReader reader(rom);
  // The table's base is adjusted for the image's revision, and definition n starts kCommandDefSize
  // * n bytes past it. Unreadable words become 0.
  const std::size_t base = formats::rom_offset_for_revision(rom, kCommandDefsOffset);
  for (std::size_t n = 0; n < defs.size(); ++n) {
    const std::size_t at = base + kCommandDefSize * n;
    defs[n].head = reader.u32(at).value_or(0);
    defs[n].stage_flags = {reader.u32(at + 4).value_or(0), reader.u32(at + 8).value_or(0)};
  }
  return defs;
}

PanelAndSprites load_panel_and_sprites(formats::RomImage rom, std::span<std::uint8_t> state,
                                       const extraction::BattleRequest& request) {
  PanelAndSprites out;
  VorakSpriteCache cache;
  // Sprites are fetched by unit kind through a cache that lives only for this call.
  const auto sheet = [&](std::uint16_t kind) { return cached_vorak_sprite(cache, rom, kind); };
  const auto formation = extraction::read_formation(state);
  for (std::size_t s = 0; s < formation.size(); ++s) {
    if (!formation[s]) continue;
    const auto [unit, character] = *formation[s];
    // Stats are recalculated into the state image before the unit is read, so the panel shows the
    // recalculated HP and EP.
    extraction::recalculate_unit_stats(rom, state, character, unit);
    PanelEntry entry{.slot = s, .character = character};
    if (const auto read = extraction::read_unit(state, unit)) {
      entry.hp = read->hp;
      entry.max_hp = read->max_hp;
      entry.ep = read->ep;
      entry.max_ep = read->max_ep;
      out.sprites[0][s] = sheet(read->kind);
    } else {
      // A unit that cannot be read shows 0 HP and EP over maxima of 1 rather than 0, and gets no
      // sprite.
      entry.hp = 0;
      entry.max_hp = 1;
      entry.ep = 0;
      entry.max_ep = 1;
    }
    out.entries.push_back(std::move(entry));
  }
  for (std::size_t s = 0; s < kSideSlots; ++s) {
    // Enemy sprites come from the battle request; a slot with no enemy keeps no sprite.
    if (const auto enemy = extraction::read_enemy_unit(request, rom, s)) out.sprites[1][s] = sheet(enemy->kind());
  }
  return out;
}

Side reload_player_units(formats::RomImage rom, std::span<const std::uint8_t> state) {
  Side side;
  const auto formation = extraction::read_formation(state);
  for (std::size_t s = 0; s < formation.size(); ++s) {
    // Player units are built unrestricted here, for the reserve kept alongside the battle units.
    if (formation[s]) side[s] = build_player_unit(rom, state, formation[s]->unit, formation[s]->character, false);
  }
  return side;
}

Sides load_battle_units(formats::RomImage rom, std::span<const std::uint8_t> state,
                        const extraction::BattleRequest& request) {
  Sides sides;
  // Player units are built restricted only for scripted battles whose option byte is 2.
  const bool restricted = request.is_scripted() && request.option_byte() == 2;
  const auto formation = extraction::read_formation(state);
  for (std::size_t s = 0; s < formation.size(); ++s) {
    if (formation[s])
      sides[0][s] = build_player_unit(rom, state, formation[s]->unit, formation[s]->character, restricted);
  }
  // Every enemy slot goes through the enemy builder with the request, whatever the player side
  // holds.
  for (std::size_t s = 0; s < kSideSlots; ++s) sides[1][s] = build_enemy_unit(rom, state, request, s);
  return sides;
}

Battle::Battle(formats::RomImage rom, std::span<const std::uint8_t> state, const extraction::BattleRequest& request_in,
               std::uint8_t background_a_number, std::uint8_t background_b_number)
    : state_image(state.begin(), state.end()), request(request_in) {
  // The panel loader recalculates the formation's units: it works on the battle's own copy.
  PanelAndSprites loaded = load_panel_and_sprites(rom, state_image, request);
  panel_entries = std::move(loaded.entries);
  unit_sprites = std::move(loaded.sprites);
  // Must follow the panel loader, because units are built from the state copy after it has
  // recalculated their stats.
  units = load_battle_units(rom, state_image, request);

  for (std::size_t i = 0; i < slot_positions.size(); ++i) {
    // i / kSideSlots is the side and i % kSideSlots the slot; unreadable positions take the
    // default position.
    slot_positions[i] =
        extraction::read_battle_slot_position(rom, i / kSideSlots, i % kSideSlots).value_or(extraction::SlotPosition{});
  }
  // Background A takes layer 0 of its number, and background B takes layer 1 of its own.
  if (auto layers = extraction::read_battle_background(rom, background_a_number))
    background_a = std::move((*layers)[0]);
  if (auto layers = extraction::read_battle_background(rom, background_b_number))
    background_b = std::move((*layers)[1]);

  // Only the panel and window banks are filled; the rest stay zero.
  std::array<gba::Bgr555Bank, 16> colours{};
  if (auto panel = extraction::read_battle_panel(rom)) {
    colours[kPanelColours / 16] = panel->palette.colors;
    panel_graphics = std::move(*panel);
  }
  if (auto skin = extraction::read_window_skin(rom)) {
    colours[kWindowColours / 16] = skin->palette.colors;
    window_tiles = std::move(skin->tiles);
  }
  const auto banks = gba::palette_banks_from_bgr555(colours);
  // Only as many converted banks as palette_banks holds are copied.
  std::copy_n(banks.begin(), palette_banks.size(), palette_banks.begin());

  if (auto pictures = extraction::read_formation_pictures(rom)) formation_picture = std::move((*pictures)[0]);

  runners.reserve(kBattleTables.size());
  for (const char* key : kBattleTables) {
    auto table = extraction::load_text_table(rom, key);
    // A missing or empty text table gives its runner an empty position list, so every key still
    // gets a runner.
    runners.emplace_back(key, table && *table ? std::move(**table) : extraction::StringPositions{});
  }

  // One entry per level number from 0 to 98; unreadable ones hold kNoLevel.
  level_table.resize(kLevelEntries);
  for (std::size_t n = 0; n < kLevelEntries; ++n)
    level_table[n] = extraction::read_level_experience(rom, n).value_or(kNoLevel);

  // The reserve is built unrestricted from the same state copy and starts with the player sprites.
  reserve_units = reload_player_units(rom, state_image);
  reserve_sprites = unit_sprites[0];
  area_byte = base::ByteReader(state_image).u8(st::kArea).value_or(0);

  command_defs = read_command_defs(rom);
  read_deck_commands();

  for (std::size_t i = 0; i < kCommonSprites.size(); ++i)
    graphics[i] = extraction::read_common_battle_sprite(rom, kCommonSprites[i]);
  graphics[kCommonSprites.size()] = extraction::read_animation_sprite(rom, kAnimationSprite);
  extra_tiles = extraction::read_battle_extra_tiles(rom);
  formation_sprite = extraction::read_formation_sprite(rom, 0);
  // The battle pointer lists (extraction::read_battle_pointer_lists) are not read: no step, screen
  // or drawing of the battle reads them.

  if (const auto speed = base::ByteReader(state_image).u8(st::kProgressByte)) {
    if (*speed < kMessageFrames.size()) message_speed = kMessageFrames[*speed];
  } else {
    message_speed = kDefaultMessageFrames;
  }

  terrain = {background_a_number, background_b_number};
  const std::size_t entries = panel_entries.size();
  // Eight frames per panel entry plus nine, so 4 entries give 41. The guard keeps 8 * entries + 9
  // within 32 bits and falls back to 9.
  intro_wait = entries > (0xFFFFFFFFu - 9) / 8 ? 9 : static_cast<std::uint32_t>(8 * entries + 9);
  // The first readout starts hidden, and drawn takes it at once so the first frame drawn agrees.
  readouts[0].shown = kOverlayHidden;
  drawn.readouts = readouts;
}

void Battle::set_play_switches(bool battle_animations_off, bool damage_numbers_on, bool stop) {
  animations_off = battle_animations_off ? 1 : 0;
  show_damage_numbers = damage_numbers_on ? 1 : 0;
  stop_achievements = stop ? 1 : 0;
  // Turning damage numbers off also drops those already shown.
  if (!damage_numbers_on) damage_numbers.clear();
}

void Battle::snapshot_for_draw() {
  drawn.fade_level = fade_level;
  drawn.panel_slide = panel_slide;
  drawn.scene_offset = scene_offset;
  // While a window wait is set, the drawn panel keeps its previous rows, focus and selected row.
  if (!window_wait.set) {
    drawn.panel_entries = panel_entries;
    drawn.panel_focus = panel_focus;
    drawn.panel_row = panel_row;
  }
  drawn.readouts = readouts;
  drawn.cursor = cursor;
  if (hit_effects) {
    drawn.hit_effects = *hit_effects;
  } else {
    drawn.hit_effects.clear();
  }
  drawn.hidden_slots = hidden_slots;
  drawn.slides = slides;
  drawn.damage_numbers = damage_numbers;
  // The effects player, if any, takes its own snapshot at the same time.
  if (effects) effects->snapshot_for_draw();
}

bool Battle::side_defeated() const noexcept {
  // Once an outcome is decided, this test reports defeat whatever the units are.
  if (outcome != BattleOutcome::Undecided) return true;
  const auto beaten = [](const Side& side) { return std::none_of(side.begin(), side.end(), present); };
  return beaten(units[0]) || beaten(units[1]);
}

void Battle::decide_outcome() noexcept {
  if (outcome == BattleOutcome::Undecided) {
    // Lost only when no player unit is present, and Won otherwise, even if enemies remain. An
    // outcome already decided is kept, and the phase always moves to the ending.
    outcome = std::none_of(units[0].begin(), units[0].end(), present) ? BattleOutcome::Lost : BattleOutcome::Won;
  }
  phase = battle_phase::kEndingBegins;
}

void Battle::queue_message(std::span<const MessagePart> parts, std::optional<BattleCue> extra) {
  // Each message is framed by fixed cues: messages 6 and 7 before its parts, 5 after, then the
  // optional extra and a wait for Start.
  cues.push_back(BattleCue::message(0, 6));
  cues.push_back(BattleCue::message(0, 7));
  for (const MessagePart& part : parts) cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
  cues.push_back(BattleCue::message(0, 5));
  // The extra cue is skipped when it is absent or its kind byte is 0xFF.
  if (extra && static_cast<std::uint8_t>(extra->kind) != 0xFF) cues.push_back(*extra);
  cues.push_back(BattleCue::of(CueKind::WaitStart));
}

void Battle::label_unit_panels() {
  for (std::size_t i = 0; i < panel_entries.size(); ++i) {
    cues.push_back(BattleCue::message(0, 1));
    cues.push_back(BattleCue::of(CueKind::OpenWindow));
    const std::uint8_t character = panel_entries[i].character;
    // Entries with character 0 use a different first message argument from those with a character.
    cues.push_back(BattleCue::message(static_cast<std::uint8_t>(character != 0 ? 4 : 1), 51, character));
    cues.push_back(BattleCue::of(CueKind::Capture, 0, 0, i));
  }
  cues.push_back(BattleCue::message(0, 1));
}

void Battle::move_unit(std::size_t side, std::size_t from, std::size_t to) {
  Side& places = units[side];
  // The destination's previous unit and sprite are overwritten, and the source is left empty.
  places[to] = std::exchange(places[from], std::nullopt);
  unit_sprites[side][to] = std::exchange(unit_sprites[side][from], std::nullopt);
  // The round's part snapshot goes with the unit: the round's end restores parts by slot.
  if (round_snapshot) (*round_snapshot)[side][to] = std::exchange((*round_snapshot)[side][from], {});
  // Flat indices into the per-slot arrays of both sides: side times kSideSlots plus slot.
  const std::size_t f = kSideSlots * side + from;
  const std::size_t t = kSideSlots * side + to;
  slot_shades[t] = std::exchange(slot_shades[f], 0);
  // Both slots are unhidden, so the moving unit is visible at once.
  hidden_slots[f] = 0;
  hidden_slots[t] = 0;
  if (side == 0 && places[to]) {
    // Player panel rows follow their pilot to the new slot.
    for (PanelEntry& entry : panel_entries) {
      if (entry.character == places[to]->pilot) entry.slot = to;
    }
  }
  // Fifteen steps from slot to slot, truncated toward zero.
  const auto axis = [](std::int32_t start, std::int32_t target) {
    // Example: from x 10 to x 40, (30 * 65536) / 15 = 131072, which is two pixels per step in
    // 16.16.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(target) - start) * 65536 / 15);
  };
  const extraction::SlotPosition start = slot_positions[f];
  const extraction::SlotPosition target = slot_positions[t];
  const SlideEntry slide{.side = side,
                         .slot = to,
                         .x = fixed(start.x),
                         .y = fixed(start.y),
                         .step_x = axis(start.x, target.x),
                         .step_y = axis(start.y, target.y),
                         .target_x = fixed(target.x),
                         .target_y = fixed(target.y)};
  slides.push_back(slide);
  // Also pushed to drawn, so the slide shows before the next snapshot.
  drawn.slides.push_back(slide);
  drawn.hidden_slots[t] = 0;
}

bool Battle::retreat_front_row(std::size_t side) {
  bool moved = false;
  // Front slots 0 to 2 move straight back to 3 to 5, replacing whatever was there.
  for (std::size_t k = 0; k < 3; ++k) {
    if (present(units[side][k])) {
      move_unit(side, k, k + 3);
      moved = true;
    }
  }
  return moved;
}

bool Battle::select_panel_row(std::size_t slot) {
  const Place& unit = units[0][slot];
  const auto it = std::find_if(panel_entries.begin(), panel_entries.end(),
                               [&](const PanelEntry& e) { return unit ? e.character == unit->pilot : e.slot == slot; });
  if (it == panel_entries.end()) {
    panel_focus = 0;
    // No match clears focus and sets the row one past the last entry.
    panel_row = panel_entries.size();
    return false;
  }
  panel_focus = 1;
  panel_row = static_cast<std::uint64_t>(it - panel_entries.begin());
  return true;
}

void Battle::refresh_panel_row(std::size_t slot) {
  const Place& unit = units[0][slot];
  if (!unit) return;
  for (PanelEntry& entry : panel_entries) {
    if (entry.character != unit->pilot) continue;
    const PanelEntry before = entry;
    // Negative HP and EP show as 0, and maxima as at least 1; panel_version rises once for each
    // entry that changed.
    entry.hp = std::max(unit->hp, 0);
    entry.max_hp = std::max(unit->max_hp, 1);
    entry.ep = std::max(unit->ep, 0);
    entry.max_ep = std::max(unit->max_ep, 1);
    if (!(entry == before)) ++panel_version;
  }
}

void Battle::reset_slot_shade() {
  for (std::size_t i = 0; i < slot_shades.size(); ++i) {
    const Place& unit = units[i / kSideSlots][i % kSideSlots];
    // Units that cannot act get shade 24; all other slots, including empty ones, get 0.
    slot_shades[i] = unit && (unit->flags & kUnitCannotAct) != 0 ? 24 : 0;
  }
}

void Battle::read_deck_commands() {
  const base::ByteReader image(state_image);
  for (std::size_t s = 0; s < deck_commands.size(); ++s)
    deck_commands[s] = image.u8(st::kSlotCommands + s).value_or(255);
}

}  // namespace game
