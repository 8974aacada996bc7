#include "game-core/game/screens.hpp"

#include "game-core/battle/reach.hpp"
#include "game-core/game/title_demo.hpp"
#include "game-core/game/title_intro.hpp"

namespace game {

namespace {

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
  std::optional<TitleIntro> take_intro() override { return std::move(title_); }

 private:
  TitleIntro title_;
};

class Demo final : public TitleDemoScreen {
 public:
  explicit Demo(TitleDemo demo) : demo_(std::move(demo)) {}
  base::Expected<bool, GameError> step(formats::RomImage rom, platform::ButtonSet buttons, Windows& windows) override {
    return demo_.step(rom, buttons, windows);
  }
  std::vector<std::uint16_t> take_sounds() override { return demo_.take_sounds(); }
  void snapshot_for_draw() override { demo_.snapshot_for_draw(); }
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const override {
    demo_.draw(frame, windows, skin, renderer);
  }
  const TitleDemo* demo_state() const override { return &demo_; }

 private:
  TitleDemo demo_;
};

class PlaceholderScreens final : public GameScreens {
 public:
  base::Expected<std::unique_ptr<TitleScreen>, extraction::AssetError> load_title(formats::RomImage rom) override {
    auto title = TitleIntro::load(rom);
    if (!title) return base::unexpected(title.error());
    return std::unique_ptr<TitleScreen>(std::make_unique<IntroTitle>(std::move(*title)));
  }
  std::unique_ptr<TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<TitleScreen>& title,
                                                    std::uint64_t alternate, platform::ButtonSet buttons) override {
    if (!title) return nullptr;
    auto intro = title->take_intro();
    if (!intro) return nullptr;
    return std::make_unique<Demo>(TitleDemo(alternate, std::move(*intro), buttons));
  }
};

// What the pause menu asks of the battle layer: the weapon reach (the formation screen is not built).
class BattleServices final : public MenuBattleServices {
 public:
  std::unique_ptr<FormationScreen> open_formation(formats::RomImage, std::span<const std::uint8_t>,
                                                  const FormationLayout&) override {
    return nullptr;
  }
  std::optional<ReachCells> weapon_reach(formats::RomImage rom, std::uint16_t part, std::uint8_t slot) override {
    const auto map = game::weapon_reach(rom, part, slot);
    if (!map) return std::nullopt;
    ReachCells cells{};
    for (std::size_t side = 0; side < 2; ++side)
      for (std::size_t p = 0; p < 6; ++p) cells[6 * side + p] = (*map)[side][p];
    return cells;
  }
};

}  // namespace

std::shared_ptr<MenuBattleServices> battle_services() { return std::make_shared<BattleServices>(); }

std::unique_ptr<GameScreens> placeholder_screens() { return std::make_unique<PlaceholderScreens>(); }

}  // namespace game
