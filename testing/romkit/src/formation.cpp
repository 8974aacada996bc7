/*
 * Builds the formation test data. Each scene spec fills one entry in three parallel tables (12, 4
 * and 8 bytes per entry) indexed by the scene's n. Each scene's object list is appended to the
 * image, or a raw pointer is stored instead. The fixture also places a 20-byte object template, a
 * table of party positions, a zero-ended list of allowed kinds and the tiles, palette and map of
 * two pictures, all at fixed formation offsets. formation_fixture describes the data and
 * add_formation_fixture turns it into bytes.
 */
#include "romkit/formation.hpp"

#include "fixture_checks.hpp"
#include "le_bytes.hpp"

namespace romkit {
namespace {

// A picture of numbered tiles whose map walks through them row by row, framed in tile 0.
FormationPictureSpec picture(std::size_t tiles, std::size_t width, std::size_t height, unsigned seed) {
  // Colours 1 and 3 are overwritten after the loop. For j below 16 every argument stays between 0
  // and 31.
  FormationPictureSpec p;
  p.tiles = numbered_tiles(tiles);
  p.colours = Bank{};
  for (unsigned j = 1; j < 16; ++j) p.colours[j] = bgr555(j * 2, (seed + j) & 31u, 31 - j);
  p.colours[1] = bgr555(31, 31, 31);
  p.colours[3] = bgr555(31, 26, 0);
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      const bool edge = r == 0 || c == 0 || r + 1 == height || c + 1 == width;
      // Border cells use tile 0. Inner cells count across rows modulo tiles: in a 30-wide picture,
      // row 1 column 1 takes tile 31.
      p.map.push_back(map_entry(edge ? 0u : static_cast<unsigned>((r * width + c) % tiles), false, false, 0));
    }
  }
  return p;
}

}  // namespace

// offset  width  meaning
// 0       2      sprite
// 2       2      palette slot
// 4       2      x
// 6       2      y
// 8       4      routine (0x80000000 none)
// 12      2      mode
// 14      2      param
// 16      2      facing
// 18      2      kind
std::array<std::uint8_t, 20> map_object_bytes(const MapObject& o) {
  // Fields the caller leaves unset are written as whatever MapObject's defaults hold.
  std::array<std::uint8_t, 20> out{};
  put_u16(&out[0], o.sprite);
  put_u16(&out[2], o.palette_slot);
  put_u16(&out[4], o.x);
  put_u16(&out[6], o.y);
  put_u32(&out[8], o.routine);
  put_u16(&out[12], o.mode);
  put_u16(&out[14], o.param);
  put_u16(&out[16], o.facing);
  put_u16(&out[18], o.kind);
  return out;
}

FormationFixture formation_fixture() {
  FormationFixture f;
  PartySceneSpec first{
      .n = 0, .a_first = 8, .a_second = 7, .loose_bytes = 7, .b_value = 0x0123, .c_byte = 2, .c_value = 61};
  first.objects = {
      {.sprite = 2, .palette_slot = 0, .x = 5, .y = 3, .routine = 0xFFFF0010, .facing = 1, .kind = 2},
      {.sprite = 1, .palette_slot = 1, .x = 11, .y = 3, .kind = 4},
  };
  PartySceneSpec empty{.n = 1, .a_first = 1, .a_second = 2, .b_value = 0, .c_byte = 0, .c_value = 65535};
  // This scene has raw_pointer set, so no object list is appended for it and its pointer is stored
  // exactly as given.
  PartySceneSpec refused{.n = 2, .raw_pointer = 0x07000000, .b_value = 9, .c_value = 1};
  refused.objects = {{.sprite = 1, .x = 1, .y = 1}};
  PartySceneSpec missing{.n = 3, .c_value = 65536};
  PartySceneSpec last{.n = 14, .a_first = 0xFFFF, .a_second = 0, .b_value = 0xFFFF, .c_byte = 255, .c_value = 0};
  last.objects = {{.sprite = 0, .palette_slot = 0, .x = 8, .y = 2, .facing = 1, .kind = 5}};
  // Only slots 0 to 3 and 14 of each scene table are placed here.
  f.scenes = {first, empty, refused, missing, last};

  f.party_template = {.sprite = 0x0BAD,
                      .palette_slot = 0x0BAD,
                      .x = 99,
                      .y = 99,
                      .routine = 0xFFFF0042,
                      .mode = 3,
                      .param = 0x1234,
                      .facing = 0,
                      .kind = 6};

  // F units stand on entries F(F - 1)/2 onwards: a row of F cells centred on column 8, row 4 + F.
  for (std::size_t units = 1; units <= 6; ++units) {
    for (std::size_t i = 0; i < units; ++i) {
      f.positions[units * (units - 1) / 2 + i] = {static_cast<std::uint16_t>(8 - (units - 1) + 2 * i),
                                                  static_cast<std::uint16_t>(4 + units)};
    }
  }
  f.allowed_kinds = {20, 57, 15};
  f.pictures = {picture(256, 30, 20, 3), picture(224, 15, 18, 11)};
  return f;
}

