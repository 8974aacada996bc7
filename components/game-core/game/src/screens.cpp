#include "game-core/game/screens.hpp"

#include "game-core/battle/battle.hpp"
#include "game-core/game/title_intro.hpp"

namespace game {

namespace {

// The battle itself in its box.
class FieldBattle final : public BattleBox {
 public:
  FieldBattle(formats::RomImage rom, std::span<const std::uint8_t> state_image,
              const extraction::BattleRequest& request, std::uint8_t terrain_a, std::uint8_t terrain_b)
      : battle_(rom, state_image, request, terrain_a, terrain_b) {}
  void set_play_switches(bool animations_off, bool damage_numbers_on, bool stop_achievements) override {
    battle_.set_play_switches(animations_off, damage_numbers_on, stop_achievements);
  }
  void snapshot_for_draw() override { battle_.snapshot_for_draw(); }
  base::Expected<void, GameError> step(formats::RomImage rom, platform::ButtonSet buttons, Windows& windows) override {
    return battle_.step(rom, buttons, windows);
  }
  std::optional<std::uint16_t> take_song_request() override { return battle_.take_song_request(); }
  std::vector<std::uint16_t> take_sounds() override { return battle_.take_sounds(); }
  BattleOutcome outcome() const override { return battle_.outcome; }
  bool finished() const override { return battle_.finished(); }
  const BattleStats& stats() const override { return battle_.stats; }
  const extraction::BattleRequest& request() const override { return battle_.request; }
  const std::vector<std::uint8_t>& state_image() const override { return battle_.state_image; }
  void set_scripted() override { battle_.set_scripted(); }
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const override {
    battle_.draw(frame, windows, skin, renderer);
  }

 private:
  Battle battle_;
};

// The title with its intro and menu.
class IntroTitle final : public TitleScreen {
 public:
  explicit IntroTitle(TitleIntro title) : title_(std::move(title)) {}
  base::Expected<std::optional<std::uint8_t>, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                                Windows& windows) override {
    auto action = title_.step(rom, buttons, windows);
    if (!action) return base::unexpected(action.error());
    if (*action == TitleAction::None) return std::optional<std::uint8_t>{};
    return std::optional<std::uint8_t>{static_cast<std::uint8_t>(*action)};
  }
  bool waits_for_start() const override { return title_.idle(); }
  std::uint32_t idle_count() const override { return title_.idle_steps(); }
  base::Expected<void, ScriptError> reopen_menu(platform::ButtonSet buttons) override {
    return title_.restart_menu(buttons);
  }
  void draw(platform::Frame& frame) const override { title_.draw(frame); }

 private:
  TitleIntro title_;
};

class PlaceholderScreens final : public GameScreens {
 public:
  base::Expected<std::unique_ptr<TitleScreen>, extraction::AssetError> load_title(formats::RomImage rom) override {
    auto title = TitleIntro::load(rom);
    if (!title) return base::unexpected(title.error());
    return std::unique_ptr<TitleScreen>(std::make_unique<IntroTitle>(std::move(*title)));
  }
  std::unique_ptr<TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<TitleScreen>&,
                                                    std::uint64_t) override {
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<BattleBox> GameScreens::start_battle(formats::RomImage rom, std::span<const std::uint8_t> state_image,
                                                     const extraction::BattleRequest& request, std::uint8_t terrain_a,
                                                     std::uint8_t terrain_b) {
  return std::make_unique<FieldBattle>(rom, state_image, request, terrain_a, terrain_b);
}

base::Expected<std::unique_ptr<CutsceneBox>, SceneMissing> GameScreens::load_cutscene(formats::RomImage,
                                                                                      std::uint8_t) {
  return std::unique_ptr<CutsceneBox>{};
}

std::unique_ptr<CrawlBox> GameScreens::start_text_crawl(formats::RomImage) { return nullptr; }

std::unique_ptr<GameScreens> placeholder_screens() { return std::make_unique<PlaceholderScreens>(); }

}  // namespace game
