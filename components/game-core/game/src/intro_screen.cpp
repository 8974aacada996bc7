/*
 * Plays a title intro and renders it in software. The constructor flattens the tile sets and draws
 * a fixed title picture into its own layer once. It then runs the animation up to
 * kFirstShownFrame. Each advance() first applies the command queued on the previous frame, then
 * copies the working maps, scroll, brightness and picture flag into their shown copies. After that
 * it runs the intro, skip or prompt steps, which write map entries and queue the next command.
 * draw() reads those shown copies plus the control values, orders up to five layers by priority,
 * decodes each map line, composites it with blending or darkening under window masks, and packs it
 * into RGB bytes.
 */
#include "game-core/game/intro_screen.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "title_pictures.hpp"

namespace game {

namespace {

namespace tp = title_pictures;

// Shifted left by a map number (see display_map), this gives that map's enable bit in
// display_control_: maps 0..3 use 0x100..0x800.
constexpr std::uint16_t kDisplayMap0 = 0x100;
constexpr std::uint16_t kDisplayPicture = 0x1000;
constexpr std::uint16_t kDisplayWindow = 0x2000;
constexpr std::size_t kPictureLayer = 4;  // layer number of the picture layer in masks
// Index of the backdrop in Compositor::targets; blend_control_ bits 5 and 13 give its target
// flags.
constexpr std::size_t kBackdrop = 5;

std::uint16_t display_map(std::size_t m) { return static_cast<std::uint16_t>(kDisplayMap0 << m); }

// Concatenates every tile's pixels; decoding indexes a tile at tile * 64 + row * 8, so each tile
// must hold 64 one-byte pixels.
std::vector<std::uint8_t> flat(const std::vector<formats::Tile>& tiles) {
  std::vector<std::uint8_t> out;
  out.reserve(tiles.size() * 64);
  for (const auto& t : tiles) out.insert(out.end(), t.pixels.begin(), t.pixels.end());
  return out;
}

// Scales a five-bit channel to eight bits: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132, 0 stays
// 0.
std::uint8_t widen(std::uint16_t c) { return static_cast<std::uint8_t>(c * 8 + c / 4); }

struct Rgb8 {
  std::uint32_t r, g, b;
};
// Red comes from bits 0..4, green from bits 5..9 and blue from bits 10..14.
Rgb8 rgb_of(std::uint16_t bgr) { return {widen(bgr & 31), widen((bgr >> 5) & 31), widen((bgr >> 10) & 31)}; }

// A set bit 4 saturates the weight at 16, otherwise the low four bits apply; compose treats
// weights as sixteenths, so 0x10 gives 16 and 0x0C gives 12.
std::uint32_t alpha_weight(std::uint16_t field) { return (field & 0x10) != 0 ? 16u : field & 15u; }

// Drawing works on colours as words 0x00BBGGRR; a layer's word carries whether the layer is a
// first and a second blend target, and kAbsent marks a pixel where a layer shows nothing.
constexpr std::uint32_t kAbsent = 0x80000000u;
// The flags sit between the 24 colour bits and kAbsent, so OR-ing them in leaves the colour
// intact; put_row masks them off with kColour.
constexpr std::uint32_t kFirstTarget = 1u << 24;
constexpr std::uint32_t kSecondTarget = 1u << 25;
constexpr std::uint32_t kColour = 0xFFFFFFu;
// A map row as decoded: 31 tiles, enough for 240 pixels at any fine scroll.
constexpr std::size_t kRowWords = 31 * 8;

std::uint32_t word_of(std::uint16_t bgr) {
  const Rgb8 c = rgb_of(bgr);
  return c.r | c.g << 8 | c.b << 16;
}

// Two lookups built from the same palette that differ only in which bytes count as absent.
struct ColourWords {
  std::array<std::uint32_t, 256> wide;
  std::array<std::uint32_t, 256> banked;
};

// What one map shows: its entries, tile set and colour words, and its scroll.
struct MapRows {
  // Start of this map's block of kMapSide * kMapSide entries in shown_maps_, row-major.
  const std::uint16_t* entries = nullptr;
  std::span<const std::uint8_t> tiles;
  // Entries whose tile number is below this show nothing; the others index tiles at (tile -
  // first_tile) * 64.
  std::uint16_t first_tile = 0;
  bool wide = false;
  // 256 words; a 16-colour map reads the 16-word slice picked by the entry's top four bits.
  const std::uint32_t* words = nullptr;
  ScrollXY scroll;
};

// The map's pixels for screen line y, x = 0..239, from the returned pointer into `out`.
const std::uint32_t* decode_map_row(const MapRows& map, std::size_t y, std::uint32_t* out) noexcept {
  // A 256-pixel map shows its 32 x 32 entries once per 256 pixels.
  const auto py = static_cast<std::uint32_t>(static_cast<std::int32_t>(y) + map.scroll.y) & 255u;
  // Horizontal scroll wraps to 0..255; decoding starts at whole tile px / 8 and the returned
  // pointer skips the px & 7 fine pixels, e.g. scroll.x = -76 gives px = 180, tile column 22,
  // offset 4.
  const auto px = static_cast<std::uint32_t>(map.scroll.x) & 255u;
  const std::uint16_t* entries = map.entries + (py / 8) * IntroScreen::kMapSide;
  // 256-colour maps use the whole pixel byte, 16-colour maps only its low four bits.
  const std::uint8_t mask = map.wide ? 0xFF : 0x0F;
  for (std::uint32_t t = 0; t < kRowWords / 8; ++t) {
    std::uint32_t* o = out + 8 * t;
    // Columns wrap at 32, so tiles past the right edge repeat from column 0.
    const std::uint16_t entry = entries[(px / 8 + t) & 31u];
    // The low ten bits are the tile number; 0x400 mirrors horizontally, 0x800 vertically, and bits
    // 12..15 select the colour bank.
    const std::uint16_t tile = entry & 0x3FF;
    if (tile < map.first_tile) {
      std::fill(o, o + 8, kAbsent);
      continue;
    }
    // A vertically mirrored tile reads pixel row 7 - (py & 7) instead.
    const std::uint32_t ty = (entry & 0x800) != 0 ? 7 - (py & 7) : py & 7;
    const std::size_t at = static_cast<std::size_t>(tile - map.first_tile) * 64 + ty * 8;
    const std::uint32_t* words = map.wide ? map.words : map.words + (entry >> 12) * 16;
    const bool flip = (entry & 0x400) != 0;
    // When all eight bytes of the tile row lie inside the set, they are read directly; otherwise
    // each pixel is bounds-checked below.
    if (at + 8 <= map.tiles.size()) {
      const std::uint8_t* p = map.tiles.data() + at;
      if (flip) {
        for (int k = 0; k < 8; ++k) o[k] = words[p[7 - k] & mask];
      } else {
        for (int k = 0; k < 8; ++k) o[k] = words[p[k] & mask];
      }
      continue;
    }
    // A tile set that ends inside this row.
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t i = at + (flip ? 7 - k : k);
      // Pixels past the end of the tile set show nothing.
      o[k] = i < map.tiles.size() ? words[map.tiles[i] & mask] : kAbsent;
    }
  }
  // out holds 248 words from a tile boundary, so even with a fine offset of 7 there are 241 words,
  // enough for 240 pixels.
  return out + (px & 7);
}

// One line's layers into colours: the top two layers that show at a pixel, then the blend.
struct Compositor {
  // Taken from blend_control_ bits 6..7: 1 alpha-blends, 3 darkens, and any other value draws only
  // the top colour.
  std::uint32_t mode = 0;
  std::uint32_t weight1 = 0;
  std::uint32_t weight2 = 0;
  // Darkening amount in sixteenths, 0..16; 16 turns first-target pixels black.
  std::uint32_t level = 0;
  std::uint32_t backdrop = 0;
  // Target flags for layers 0..4 and the backdrop at index 5.
  std::array<std::uint32_t, 6> targets{};