void add_formation_fixture(RomBuilder& builder) {
  const FormationFixture f = formation_fixture();
  for (const PartySceneSpec& scene : f.scenes) {
    std::vector<std::uint8_t> objects;
    for (const MapObject& object : scene.objects) {
      const auto bytes = map_object_bytes(object);
      objects.insert(objects.end(), bytes.begin(), bytes.end());
    }
    // Loose bytes follow the objects as kUnread filler and still count toward the stored size.
    objects.insert(objects.end(), scene.loose_bytes, kUnread);
    if (objects.empty()) objects.assign(20, kUnread);  // a valid pointer to nothing counted
    const std::uint32_t pointer =
        scene.raw_pointer ? *scene.raw_pointer : static_cast<std::uint32_t>(kRomBase + builder.add(objects));
    std::array<std::uint8_t, 12> a{};
    put_u16(&a[0], scene.a_first);
    put_u16(&a[2], scene.a_second);
    put_u32(&a[4], pointer);
    // The size counts objects and loose bytes: the first scene stores 2 × 20 + 7 = 47. A scene
    // with neither stores 0 even though 20 filler bytes were appended.
    put_u32(&a[8], static_cast<std::uint32_t>(20 * scene.objects.size() + scene.loose_bytes));
    builder.place(formation_offsets::kSceneTableA + 12 * scene.n, a);
    // Only the first two bytes carry the value. The last two stay kUnread.
    std::array<std::uint8_t, 4> b{0, 0, kUnread, kUnread};
    put_u16(&b[0], scene.b_value);
    builder.place(formation_offsets::kSceneTableB + 4 * scene.n, b);
    std::array<std::uint8_t, 8> c{};
    c.fill(kUnread);
    // Byte 0 and bytes 4 to 7 carry values, and bytes 1 to 3 stay kUnread.
    c[0] = scene.c_byte;
    put_u32(&c[4], scene.c_value);
    builder.place(formation_offsets::kSceneTableC + 8 * scene.n, c);
  }
  builder.place(formation_offsets::kObjectTemplate, map_object_bytes(f.party_template));

  // Each position takes 4 bytes: column at +0 and row at +2.
  std::vector<std::uint8_t> positions(4 * f.positions.size());
  for (std::size_t e = 0; e < f.positions.size(); ++e) {
    put_u16(&positions[4 * e], f.positions[e][0]);
    put_u16(&positions[4 * e + 2], f.positions[e][1]);
  }
  builder.place(formation_offsets::kPartyPositions, positions);

  std::vector<std::uint8_t> allowed = f.allowed_kinds;
  // A trailing 0 ends the kinds list.
  allowed.push_back(0);
  builder.place(formation_offsets::kAllowedKinds, allowed);

  const std::array<std::array<std::size_t, 3>, 2> places{{
      {formation_offsets::kFirstPictureTiles, formation_offsets::kFirstPicturePalette,
       formation_offsets::kFirstPictureMap},
      {formation_offsets::kSecondPictureTiles, formation_offsets::kSecondPicturePalette,
       formation_offsets::kSecondPictureMap},
  }};
  // Each picture's tiles, palette and map go to their own fixed offsets from the places table.
  for (std::size_t k = 0; k < 2; ++k) {
    builder.place(places[k][0], encode_tiles(f.pictures[k].tiles));
    builder.place(places[k][1], encode_palette(f.pictures[k].colours));
    builder.place(places[k][2], encode_tile_map(f.pictures[k].map));
  }
}

}  // namespace romkit
