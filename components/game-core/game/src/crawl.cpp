/*
 * Plays a scrolling text sequence over a picture band with an animated corner sprite. The
 * constructor reads the picture, the two sprites and the step list from the ROM image and runs
 * step() once for frame 0. After that, advance() runs step() once per frame. step() moves the
 * band's scroll and fade, then drives a Waiting/Scrolling/Ending state machine over the sequence
 * entries and queues sound cues for take_cues() to drain. snapshot() copies the line, corner-frame
 * and fade state into shown_, which draw() renders from. draw() reads the band offsets directly
 * and does not take them from the snapshot.
 */
#include "game-core/game/crawl.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "game-core/battle/scene.hpp"

namespace game {

namespace {

// One pixel in the 16.16 fixed point used for line heights and the scroll.
constexpr std::uint32_t kPixel = 0x10000;
constexpr std::uint32_t kScrollStep = 4096;  // a sixteenth of a pixel
// Frame count from which the scroll, the band offsets, the fade-in and the corner animation all
// run.
constexpr std::uint32_t kMotionStep = 10;
constexpr std::uint32_t kFadeInStep = 16;
// From frame kFadeInStep to here the fade is kFadeInEnd - n: frame 16 gives 31, which is black,
// and frame 47 gives 0.
constexpr std::uint32_t kFadeInEnd = 47;
constexpr std::uint8_t kBlackLevel = 31;
// draw() shows a plain black frame while the fade is above this level.
constexpr std::uint8_t kDarkest = 15;  // the darkest level that still draws
// Frames waited after one entry's lines have all left before the next entry starts.
constexpr std::uint32_t kEntryGap = 2;
constexpr std::int32_t kFirstLineX = 136;
constexpr std::int32_t kLineX = 144;
constexpr std::uint32_t kLineTop = 160;
constexpr std::uint32_t kLineSpacing = 16;
// A line is marked visible once its 16.16 height drops below 160 pixels.
constexpr std::int32_t kShownBelow = 160 << 16;
// On the last entry, the ending starts as soon as the first line reaches 64 pixels, without
// waiting for the lines to leave.
constexpr std::int32_t kEndingLine = 64 << 16;
constexpr std::size_t kPictureColumns = 32;  // tiles a row

// The subtraction is done in unsigned arithmetic, so it wraps modulo 2^32 instead of overflowing a
// signed value; INT32_MIN less 1 gives INT32_MAX.
std::int32_t wrapping_sub(std::int32_t a, std::uint32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - b);
}

// Copies the picture's colours into a zeroed bank starting at entry `start`, cut off at the bank's
// end. If start is two below the bank size, only two colours land. With no picture, or a start
// past the end, the bank stays all zero.
gba::Palette picture_palette(const std::optional<extraction::CrawlPicture>& picture) {
  std::array<std::uint16_t, gba::kPaletteSize> bank{};
  if (picture && picture->start < bank.size()) {
    const std::size_t count = std::min(picture->colours.size(), bank.size() - picture->start);
    std::copy_n(picture->colours.begin(), count, bank.begin() + static_cast<std::ptrdiff_t>(picture->start));
  }
  return gba::palette_from_bgr555(bank);
}

// A step that is out of range and a duration of zero both count as one frame, so the corner timer
// always has a positive value.
std::uint32_t step_duration(const extraction::SpriteAnimation& animation, std::size_t step) noexcept {
  if (step >= animation.steps.size()) return 1;
  return std::max<std::uint32_t>(1, animation.steps[step].duration);
}

void draw_frame(gba::SpriteLayer& layer, const extraction::BattleSprite& sprite, std::size_t frame,
                const gba::Palette16& colours, std::int32_t x, std::int32_t y) {
  // A frame index past the sprite's frames draws nothing.
  if (frame >= sprite.frames.size()) return;
  for (const extraction::BattlePiece& piece : sprite.frames[frame]) {
    gba::draw_sprite(layer, sprite.tiles, colours, gba::sprite_piece_from_bytes(piece.first_tile, piece.bytes), x, y,
                     false);
  }
}

// Every row's offset: the scroll less the row's raster offset, in wrapping arithmetic.
void crawl_offsets_from(std::int32_t scroll, std::span<const std::int32_t, gba::kScanlines> raster,
                        std::span<std::int32_t, gba::kScanlines> out) noexcept {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = wrapping_sub(scroll, static_cast<std::uint32_t>(raster[i]));
}

// Row y of the band: the sprite layer where it is set, else the picture shifted by `shift` columns.
void crawl_band_row(platform::Frame& frame, const gba::SpriteLayer& layer, const extraction::Tiles8* picture,
                    const gba::Palette& palette, std::size_t y, std::uint32_t shift) {
  const std::size_t width = std::min(frame.width, gba::kSpriteLayerWidth);
  // Picture tile row 0 lines up with screen row 16. For y = 20, y / 8 - 2 is 0, so the lookup
  // starts at the picture's first tile row.
  const std::size_t tile_row = kPictureColumns * (y / 8 - 2);
  platform::Rgb* row = frame.pixels.data() + y * frame.width;
  const gba::SpriteTexel* texels = &layer.at(0, y);
  for (std::size_t x = 0; x < width; ++x) {
    // Sprite texels cover the picture. Where neither is present, the pixel keeps the black fill
    // from draw().
    if (texels[x].drawn != 0) {
      row[x] = texels[x].colour;
    } else if (picture != nullptr) {
      // The column wraps every 256 pixels, so the picture repeats sideways as the scroll runs.
      const std::size_t c = (x + shift) & 0xFFu;
      // Tiles hold 64 bytes, 8 by 8, and sit kPictureColumns to a row. For c = 10 and y = 17 this
      // gives (1 + 0) * 64 + 1 * 8 + 2 = 74.
      const std::size_t at = (c / 8 + tile_row) * 64 + (y % 8) * 8 + c % 8;
      // An index past the picture's bytes reads colour entry 0.
      row[x] = palette[at < picture->bytes.size() ? picture->bytes[at] : 0];
    }
  }
}

}  // namespace

