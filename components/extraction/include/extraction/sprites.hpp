#pragma once

// Animated sprites in their three forms: the numbered sprite table (map objects among others), the
// sprite of a Vorak kind kept in its Vorak record, and the part sprites mounted on a Vorak kind.
// Offsets are revision-1 offsets, moved for revision 0; stored pointers are never moved.
//
//   table                      offset (revision 1)   entry
//   sprite table               0x318DFC + 32 id      see read_sprite (291 records)
//   Vorak records              0x670210 + 76 kind    +10/+14/+18 part ids, +48..+63 sprite entry
//   part graphics, slots 0, 2  0x6F6E44 + 16 part    see read_vorak_part_sprites
//   part graphics, slot 1      0x6F77C4 + 16 part    as slots 0 and 2
//   pose records               0x6E78EC + 28 kind    two arrays of seven i16: x, then y
//
// The animation list, step list and frame readers are shared with the battle's sprite readers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "extraction/assets.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace extraction {

inline constexpr std::size_t kSpriteCount = 291;

// Where a frame's tiles start in the sheet and how large it is.
struct SpriteFrame {
  std::uint16_t first_tile = 0;  // index into the sheet's tiles
  std::uint16_t width = 0;       // pixels
  std::uint16_t height = 0;      // pixels
  std::int16_t offset_x = 0;
  std::int16_t offset_y = 0;
  bool mirrored = false;  // drawn flipped left to right
  friend bool operator==(const SpriteFrame&, const SpriteFrame&) = default;
};

struct AnimationStep {
  std::uint16_t frame = 0;     // 0..0x7FFF
  std::uint16_t duration = 0;  // ticks
  friend bool operator==(const AnimationStep&, const AnimationStep&) = default;
};

struct SpriteAnimation {
  std::vector<AnimationStep> steps;
  friend bool operator==(const SpriteAnimation&, const SpriteAnimation&) = default;
};

struct SpriteSheet {
  std::string tag;  // the record's four tag bytes, invalid UTF-8 replaced; empty for a Vorak sprite
  std::vector<formats::Tile> tiles;
  std::vector<SpriteFrame> frames;
  std::vector<SpriteAnimation> animations;
  std::size_t tile_frames = 0;      // frame-sized runs of tiles stored (1 for a Vorak sprite)
  std::size_t tiles_per_frame = 0;  // 64 for a Vorak sprite
  formats::Bgr555Palette palette;
  std::int16_t anchor_x = 0;  // 0 for a Vorak sprite
  std::int16_t anchor_y = 0;

  // Frame n alone; nothing for a missing frame, an empty one or one whose tiles are missing.
  std::optional<formats::Picture> frame_picture(std::size_t n) const;
  // A picture of frame a's size whose first tiles come from frame b and the rest from frame a (the
  // tile index keeps counting from 0 across both); nothing when a tile is missing or a is empty.
  std::optional<formats::Picture> composite_picture(const SpriteFrame& a, const SpriteFrame& b) const;

  friend bool operator==(const SpriteSheet&, const SpriteSheet&) = default;
};

// A part mounted on a Vorak kind, as the machine guide shows it.
struct VorakPartSprite {
  std::vector<std::vector<SpriteFrame>> frames;  // each part frame is pieces drawn together
  std::vector<SpriteAnimation> animations;
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  std::uint16_t x = 0;  // the part's position on the machine
  std::uint16_t y = 0;
  friend bool operator==(const VorakPartSprite&, const VorakPartSprite&) = default;
};

struct SpriteError {
  struct NoSuchSprite {
    std::size_t id;
    friend bool operator==(const NoSuchSprite&, const NoSuchSprite&) = default;
  };
  struct NoSuchTag {
    std::string tag;
    friend bool operator==(const NoSuchTag&, const NoSuchTag&) = default;
  };
  struct TooShort {
    std::size_t len;  // the image's length
    std::size_t id;   // the sprite, or the Vorak kind
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  using Kind = std::variant<NoSuchSprite, NoSuchTag, TooShort>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SpriteError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SpriteError&, const SpriteError&) = default;
};
std::string to_string(const SpriteError& e);
std::string debug_string(const SpriteError& e);

// Sprite `id` of the table. A broken record or anything it points at that does not fit is TooShort.
[[nodiscard]] base::Expected<SpriteSheet, SpriteError> read_sprite(formats::RomImage rom, std::size_t id);
// The sprite of a Vorak kind; only the image's length bounds the kind. Failures name the kind.
[[nodiscard]] base::Expected<SpriteSheet, SpriteError> read_vorak_sprite(formats::RomImage rom, std::size_t kind);
// The up to three part sprites of a Vorak kind, in slot order (empty slots skipped).
[[nodiscard]] base::Expected<std::vector<VorakPartSprite>, AssetError> read_vorak_part_sprites(formats::RomImage rom,
                                                                                               std::size_t kind);

// Shared readers; they report failure without detail, their callers name it.

// Up to 32 animations from a list of ROM pointers at an image offset. The list ends quietly at an
// entry outside the image, a non-pointer or a pointer at or past the image's end; a step list
// that fails fails the whole list.
std::optional<std::vector<SpriteAnimation>> read_animations(formats::RomImage rom, std::size_t offset);
// The steps at an image offset up to the end entry (frame word 0x8000 or more); at most 127 steps,
// and the end entry must lie inside the image.
std::optional<SpriteAnimation> read_animation_steps(formats::RomImage rom, std::size_t offset);
// The largest step frame over every animation plus 1; 0 without steps.
std::size_t count_animation_frames(std::span<const SpriteAnimation> animations);
// The 20-byte pieces of a part frame at an image offset up to the piece starting 0xFFFF; at most
// 127 pieces.
std::optional<std::vector<SpriteFrame>> read_part_frame(formats::RomImage rom, std::size_t offset);

// The largest picture picture_from_tiles makes: the picture unit's whole object plane. A frame
// asking for more (its 16-bit size fields allow 65,535 x 65,535) is cut at the right and bottom;
// its tiles keep their places.
inline constexpr std::size_t kMaxPieceWidth = 512;
inline constexpr std::size_t kMaxPieceHeight = 256;

// A frame's picture from a tile list; a tile index past the list gives an all-zero tile. Never
// fails; a frame of no whole tile gives a picture without pixels.
formats::Picture picture_from_tiles(std::span<const formats::Tile> tiles, const SpriteFrame& frame);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::SpriteError);