  // Columns [begin, end) under the layer mask `mask`; `order` top first, `rows` by layer.
  void compose(const std::size_t* order, std::size_t layers, const std::array<const std::uint32_t*, 5>& rows,
               std::uint32_t mask, std::size_t begin, std::size_t end, std::uint32_t* out) const noexcept {
    // Starting from the backdrop means a pixel where no layer shows keeps palette colour 0 and the
    // backdrop's target flags.
    std::fill(out + begin, out + end, backdrop);
    // Blending needs bit 5 of the layer mask, so a window mask can switch effects off; mode 2
    // falls through to plain drawing.
    const bool blending = (mask & 0x20) != 0 && (mode == 1 || mode == 3);
    if (!blending) {
      // Only the top colour counts: layers bottom first, each over what lies below.
      for (std::size_t i = layers; i-- > 0;) {
        const std::size_t l = order[i];
        if ((mask >> l & 1u) == 0) continue;
        const std::uint32_t* row = rows[l];
        for (std::size_t x = begin; x < end; ++x) out[x] = (row[x] & kAbsent) != 0 ? out[x] : row[x];
      }
      return;
    }
    // under keeps the second visible colour: whenever a layer shows at x, the previous top colour
    // moves down into it.
    std::array<std::uint32_t, IntroScreen::kWidth> under;
    std::fill(under.begin() + static_cast<std::ptrdiff_t>(begin), under.begin() + static_cast<std::ptrdiff_t>(end),
              backdrop);
    for (std::size_t i = layers; i-- > 0;) {
      const std::size_t l = order[i];
      if ((mask >> l & 1u) == 0) continue;
      const std::uint32_t* row = rows[l];
      const std::uint32_t target = targets[l];
      for (std::size_t x = begin; x < end; ++x) {
        const bool shows = (row[x] & kAbsent) == 0;
        under[x] = shows ? out[x] : under[x];
        // The layer's target flags travel in the word, so the tests below know what kind of layer
        // the top and under colours came from.
        out[x] = shows ? row[x] | target : out[x];
      }
    }
    if (mode == 1) {
      for (std::size_t x = begin; x < end; ++x) {
        const std::uint32_t top = out[x];
        // Mixing happens only when the top is a first target and the colour directly under it is a
        // second target; weights 12 and 4 with a = 200 and b = 40 give (2400 + 160) / 16 = 160,
        // and the cap matters because the weights can sum to 32.
        if ((top & kFirstTarget) == 0 || (under[x] & kSecondTarget) == 0) continue;
        std::uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const std::uint32_t a = top >> shift & 255u;
          const std::uint32_t b = under[x] >> shift & 255u;
          mixed |= std::min<std::uint32_t>(255, (a * weight1 + b * weight2) / 16) << shift;
        }
        out[x] = mixed;
      }
    } else {
      for (std::size_t x = begin; x < end; ++x) {
        const std::uint32_t top = out[x];
        if ((top & kFirstTarget) == 0) continue;
        std::uint32_t dark = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const std::uint32_t a = top >> shift & 255u;
          // Subtracts level sixteenths of each channel: a = 200 at level 4 becomes 200 - 50 = 150;
          // pixels that aren't first targets keep their colour.
          dark |= (a - level * a / 16) << shift;
        }
        out[x] = dark;
      }
    }
  }
};