bool crawl_entry_skipped(const extraction::CrawlStep& entry) noexcept {
  // Entries with a speed of zero, or a speed with the top bit set, are passed over by start_entry.
  return entry.speed == 0 || entry.speed >= 0x80000000u;
}

// A sequence that cannot be read becomes empty, and the crawl then goes straight from Waiting to
// Ending.
TextCrawl::TextCrawl(formats::RomImage rom)
    : TextCrawl(extraction::read_crawl_picture(rom, kPicture), extraction::read_effect_sprite(rom, kCornerSprite),
                extraction::read_effect_sprite_sized(rom, kTextSprite, kTextAnimations),
                extraction::read_crawl_sequence(rom).value_or(std::vector<extraction::CrawlStep>{})) {}

TextCrawl::TextCrawl(std::optional<extraction::CrawlPicture> picture_read,
                     std::optional<extraction::BattleSprite> corner, std::optional<extraction::BattleSprite> text,
                     std::vector<extraction::CrawlStep> steps)
    : palette(picture_palette(picture_read)),
      animated_sprite(std::move(corner)),
      text_sprite(std::move(text)),
      sequence(std::move(steps)) {
  // The palette was built in the initializer list before this line moves the tiles out of
  // picture_read.
  if (picture_read) picture = std::move(picture_read->tiles);
  // The corner's timer is seeded with the duration of its first animation step.
  if (animated_sprite) anim_timer = step_duration(animated_sprite->first_animation, 0);
  // Runs frame 0 so that the offsets, fade and state exist before the first advance() or draw().
  step();
}

void TextCrawl::advance() {
  ++frame_count;
  step();
}

