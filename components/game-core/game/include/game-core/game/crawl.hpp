#pragma once

// The scrolling-text scene: lines of the text sprite rise through a band in the middle of the screen
// over a drifting picture, with an animated sprite in the corner, its own songs and a fade in and
// out. An event starts it; the field steps it once a step, takes its song cues, refreshes its drawing
// copy and drops it once it is done.
//
// Everything it shows comes from the cartridge: what cannot be read is left out (a black band, no
// text, no corner sprite), never an error. Its positions are kept in wrapping unsigned arithmetic, so
// no sequence from the cartridge can overflow them, and every sequence reaches its ending: an entry
// that would never move its lines up is skipped, a line that jumps past the top is gone, and the
// last entry's ending starts once its first line has reached y 64.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "extraction/pictures.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "gba-runtime/ppu/scanline.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/video.hpp"

namespace game {

// One line of text on screen.
struct CrawlLine {
  std::int32_t x = 0;      // pixels
  std::int32_t y = 0;      // 16.16 pixels, the line's top
  std::uint8_t frame = 0;  // of the text sprite
  bool visible = false;
  bool active = false;
  friend bool operator==(const CrawlLine&, const CrawlLine&) = default;
};

// What a drawing shows, copied once a step.
struct CrawlSnapshot {
  bool has_frame = false;
  std::size_t frame = 0;  // the corner sprite's frame
  std::vector<CrawlLine> lines;
  std::uint8_t fade = 31;
};

enum class CrawlState : std::uint32_t { Waiting = 0, Scrolling = 1, Ending = 2 };

class TextCrawl {
 public:
  static constexpr std::uint8_t kPicture = 53;
  static constexpr std::size_t kCornerSprite = 126;
  static constexpr std::size_t kTextSprite = 127;
  static constexpr std::size_t kTextAnimations = 85;
  static constexpr std::uint8_t kBackdrop = 53;
  static constexpr std::uint32_t kFirstEntryStep = 50;
  static constexpr std::uint32_t kEndingSteps = 818;
  static constexpr std::uint32_t kSongStep = 2;
  static constexpr std::uint16_t kSong = 2;
  static constexpr std::uint16_t kClosingSong = 0;
  static constexpr std::uint32_t kClosingSongStep = 817;
  static constexpr std::uint32_t kFadeOutStep = 603;
  static constexpr std::int32_t kCornerX = 160;
  static constexpr std::int32_t kCornerY = 144;
  static constexpr std::size_t kBandTop = 16;
  static constexpr std::size_t kBandBottom = 144;  // exclusive
  static constexpr std::size_t kTearRow = 100;

  // Reads picture 53, the corner sprite and the text sprite, and the sequence, then runs the first
  // step (with step count 0).
  explicit TextCrawl(formats::RomImage rom);
  // From pieces already read, for tests and benchmarks; also runs the first step.
  TextCrawl(std::optional<extraction::CrawlPicture> picture, std::optional<extraction::BattleSprite> corner,
            std::optional<extraction::BattleSprite> text, std::vector<extraction::CrawlStep> sequence);

  // The owner's step: the count grows by one, then the scene steps.
  void advance();
  // One step at the current `frame_count`.
  void step();
  // Refreshes the drawing copy.
  void snapshot();
  // Draws the drawing copy and the band into a 240 x 160 frame.
  void draw(platform::Frame& frame) const;
  // The songs queued since the last call, in order.
  std::vector<std::uint16_t> take_cues();
  // In its ending and 818 steps into it: its owner drops it.
  bool done() const noexcept;

  const CrawlSnapshot& shown() const noexcept { return shown_; }

  gba::Palette palette;
  std::optional<extraction::Tiles8> picture;
  std::optional<extraction::BattleSprite> animated_sprite;
  std::optional<extraction::BattleSprite> text_sprite;
  std::vector<extraction::CrawlStep> sequence;
  std::vector<CrawlLine> lines;
  std::vector<std::uint16_t> cues;
  CrawlState state = CrawlState::Waiting;
  std::uint32_t state_frame = kFirstEntryStep;
  std::size_t entry_index = 0;
  std::array<std::int32_t, gba::kScanlines> raster_offsets{};
  std::array<std::int32_t, gba::kScanlines> line_offsets{};
  std::array<std::int32_t, gba::kScanlines> previous_line_offsets{};
  std::size_t anim_index = 0;
  std::uint32_t anim_timer = 1;
  std::uint32_t frame_count = 0;
  std::int32_t scroll = 0;  // 16.16 pixels
  std::uint8_t raster_state = 0;
  std::uint8_t fade_level = 31;  // 0 to 31, 31 black

 private:
  void start_entry(std::uint32_t n);
  void scroll_entry(std::uint32_t n);
  void start_ending(std::uint32_t n);
  void animate_corner();
  void draw_lines(const gba::Palette16& colours, std::int32_t dx, std::int32_t dy) const;

  CrawlSnapshot shown_;
  mutable gba::SpriteLayer layer_;
};

// An entry whose lines would never rise: speed 0, or 0x80000000 and more (a fall in 32 bits).
bool crawl_entry_skipped(const extraction::CrawlStep& entry) noexcept;

}  // namespace game