// A line of colour words as Rgb bytes: pairs as 8-byte stores that spill two bytes into the next
// pixel (written after), the last pair exactly.
void put_row(std::uint8_t* dst, const std::uint32_t* words) noexcept {
  // Each pair of pixels packs into six bytes; the eight-byte store writes two extra bytes that the
  // next pair overwrites.
  constexpr std::size_t kPairs = IntroScreen::kWidth / 2;
  for (std::size_t i = 0; i + 1 < kPairs; ++i) {
    const std::uint64_t pair = (words[2 * i] & kColour) | std::uint64_t{words[2 * i + 1] & kColour} << 24;
    std::memcpy(dst + 6 * i, &pair, sizeof pair);
  }
  // The last pair is stored as four plus two bytes so no byte lands past the row's 3 * kWidth
  // bytes.
  const std::uint64_t last = (words[2 * kPairs - 2] & kColour) | std::uint64_t{words[2 * kPairs - 1] & kColour} << 24;
  const auto low = static_cast<std::uint32_t>(last);
  const auto high = static_cast<std::uint16_t>(last >> 32);
  std::memcpy(dst + 6 * (kPairs - 1), &low, sizeof low);
  std::memcpy(dst + 6 * (kPairs - 1) + 4, &high, sizeof high);
}

}  // namespace

// tiles_b_ holds the raw picture bytes read by 256-colour maps; both map arrays hold four maps,
// each filled with kBlankTile.
IntroScreen::IntroScreen(const extraction::TitleGraphics& graphics)
    : tiles_a_(flat(graphics.tiles)),
      tiles_b_(graphics.picture.bytes),
      tiles_c_(flat(graphics.tiles_b)),
      intro_pieces_(graphics.intro_pieces),
      tile_maps_(4 * kMapEntries, kBlankTile),
      shown_maps_(4 * kMapEntries, kBlankTile),
      picture_layer_(kWidth * kHeight) {
  // Copies 16-colour palettes in order while they fit in palette_; any further palettes are
  // ignored.
  for (std::size_t p = 0; p < graphics.palettes.size() && 16 * p < palette_.size(); ++p) {
    std::copy(graphics.palettes[p].colors.begin(), graphics.palettes[p].colors.end(), palette_.begin() + 16 * p);
  }
  // The title picture, drawn once.
  for (const auto& row : tp::kPlacement) {
    // Only palettes 0 and 1 are used, picked by the row's low palette bit.
    const auto& colours = graphics.palettes[row.palette & 1].colors;
    for (std::size_t i = 0; i < row.count; ++i) {
      const std::size_t k = row.first + i;
      // Placement tiles 0..111 come from tiles_a_ starting at its tile 175, later ones from
      // tiles_c_ starting at tile 0: k = 0 reads tile 175 of tiles_a_, k = 112 reads tile 0 of
      // tiles_c_.
      const std::vector<std::uint8_t>& set = k <= 111 ? tiles_a_ : tiles_c_;
      const std::size_t tile = k <= 111 ? k + 175 : k - 112;
      // Tiles past the end of their set are skipped whole.
      if ((tile + 1) * 64 > set.size()) continue;
      for (std::size_t p = 0; p < 64; ++p) {
        const std::uint8_t index = set[tile * 64 + p];
        const std::int64_t x = row.x + static_cast<std::int64_t>(8 * i + p % 8);
        const std::int64_t y = row.y + static_cast<std::int64_t>(p / 8);
        // Pixel index 0 is transparent, and pixels off the screen are clipped.
        if (index == 0 || x < 0 || y < 0 || x >= std::int64_t{kWidth} || y >= std::int64_t{kHeight}) continue;
        picture_layer_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = {true,
                                                                                              colours[index & 15]};
      }
    }
  }
  picture_words_.reserve(picture_layer_.size());
  // Converted once so draw can point at a line of it directly; kAbsent marks pixels the picture
  // leaves empty.
  for (const PicturePixel& p : picture_layer_) picture_words_.push_back(p.present ? word_of(p.colour) : kAbsent);
  write_frame(2, 0);
  display_control_ = 0x1740;
  map_control_ = {2, static_cast<std::uint16_t>(1 | 1 << 8), static_cast<std::uint16_t>(1 | 2 << 8),
                  static_cast<std::uint16_t>(1 | 3 << 8)};
  blend_control_ = 0x3FFF;
  brightness_ = 31;
  fade_start_ = 4;
  scroll_ = {ScrollXY{-40, -56}, ScrollXY{-40, -56}, ScrollXY{-80, -56}, ScrollXY{-76, -64}};
  // With no command pending, the loop below calls advance(false) until kFirstShownFrame, so a new
  // screen is already part way into the intro.
  command_ = kNoCommand;
  while (frame_ < kFirstShownFrame) advance(false);
}