void TextCrawl::step() {
  const std::uint32_t n = frame_count;
  // The offsets from the step before are kept because draw() uses them for the rows above
  // kTearRow.
  previous_line_offsets = line_offsets;
  // frame_count only rises, so this cue is queued at most once.
  if (n == kSongStep) cues.push_back(kSong);
  if (n >= kMotionStep) {
    // The scroll drops by a sixteenth of a pixel per frame and wraps rather than stopping.
    scroll = wrapping_sub(scroll, kScrollStep);
    // Backdrop 53 only drifts its bands: no wave table is needed.
    gba::apply_scanline_effect({}, kBackdrop, raster_offsets, raster_state);
    crawl_offsets_from(scroll, raster_offsets, line_offsets);
    if (n >= kFadeInStep) fade_level = n <= kFadeInEnd ? static_cast<std::uint8_t>(kFadeInEnd - n) : 0;
  }
  switch (state) {
    case CrawlState::Waiting:
      // A Waiting crawl with no entries left goes to Ending; otherwise the next entry starts once
      // state_frame is reached.
      if (entry_index >= sequence.size()) {
        start_ending(n);
      } else if (n >= state_frame) {
        start_entry(n);
      }
      break;
    case CrawlState::Scrolling:
      scroll_entry(n);
      break;
    case CrawlState::Ending: {
      // t counts frames since the ending began. From kFadeOutStep the fade rises one level per
      // frame and holds at kBlackLevel, 31 frames later.
      const std::uint32_t t = n - state_frame;
      if (t >= kFadeOutStep)
        fade_level = static_cast<std::uint8_t>(std::min<std::uint32_t>(t - kFadeOutStep, kBlackLevel));
      if (t == kClosingSongStep) cues.push_back(kClosingSong);
      break;
    }
  }
  // The corner animates after the state machine, so it only moves from kMotionStep on.
  if (n >= kMotionStep) animate_corner();
}

void TextCrawl::start_entry(std::uint32_t n) {
  while (entry_index < sequence.size() && crawl_entry_skipped(sequence[entry_index])) ++entry_index;
  if (entry_index >= sequence.size()) {
    start_ending(n);
    return;
  }
  const extraction::CrawlStep& entry = sequence[entry_index];
  lines.clear();
  for (std::size_t k = 0; k < entry.lines.size(); ++k) {
    const std::uint32_t top = kLineTop + kLineSpacing * static_cast<std::uint32_t>(k);
    lines.push_back(CrawlLine{.x = k == 0 ? kFirstLineX : kLineX,
                              .y = static_cast<std::int32_t>(top << 16),
                              .frame = entry.lines[k],
                              .visible = false,
                              .active = true});
  }
  state = CrawlState::Scrolling;
  // The new lines move on the same frame the entry starts.
  scroll_entry(n);
}

void TextCrawl::scroll_entry(std::uint32_t n) {
  // The entry's speed is subtracted from each line's 16.16 height every frame, so a speed of
  // 0x10000 moves one pixel a frame.
  const std::uint32_t speed = sequence[entry_index].speed;
  bool any_active = false;
  for (CrawlLine& line : lines) {
    if (!line.active) continue;
    // Wrapping subtraction keeps any speed defined. A line that wraps around lands below kPixel or
    // far down, and the check below sorts it.
    line.y = wrapping_sub(line.y, speed);
    // A line that jumped past the top is gone as well: it would never come back down.
    if (line.y < static_cast<std::int32_t>(kPixel)) {
      line.visible = false;
      line.active = false;
    } else {
      // Once visible, a line stays visible until it passes the top.
      if (line.y < kShownBelow) line.visible = true;
      any_active = true;
    }
  }
  // The ending check uses the first line only and applies only to the last entry.
  const bool last = entry_index + 1 >= sequence.size();
  if (last && !lines.empty() && lines.front().y <= kEndingLine) {
    start_ending(n);
  } else if (!any_active) {
    // When every line has gone, the next entry follows after kEntryGap frames, or the ending
    // starts if none are left.
    ++entry_index;
    if (entry_index >= sequence.size()) {
      start_ending(n);
    } else {
      state = CrawlState::Waiting;
      state_frame = n + kEntryGap;
    }
  }
}

