// The message preview: one ROM message as the game shows it, over the first room, in a still
// window or written as a picture.

#include <algorithm>
#include <chrono>
#include <iostream>

#include "base/format.hpp"
#include "base/number.hpp"
#include "base/shown_text.hpp"
#include "extraction/rom_font.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/game/field.hpp"
#include "game-core/game/game.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "launcher/frame_dump.hpp"
#include "launcher/launch.hpp"
#include "launcher/sdl_port.hpp"

namespace launcher {

namespace {

// A message that waits for a choice, a delay or a countdown runs this many steps and is shown as
// it then stands.
constexpr int kPreviewSteps = 600;
// Colour the frame is filled with before the field is drawn over it.
constexpr platform::Rgb kPreviewBackdrop{16, 24, 48};
// Map and position of the room loaded under the message; these are passed to Field::load as they
// stand.
constexpr std::uint64_t kPreviewMap = 4;
constexpr std::uint64_t kPreviewX = 5;
constexpr std::uint64_t kPreviewY = 2;
// Window scale, used only when the preview is shown rather than dumped.
constexpr std::uint32_t kPreviewScale = 3;
// Pause between presents of a still frame, so the loop does not spin.
constexpr std::chrono::milliseconds kStillFramePause{16};

}  // namespace

base::Expected<platform::Frame, Error> preview_frame(std::span<const std::uint8_t> rom_bytes,
                                                     std::string_view string_id) {
  // The id is split at its last underscore, so "intro_12" gives table "intro" and digits "12". A
  // single leading '+' is allowed, so "intro_+12" is read the same way.
  const std::size_t split = string_id.rfind('_');
  std::string_view digits = split == std::string_view::npos ? std::string_view{} : string_id.substr(split + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return base::Unexpected(Error(fmt::format("string id {} is not <table>_<index>", base::shown_text(string_id))));
  }
  // split cannot be npos here, since an id without an underscore was rejected above.
  const std::string_view key = string_id.substr(0, split);
  const auto table = extraction::text_table_by_name(key);
  if (!table) return base::Unexpected(Error(fmt::format("unknown string table {}", base::shown_text(key))));
  const formats::RomImage rom(rom_bytes);
  // Every string of the table is decoded, so one that does not decode is reported by its id.
  auto strings = extraction::read_text_table_strings(*table, rom);
  if (!strings) return base::Unexpected(Error::from(strings.error()));
  extraction::StringPositions positions;
  positions.reserve(strings->size());
  // Offsets are kept in table order, so an entry's index selects its position.
  for (const extraction::TableString& s : *strings) positions.push_back(s.offset);

  // An index too large for any count names no entry of the table.
  const auto index = base::parse_decimal(digits);
  if (!index) {
    // Leading zeros are dropped from the reported number while at least its last digit is kept, so
    // "00123…" is reported without the two zeros.
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    return base::Unexpected(Error(fmt::format("no script string {}", digits.substr(first))));
  }
  game::ScriptRunner runner(std::string(key), std::move(positions));
  game::Windows windows(rom, std::string(game::kDefaultHeroName));
  if (auto started = runner.start(*index); !started) return base::Unexpected(Error::from(started.error()));
  for (int i = 0; i < kPreviewSteps; ++i) {
    // Waits are checked before each step, so a message already waiting for a key or a page is
    // shown as it stands. A step that returns true also ends the loop; otherwise the loop stops
    // after kPreviewSteps steps.
    if (runner.wait() == game::ScriptWait::KeyWait || runner.wait() == game::ScriptWait::PageWait) break;
    auto stepped = runner.step(rom, {}, windows);
    if (!stepped) return base::Unexpected(Error::from(stepped.error()));
    if (*stepped) break;
  }

  auto font = extraction::read_rom_font(rom);
  if (!font) return base::Unexpected(Error::from(font.error()));
  const game::TextRenderer renderer(rom, font->ranges, formats::extra_tiles_glyph(*font), game::LatinFont());
  auto skin_asset = extraction::read_window_skin(rom);
  if (!skin_asset) return base::Unexpected(Error::from(skin_asset.error()));
  std::vector<std::uint8_t> skin_tiles;
  // Each tile's pixels are appended in order into one buffer. The reservation counts 64 bytes per
  // tile and only saves reallocation.
  skin_tiles.reserve(skin_asset->tiles.size() * 64);
  for (const auto& tile : skin_asset->tiles) skin_tiles.insert(skin_tiles.end(), tile.pixels.begin(), tile.pixels.end());
  const gba::WindowSkin skin(std::move(skin_tiles), skin_asset->palette.colors);

  // Layers are drawn in order: backdrop, then field, then the message windows, each over the last.
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, kPreviewBackdrop);
  {
    auto field = game::Field::load(rom, kPreviewMap, kPreviewX, kPreviewY);
    if (!field) return base::Unexpected(Error::from(field.error()));
    field->draw(frame);
  }
  windows.draw_live(frame, skin, renderer);
  return frame;
}

// With a dump path, the frame is written as PPM and no window opens; otherwise it is shown until
// closed.
base::Expected<void, Error> preview_string(std::span<const std::uint8_t> rom, std::string_view string_id,
                                           std::string_view title, const std::optional<std::filesystem::path>& dump) {
  auto frame = preview_frame(rom, string_id);
  if (!frame) return base::Unexpected(std::move(frame).error());
  if (dump) return write_ppm(*dump, *frame);
  return show_still_frame(title, *frame);
}

// Presents the same frame repeatedly, reading events before each present. A Quit or Back event
// ends the loop successfully, while a failed present returns its error.
base::Expected<void, Error> show_still_frame(LoopPort& port, const platform::Frame& frame) {
  for (;;) {
    for (const auto& event : port.poll_events()) {
      if (std::holds_alternative<platform::PlatformEvent::Quit>(event.kind) ||
          std::holds_alternative<platform::PlatformEvent::Back>(event.kind)) {
        return {};
      }
    }
    if (auto shown = port.present(frame); !shown) return shown;
    port.sleep_for(kStillFramePause);
  }
}

base::Expected<void, Error> show_still_frame(std::string_view title, const platform::Frame& frame) {
  // The window is sized to the frame at kPreviewScale, with setup warnings going to standard
  // error; the port gets no audio output.
  auto platform = open_platform(title, frame.width, frame.height, kPreviewScale, std::cerr);
  if (!platform) return base::Unexpected(std::move(platform).error());
  SdlLoopPort port(*platform, std::nullopt);
  return show_still_frame(port, frame);
}

}  // namespace launcher
