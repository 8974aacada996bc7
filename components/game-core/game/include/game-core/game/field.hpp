#pragma once

// The loaded field map: its scene (two tile layers over one tile set, 16 palette banks, the cell
// grid), its objects, the camera and the object palette slots, with the per-step state the objects
// need. Loaded from the ROM's map table, stepped once per game step (objects.cpp) and drawn into a
// frame every turn.
//
// Roaming enemies: maps whose area field has bit 15 set keep each object's place, sprite and
// behaviour in map state records of the game-state image. `AreaEnemies` rolls the records and the
// enemy groups anew whenever the player enters another area; the field applies them on entry and
// writes its walking objects' cells back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "base/rng16.hpp"
#include "extraction/maps.hpp"
#include "extraction/scenes.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_encounter.hpp"
#include "formats/rom.hpp"
#include "game-core/game/objects.hpp"
#include "game-core/text/game_error.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

// Sounds the objects ask for.
inline constexpr std::uint16_t kSoundVanish = 90;
inline constexpr std::uint16_t kSoundTerrainSwap = 110;
// The sprite the player changes into on restricted terrain, and the built-in player's sprite.
inline constexpr std::uint16_t kRestrictedTerrainSprite = 150;
inline constexpr std::uint16_t kPlayerSprite = 152;

// One object's sprite to draw: where, which object, its frame and its sprite's anchor.
struct ObjectSprite {
  std::int64_t x = 0;  // whole pixels
  std::int64_t y = 0;
  std::uint64_t object = 0;
  extraction::SpriteFrame frame;
  std::int16_t anchor_x = 0;
  std::int16_t anchor_y = 0;
  friend bool operator==(const ObjectSprite&, const ObjectSprite&) = default;
};

struct FieldDrawList {
  std::vector<ObjectSprite> sprites;  // in drawing order
  std::uint64_t camera_x = 0;         // pixels
  std::uint64_t camera_y = 0;
  std::uint64_t background_x = 0;  // the background layer's scroll, pixels
  std::uint64_t background_y = 0;
  friend bool operator==(const FieldDrawList&, const FieldDrawList&) = default;
};

struct PaletteSlot {
  std::uint16_t used = 0;
  gba::Bgr555Bank colours{};
  friend bool operator==(const PaletteSlot&, const PaletteSlot&) = default;
};

struct CameraPosition {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  friend bool operator==(const CameraPosition&, const CameraPosition&) = default;
};

class Field {
 public:
  extraction::Scene scene;
  std::vector<gba::Palette16> banks;  // always 16
  std::vector<MapObject> objects;     // object 0 is the player
  std::vector<std::uint64_t> draw_order;
  std::vector<std::uint8_t> off_screen;
  std::vector<std::uint16_t> sounds;  // queued by the objects, played by the field step
  std::optional<FieldDrawList> cached_draw_list;
  std::array<PaletteSlot, 16> palette_slots{};
  std::uint64_t map = 0;
  std::int32_t camera_offset_x = 0;  // 16.16
  std::int32_t camera_offset_y = 0;
  std::int32_t background_x = 0;  // 16.16
  std::int32_t background_y = 0;
  base::Rng16 rng;
  std::uint8_t restricted_terrain_allowed = 0;
  std::uint8_t on_restricted_terrain = 0;
  std::uint16_t prev_buttons = 0;
  std::uint16_t step_counter = 0;
  std::uint8_t touch_suppressed = 0;

  // The map with the player on cell (x, y).
  [[nodiscard]] static base::Expected<Field, FieldError> load(formats::RomImage rom, std::uint64_t map,
                                                              std::uint64_t x, std::uint64_t y);
  // The same over object records handed in instead of the map's own.
  [[nodiscard]] static base::Expected<Field, FieldError> build(formats::RomImage rom, std::uint64_t map,
                                                               std::uint64_t x, std::uint64_t y,
                                                               std::span<const extraction::MapObjectRecord> records);
  // The objects of the records, object 0 the player; the first sprite that cannot be read fails.
  [[nodiscard]] static base::Expected<std::vector<MapObject>, extraction::SpriteError> build_objects(
      formats::RomImage rom, std::span<const extraction::MapObjectRecord> records);

  // Another map's scene and objects in this field, the player on the exit's cell (facing its
  // facing when it gives one of 0 to 3); offsets, scroll, generator, flags and counters stay. On a
  // failure the field is unchanged.
  [[nodiscard]] base::Expected<void, FieldError> reload_for_exit(formats::RomImage rom, const extraction::MapWarp& exit);

  // Drawing order by falling y (off-screen objects are not moved forward), then the on-screen
  // flags.
  void sort_objects();
  FieldDrawList draw_list() const;
  // The player 104 pixels right of and 64 below the frame's corner until the camera meets an edge.
  CameraPosition camera() const;
  // Paints background, map and objects over the whole frame. Allocates nothing once the pictures
  // of the objects' frames have been made.
  void draw(platform::Frame& frame) const;