void TextCrawl::start_ending(std::uint32_t n) {
  state = CrawlState::Ending;
  state_frame = n;
}

void TextCrawl::animate_corner() {
  if (!animated_sprite) return;
  const extraction::SpriteAnimation& animation = animated_sprite->first_animation;
  // The timer counts down to 1. On that frame the step index moves on, wrapping to 0, and the
  // timer reloads with the new step's duration.
  if (anim_timer >= 2) {
    --anim_timer;
    return;
  }
  // An animation with no steps keeps the index at 0 because of the max with 1.
  anim_index = (anim_index + 1) % std::max<std::size_t>(1, animation.steps.size());
  anim_timer = step_duration(animation, anim_index);
}

void TextCrawl::snapshot() {
  const extraction::SpriteAnimation* animation = animated_sprite ? &animated_sprite->first_animation : nullptr;
  // With no corner sprite, or an index past the steps, no corner frame is shown.
  shown_.has_frame = animation != nullptr && anim_index < animation->steps.size();
  shown_.frame = shown_.has_frame ? animation->steps[anim_index].frame : 0;
  // draw() reads only this copy, so it shows the lines as they stood at the last snapshot.
  shown_.lines.assign(lines.begin(), lines.end());
  shown_.fade = fade_level;
}

// Hands back the queued cues and leaves the queue empty.
std::vector<std::uint16_t> TextCrawl::take_cues() { return std::exchange(cues, {}); }

bool TextCrawl::done() const noexcept {
  // Both values are unsigned. state_frame was set from an earlier frame_count, so the difference
  // does not wrap.
  return state == CrawlState::Ending && frame_count - state_frame >= kEndingSteps;
}

void TextCrawl::draw_lines(const gba::Palette16& colours, std::int32_t dx, std::int32_t dy) const {
  for (const CrawlLine& line : shown_.lines) {
    if (!line.visible) continue;
    // The whole-pixel height is the 16.16 value shifted right by 16. draw() calls this only when
    // text_sprite is present.
    draw_frame(layer_, *text_sprite, line.frame, colours, line.x + dx, (line.y >> 16) + dy);
  }
}

void TextCrawl::draw(platform::Frame& frame) const {
  // The frame is cleared before the fade test, so a fully faded frame is plain black.
  frame.fill(platform::Rgb{});
  if (shown_.fade > kDarkest) return;

  // layer_ is rebuilt on every draw from the snapshot state.
  layer_.clear();
  if (text_sprite) {
    draw_lines(gba::Palette16::from_bgr555(text_sprite->palette.colors), 0, 0);
    // The shadow, one pixel right and down, behind the letters.
    draw_lines(gba::Palette16{}, 1, 1);
  }
  if (animated_sprite && shown_.has_frame) {
    draw_frame(layer_, *animated_sprite, shown_.frame, gba::Palette16::from_bgr555(animated_sprite->palette.colors),
               kCornerX, kCornerY);
  }

  // Rows are clipped to the frame, the sprite layer and the band's bottom edge.
  const std::size_t bottom = std::min({frame.height, gba::kSpriteLayerHeight, kBandBottom});
  for (std::size_t y = kBandTop; y < bottom; ++y) {
    // The upper rows still show the previous step's offsets, so the picture tears at row 100.
    const auto& offsets = y < kTearRow ? previous_line_offsets : line_offsets;
    // Row y takes the offset stored for row y - 1. Its top 16 bits are the whole-pixel column
    // shift, read as unsigned so that a wrapped scroll still maps into the 0–255 column range.
    crawl_band_row(frame, layer_, picture ? &*picture : nullptr, palette, y,
                   static_cast<std::uint32_t>(offsets[y - 1]) >> 16);
  }
  // The fade level from the snapshot darkens the whole frame, band and sprites alike.
  frame.darken(shown_.fade);
}

}  // namespace game
