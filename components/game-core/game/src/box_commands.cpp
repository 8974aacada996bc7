// The event commands that put something into one of the field's boxes: a cut-scene, the scrolling
// text, a shop, a battle; and the field's side of a touch battle once it is over.

#include <algorithm>

#include <fmt/format.h>

#include "extraction/sprites.hpp"
#include "extraction/tellan_shop.hpp"
#include "formats/progress.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event.hpp"

namespace game {

namespace {

// What a beaten enemy and a beaten player vanish as.
constexpr std::uint16_t kVanishSprite = 253;
// Given to the enemy's `pause` after a battle that ended neither won nor lost.
constexpr std::uint16_t kRetreatWait = 180;
// Clamps the live area to one byte before it goes into the progress record: an area of 300 is
// written as 255.
constexpr std::uint8_t kAreaCap = 255;
// Passed by open_counter_shop; only the facility kind rerolls the area's enemies first.
constexpr std::uint8_t kCounterShopKind = 1;
constexpr std::uint8_t kFacilityShopKind = 2;
// Bit 15 of a map state record's map word: the enemy is present.
constexpr std::size_t kPresentByte = 1;
// Cleared with `& ~`, so the other bits of that byte are kept.
constexpr std::uint8_t kPresentBit = 0x80;

// The image a battle starts from: the state with the live area, counter and money written in.
std::vector<std::uint8_t> battle_image(const EventContext& ctx) {
  // The battle works on a copy; the field's own state image stays untouched here.
  std::vector<std::uint8_t> image = ctx.state_image;
  // When the progress record cannot be read, the copy goes to the battle unchanged.
  if (auto progress = formats::read_progress(image)) {
    progress->area = static_cast<std::uint8_t>(std::min<std::uint32_t>(ctx.live.area, kAreaCap));
    progress->experience = ctx.live.counter;
    progress->money = ctx.live.money;
    // Read at its right length just now, so the write cannot fail.
    static_cast<void>(formats::write_progress(*progress, image));
  }
  return image;
}

// A null battle from the screens leaves no box. Otherwise the battle takes one step with no
// buttons held before it is stored, and a failed step is reported but the box is still kept.
void begin_battle(EventContext& ctx, const extraction::BattleRequest& request, std::uint8_t terrain_a,
                  std::uint8_t terrain_b, bool story) {
  auto battle = ctx.screens.start_battle(ctx.rom, battle_image(ctx), request, terrain_a, terrain_b);
  if (!battle) return;
  if (story) battle->set_scripted();
  if (auto stepped = battle->step(ctx.rom, {}, ctx.windows); !stepped) ctx.report(std::move(stepped.error()));
  ctx.boxes.battle = std::move(battle);
}

// Sprite 253 for a vanish; a failed read is reported and yields nothing.
std::optional<extraction::SpriteSheet> vanish_sprite(EventContext& ctx) {
  auto sprite = extraction::read_sprite(ctx.rom, kVanishSprite);
  if (!sprite) {
    ctx.report(GameError(GameError::Sprite{std::move(sprite.error())}));
    return std::nullopt;
  }
  return std::move(*sprite);
}

}  // namespace

// A missing scene is reported as a text error and the cut-scene box is left as it was.
void load_scene(EventContext& ctx, std::uint8_t scene) {
  auto loaded = ctx.screens.load_cutscene(ctx.rom, scene);
  if (!loaded) {
    ctx.report(GameError(GameError::Text{fmt::format("no battle scene {}", scene)}));
    return;
  }
  ctx.boxes.cutscene = std::move(*loaded);
}

void start_text_crawl(EventContext& ctx) { ctx.boxes.crawl = ctx.screens.start_text_crawl(ctx.rom); }

// Facility shops reroll the area's enemies before opening; a failed open is reported.
void open_shop(EventContext& ctx, std::uint8_t kind, std::uint8_t shop) {
  if (kind == kFacilityShopKind) reroll_area_enemies(ctx);
  if (auto opened = ctx.open_shop(kind, shop); !opened) ctx.report(std::move(opened.error()));
}

void open_counter_shop(EventContext& ctx) {
  // An unreadable shop number falls back to shop 0.
  const std::uint8_t shop = extraction::read_shop_number(ctx.rom, ctx.entry_state_counter).value_or(0);
  open_shop(ctx, kCounterShopKind, shop);
}

// Needs a set touch record. With no field, or an object index past the list, the battle still
// starts, with an empty encounter entry and both terrains 0.
void start_touch_battle(EventContext& ctx) {
  if (!ctx.records.battle_touch.set) return;
  const std::uint64_t object = ctx.records.battle_touch.object;
  extraction::EncounterEntry entry{};
  std::uint8_t terrain_a = 0;
  std::uint8_t terrain_b = 0;
  if (ctx.field && object < ctx.field->objects.size()) {
    const Field& field = *ctx.field;
    const MapObject& enemy = field.objects[object];
    const MapObject& player = field.objects.front();
    if (enemy.encounter_index < ctx.area_enemies.entries.size()) entry = ctx.area_enemies.entries[enemy.encounter_index];
    const std::uint16_t under_player = field.cell_value(player.cell_x, player.feet_y());
    const auto under_enemy = static_cast<std::uint8_t>(field.cell_value(enemy.cell_x, enemy.feet_y()) & 0xFF);
    // The cell under the player is used when it fits in a byte, else the enemy's low byte: 0x0105
    // under the player (261) gives the enemy's value.
    terrain_a = under_player < 256 ? static_cast<std::uint8_t>(under_player) : under_enemy;
    terrain_b = under_enemy;
  }
  begin_battle(ctx, extraction::BattleRequest::random(entry), terrain_a, terrain_b, false);
  notify_hooks(ctx.hooks, GameEvent::BattleStarted{object});
}

void start_story_battle(EventContext& ctx, std::uint8_t battle) {
  const auto record = extraction::read_battle_record(ctx.rom, battle);
  if (!record) {
    ctx.report(GameError(GameError::Text{fmt::format("no story battle {}", battle)}));
    return;
  }
  const auto request = extraction::BattleRequest::scripted(*record);
  // Story battles use the request's background for both terrain values.
  begin_battle(ctx, request, request.background(), request.background(), true);
}

void finish_touch_battle(EventContext& ctx) {
  // Reading resets the stored outcome to 255, so each outcome is handled once.
  const auto outcome = static_cast<BattleOutcome>(std::exchange(ctx.records.last_battle_outcome, 255));
  if (outcome == BattleOutcome::Undecided) return;
  std::optional<extraction::SpriteSheet> sprite;
  // Won and lost need the vanish sprite; without it nothing on the field changes.
  if (outcome == BattleOutcome::Won || outcome == BattleOutcome::Lost) {
    sprite = vanish_sprite(ctx);
    if (!sprite) return;
  }
  if (!ctx.field || ctx.field->objects.empty()) return;
  Field& field = *ctx.field;
  MapObject& player = field.objects.front();
  const std::uint64_t enemy = ctx.records.last_battle_object;
  switch (outcome) {
    case BattleOutcome::Won: {
      player.behaviour = ObjectBehaviour::PlayerControl;
      // Control returns to the player even when the enemy index is out of range.
      if (enemy >= field.objects.size()) return;
      const auto n = static_cast<std::size_t>(enemy);
      field.make_vanish(n, std::move(sprite));
      // A beaten enemy stays away: its record no longer counts it present.
      if (const auto slot = std::exchange(field.objects[n].state_record, std::nullopt)) {
        // The slot and the byte offset are both bounds-checked, but the state counter is bumped
        // whenever the enemy had a record.
        if (*slot < formats::state::kMapStateSlots) {
          const std::size_t at = formats::state::map_state_at(static_cast<std::size_t>(*slot)) + kPresentByte;
          if (at < ctx.state_image.size()) ctx.state_image[at] = static_cast<std::uint8_t>(ctx.state_image[at] & ~kPresentBit);
        }
        formats::bump_state_counter(ctx.state_image);
      }
      return;
    }
    case BattleOutcome::Lost:
      // Object 0, the player, vanishes and its animation restarts.
      field.make_vanish(0, std::move(sprite));
      player.anim_shift = 1;
      player.anim_counter = 1;
      return;
    // Any other outcome: the player regains control and the enemy waits before acting again.
    default:
      player.behaviour = ObjectBehaviour::PlayerControl;
      player.anim_shift = 1;
      if (enemy < field.objects.size()) field.objects[static_cast<std::size_t>(enemy)].pause = kRetreatWait;
      return;
  }
}

}  // namespace game