// A column computed as 3 - 4 wraps to a huge size_t and fails the bounds test like any other
// out-of-range position.
void IntroScreen::set_entry(std::size_t map, std::size_t row, std::size_t column, std::uint16_t entry) noexcept {
  // Every position is checked: a piece's second entry lies five rows further down.
  if (map >= 4 || row >= kMapSide || column >= kMapSide) return;
  tile_maps_[map * kMapEntries + row * kMapSide + column] = entry;
}

bool IntroScreen::advance(bool start) {
  // A start is accepted only in the prompt phase, and only once the new frame number is at least
  // phase_frame_ + 2.
  const bool accepted = start && phase_ == 2 && frame_ + 1 >= phase_frame_ + 2;
  const std::uint32_t f = frame_;
  const std::uint32_t c = ++frame_;
  // Cleared every frame; only play_skip sets it, so the blank band lasts a single frame.
  band_blank_ = false;
  // The command queued last frame runs before latch, so its brightness change shows this frame,
  // while map writes made below show from the next frame.
  apply_command();
  latch();
  if (phase_ == 0) {
    play_intro(f, c, start);
  } else if (phase_ == 1) {
    play_skip(f, c);
  }
  // Fade in from black after fade_start.
  if (c >= fade_start_ + 1 && static_cast<std::int64_t>(f) - fade_start_ < 33) {
    const std::int64_t t = std::max<std::int64_t>(0, static_cast<std::int64_t>(f) - fade_start_ - 1);
    brightness_ = static_cast<std::uint16_t>(31 - t);
  }
  step_prompt(f, c);
  // After an accepted start the prompt stops blinking and is blanked on the next frame.
  if (accepted) {
    prompt_blink_ = false;
    prompt_clear_ = 1;
    prompt_clear_frame_ = c + 1;
  }
  return accepted;
}