  // One step of every object with the held buttons; what the player ran into.
  FieldEvent step_objects(platform::ButtonSet buttons);
  bool can_move(std::size_t object, std::uint8_t direction, bool avoid_floor_events) const;
  std::optional<std::size_t> touch_ahead(std::size_t object, std::uint8_t direction) const;
  std::optional<std::size_t> object_sees_player(std::span<const std::size_t> objects) const;
  void wander(std::size_t object);
  FieldEvent approach_player(std::size_t object, std::uint64_t range, bool flee);

  // The event commands' object operations; indexes past the list are ignored.
  void place_object(std::size_t object, std::uint64_t x, std::uint64_t y);
  void shift_player(std::int32_t dx, std::int32_t dy, bool move_camera);
  void make_vanish(std::size_t object, std::optional<extraction::SpriteSheet> sprite);
  void set_object_sprite(std::size_t object, extraction::SpriteSheet sprite);

  // Clears the palette slots and fills them from the objects' sprites in list order.
  void fill_palette_slots();

  // Map state records (roaming enemies).
  [[nodiscard]] base::Expected<void, extraction::SpriteError> apply_map_states(formats::RomImage rom,
                                                                              std::span<const std::uint8_t> state,
                                                                              std::uint64_t map);
  void store_object_cells(std::span<std::uint8_t> state) const;
  [[nodiscard]] base::Expected<void, extraction::SpriteError> reload_object_sprites(
      formats::RomImage rom, std::span<const std::uint8_t> state);

  // The grid value under a cell (0 outside the grid).
  std::uint16_t cell_value(std::uint64_t x, std::uint64_t y) const;
  std::uint32_t grid_cell_pixels() const;

 private:
  // A frame pair's picture, made once and kept for drawing (mirrored too when the frame is).
  struct CachedPicture {
    const formats::Tile* tiles = nullptr;  // the sprite it was made from
    std::size_t tile_count = 0;
    extraction::SpriteFrame a;
    extraction::SpriteFrame b;
    std::optional<gba::IndexedImage> picture;  // nothing: the pair makes no picture
  };
  const CachedPicture& picture_for(std::uint64_t object, const extraction::SpriteSheet& sprite,
                                   const extraction::SpriteFrame& a, const extraction::SpriteFrame& b) const;
  void place_player_keeping_camera(CameraPosition before);
  void control_player(bool a_edge, bool run, std::optional<std::uint8_t> direction, FieldEvent& event);
  void walk_scripted(std::size_t object, FieldEvent& event);
  void arrive(std::size_t object, FieldEvent& event);

  // Which tiles of the scene have no pixel of index 0, for the tile set they were taken from: the
  // background is not drawn where such tiles of the map cover it.
  struct OpaqueTiles {
    const formats::Tile* tiles = nullptr;
    std::size_t count = 0;
    std::vector<std::uint8_t> flags;
  };
  const OpaqueTiles& opaque_tiles() const;

  // What drawing keeps between frames: pictures per object and the scene's opaque tiles. A freed
  // sprite's or scene's storage can come back at the same address, so whatever replaces one drops
  // what was kept for it, and a copied field starts without any.
  struct DrawCache {
    std::vector<std::vector<CachedPicture>> pictures;  // by object
    OpaqueTiles opaque;
    DrawCache() = default;
    DrawCache(const DrawCache&) {}
    DrawCache(DrawCache&&) = default;
    DrawCache& operator=(const DrawCache&) {
      *this = DrawCache();
      return *this;
    }
    DrawCache& operator=(DrawCache&&) = default;
    ~DrawCache() = default;
  };
  void forget_pictures(std::size_t object) const;
  void forget_drawing() const;

  mutable DrawCache drawn_;
  std::vector<std::int64_t> lowest_after_;  // sort_objects' own, kept to allocate once
};

// Collects the sprites to draw of the objects in `order` that are active, have a sprite and show a
// frame of it.
std::vector<ObjectSprite> collect_object_sprites(std::span<const std::uint64_t> order, const Field& field);

// The area's rolled enemies, kept by the game.
struct AreaEnemies {
  std::vector<extraction::EncounterEntry> entries;  // in rolling order
  base::Rng16 rng;
  std::uint8_t known = 0;
  std::uint8_t area = 0;

  // On every map entry: notes the area in the image and rolls its enemies when it is another one.
  void enter_map(formats::RomImage rom, std::span<std::uint8_t> state, std::uint64_t map, std::uint16_t step);
};

// Writes one map state record for every object but the player of each roaming map of the area (the
// run of maps from the area's first one), drawing enemy groups for its enemies.
void roll_area_enemies(AreaEnemies& enemies, formats::RomImage rom, std::span<std::uint8_t> state, std::uint8_t area,
                       std::uint16_t step);

}  // namespace game
