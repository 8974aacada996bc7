/*
 * Adapts game::Game to the LaunchedGame interface that the launch and the game loop drive, and
 * supplies the factory that builds it. Each override forwards to the wrapped game. Where a call
 * can fail, the game's error is turned into a launcher Error.
 */
#include "launcher/launch.hpp"

#include "game-core/game/game.hpp"

namespace launcher {
namespace {

// The game frame as the launch and the loop see it.
class GameAdapter final : public LaunchedGame {
 public:
  // The game is moved in and owned for the adapter's lifetime.
  explicit GameAdapter(game::Game game) : game_(std::move(game)) {}

  base::Expected<void, Error> step(platform::ButtonSet buttons) override {
    if (auto stepped = game_.step(buttons); !stepped) return base::Unexpected(Error::from(stepped.error()));
    return {};
  }
  void draw(platform::Frame& frame) override { game_.draw(frame); }
  std::span<const std::int16_t> audio_samples() const override { return game_.sound_output(); }
  bool exited() const override { return game_.is_exit(); }
  std::uint32_t fast_forward_factor() const override {
    const auto& enhanced = game_.play_mode().enhanced;
    // Classic mode has no enhancements and always runs one step per frame; enhanced mode uses its
    // fast_forward setting.
    return enhanced ? enhanced->fast_forward : 1;
  }
  void set_fast_forward(std::uint32_t steps_per_frame) override { game_.set_fast_forward(steps_per_frame); }
  void set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>> slots) override {
    game_.set_slot_storages(std::move(slots));
  }
  void start_save_writer(std::unique_ptr<platform::SaveStorage> autosave) override {
    game_.start_save_writer(std::move(autosave));
  }
  game::HookList& hooks() override { return game_.hooks(); }
  void attach_achievements(std::unique_ptr<platform::SaveStorage> storage, const std::filesystem::path& path) override {
    game_.attach_achievements(std::move(storage), path);
  }
  void set_play_mode(const game::PlayMode& mode) override { game_.set_play_mode(mode); }
  base::Expected<std::vector<std::string>, Error> install_translation(game::Catalogue catalogue) override {
    auto installed = game_.install_translation(std::move(catalogue));
    if (!installed) return base::Unexpected(Error::from(installed.error()));
    return std::move(*installed);
  }

 private:
  game::Game game_;
};

}  // namespace

GameFactory game_factory() {
  return [](SharedRom rom, bool first_room) -> base::Expected<std::unique_ptr<LaunchedGame>, Error> {
    // A first-room game skips the logo; launch asks for it when dumping a frame or when the room
    // option is given.
    auto made = first_room ? game::Game::new_in_first_room(std::move(rom)) : game::Game::new_with_logo(std::move(rom));
    if (!made) return base::Unexpected(Error::from(made.error()));
    // The pointer is converted to the base type explicitly so both return paths match the lambda's
    // declared type.
    return std::unique_ptr<LaunchedGame>(std::make_unique<GameAdapter>(std::move(*made)));
  };
}

}  // namespace launcher