// Each command acts exactly once, because it is cleared after it runs.
void IntroScreen::apply_command() {
  const std::uint16_t a = argument_;
  switch (command_) {
    case 0:
      display_control_ |= display_map(3);
      blend_control_ = 0xC8;
      brightness_ = 15;
      break;
    case 1:
      brightness_ = a;
      break;
    case 2:
      blend_control_ = 0;
      brightness_ = 0;
      break;
    case 3:
      display_control_ &= static_cast<std::uint16_t>(~(display_map(0) | display_map(2)));
      break;
    case 4:
      // Sets map 2's priority to 2 and its 0x80 bit, which draw reads as the 256-colour tile set.
      map_control_[2] = static_cast<std::uint16_t>((map_control_[2] & ~0x8Fu) | 2u | 0x80u);
      display_control_ |= display_map(2);
      blend_control_ = 0xC4;
      brightness_ = 15;
      line_darkness_on_ = true;
      break;
    case 5:
      // Swaps which line-darkness buffer draw reads and the next derivation starts from.
      line_buffer_ ^= 1;
      break;
    case 6:
      blend_control_ = 0;
      brightness_ = 0;
      line_darkness_on_ = false;
      break;
    case 7:
      blend_control_ = 0x3F41;
      blend_alpha_ = 0x1000;
      map_control_[0] &= 0x70;
      display_control_ |= display_map(0);
      break;
    case 8:
      // For a = 1..16 the first weight field becomes a while the second stays at 0x10 (16).
      blend_alpha_ = static_cast<std::uint16_t>(0x1000 + a);
      break;
    case 9:
      // The first weight stays 16 while the second is 16 - a, falling from 15 to 0.
      blend_alpha_ = static_cast<std::uint16_t>(0x1010 - 256 * a);
      break;
    case 10:
      blend_control_ = 0;
      blend_alpha_ = 0;
      break;
    case 11:
      display_control_ |= kDisplayWindow;
      blend_control_ = 0x3F41;
      blend_alpha_ = 0x1000;
      window_in_ = 0x1F3F;
      window_out_ = 0x1F1F;
      break;
    case 12:
      // Crossfade: the first weight is a and the second 16 - a, e.g. a = 4 gives 4 and 12.
      blend_alpha_ = static_cast<std::uint16_t>((0x1000 - 256 * a) + a);
      break;
    case 13:
      display_control_ &= static_cast<std::uint16_t>(~kDisplayWindow);
      blend_control_ = blend_alpha_ = window_in_ = window_out_ = 0;
      break;
    case 14:
      display_control_ &= static_cast<std::uint16_t>(~display_map(0));
      break;
    case 15:
      display_control_ &= static_cast<std::uint16_t>(~(0xF00u | kDisplayPicture | kDisplayWindow));
      blend_control_ = blend_alpha_ = window_in_ = window_out_ = 0;
      line_darkness_on_ = false;
      brightness_ = 13;
      break;
    default:
      break;
  }
  command_ = kNoCommand;
}

// Copies the working state so draw sees one frame's finished writes.
void IntroScreen::latch() {
  shown_maps_ = tile_maps_;
  shown_scroll_ = scroll_;
  shown_brightness_ = brightness_;
  shown_picture_layer_on_ = picture_layer_on_;
}

// f is the frame number before the increment and c the one after.
void IntroScreen::play_intro(std::uint32_t f, std::uint32_t c, bool start) {
  // A start after frame 69 switches to the skip phase and queues command 15, which next frame
  // hides the maps, picture and window and clears blending.
  if (start && c > 69) {
    phase_ = 1;
    phase_frame_ = c;
    command_ = 15;
    return;
  }
  if (f == 68) command_ = 0;
  if (f >= 69 && f <= 82) {
    command_ = 1;
    // For f = 69..82 this sets brightness 14 down to 1.
    argument_ = static_cast<std::uint16_t>(83 - f);
  }
  if (f == 83) command_ = 2;
  if (f >= 68 && f <= 103) {
    scroll_[0].x += 1;
    scroll_[1].x += 1;
    scroll_[2].x -= 1;
    const std::uint32_t d = f - 68;
    // Counting from f = 68, every 8 frames widens the opening frame (steps 0..4) and every 4
    // frames adds an intro piece (pieces 0..8).
    if (d % 8 == 0 && d / 8 <= 4) write_opening_frame(d / 8);
    if (d % 4 == 0) write_intro_piece(d / 4);
  }
  if (f == 104) copy_frame_block();
  if (f == 119) command_ = 3;
  if (f == 120) {
    // The picture map lies at the map's origin, as the skipped title places it (the opening slid
    // map 2 left while it held the frames).
    fill_picture_map();
    scroll_[2] = {0, 0};
  }
  if (f == 121) {
    for (auto& buffer : line_darkness_) {
      // Each line gets its own number as a delay in bits 4..11 and level 15 in the low bits, so
      // lower lines start brightening later.
      for (std::size_t line = 0; line < kHeight; ++line) buffer[line] = static_cast<std::uint16_t>((line << 4) + 15);
    }
    line_buffer_ = 0;
    command_ = 4;
  }
  if (f >= 122 && title_build_ == 0) {
    derive_line_darkness();
    command_ = 5;
    // The buffer tested is the one just derived, whose swap is still queued as command 5.
    if ((line_darkness_[line_buffer_ ^ 1][0] & 15) == 0) {
      title_build_ = 1;
      build_frame_ = c;
      command_ = 6;
    }
  } else if (title_build_ != 0) {
    // Frames since the build began: the logo appears at d = 1, fades in over 16 frames, the second
    // target fades out over 16 more, and blending stops at d = 34.
    const std::uint32_t d = c - build_frame_;
    if (d == 1) {
      write_logo();
      scroll_[0] = {-8, -36};
      command_ = 7;
    } else if (d >= 2 && d <= 17) {
      command_ = 8;
      argument_ = static_cast<std::uint16_t>(d - 1);
    } else if (d >= 18 && d <= 33) {
      command_ = 9;
      argument_ = static_cast<std::uint16_t>(d - 17);
    } else if (d == 34) {
      command_ = 10;
    }
  }
  // Every fourth frame from 120 to 244, maps 1 and 3 scroll down one pixel, 32 steps in all.
  if (f >= 120 && f <= 244 && (f - 120) % 4 == 0) {
    scroll_[1].y += 1;
    scroll_[3].y += 1;
  }
  if (f == 278) {
    write_title_text();
    command_ = 11;
  }
  if (f >= 279 && f <= 294) {
    command_ = 12;
    argument_ = static_cast<std::uint16_t>(f - 278);
  }
  if (f == 295) command_ = 13;
  if (f == 296) {
    picture_layer_on_ = true;
    command_ = 14;
  }
  if (f == 297) {
    phase_ = 2;
    // 298 is the next f, so step_prompt starts blinking on the following frame.
    phase_frame_ = 298;
  }
}

