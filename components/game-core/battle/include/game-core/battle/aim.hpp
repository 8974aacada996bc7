#pragma once

// The aiming mode's place in the attack scene: what the scene hands it (the aiming block) and what
// it answers. The mode itself (the cursor over the twelve positions, the weapon choice and its
// markers) is not built yet: until it is, it backs out at once, so a player's attack ends cancelled
// and the unit returns to its command prompt.

#include <array>
#include <cstdint>
#include <optional>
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
  std::uint16_t hp = 0;
  std::uint16_t name = 0;
  friend bool operator==(const AimPosition&, const AimPosition&) = default;
};

// One row of the aiming table, per part slot of the acting unit.
struct AimRow {
  std::uint32_t present = 0;
  std::array<std::uint16_t, 12> estimates{};  // player slots 0..5, then enemy slots 0..5
  std::uint32_t flags = 0;
  std::uint16_t part_id = 0;
  std::uint16_t number = 0;  // the unit's power for the part when the part's own exceeds 65,535
  std::uint16_t accuracy = 0;
  std::uint16_t ep_cost = 0;
  std::uint8_t animation = 0;
  friend bool operator==(const AimRow&, const AimRow&) = default;
};

struct AimSetup {
  std::array<AimRow, 6> rows{};
  std::optional<std::array<std::uint8_t, 16>> previous;  // the slot's last aim result
  std::array<std::array<AimPosition, 6>, 2> positions{};
  friend bool operator==(const AimSetup&, const AimSetup&) = default;
};

// The acting unit's numbers the aiming mode starts from.
struct AimValues {
  std::uint64_t slot = 0;
  std::int32_t ep = 0;
  std::array<std::uint16_t, 6> parts{};
  std::uint16_t kind = 0;
  friend bool operator==(const AimValues&, const AimValues&) = default;
};

enum class AimOutcome : std::uint8_t { Choosing, BackedOut, Chosen };

struct AimChoice {
  std::vector<std::uint64_t> slots;  // 0..5, in the order chosen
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

class AimState {
 public:
  AimState(const AimSetup& setup, const AimValues& values, SpriteStage& stage);

  [[nodiscard]] base::Expected<void, GameError> step(formats::RomImage rom, std::uint16_t buttons, ScriptRunner& runner,
                                                     Windows& windows, SpriteStage& stage);
  AimOutcome outcome() const noexcept { return outcome_; }
  const AimChoice& choice() const noexcept { return choice_; }
  std::vector<std::uint16_t> take_sounds();
  std::uint8_t take_freeze() noexcept;
  std::optional<AimNote> take_note() noexcept;

 private:
  AimOutcome outcome_ = AimOutcome::BackedOut;
  AimChoice choice_;
  std::vector<std::uint16_t> sounds_;
  std::uint8_t freeze_ = 0;
  std::optional<AimNote> note_;
};

}  // namespace game
