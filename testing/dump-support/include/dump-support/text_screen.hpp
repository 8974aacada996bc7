#pragma once

// What the text tools need to draw windows as the screen shows them: the cartridge's window skin and
// font, and a 240 x 160 frame on the tools' backdrop.

#include <optional>
#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace dump_support {

inline constexpr platform::Rgb kBackdrop{40, 88, 96};

// The window skin, or nothing (named in `problems`) when the image has none.
std::optional<gba::WindowSkin> read_skin(formats::RomImage rom, std::vector<std::string>& problems);

// A renderer with the cartridge's font; without one (named in `problems`) it draws no ROM glyphs.
game::TextRenderer make_renderer(formats::RomImage rom, std::vector<std::string>& problems);

// A screen-sized frame of the backdrop.
platform::Frame blank_screen();

// The windows drawn over a blank screen.
platform::Frame draw_screen(const game::Windows& windows, const gba::WindowSkin& skin,
                            const game::TextRenderer& renderer);

}  // namespace dump_support