void IntroScreen::play_skip(std::uint32_t f, std::uint32_t c) {
  // Frames since the skip began; the title is written at d = 1 and shown at d = 2, one frame
  // later.
  const std::uint32_t d = c - phase_frame_;
  if (d == 1) {
    // The finished title at once.
    write_logo();
    for (std::uint32_t v = 0; v <= 4; ++v) write_opening_frame(v);
    for (std::size_t i = 0; i < intro_pieces_.size(); ++i) write_intro_piece(i);
    // From the data, not from map 2: after frame 120 map 2 holds the picture map instead.
    write_frame(1, 14);
    write_title_text();
    fill_picture_map();
    scroll_[1] = {-4, -24};
    scroll_[2] = {0, 0};
    scroll_[3] = {-76, -32};
    picture_layer_on_ = true;
    map_control_[2] = static_cast<std::uint16_t>((map_control_[2] & ~0x8Fu) | 2u | 0x80u);
    // Restarts the fade from black at this frame.
    fade_start_ = f;
    blend_control_ = 0x3FFF;
  } else if (d == 2) {
    display_control_ |= static_cast<std::uint16_t>(display_map(1) | display_map(2) | display_map(3) | kDisplayPicture);
    band_blank_ = true;
    band_lines_ = 44;
  } else if (d == 36) {
    phase_ = 2;
    // phase_frame_ equals this f, so step_prompt turns blinking on later in the same advance.
    phase_frame_ = f;
  }
}

void IntroScreen::step_prompt(std::uint32_t f, std::uint32_t c) {
  if (phase_ == 2) {
    if (f == phase_frame_) prompt_blink_ = true;
    // Every 15 frames, slot (w % 150) / 15 picks a step in a 150-frame cycle; only the parts named
    // are written, so the other part keeps what it showed, e.g. slot 1 adds the second part beside
    // the first from slot 0.
    const std::uint32_t w = c > phase_frame_ + 1 ? c - phase_frame_ - 1 : 0;
    if (w % 15 == 0 && prompt_blink_) {
      switch ((w % 150) / 15) {
        case 0:
        case 3:
          write_prompt(true, false);
          break;
        case 1:
        case 4:
          write_prompt(false, true);
          break;
        case 6:
        case 8:
          write_prompt(true, true);
          break;
        case 9:
          break;
        default:
          blank_prompt();
          break;
      }
    }
  }
  // A pending clear fires only on its exact frame.
  if (prompt_clear_ != 0 && c == prompt_clear_frame_) {
    blank_prompt();
    prompt_clear_ = 0;
  }
}

// Each line's delay counts down first, then its level down to 0: 0x2F becomes 0x1F, 0x0F, 0x0E and
// so on.
void IntroScreen::derive_line_darkness() {
  const auto& from = line_darkness_[line_buffer_];
  auto& to = line_darkness_[line_buffer_ ^ 1];
  for (std::size_t line = 0; line < kHeight; ++line) {
    std::uint16_t v = from[line];
    const std::uint16_t delay = (v >> 4) & 0xFF;
    if (delay != 0) {
      v = static_cast<std::uint16_t>((v & ~0xFF0u) | ((delay - 1u) << 4));
    } else if ((v & 15) != 0) {
      v = static_cast<std::uint16_t>(v - 1);
    }
    to[line] = v;
  }
}

void IntroScreen::fill_picture_map() {
  for (const std::size_t row : {0u, 1u, 18u, 19u}) {
    for (std::size_t x = 0; x < 30; ++x) set_entry(2, row, x, 128);
  }
  // Lays 30 columns by 16 rows of consecutive 256-colour tiles row-major, from kFirstTileB through
  // kFirstTileB + 479.
  for (std::size_t row = 2; row <= 17; ++row) {
    for (std::size_t x = 0; x < 30; ++x)
      set_entry(2, row, x, static_cast<std::uint16_t>(kFirstTileB + 30 * (row - 2) + x));
  }
}

