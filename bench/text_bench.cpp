// Window drawing: eight full windows of text (frames, three lines each, Japanese with the ROM font
// or Latin with the built-in font) drawn into one frame, and the window manager's per-step snapshot.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace {

struct Screen {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  formats::RomFont font = extraction::read_rom_font(rom).value();
  gba::WindowSkin skin = make_skin();
  game::TextRenderer renderer{rom, font.ranges, formats::extra_tiles_glyph(font)};
  game::Windows windows{rom, "Hero"};

  gba::WindowSkin make_skin() const {
    const auto asset = extraction::read_window_skin(rom).value();
    std::vector<std::uint8_t> pixels;
    for (const auto& tile : asset.tiles) pixels.insert(pixels.end(), tile.pixels.begin(), tile.pixels.end());
    return gba::WindowSkin(std::move(pixels), asset.palette.colors);
  }

  // Eight windows of 30 x 8 cells, two rows apart, each holding three full lines.
  explicit Screen(bool latin) {
    windows.set_font(game::LatinFont());
    const std::u32string text = latin ? std::u32string(U"The quick brown fox jumps over a lazy dog, ")
                                      : std::u32string(U"\u3042\u3044\u3046\u3048\u304A\u3093\u30A2\uFF01\uFF1F\uFF10");
    std::size_t next = 0;
    for (std::uint8_t n = 0; n < 8; ++n) {
      windows.open(n, 0, game::CellRect{0, static_cast<std::uint8_t>(2 * n), 30, 8}.pack(), 1);
      for (int line = 0; line < 3; ++line) {
        if (line > 0) windows.line_break(n);
        windows.put_char(n, text[next++ % text.size()]);
        // Up to the last character that still fits on the line.
        const game::Window& w = *windows.slot(n);
        while (w.widths.back() + game::character_advance(windows.font(), false, text[next % text.size()]) <=
               w.wrap_width()) {
          windows.put_char(n, text[next++ % text.size()]);
        }
      }
      windows.show(true, n);
    }
    windows.freeze_all();
  }
};

void BM_DrawEightWindows(benchmark::State& state) {
  Screen screen(state.range(0) != 0);
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  for (auto _ : state) {
    screen.windows.draw(frame, screen.skin, screen.renderer);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawEightWindows)->Arg(0)->Arg(1)->ArgName("latin")->Unit(benchmark::kMicrosecond);

void BM_FreezeAll(benchmark::State& state) {
  Screen screen(false);
  for (auto _ : state) {
    screen.windows.freeze_all();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FreezeAll)->Unit(benchmark::kMicrosecond);

}  // namespace
