#include "extraction/sprites.hpp"

#include <algorithm>
#include <array>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "extraction/tellan_party.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;
using formats::Tile;
namespace vk = vorak_layout;

constexpr std::size_t kSpriteTable = 0x318DFC;
constexpr std::size_t kSpriteRecordSize = 32;
constexpr std::size_t kLastSprite = kSpriteCount - 1;

constexpr std::size_t kVorakTileCount = 64;

constexpr std::array<std::size_t, 3> kPartGraphicTables{0x6F6E44, 0x6F77C4, 0x6F6E44};
constexpr std::size_t kPartGraphicSize = 16;
constexpr std::size_t kPoseFallbackX = 12;  // entry 6 of the x array

constexpr std::size_t kAnimationLimit = 32;
constexpr std::size_t kStepLimit = 127;
constexpr std::size_t kFrameRecordSize = 24;
constexpr std::size_t kFallbackTilesPerFrame = 16;

// Tiles placed row by row into a picture of columns x rows tiles, of which only the first
// visible_columns x visible_rows are kept; tile_at(i) gives tile i or nothing for a zero tile.
template <typename TileAt>
formats::Picture lay_out_tiles(std::size_t columns, std::size_t visible_columns, std::size_t visible_rows,
                               const TileAt& tile_at) {
  formats::Picture picture;
  picture.width = visible_columns * 8;
  picture.height = visible_rows * 8;
  picture.pixels.assign(picture.width * picture.height, 0);
  for (std::size_t r = 0; r < visible_rows; ++r) {
    for (std::size_t c = 0; c < visible_columns; ++c) {
      const Tile* tile = tile_at(r * columns + c);
      if (tile == nullptr) continue;
      for (std::size_t y = 0; y < 8; ++y) {
        std::copy_n(tile->pixels.begin() + static_cast<std::ptrdiff_t>(8 * y), 8,
                    picture.pixels.begin() + static_cast<std::ptrdiff_t>((8 * r + y) * picture.width + 8 * c));
      }
    }
  }
  return picture;
}

std::size_t tile_count(const SpriteFrame& frame) {
  return static_cast<std::size_t>(frame.width / 8) * static_cast<std::size_t>(frame.height / 8);
}

// offset  width  meaning
// 0       2      first tile
// 2       1      bit 0: mirrored
// 4       2      x offset, signed
// 6       2      y offset, signed
// 8       2      width in pixels
// 10      2      height in pixels
// The caller has made sure the 12 bytes lie inside the image.
SpriteFrame parse_frame(const base::ByteReader& reader, std::size_t at) {
  SpriteFrame frame;
  frame.first_tile = *reader.u16(at);
  frame.mirrored = (*reader.u8(at + 2) & 1u) != 0;
  frame.offset_x = *reader.i16(at + 4);
  frame.offset_y = *reader.i16(at + 6);
  frame.width = *reader.u16(at + 8);
  frame.height = *reader.u16(at + 10);
  return frame;
}

// The offset of the ROM pointer at `position`, when it is one and lies below the image's end.
std::optional<std::size_t> pointer_inside(RomImage rom, std::size_t position) {
  const auto offset = formats::read_rom_pointer(rom, position);
  if (!offset || *offset >= rom.size()) return std::nullopt;
  return offset;
}

std::optional<formats::Bgr555Palette> palette_behind(RomImage rom, std::size_t position) {
  const auto offset = formats::read_rom_pointer(rom, position);
  if (!offset) return std::nullopt;
  const auto bytes = base::ByteReader(rom).slice(*offset, formats::kPaletteBytes);
  if (!bytes) return std::nullopt;
  return formats::read_palette(*bytes);
}

std::optional<std::vector<SpriteAnimation>> animations_behind(RomImage rom, std::size_t position) {
  const auto offset = formats::read_rom_pointer(rom, position);
  if (!offset) return std::nullopt;
  return read_animations(rom, *offset);
}

// Frames 0 to count - 1 of a frame list of ROM pointers to 24-byte frame records.
std::optional<std::vector<SpriteFrame>> frames_behind(RomImage rom, std::size_t position, std::size_t count) {
  const auto list = formats::read_rom_pointer(rom, position);
  if (!list) return std::nullopt;
  const base::ByteReader reader(rom);
  std::vector<SpriteFrame> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = base::checked_add(*list, 4 * i);
    const auto record = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
    if (!record || !reader.contains(*record, kFrameRecordSize)) return std::nullopt;
    frames.push_back(parse_frame(reader, *record));
  }
  return frames;
}