void IntroScreen::write_opening_frame(std::uint32_t v) {
  // The last left column (3 - 4) lies off the map's left edge: set_entry drops it.
  for (std::size_t row = 0; row < 4; ++row) {
    // As v goes 0..4, the left column moves from 3 to -1 and the mirrored right column from 7 to
    // 11.
    set_entry(3, row, std::size_t{3} - v, title_pictures::kOpeningFrame[row]);
    set_entry(3, row, 7 + v, static_cast<std::uint16_t>(title_pictures::kOpeningFrame[row] ^ title_pictures::kFlipH));
  }
}

void IntroScreen::write_intro_piece(std::size_t i) {
  if (i >= intro_pieces_.size()) return;
  // Bits 2..4 of a word are the column, bits 5..7 the row; bits 0..1 equal to 2 mirror the entry.
  for (const std::uint16_t w : intro_pieces_[i]) {
    const std::size_t column = (w >> 2) & 7;
    const std::size_t row = (w >> 5) & 7;
    const std::uint16_t flip = (w & 3) == 2 ? title_pictures::kFlipH : 0;
    const std::uint16_t bank = static_cast<std::uint16_t>(title_pictures::kPieceBank << 12);
    // The upper tile comes from bits 8..11 and the lower from bits 12..15, both offset by
    // kFirstTileA and drawn in bank kPieceBank.
    set_entry(1, row, column, static_cast<std::uint16_t>((kFirstTileA + ((w >> 8) & 15)) | flip | bank));
    set_entry(1, row + 5, column, static_cast<std::uint16_t>((kFirstTileA + ((w >> 12) & 15)) | flip | bank));
  }
}

// Draws the runs shifted right by column, with sides on rows 1..4 at column and at column + 14
// (mirrored).
void IntroScreen::write_frame(std::size_t map, std::size_t column) {
  for (const auto& run : tp::kSetupRuns) {
    for (std::size_t i = 0; i < run.count; ++i) {
      set_entry(map, run.row, column + run.column + i, static_cast<std::uint16_t>(run.first + i * run.step));
    }
  }
  for (std::size_t row = 1; row <= 4; ++row) {
    set_entry(map, row, column, tp::kSetupSide);
    set_entry(map, row, column + 14, static_cast<std::uint16_t>(tp::kSetupSide | tp::kFlipH));
  }
}

void IntroScreen::copy_frame_block() {
  for (std::size_t row = 0; row < 6; ++row) {
    // Copies rows 0..5, columns 0..14 of map 2 into map 1 at columns 14..28.
    for (std::size_t x = 0; x < 15; ++x) set_entry(1, row, 14 + x, map_entry(2, row, x));
  }
}

void IntroScreen::write_logo() {
  // Each run names its own map, row and start column; entries step by run.step.
  for (const auto& run : title_pictures::kLogoRuns) {
    for (std::size_t i = 0; i < run.count; ++i) {
      set_entry(run.map, run.row, run.column + i, static_cast<std::uint16_t>(run.first + i * run.step));
    }
  }
}

void IntroScreen::write_title_text() {
  for (const auto& run : title_pictures::kTitleTextRuns) {
    for (std::size_t i = 0; i < run.count; ++i) {
      set_entry(run.map, run.row, run.column + i, static_cast<std::uint16_t>(run.first + i * run.step));
    }
  }
}

void IntroScreen::write_prompt(bool first, bool second) {
  if (first) {
    for (std::size_t i = 0; i < kPromptFirstWidth; ++i) {
      set_entry(kPromptMap, kPromptRow, kPromptColumn + i, title_pictures::kPromptFirst[i]);
    }
  }
  if (second) {
    for (std::size_t i = 0; i < kPromptSecondWidth; ++i) {
      set_entry(kPromptMap, kPromptRow, kPromptColumn + kPromptFirstWidth + i, title_pictures::kPromptSecond[i]);
    }
  }
}

void IntroScreen::blank_prompt() {
  for (std::size_t i = 0; i < kPromptFirstWidth + kPromptSecondWidth; ++i) {
    set_entry(kPromptMap, kPromptRow, kPromptColumn + i, kBlankTile);
  }
}

// True only when every cell of both prompt parts holds kBlankTile.
bool IntroScreen::prompt_blank() const noexcept {
  for (std::size_t i = 0; i < kPromptFirstWidth + kPromptSecondWidth; ++i) {
    if (map_entry(kPromptMap, kPromptRow, kPromptColumn + i) != kBlankTile) return false;
  }
  return true;
}

// Does what an accepted start does in advance, but from outside advance.
void IntroScreen::clear_prompt_next_frame() noexcept {
  prompt_blink_ = false;
  prompt_clear_ = 1;
  prompt_clear_frame_ = frame_ + 1;
}

