#pragma once

// The screens the game frame hands its phases to, and the boxes the field keeps while an event waits
// on them (a battle, a cut-scene, the scrolling text), as small interfaces. The frame owns the phase
// machine and the waits (when a screen opens, what its result starts, which song plays); the screens
// own their pictures and menus. Where a screen is not built yet the frame is given a placeholder by
// `placeholder_screens`, and what the placeholder cannot do is said at each declaration below.
// (The name entry lives beside the frame and needs no seam: see name_entry.hpp.)

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include <span>
#include <vector>

#include "extraction/assets.hpp"
#include "extraction/tellan_battle.hpp"
#include "formats/rom.hpp"
#include "game-core/text/battle_result.hpp"
#include "game-core/game/title_intro.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace gba {
struct WindowSkin;
}

namespace game {

class TextRenderer;
class TitleDemo;

// The title with its opening animation, prompt and menu.
class TitleScreen {
 public:
  virtual ~TitleScreen() = default;
  // One step; the menu's action when one was chosen: 0 new game, 1 continue, 2 machine guide,
  // 3 character guide, 4 and 5 (which do nothing).
  [[nodiscard]] virtual base::Expected<std::optional<std::uint8_t>, ScriptError> step(formats::RomImage rom,
                                                                                      platform::ButtonSet buttons,
                                                                                      Windows& windows) = 0;
  // Idle with its menu closed: a Start press then plays cue 4 before the step.
  virtual bool waits_for_start() const = 0;
  // Steps spent idle; past 599 the title demo starts.
  virtual std::uint32_t idle_count() const = 0;
  // Runs the menu again at once, with the buttons held now (a choice whose screen is not there
  // comes back to it).
  [[nodiscard]] virtual base::Expected<void, ScriptError> reopen_menu(platform::ButtonSet buttons) = 0;
  virtual void draw(platform::Frame& frame) const = 0;
  // Hands its intro over to a demo (the title is then done); nothing when it has none.
  virtual std::optional<TitleIntro> take_intro() = 0;
};

// The attract-mode demo that follows an idle title.
class TitleDemoScreen {
 public:
  virtual ~TitleDemoScreen() = default;
  // One step; true once the demo has ended.
  [[nodiscard]] virtual base::Expected<bool, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                             Windows& windows) = 0;
  // The sounds its scene asked for since the last call, for the game to play.
  virtual std::vector<std::uint16_t> take_sounds() = 0;
  // Copies what the next drawing shows, once a step before the step.
  virtual void snapshot_for_draw() = 0;
  virtual void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                    const TextRenderer& renderer) const = 0;
  // The demo's own state, when it is the real one.
  virtual const TitleDemo* demo_state() const { return nullptr; }
};

// A battle boxed in the field: what the frame hands it every step and reads back at its end.
class BattleBox {
 public:
  virtual ~BattleBox() = default;
  virtual void set_play_switches(bool animations_off, bool damage_numbers_on, bool stop_achievements) = 0;
  // What the next drawing shows.
  virtual void snapshot_for_draw() = 0;
  [[nodiscard]] virtual base::Expected<void, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                             Windows& windows) = 0;
  virtual std::optional<std::uint16_t> take_song_request() = 0;
  virtual std::vector<std::uint16_t> take_sounds() = 0;
  virtual BattleOutcome outcome() const = 0;
  // Decided and in its finished phase.
  virtual bool finished() const = 0;
  virtual const BattleStats& stats() const = 0;
  virtual const extraction::BattleRequest& request() const = 0;
  // The battle's copy of the game-state image, written back when it ends.
  virtual const std::vector<std::uint8_t>& state_image() const = 0;
  // A story battle.
  virtual void set_scripted() = 0;
  virtual void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                    const TextRenderer& renderer) const = 0;
};

// A cut-scene an event plays: a text sequence or an effects scene.
class CutsceneBox {
 public:
  virtual ~CutsceneBox() = default;
  [[nodiscard]] virtual base::Expected<void, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                             Windows& windows) = 0;
  // The sound numbers an effects scene queued since the last call.
  virtual std::vector<std::uint16_t> take_sounds() = 0;
  virtual bool done() const = 0;
  // What the next drawing shows.
  virtual void snapshot_for_draw() = 0;
  virtual void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                    const TextRenderer& renderer) const = 0;
};

// The scrolling text of the ending.
class CrawlBox {
 public:
  virtual ~CrawlBox() = default;
  // One step (its step counter grows by one).
  [[nodiscard]] virtual base::Expected<void, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                               Windows& windows) = 0;
  virtual std::vector<std::uint16_t> take_sounds() = 0;
  virtual bool done() const = 0;
  virtual void snapshot_for_draw() = 0;
  virtual void draw(platform::Frame& frame) const = 0;
};

// A cut-scene number the cartridge has no scene for.
struct SceneMissing {
  friend bool operator==(const SceneMissing&, const SceneMissing&) = default;
};

// Where the frame gets its screens from.
class GameScreens {
 public:
  virtual ~GameScreens() = default;
  // The title, after the logo, a demo, a guide or a continue that fell back.
  [[nodiscard]] virtual base::Expected<std::unique_ptr<TitleScreen>, extraction::AssetError> load_title(
      formats::RomImage rom) = 0;
  // The demo for an idle title (which it takes over), or nothing to keep the title; bit 0 of
  // `alternate` chooses between the two demos, `buttons` are the ones held on the frame it starts.
  virtual std::unique_ptr<TitleDemoScreen> start_title_demo(formats::RomImage rom, std::unique_ptr<TitleScreen>& title,
                                                            std::uint64_t alternate, platform::ButtonSet buttons) = 0;
  // A battle over a copy of the image, a request and two terrain values. The real battle unless a
  // test scripts one.
  virtual std::unique_ptr<BattleBox> start_battle(formats::RomImage rom, std::span<const std::uint8_t> state_image,
                                                  const extraction::BattleRequest& request, std::uint8_t terrain_a,
                                                  std::uint8_t terrain_b);
  // Cut-scene n (`load_cutscene`, cutscene.hpp), unless a test scripts one.
  [[nodiscard]] virtual base::Expected<std::unique_ptr<CutsceneBox>, SceneMissing> load_cutscene(formats::RomImage rom,
                                                                                                 std::uint8_t scene);
  // The scrolling text (TextCrawl, crawl.hpp), unless a test scripts one.
  virtual std::unique_ptr<CrawlBox> start_text_crawl(formats::RomImage rom);
};

// The title is the real one (`TitleIntro`), and an idle title plays the title demo (`TitleDemo`).
std::unique_ptr<GameScreens> placeholder_screens();


}  // namespace game
