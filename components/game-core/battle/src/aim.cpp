#include "game-core/battle/aim.hpp"

#include <utility>

namespace game {

AimState::AimState(const AimSetup&, const AimValues&, SpriteStage&) {}

base::Expected<void, GameError> AimState::step(formats::RomImage, std::uint16_t, ScriptRunner&, Windows&,
                                               SpriteStage&) {
  return {};
}

std::vector<std::uint16_t> AimState::take_sounds() { return std::exchange(sounds_, {}); }
std::uint8_t AimState::take_freeze() noexcept { return std::exchange(freeze_, 0); }
std::optional<AimNote> AimState::take_note() noexcept { return std::exchange(note_, std::nullopt); }

}  // namespace game