void IntroScreen::draw(platform::Frame& frame) const {
  // Replaces a frame of any other size with a new one of kWidth by kHeight.
  if (frame.width != kWidth || frame.height != kHeight) frame = platform::Frame(kWidth, kHeight, platform::Rgb{});
  // Layers top first: by priority, the picture layer first at priority 1, then the maps in order.
  std::array<std::size_t, 5> order{};
  std::size_t layers = 0;
  // Priority 0 ends up on top; the picture layer comes before the priority-1 maps, and within a
  // priority the lower map number is on top.
  for (std::uint16_t priority = 0; priority < 4; ++priority) {
    if (priority == 1 && (display_control_ & kDisplayPicture) != 0 && shown_picture_layer_on_) {
      order[layers++] = kPictureLayer;
    }
    for (std::size_t m = 0; m < 4; ++m) {
      if ((display_control_ & display_map(m)) != 0 && (map_control_[m] & 3) == priority) order[layers++] = m;
    }
  }
  Compositor compositor;
  compositor.mode = (blend_control_ >> 6) & 3;
  compositor.weight1 = alpha_weight(blend_alpha_ & 0x1F);
  compositor.weight2 = alpha_weight((blend_alpha_ >> 8) & 0x1F);
  for (std::size_t l = 0; l <= kBackdrop; ++l) {
    // Bits 0..5 mark first targets and bits 8..13 second targets.
    compositor.targets[l] = ((blend_control_ >> l & 1u) != 0 ? kFirstTarget : 0u) |
                            ((blend_control_ >> (8 + l) & 1u) != 0 ? kSecondTarget : 0u);
  }
  compositor.backdrop = word_of(palette_[0]) | compositor.targets[kBackdrop];

  // Each map's colour words by pixel byte: the whole byte for 256-colour maps, the entry's bank and
  // the low four bits for 16-colour ones; byte 0 (of either kind) shows nothing.
  ColourWords words;
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t word = word_of(palette_[i]);
    words.wide[i] = i == 0 ? kAbsent : word;
    words.banked[i] = (i & 15) == 0 ? kAbsent : word;
  }
  std::array<MapRows, 4> maps{};
  for (std::size_t m = 0; m < 4; ++m) {
    const std::uint16_t control = map_control_[m];
    const bool wide = (control & 0x80) != 0;
    const std::vector<std::uint8_t>& tiles = wide ? tiles_b_ : tiles_a_;
    // Control bits 8..9 pick which of the four entry blocks the map shows, and bit 0x80 picks the
    // 256-colour tile set.
    maps[m] = {shown_maps_.data() + ((control >> 8) & 3) * kMapEntries,
               tiles,
               wide ? kFirstTileB : kFirstTileA,
               wide,
               wide ? words.wide.data() : words.banked.data(),
               shown_scroll_[m]};
  }

  const bool window_on = (display_control_ & kDisplayWindow) != 0;
  std::array<std::array<std::uint32_t, kRowWords>, 4> decoded;
  std::array<const std::uint32_t*, kBackdrop> rows{};
  std::array<std::uint32_t, kWidth> out;
  for (std::size_t y = 0; y < kHeight; ++y) {
    compositor.level = std::min<std::uint32_t>(shown_brightness_, 16);
    if (line_darkness_on_ && y >= 1) compositor.level = line_darkness_[line_buffer_][y - 1] & 15u;
    // The window's masks: inside it for lines 64..87 except the last column.
    const bool inside = window_on && y >= 64 && y <= 87;
    // Outside the window, layers and effects follow window_out_; with no window, all five layers
    // and blending are allowed.
    const std::uint32_t outer = window_on ? window_out_ & 0x3Fu : 0x3Fu;
    const std::uint32_t inner = inside ? window_in_ & 0x3Fu : outer;
    // A blank line composes no layers, leaving only the backdrop.
    const bool blank = band_blank_ && y < band_lines_;
    const std::size_t shown = blank ? 0 : layers;
    for (std::size_t i = 0; i < shown; ++i) {
      const std::size_t l = order[i];
      // Lines are decoded only for layers that either mask can show.
      if (((inner | outer) >> l & 1u) == 0) continue;
      rows[l] = l == kPictureLayer ? picture_words_.data() + y * kWidth
                                   : decode_map_row(maps[l], y, decoded[l].data());
    }
    // The inner mask covers columns 0..kWidth - 2 and the outer one the last column, so the window
    // never reaches that column.
    compositor.compose(order.data(), shown, rows, inner, 0, kWidth - 1, out.data());
    compositor.compose(order.data(), shown, rows, outer, kWidth - 1, kWidth, out.data());
    // Each pixel takes three bytes, matching the six bytes put_row writes per pair.
    put_row(reinterpret_cast<std::uint8_t*>(frame.pixels.data() + y * kWidth), out.data());
  }
}

}  // namespace game