// A pose coordinate: the entry, or the array's seventh one in place of 0xFFFF or past the image's
// end; values below 1 give 0.
std::uint16_t pose_coordinate(const base::ByteReader& reader, std::optional<std::size_t> record, std::size_t entry,
                              std::size_t fallback) {
  const auto read = [&](std::size_t at) -> std::optional<std::uint16_t> {
    const auto position = record ? base::checked_add(*record, at) : std::nullopt;
    return position ? reader.u16(*position) : std::nullopt;
  };
  auto value = read(entry);
  if (!value || *value == 0xFFFF) value = read(fallback);
  const auto coordinate = static_cast<std::int16_t>(value.value_or(0));
  return coordinate < 1 ? std::uint16_t{0} : static_cast<std::uint16_t>(coordinate);
}

}  // namespace

std::string to_string(const SpriteError& e) {
  return std::visit(base::Overloaded{
                        [](const SpriteError::NoSuchSprite& c) {
                          return fmt::format("no sprite {}; ids run from 0 to {}", c.id, kLastSprite);
                        },
                        [](const SpriteError::NoSuchTag& c) { return fmt::format("no sprite tagged {}", c.tag); },
                        [](const SpriteError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for sprite {}", c.len, c.id);
                        },
                    },
                    e.kind);
}

std::string debug_string(const SpriteError& e) {
  return std::visit(
      base::Overloaded{
          [](const SpriteError::NoSuchSprite& c) { return fmt::format("NoSuchSprite {{ id: {} }}", c.id); },
          [](const SpriteError::NoSuchTag& c) { return fmt::format("NoSuchTag {{ tag: \"{}\" }}", c.tag); },
          [](const SpriteError::TooShort& c) { return fmt::format("TooShort {{ len: {}, id: {} }}", c.len, c.id); },
      },
      e.kind);
}

std::optional<formats::Picture> SpriteSheet::frame_picture(std::size_t n) const {
  if (n >= frames.size()) return std::nullopt;
  const SpriteFrame& frame = frames[n];
  const std::size_t count = tile_count(frame);
  if (count == 0 || frame.first_tile + count > tiles.size()) return std::nullopt;
  const std::size_t columns = frame.width / 8u;
  return lay_out_tiles(columns, columns, frame.height / 8u,
                       [&](std::size_t i) { return &tiles[frame.first_tile + i]; });
}

std::optional<formats::Picture> SpriteSheet::composite_picture(const SpriteFrame& a, const SpriteFrame& b) const {
  const std::size_t count = tile_count(a);
  if (count == 0) return std::nullopt;
  const std::size_t from_b = std::min(tile_count(b), count);
  // The indexes grow with i within each source, so the last of each is the largest.
  if (from_b > 0 && b.first_tile + from_b > tiles.size()) return std::nullopt;
  if (count > from_b && a.first_tile + count > tiles.size()) return std::nullopt;
  const std::size_t columns = a.width / 8u;
  return lay_out_tiles(columns, columns, a.height / 8u,
                       [&](std::size_t i) { return &tiles[i < from_b ? b.first_tile + i : a.first_tile + i]; });
}

formats::Picture picture_from_tiles(std::span<const Tile> tiles, const SpriteFrame& frame) {
  const std::size_t columns = frame.width / 8u;
  const std::size_t rows = frame.height / 8u;
  return lay_out_tiles(columns, std::min(columns, kMaxPieceWidth / 8), std::min(rows, kMaxPieceHeight / 8),
                       [&](std::size_t i) -> const Tile* {
                         const std::size_t index = frame.first_tile + i;
                         return index < tiles.size() ? &tiles[index] : nullptr;
                       });
}

// offset  width  meaning
// 4j      4      ROM pointer to the step list of animation j (j < 32)
std::optional<std::vector<SpriteAnimation>> read_animations(RomImage rom, std::size_t offset) {
  std::vector<SpriteAnimation> animations;
  for (std::size_t j = 0; j < kAnimationLimit; ++j) {
    const auto entry = base::checked_add(offset, 4 * j);
    const auto steps_at = entry ? pointer_inside(rom, *entry) : std::nullopt;
    if (!steps_at) break;
    auto animation = read_animation_steps(rom, *steps_at);
    if (!animation) return std::nullopt;
    animations.push_back(std::move(*animation));
  }
  return animations;
}

// offset  width  meaning
// 4e      2      frame; 0x8000 or more ends the list
// 4e + 2  2      duration
std::optional<SpriteAnimation> read_animation_steps(RomImage rom, std::size_t offset) {
  const base::ByteReader reader(rom);
  SpriteAnimation animation;
  for (std::size_t e = 0;; ++e) {
    const auto entry = base::checked_add(offset, 4 * e);
    if (!entry || !reader.contains(*entry, 4)) return std::nullopt;
    const std::uint16_t frame = *reader.u16(*entry);
    if (frame >= 0x8000) return animation;
    animation.steps.push_back({frame, *reader.u16(*entry + 2)});
    if (animation.steps.size() > kStepLimit) return std::nullopt;
  }
}

