/*
 * Helpers for the text-layer tests. They build a window skin from romkit's tiles, find skin tiles
 * and fixture glyphs in a drawn frame, load the fixture font and its renderer, and provide a
 * GameHook that logs events and gives set answers. The pixel probes look for exact colours through
 * the skin's palette or a given one, so they only find what was drawn with those same colours.
 */
#pragma once

// Shared pieces of the text-layer tests: skins from romkit, a renderer over the fixture font, a
// hook that records what it hears, and pixel probes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extraction/rom_font.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/text_renderer.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"
#include "romkit/fixture.hpp"
#include "romkit/font.hpp"
#include "romkit/window_skin.hpp"

namespace text_test {

inline gba::WindowSkin skin_of(std::size_t tiles) {
  std::vector<std::uint8_t> pixels;
  // Tiles are joined end to end. tile_at reads them as 64 palette indices per tile, one byte per
  // pixel.
  for (const auto& t : romkit::window_skin_tiles(tiles)) pixels.insert(pixels.end(), t.begin(), t.end());
  return gba::WindowSkin(std::move(pixels), romkit::window_skin_colours());
}

// The skin tile whose pixels fill the 8 x 8 block at (x, y), or -1 (tile 0 never counts: it is
// only ever drawn by mistake).
inline int tile_at(const platform::Frame& frame, const gba::WindowSkin& skin, std::int64_t x, std::int64_t y) {
  // Tiles are tried in order and the first match wins, so two identical tiles always report the
  // lower index.
  const std::size_t count = skin.tiles.size() / 64;
  for (std::size_t n = 1; n < count; ++n) {
    bool same = true;
    for (std::size_t i = 0; i < 64 && same; ++i) {
      const std::int64_t px = x + static_cast<std::int64_t>(i % 8);
      const std::int64_t py = y + static_cast<std::int64_t>(i / 8);
      // A block that reaches past any edge of the frame always gives -1. Either this return fires,
      // or no tile matched before the edge.
      if (px < 0 || py < 0 || px >= static_cast<std::int64_t>(frame.width) ||
          py >= static_cast<std::int64_t>(frame.height)) {
        return -1;
      }
      // Each pixel is compared as the colour its skin palette index maps to, not as the index
      // itself.
      same = frame.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py)) ==
             skin.palette.colours[skin.tiles[n * 64 + i]];
    }
    if (same) return static_cast<int>(n);
  }
  return -1;
}

inline int tile_at_cell(const platform::Frame& frame, const gba::WindowSkin& skin, std::int64_t cx, std::int64_t cy) {
  // Cell coordinates are in 8-pixel units, so cell (2, 3) is checked at pixel (16, 24).
  return tile_at(frame, skin, cx * 8, cy * 8);
}

// True when every pixel of the glyph that is not paper (1) shows its palette colour at (x, y).
inline bool glyph_drawn_at(const platform::Frame& frame, const formats::FontGlyph& glyph, const gba::Palette16& palette,
                           std::size_t x, std::size_t y) {
  bool any = false;
  // A glyph has 128 entries, laid out as 8 pixels wide by 16 rows. The caller must keep that box
  // inside the frame.
  for (std::size_t i = 0; i < 128; ++i) {
    if (glyph[i] == 1) continue;
    any = true;
    // Only the low four bits of a glyph entry choose the palette colour.
    if (frame.at(x + i % 8, y + i / 8) != palette.colours[glyph[i] & 15]) return false;
  }
  // A glyph that is all paper never counts as drawn.
  return any;
}

struct FixtureFont {
  // The members are built in the order they are declared, and font reads rom, so rom must stay
  // first.
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  formats::RomFont font = extraction::read_rom_font(rom).value();
  romkit::FontFixture design = romkit::font_fixture();

  // Without the fallback, the renderer gets no glyph made from the font's extra tiles.
  game::TextRenderer renderer(bool with_fallback = true) const {
    return game::TextRenderer(rom, font.ranges,
                              with_fallback ? std::optional(formats::extra_tiles_glyph(font)) : std::nullopt);
  }
  // The code must be one the fixture design contains.
  const formats::FontGlyph& glyph(std::uint16_t code) const { return *romkit::fixture_glyph(design, code); }
};

// Records every event it hears and may answer questions.
class RecordingHook : public game::GameHook {
 public:
  // Passing one log to several hooks puts all their events into a single list, in the order they
  // were heard. With no log, the hook makes its own.
  explicit RecordingHook(std::string name, std::shared_ptr<std::vector<game::GameEvent>> log = nullptr)
      : name_(std::move(name)), log_(log ? std::move(log) : std::make_shared<std::vector<game::GameEvent>>()) {}

  std::string_view name() const override { return name_; }
  void on_event(const game::GameEvent& event) override { log_->push_back(event); }
  std::optional<std::uint32_t> place_window(std::string_view, std::uint64_t, std::uint8_t, std::uint8_t,
                                            std::uint32_t) const override {
    // It gives the same answer whatever the arguments; by default there is none.
    return rect;
  }
  std::optional<std::string> message_text(std::string_view table, std::uint64_t script,
                                          std::uint64_t offset) const override {
    // Every offset that is asked for is recorded, even when no text is set.
    asked_offsets->push_back(offset);
    if (!text) return std::nullopt;
    // With text "hi", table "dialogue" and script 3, the answer is "hi/dialogue/3".
    return *text + "/" + std::string(table) + "/" + std::to_string(script);
  }

  std::shared_ptr<std::vector<game::GameEvent>> log() const { return log_; }

  std::optional<std::uint32_t> rect;
  std::optional<std::string> text;
  // Held behind a shared pointer so the const member function can add to the list, and copies of
  // the hook record into the same list.
  std::shared_ptr<std::vector<std::uint64_t>> asked_offsets = std::make_shared<std::vector<std::uint64_t>>();

 private:
  std::string name_;
  std::shared_ptr<std::vector<game::GameEvent>> log_;
};

inline constexpr platform::Rgb kBackdrop{7, 77, 177};

}  // namespace text_test
