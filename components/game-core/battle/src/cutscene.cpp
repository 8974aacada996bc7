/*
 * Builds and runs an attack cutscene from a battle setup read from the ROM. build_scene_unit turns
 * one setup side into a SceneUnit, and build_effects_cutscene picks the striking side and wraps
 * both units in an Effects player. step_effect_cutscene and draw_effect_cutscene then advance and
 * draw that player each frame. Once the effects report Finished, the scene holds: it stops
 * stepping the effects, shows a black frame and counts hold_left down to zero.
 */
#include "game-core/battle/cutscene.hpp"

#include <utility>

#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"

namespace game {

// A part index keeps its word only when flag bit 0 is set, the word is present and the kind has a
// nonzero pose at that index. The kind's default loadout then overwrites indices from 3 up under
// the same tests, so indices 0 to 2 come only from the side's own part words.
SceneUnit build_scene_unit(formats::RomImage rom, const extraction::BattleSetupSide& side, std::uint8_t side_number,
                           std::uint64_t unit) {
  SceneUnit scene;
  scene.unit = unit;
  scene.kind = side.unit_kind;
  const auto has_point = [&](std::size_t i) {
    const auto pose = extraction::read_vorak_pose(rom, scene.kind, i);
    return pose && *pose != 0;
  };
  for (std::size_t i = 0; i < side.part_words.size(); ++i) {
    const bool mounted = (side.part_flags[i] & 1u) != 0;
    if (mounted && side.part_words[i] && has_point(i)) scene.parts[i] = static_cast<std::uint16_t>(*side.part_words[i]);
  }
  if (const auto loadout = extraction::read_vorak_default_loadout(rom, scene.kind)) {
    for (std::size_t i = 3; i < scene.parts.size(); ++i) {
      const auto& slot = loadout->slots[i];
      const bool mounted = (slot.slot_flags & 1u) != 0;
      if (mounted && slot.default_has_part && slot.part && has_point(i)) scene.parts[i] = slot.part->id;
    }
  }
  const auto flags = extraction::vorak_flags_and_size(rom, scene.kind);
  // A failed read or a size class above 2 falls back to 0.
  scene.size_class = flags && flags->second <= 2 ? flags->second : 0;
  scene.backdrop = backdrop_for_terrain(side.terrain, flags && (flags->first & 0x2u) != 0);
  scene.voice = side.message;
  scene.side = side_number;
  return scene;
}

std::optional<EffectsCutscene> build_effects_cutscene(formats::RomImage rom, const extraction::BattleSetup& setup,
                                                      std::uint32_t hold_length) {
  // Side 1 strikes whenever it is present, otherwise side 0 does. The striker must have present
  // exactly 1, or there is no cutscene.
  const std::uint8_t striking = setup.sides[1].present != 0 ? 1 : 0;
  const extraction::BattleSetupSide& attacker = setup.sides[striking];
  const extraction::BattleSetupSide& other = setup.sides[1 - striking];
  if (attacker.present != 1) return std::nullopt;
  EffectsSetup s;
  // A target, and with it a reaction, exists only when the setup has one and the other side has a
  // nonzero unit kind.
  const bool target = setup.has_target && other.unit_kind != 0;
  if (target) s.targets.push_back(build_scene_unit(rom, other, static_cast<std::uint8_t>(1 - striking), 1));
  s.announcement = attacker.announcement;
  if (target) s.reaction = other.announcement;
  s.attacker = build_scene_unit(rom, attacker, striking, 1);
  s.weapon = attacker.weapon_slot.value_or(255);
  s.cutscene = 1;
  const std::uint64_t targets = s.targets.size();
  // holding and hold_left start at 0, so the effects run before any hold.
  return EffectsCutscene{Effects(rom, std::move(s)), 0, 0, targets, hold_length};
}

base::Expected<void, GameError> step_effect_cutscene(EffectsCutscene& scene, formats::RomImage rom,
                                                     std::uint16_t buttons, Windows& windows) {
  // While holding, the effects are no longer stepped. hold_left stops at 0, and nothing here
  // clears holding.
  if (scene.holding != 0) {
    if (scene.hold_left > 0) --scene.hold_left;
    return {};
  }
  // A failed step is returned before any requests are handled.
  if (auto stepped = scene.effects.step(rom, buttons, windows); !stepped) return stepped;
  for (const EffectRequest& request : scene.effects.take_requests()) {
    if (std::holds_alternative<EffectRequest::RefreshTargets>(request.kind)) {
      // Resets every target to the state {1, 0, 0}, one entry per target counted at build time.
      scene.effects.target_states.assign(scene.target_count, TargetState{1, 0, 0});
    } else if (std::holds_alternative<EffectRequest::Finished>(request.kind)) {
      scene.holding = 1;
      scene.hold_left = scene.hold_length;
    }
  }
  return {};
}

void draw_effect_cutscene(const EffectsCutscene& scene, platform::Frame& frame, const Windows& windows,
                          const gba::WindowSkin& skin, const TextRenderer& renderer) {
  if (scene.holding != 0) {
    frame.fill(platform::Rgb{0, 0, 0});
    return;
  }
  scene.effects.draw(frame, windows, skin, renderer);
}

}  // namespace game
