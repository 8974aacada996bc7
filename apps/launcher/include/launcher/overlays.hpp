#pragma once

// What the launcher draws over the game's picture: the "MUTE" label, the fast-forward marker and
// the quit question, in the built-in Latin font.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game-core/text/hooks.hpp"
#include "game-core/text/latin_font.hpp"
#include "launcher/game_loop.hpp"
#include "platform/video.hpp"

namespace launcher {

// The text of a "port/..." key.
using TextSource = std::function<std::string(std::string_view key)>;

// The key's text from the game's hooks (an installed translation answers first), else the built-in
// default.
std::string game_port_text(const game::HookList& hooks, std::string_view key);

struct QuitQuestion {
  std::uint16_t reference_buttons = 0;  // for the owner's press detection, not drawn
  std::uint8_t yes_selected = 0;        // 1: Yes is selected
  std::uint8_t warning = 1;             // 0 without the warning line, 1 with it, 2 hidden
};

namespace overlay_colours {
inline constexpr platform::Rgb kLabel{248, 248, 248};
inline constexpr platform::Rgb kShadow{0, 0, 0};
inline constexpr platform::Rgb kPanelBorder{96, 120, 176};
inline constexpr platform::Rgb kPanelInside{16, 26, 58};
inline constexpr platform::Rgb kQuestion{232, 236, 248};
inline constexpr platform::Rgb kWarning{240, 200, 96};
inline constexpr platform::Rgb kNotSelected{140, 152, 184};
inline constexpr platform::Rgb kMark{248, 208, 72};
}  // namespace overlay_colours

// "MUTE" at the top right with its shadow; gives the width it reserves at the right edge for the
// fast-forward marker (its own width and 4).
std::uint32_t draw_mute_label(platform::Frame& frame, const game::LatinFont& font);

// ">>{factor}X" left of the reserved width at the top right, when shown.
void draw_fast_forward_indicator(std::uint32_t factor, bool shown, platform::Frame& frame, const game::LatinFont& font,
                                 std::uint32_t reserved);

// Dims the picture and draws the question panel with its answers; nothing when the warning byte
// says hidden.
void draw_quit_question(const QuitQuestion& question, platform::Frame& frame, const game::LatinFont& font,
                        const TextSource& text);

// The game loop's overlays: the question there always carries the warning line.
class LauncherOverlays final : public LoopOverlays {
 public:
  LauncherOverlays(const game::LatinFont& font, TextSource text) : font_(font), text_(std::move(text)) {}
  void draw(platform::Frame& frame, const OverlayState& state) override;

 private:
  const game::LatinFont& font_;
  TextSource text_;
};

}  // namespace launcher