std::size_t count_animation_frames(std::span<const SpriteAnimation> animations) {
  std::size_t count = 0;
  for (const SpriteAnimation& animation : animations) {
    for (const AnimationStep& step : animation.steps) count = std::max<std::size_t>(count, step.frame + 1u);
  }
  return count;
}

// offset  width  meaning
// 20p     12     piece p, laid out as a frame record; a piece starting 0xFFFF ends the frame
// 20p+12  8      not read
std::optional<std::vector<SpriteFrame>> read_part_frame(RomImage rom, std::size_t offset) {
  const base::ByteReader reader(rom);
  std::vector<SpriteFrame> pieces;
  for (std::size_t p = 0;; ++p) {
    const auto piece = base::checked_add(offset, kPieceSize * p);
    if (!piece || !reader.contains(*piece, kPieceSize)) return std::nullopt;
    if (*reader.u16(*piece) == 0xFFFF) return pieces;
    pieces.push_back(parse_frame(reader, *piece));
    if (pieces.size() > kPieceLimit) return std::nullopt;
  }
}

// offset  width  meaning
// 0       4      ROM pointer to the palette (32 bytes)
// 4       4      ROM pointer to the tiles: tile_frames x tiles_per_frame raw 4bpp tiles
// 8       4      ROM pointer to the animation list
// 12      4      ROM pointer to the frame list
// 16      4      tag bytes
// 20      2      tile_frames
// 26      2      anchor x, signed
// 28      2      anchor y, signed
base::Expected<SpriteSheet, SpriteError> read_sprite(RomImage rom, std::size_t id) {
  if (id > kLastSprite) return base::unexpected(SpriteError::NoSuchSprite{id});
  const auto too_short = base::unexpected(SpriteError::TooShort{rom.size(), id});
  const base::ByteReader reader(rom);
  const auto record = moved(rom, kSpriteTable, kSpriteRecordSize * id);
  if (!record || !reader.contains(*record, kSpriteRecordSize)) return too_short;

  SpriteSheet sheet;
  sheet.tag = base::utf8_lossy(*reader.slice(*record + 16, 4));
  sheet.tile_frames = *reader.u16(*record + 20);
  sheet.anchor_x = *reader.i16(*record + 26);
  sheet.anchor_y = *reader.i16(*record + 28);

  const auto palette = palette_behind(rom, *record);
  if (!palette) return too_short;
  sheet.palette = *palette;
  auto animations = animations_behind(rom, *record + 8);
  if (!animations) return too_short;
  sheet.animations = std::move(*animations);
  auto frames = frames_behind(rom, *record + 12, count_animation_frames(sheet.animations));
  if (!frames) return too_short;
  sheet.frames = std::move(*frames);
  sheet.tiles_per_frame = sheet.frames.empty() ? kFallbackTilesPerFrame : tile_count(sheet.frames.front());

  const auto tiles_at = formats::read_rom_pointer(rom, *record + 4);
  const auto per_run = base::checked_mul(sheet.tiles_per_frame, formats::kTileBytes);
  const auto length = per_run ? base::checked_mul(sheet.tile_frames, *per_run) : std::nullopt;
  const auto tiles = tiles_at && length ? reader.slice(*tiles_at, *length) : std::nullopt;
  if (!tiles) return too_short;
  sheet.tiles = formats::decode_tiles(*tiles);
  return sheet;
}

// offset  width  meaning (of the Vorak record)
// 48      4      ROM pointer to 2,048 bytes of raw 4bpp tiles
// 52      4      ROM pointer to the palette (32 bytes)
// 56      4      ROM pointer to the animation list
// 60      4      ROM pointer to the frame list
base::Expected<SpriteSheet, SpriteError> read_vorak_sprite(RomImage rom, std::size_t kind) {
  const auto too_short = base::unexpected(SpriteError::TooShort{rom.size(), kind});
  const base::ByteReader reader(rom);
  const auto distance = base::checked_mul(kind, vk::kSize);
  const auto record = distance ? moved(rom, vk::kTable, *distance) : std::nullopt;
  if (!record || !reader.contains(*record, vk::kSize)) return too_short;

  SpriteSheet sheet;
  const auto palette = palette_behind(rom, *record + vk::kSpritePalette);
  if (!palette) return too_short;
  sheet.palette = *palette;
  const auto tiles_at = formats::read_rom_pointer(rom, *record + vk::kSpriteTiles);
  const auto tiles = tiles_at ? reader.slice(*tiles_at, kVorakTileCount * formats::kTileBytes) : std::nullopt;
  if (!tiles) return too_short;
  auto animations = animations_behind(rom, *record + vk::kSpriteAnimations);
  if (!animations) return too_short;
  sheet.animations = std::move(*animations);
  auto frames = frames_behind(rom, *record + vk::kSpriteFrames, count_animation_frames(sheet.animations));
  if (!frames) return too_short;
  sheet.frames = std::move(*frames);
  sheet.tiles = formats::decode_tiles(*tiles);
  sheet.tile_frames = 1;
  sheet.tiles_per_frame = kVorakTileCount;
  return sheet;
}

