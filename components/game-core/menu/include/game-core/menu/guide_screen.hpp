#pragma once

// The character and machine guides: an index menu of the "system" table's scripts, then the
// chapter's pages of the guide's own table one by one, with fades, a machine picture that slides in
// from the right (machine guide) or an animated portrait (character guide). The pause menu boxes
// one; the game's title side holds one as a phase, with the title kept for the opening fade.
//
// Its owner calls `update` once a game step and `draw` once a frame, and drops it at state 10.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "extraction/pictures.hpp"
#include "extraction/sprites.hpp"
#include "formats/rom.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer;
class Windows;

// The screen a guide was opened from, drawn under the opening fade.
class GuideBackdrop {
 public:
  virtual ~GuideBackdrop() = default;
  virtual void draw(platform::Frame& frame) const = 0;
};

// The machine page's pictures: the machine, the sprites of its parts, the optional background.
struct GuidePictureSet {
  gba::Palette palette;
  extraction::GuidePicture main;
  std::vector<extraction::VorakPartSprite> part_sprites;
  std::optional<extraction::GuidePicture> background;
  platform::Rgb backdrop{};
};

// Nothing when the kind has no guide picture. Without `full_colour` the machine and its parts are
// dark silhouettes (each channel divided by 8); the background keeps its colours.
[[nodiscard]] base::Expected<std::optional<GuidePictureSet>, extraction::AssetError> build_guide_picture(
    formats::RomImage rom, std::size_t kind, bool full_colour);

// The machine picture's left edge while it slides in (state 7, count c): 237 at 0 down to 112.
std::uint32_t guide_slide_x(std::uint32_t c) noexcept;

inline constexpr std::uint8_t kGuideClosed = 10;
inline constexpr std::size_t kGuidePages = 20;

class GuideScreen {
 public:
  // Reads "system", the guide's table and "characters".
  [[nodiscard]] static base::Expected<GuideScreen, GuideError> create(formats::RomImage rom, bool character_guide,
                                                                      std::vector<std::uint8_t> work,
                                                                      std::unique_ptr<GuideBackdrop> previous);

  [[nodiscard]] base::Expected<void, GuideError> update(formats::RomImage rom, platform::ButtonSet buttons,
                                                        Windows& windows);
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;
  // The darkening level of the current state.
  std::uint8_t fade_level() const noexcept;

  [[nodiscard]] base::Expected<void, GuideError> run_guide_script(formats::RomImage rom, std::uint64_t n,
                                                                  Windows& windows);
  std::uint64_t step_entry(std::uint64_t from, bool forward) const;
  void seek_known_character(bool forward);
  [[nodiscard]] base::Expected<void, GuideError> open_index(Windows& windows);

  bool page_exists(std::uint64_t index) const;
  // The character whose name string is this page, if any.
  std::optional<std::uint8_t> page_character(std::uint64_t index) const;
  bool character_known(std::uint8_t h) const;

  ScriptRunner system_runner;
  ScriptRunner guide_runner;
  std::unique_ptr<GuideBackdrop> previous;
  std::vector<std::uint8_t> work;
  std::vector<std::uint64_t> characters;
  std::optional<GuidePictureSet> picture;
  std::optional<extraction::SpriteSheet> portrait;
  std::uint8_t state = 0;
  std::uint8_t sub_state = 0;
  std::uint32_t counter = 0;
  std::uint64_t base = 0;
  std::uint64_t entry = 0;
  std::uint32_t fade_length = 37;
  std::uint32_t frame_count = 0;
  std::uint16_t previous_buttons = 0;
  bool character_guide = false;
  bool from_menu = true;
  // Story flags 0 to 29 as the index found them; given back when the guide closes.
  std::optional<std::array<bool, 30>> saved_flags;

 private:
  GuideScreen(ScriptRunner system, ScriptRunner guide);
  base::Expected<void, GuideError> load_page(formats::RomImage rom, Windows& windows);
  std::uint64_t choose_chapter(std::uint16_t line, std::uint16_t sub_line, const Windows& windows) const;
  void turn_page(bool forward);
  base::Expected<void, GuideError> run_to_end(formats::RomImage rom, ScriptRunner& r, Windows& windows);
};

}  // namespace game
