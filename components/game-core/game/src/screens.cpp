/*
 * Adapts the game's concrete battle, text crawl, cut-scene, title and title-demo objects to the
 * abstract box interfaces the caller drives, each wrapper forwarding to one object it owns. A
 * caller steps a box with the ROM, buttons and windows, drains its sounds (and, for battles, a
 * song request), snapshots it and then draws it. The wrappers add only small translations, such as
 * the end test of a cut-scene or the mapping of title actions to bytes. PlaceholderScreens loads
 * the title and later turns that title's intro into the demo, while the shared GameScreens methods
 * build battles, cut-scenes and crawls.
 */
#include "game-core/game/screens.hpp"

#include "game-core/battle/battle.hpp"
#include "game-core/battle/cutscene.hpp"
#include "game-core/game/crawl.hpp"
#include "game-core/game/title_demo.hpp"
#include "game-core/game/title_intro.hpp"

namespace game {

namespace {

// The battle itself in its box.
class FieldBattle final : public BattleBox {
 public:
  // All five arguments go unchanged to the Battle constructor.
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
  // These read Battle's public fields; stats, request and state image are returned by reference,
  // so they stay valid only while this box lives.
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

// The scrolling text in its box; it takes no buttons and no windows.
class FieldCrawl final : public CrawlBox {
 public:
  explicit FieldCrawl(formats::RomImage rom) : crawl_(rom) {}
  // The ROM, buttons and windows are ignored; each step advances the crawl once and never reports
  // an error.
  base::Expected<void, ScriptError> step(formats::RomImage, platform::ButtonSet, Windows&) override {
    crawl_.advance();
    return {};
  }
  // The crawl's cues are handed out as this box's sounds.
  std::vector<std::uint16_t> take_sounds() override { return crawl_.take_cues(); }
  bool done() const override { return crawl_.done(); }
  void snapshot_for_draw() override { crawl_.snapshot(); }
  void draw(platform::Frame& frame) const override { crawl_.draw(frame); }

 private:
  TextCrawl crawl_;
};

// A cut-scene in its box. A text sequence is done once its frame is 9 past its end; an effects
// scene once it holds its last black frame.
class FieldCutscene final : public CutsceneBox {
 public:
  explicit FieldCutscene(Cutscene scene) : scene_(std::move(scene)) {}
  base::Expected<void, GameError> step(formats::RomImage rom, platform::ButtonSet buttons, Windows& windows) override {
    return step_cutscene(scene_, rom, buttons, windows);
  }
  std::vector<std::uint16_t> take_sounds() override {
    // Only effects scenes produce sounds; a text scene yields an empty list.
    auto* effects = std::get_if<EffectsCutscene>(&scene_.kind);
    return effects != nullptr ? effects->effects.take_sounds() : std::vector<std::uint16_t>{};
  }
  bool done() const override {
    if (const auto* text = std::get_if<TextCutscene>(&scene_.kind)) {
      // Widened to 64 bits so the addition cannot wrap. With an end of 100 the test is frame + 1
      // >= 109, so the scene counts as done from frame 108 on.
      return std::uint64_t{text->frame} + 1 >= std::uint64_t{text->timeline->end} + kTextTail;
    }
    // Any scene that is not text is read as an effects scene, done once it is holding and
    // hold_left has dropped to 0 or 1.
    const auto& effects = std::get<EffectsCutscene>(scene_.kind);
    return effects.holding != 0 && effects.hold_left < 2;
  }
  void snapshot_for_draw() override {
    // Only effects scenes are snapshotted; for a text scene this does nothing.
    if (auto* effects = std::get_if<EffectsCutscene>(&scene_.kind)) effects->effects.snapshot_for_draw();
  }
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const override {
    draw_cutscene(scene_, frame, windows, skin, renderer);
  }

 private:
  static constexpr std::uint64_t kTextTail = 9;
  Cutscene scene_;
};

// The title with its intro and menu.
class IntroTitle final : public TitleScreen {
 public:
  explicit IntroTitle(TitleIntro title) : title_(std::move(title)) {}
  base::Expected<std::optional<std::uint8_t>, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                                Windows& windows) override {
    // A script error passes through; TitleAction::None becomes an empty optional, and every other
    // action is passed on as its numeric value.
    auto action = title_.step(rom, buttons, windows);
    if (!action) return base::unexpected(action.error());
    if (*action == TitleAction::None) return std::optional<std::uint8_t>{};
    return std::optional<std::uint8_t>{static_cast<std::uint8_t>(*action)};
  }
  // The title counts as waiting for Start while its intro reports idle.
  bool waits_for_start() const override { return title_.idle(); }
  std::uint32_t idle_count() const override { return title_.idle_steps(); }
  base::Expected<void, ScriptError> reopen_menu(platform::ButtonSet buttons) override {
    return title_.restart_menu(buttons);
  }
  void draw(platform::Frame& frame) const override { title_.draw(frame); }
  // Moves the intro out for the demo, leaving the TitleIntro held here in its moved-from state.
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
  // The pointer refers to this box's own member, so it stays valid for the life of the box.
  const TitleDemo* demo_state() const override { return &demo_; }

 private:
  TitleDemo demo_;
};

class PlaceholderScreens final : public GameScreens {
 public:
  // A failed load passes the asset error through; otherwise the intro is wrapped in an IntroTitle.
  base::Expected<std::unique_ptr<TitleScreen>, extraction::AssetError> load_title(formats::RomImage rom) override {
    auto title = TitleIntro::load(rom);
    if (!title) return base::unexpected(title.error());
    return std::unique_ptr<TitleScreen>(std::make_unique<IntroTitle>(std::move(*title)));
  }
  // Returns null when there is no title or it gives up no intro. The caller keeps the title box,
  // but its intro now lives inside the demo. The buttons seed the demo's Start edge detection.
  std::unique_ptr<TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<TitleScreen>& title,
                                                    std::uint64_t alternate, platform::ButtonSet buttons) override {
    if (!title) return nullptr;
    auto intro = title->take_intro();
    if (!intro) return nullptr;
    return std::make_unique<Demo>(TitleDemo(alternate, std::move(*intro), buttons));
  }
};


}  // namespace

std::unique_ptr<BattleBox> GameScreens::start_battle(formats::RomImage rom, std::span<const std::uint8_t> state_image,
                                                     const extraction::BattleRequest& request, std::uint8_t terrain_a,
                                                     std::uint8_t terrain_b) {
  return std::make_unique<FieldBattle>(rom, state_image, request, terrain_a, terrain_b);
}

base::Expected<std::unique_ptr<CutsceneBox>, SceneMissing> GameScreens::load_cutscene(formats::RomImage rom,
                                                                                      std::uint8_t scene) {
  // Any load failure is reported as SceneMissing, dropping the loader's own error.
  auto loaded = game::load_cutscene(rom, scene);
  if (!loaded) return base::unexpected(SceneMissing{});
  return std::unique_ptr<CutsceneBox>(std::make_unique<FieldCutscene>(std::move(*loaded)));
}

std::unique_ptr<CrawlBox> GameScreens::start_text_crawl(formats::RomImage rom) {
  // The crawl is built from the ROM at once and later steps without input.
  return std::make_unique<FieldCrawl>(rom);
}

std::unique_ptr<GameScreens> placeholder_screens() { return std::make_unique<PlaceholderScreens>(); }

}  // namespace game