// Vorak record +10 + 4k: part id of slot k (0 and 0xFFFF: empty).
// Part graphic entry (16 bytes; slots 0 and 2 at 0x6F6E44 + 16 id, slot 1 at 0x6F77C4 + 16 id):
// offset  width  meaning
// 0       4      ROM pointer to an LZ77 block of 4bpp tiles
// 4       4      ROM pointer to an LZ77 block whose first 16 words are the palette
// 8       4      ROM pointer to the animation list
// 12      4      ROM pointer to the part-frame list (one ROM pointer per frame)
// Pose record (0x6E78EC + 28 kind): +2k the x of slot k, +14 + 2k its y; +12 and +26 the fallbacks.
base::Expected<std::vector<VorakPartSprite>, AssetError> read_vorak_part_sprites(RomImage rom, std::size_t kind) {
  const base::ByteReader reader(rom);
  const auto record_distance = base::checked_mul(kind, vk::kSize);
  const auto record = record_distance ? moved(rom, vk::kTable, *record_distance) : std::nullopt;
  const auto pose_distance = base::checked_mul(kind, kPoseRecordSize);
  const auto pose = pose_distance ? moved(rom, kPoseRecords, *pose_distance) : std::nullopt;

  std::vector<VorakPartSprite> parts;
  for (std::size_t k = 0; k < kPartGraphicTables.size(); ++k) {
    // Slot k's part id is the part word of the record's default slot k.
    const auto id_at =
        record ? base::checked_add(*record, vk::kDefaultSlots + vk::kSlotSize * k + vk::kSlotPart) : std::nullopt;
    const auto id = id_at ? reader.u16(*id_at) : std::nullopt;
    if (!id) return base::unexpected(detail::too_short(rom, "Vorak record"));
    if (*id == 0 || *id == 0xFFFF) continue;

    const auto entry = moved(rom, kPartGraphicTables[k], kPartGraphicSize * *id);
    std::array<std::optional<std::size_t>, 4> pointers{};
    if (entry && reader.contains(*entry, kPartGraphicSize)) {
      for (std::size_t p = 0; p < pointers.size(); ++p) pointers[p] = pointer_inside(rom, *entry + 4 * p);
    }
    if (!std::all_of(pointers.begin(), pointers.end(), [](const auto& p) { return p.has_value(); })) {
      return base::unexpected(detail::too_short(rom, "Vorak part"));
    }
    const auto [tiles_at, palette_at, animations_at, frames_at] = pointers;

    VorakPartSprite part;
    auto animations = read_animations(rom, *animations_at);
    if (!animations) return base::unexpected(detail::too_short(rom, "part"));
    part.animations = std::move(*animations);
    const std::size_t frame_count = count_animation_frames(part.animations);
    part.frames.reserve(frame_count);
    for (std::size_t i = 0; i < frame_count; ++i) {
      const auto frame_at = pointer_inside(rom, *frames_at + 4 * i);
      auto pieces = frame_at ? read_part_frame(rom, *frame_at) : std::nullopt;
      if (!pieces) return base::unexpected(detail::too_short(rom, "part frame"));
      part.frames.push_back(std::move(*pieces));
    }

    auto palette = detail::decompress_tail(rom, *palette_at);
    if (!palette) return base::unexpected(detail::lz77_error(std::move(palette).error(), "part palette", *palette_at));
    const auto words = colour_words(*palette, part.palette.colors.size());
    std::copy(words.begin(), words.end(), part.palette.colors.begin());
    auto tiles = detail::decompress_tail(rom, *tiles_at);
    if (!tiles) return base::unexpected(detail::lz77_error(std::move(tiles).error(), "part tiles", *tiles_at));
    part.tiles = formats::decode_tiles(*tiles);

    part.x = pose_coordinate(reader, pose, 2 * k, kPoseFallbackX);
    part.y = pose_coordinate(reader, pose, kPoseYArray + 2 * k, kPoseYArray + kPoseFallbackX);
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace extraction
