#include "script_frames.hpp"

#include <fmt/format.h>

#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "platform/buttons.hpp"

namespace script_dump {

namespace {

constexpr platform::Rgb kBackdrop{40, 88, 96};
constexpr std::uint32_t kMarkerShown = 21;  // waiting frames until the more marker first shows

std::optional<gba::WindowSkin> read_skin(formats::RomImage rom, std::vector<std::string>& problems) {
  const auto asset = extraction::read_window_skin(rom);
  if (!asset) {
    problems.push_back(fmt::format("window skin: {}", extraction::to_string(asset.error())));
    return std::nullopt;
  }
  std::vector<std::uint8_t> pixels;
  for (const auto& tile : asset->tiles) pixels.insert(pixels.end(), tile.pixels.begin(), tile.pixels.end());
  return gba::WindowSkin(std::move(pixels), asset->palette.colors);
}

game::TextRenderer make_renderer(formats::RomImage rom, std::vector<std::string>& problems) {
  auto font = extraction::read_rom_font(rom);
  if (!font) {
    problems.push_back(fmt::format("font: {}", font.error()));
    return game::TextRenderer(rom, {}, std::nullopt);
  }
  return game::TextRenderer(rom, font->ranges, formats::extra_tiles_glyph(*font));
}

bool waits_for_a_key(game::ScriptWait wait) {
  return wait == game::ScriptWait::KeyWait || wait == game::ScriptWait::Choice || wait == game::ScriptWait::PageWait;
}

platform::ButtonSet press(platform::Button button) {
  platform::ButtonSet set;
  set.insert(button);
  return set;
}

}  // namespace

ScriptRun run_script(formats::RomImage rom, std::string_view key, std::uint64_t index,
                     std::vector<std::string>& problems, std::size_t step_limit) {
  ScriptRun run;
  const auto table = extraction::load_text_table(rom, key);
  if (!table) {
    problems.push_back(fmt::format("text table {}: {}", key, table.error()));
    return run;
  }
  if (!*table) {
    problems.push_back(fmt::format("no text table {}", key));
    return run;
  }
  const auto skin = read_skin(rom, problems);
  const game::TextRenderer renderer = make_renderer(rom, problems);
  game::Windows windows(rom, "\u30C6\u30E9");
  windows.set_font(game::LatinFont());
  game::ScriptRunner runner(std::string(key), **table);
  if (auto started = runner.start(index); !started) {
    run.error = started.error();
    return run;
  }

  const platform::ButtonSet keys[] = {press(platform::buttons::a), press(platform::buttons::start),
                                      press(platform::buttons::b)};
  std::size_t attempt = 0;
  bool pressed = false;
  for (std::size_t step = 0; step < step_limit; ++step) {
    windows.freeze_all();
    platform::ButtonSet buttons;
    const game::ScriptWait wait = runner.wait();
    if (!waits_for_a_key(wait)) {
      attempt = 0;
    } else if (!pressed && (wait == game::ScriptWait::Choice || runner.counter() >= kMarkerShown)) {
      if (attempt == 0) {
        platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, kBackdrop);
        if (skin) windows.draw(frame, *skin, renderer);
        run.frames.push_back({step, wait, std::move(frame)});
      }
      buttons = keys[attempt++ % std::size(keys)];
    }
    pressed = buttons.bits != 0;
    const auto result = runner.step(rom, buttons, windows);
    windows.take_queued_sounds();
    run.steps = step + 1;
    if (!result) {
      run.error = result.error();
      break;
    }
    if (*result) {
      run.finished = true;
      break;
    }
  }
  run.registers = runner.registers();
  return run;
}

}  // namespace script_dump
