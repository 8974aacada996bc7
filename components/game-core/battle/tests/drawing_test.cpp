#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "allocation-count/allocation_count.hpp"
#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/text_renderer.hpp"
#include "text-support/support.hpp"
#include "turn_bench.hpp"

namespace {

using game::HitEffect;
using game::UnitRef;
using platform::Frame;
using platform::Rgb;

constexpr Rgb kBlack{0, 0, 0};

// A battle with nothing to draw but what a test adds; extra tiles whose tile t holds one pixel, at
// (0, 0), of colour 1 + t % 13, and whose colour i is red 2i.
struct Canvas {
  turn_bench::Bench bench;
  text_test::FixtureFont font;
  game::TextRenderer renderer = font.renderer();
  gba::WindowSkin skin = text_test::skin_of(4);
  Frame frame{240, 160, Rgb{1, 1, 1}};

  Canvas() {
    auto& b = bench.battle;
    b.formation_picture.reset();
    b.background_a.reset();
    b.background_b.reset();
    b.panel_graphics.reset();
    b.formation_sprite.reset();
    for (auto& g : b.graphics) g.reset();
    for (auto& side : b.unit_sprites) {
      for (auto& s : side) s.reset();
    }
    extraction::ExtraTiles extra;
    extra.tiles.resize(21);
    for (std::size_t t = 0; t < 21; ++t) extra.tiles[t].pixels[0] = static_cast<std::uint8_t>(1 + t % 13);
    for (std::size_t i = 0; i < 16; ++i) extra.palette.colors[i] = static_cast<std::uint16_t>(i);
    b.extra_tiles = extra;
    b.drawn = game::BattleDrawn{};
    b.drawn.fade_level = 0;
    b.drawn.readouts[0].shown = game::kOverlayHidden;
    b.drawn.panel_slide = 0;
  }
  const Frame& draw() {
    bench.battle.draw(frame, bench.windows, skin, renderer);
    return frame;
  }
};

Rgb red(std::uint8_t i) { return Rgb{gba::widen_channel(i), 0, 0}; }

TEST(BattleDraw, DamageNumberBlinkRiseAndCap) {
  struct Case {
    std::uint32_t age;
    bool shown;
  };
  std::vector<Case> cases;
  for (std::uint32_t age = 69; age <= 81; ++age) cases.push_back({age, age < 74 || age > 77});
  for (const Case& c : cases) {
    Canvas k;
    k.bench.battle.slot_positions[6] = {100, 50};
    k.bench.battle.drawn.damage_numbers = {game::DamageNumber{.target = UnitRef{1, 0}, .value = 5, .age = c.age}};
    const Frame& f = k.draw();
    EXPECT_EQ(f.at(97, 50) == red(6), c.shown) << c.age;  // digit 5: one pixel of colour 6
  }
  // Age 0 stands six pixels low and rises a pixel a frame; a slot below row 119 is held there.
  for (const auto& [age, y, expected] : {std::tuple{0u, 50, 56}, std::tuple{3u, 50, 53}, std::tuple{7u, 50, 50},
                                         std::tuple{2u, 140, 123}, std::tuple{20u, 140, 119}}) {
    Canvas k;
    k.bench.battle.slot_positions[6] = {100, y};
    k.bench.battle.drawn.damage_numbers = {game::DamageNumber{.target = UnitRef{1, 0}, .value = 5, .age = age}};
    const Frame& f = k.draw();
    EXPECT_EQ(f.at(97, static_cast<std::size_t>(expected)), red(6)) << age << " " << y;
    EXPECT_EQ(f.at(96, static_cast<std::size_t>(expected)), red(14));  // the outline
    EXPECT_EQ(f.at(98, static_cast<std::size_t>(expected) + 1), red(14));
  }
  // Two digits: x0 = x - 7; the second digit 7 pixels on.
  Canvas two;
  two.bench.battle.slot_positions[6] = {100, 50};
  two.bench.battle.drawn.damage_numbers = {game::DamageNumber{.target = UnitRef{1, 0}, .value = 42, .age = 10}};
  const Frame& f = two.draw();
  EXPECT_EQ(f.at(93, 50), red(5));
  EXPECT_EQ(f.at(100, 50), red(3));
}

TEST(BattleDraw, ReadoutsClampTheirValues) {
  Canvas k;
  k.bench.battle.drawn.readouts[0] = game::Readout{.shown = 1, .x = 100, .y = 100, .hp = 12345, .ep = -5};
  const Frame& f = k.draw();
  // 9999, the separator (tile 20), 000 (tiles 10-19 for EP).
  const std::array<std::size_t, 8> tiles{9, 9, 9, 9, 20, 10, 10, 10};
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    EXPECT_EQ(f.at(68 + 8 * t, 84), red(static_cast<std::uint8_t>(1 + tiles[t] % 13))) << t;
  }
  Canvas n;
  n.bench.battle.drawn.readouts[0] = game::Readout{.shown = 1, .x = 100, .y = 100, .hp = -3, .ep = 1234};
  const Frame& g = n.draw();
  EXPECT_EQ(g.at(68, 84), red(1));          // 0
  EXPECT_EQ(g.at(68 + 8 * 5, 84), red(7));  // 999: tile 19
  // Hidden overlay: nothing.
  Canvas h;
  h.bench.battle.drawn.readouts[1] = game::Readout{.shown = 1, .x = 100, .y = 100, .hp = 1, .ep = 1};
  EXPECT_EQ(h.draw().at(68, 84), kBlack);
}

TEST(BattleDraw, UnitsInStableYOrder) {
  turn_bench::Bench b;
  auto& t = b.battle;
  for (std::size_t i = 0; i < 12; ++i) t.slot_positions[i] = {static_cast<std::int32_t>(10 * i), 80};
  t.slot_positions[4].y = 10;  // side 0 slot 4 first
  extraction::SpriteSheet sheet;
  sheet.tiles.resize(1);
  sheet.tiles[0].pixels.fill(3);
  sheet.frames = {extraction::SpriteFrame{.width = 8, .height = 8}};
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t slot = 0; slot < 6; ++slot) {
      if (t.units[side][slot]) t.unit_sprites[side][slot] = sheet;
    }
  }
  t.drawn.fade_level = 0;
  text_test::FixtureFont font;
  const auto renderer = font.renderer();
  Frame frame(240, 160, kBlack);
  t.draw(frame, b.windows, text_test::skin_of(4), renderer);
  std::vector<std::pair<std::uint8_t, std::int32_t>> order;
  for (const auto& r : t.scratch.records) order.emplace_back(r.side, r.x);
  ASSERT_EQ(order.size(), 8u);  // three of the player's, five enemies
  EXPECT_EQ(order[0], (std::pair<std::uint8_t, std::int32_t>{0, 40}));
  for (std::size_t i = 2; i < order.size(); ++i) {
    EXPECT_TRUE(order[i - 1].first < order[i].first ||
                (order[i - 1].first == order[i].first && order[i - 1].second < order[i].second))
        << i;
  }
}

TEST(BattleDraw, HugeUnitFramesAreClippedToTheScreen) {
  // A frame as wide and tall as its words allow draws what a small one does with the same tile
  // (on both sides, the enemy's mirrored), and in no longer than a screen's worth of pixels.
  const auto draw_with = [](std::uint16_t size) {
    Canvas c;
    auto& b = c.bench.battle;
    extraction::SpriteSheet sheet;
    sheet.tiles.resize(1);
    for (std::size_t i = 0; i < 64; ++i) sheet.tiles[0].pixels[i] = static_cast<std::uint8_t>(1 + i % 5);
    sheet.palette.colors[1] = 0x1F;
    sheet.frames = {extraction::SpriteFrame{.width = size, .height = size, .offset_x = -4, .offset_y = -30}};
    for (std::size_t side = 0; side < 2; ++side) {
      for (std::size_t slot = 0; slot < 6; ++slot) {
        if (b.units[side][slot]) {
          b.unit_sprites[side][slot] = sheet;
          break;
        }
      }
    }
    return c.draw();
  };
  const Frame small = draw_with(8);
  ASSERT_TRUE(std::any_of(small.pixels.begin(), small.pixels.end(), [](Rgb p) { return p == Rgb{255, 0, 0}; }));
  const auto start = std::chrono::steady_clock::now();
  const Frame huge = draw_with(0xFFF8);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_TRUE(huge.pixels == small.pixels);
}

TEST(BattleDraw, FlashLevels) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t counter;
    std::uint8_t flash_kind;
    std::uint8_t level;
  };
  const std::vector<Case> cases{
      {0, 0, 0, 8},   {0, 11, 0, 30}, {0, 12, 0, 30}, {0, 27, 0, 0},  {0, 40, 0, 0},    {1, 0, 255, 0}, {1, 1, 1, 8},
      {3, 13, 3, 30}, {2, 15, 2, 30}, {2, 16, 2, 30}, {2, 31, 2, 0},  {4, 0, 4, 2},     {4, 20, 4, 22}, {5, 27, 255, 0},
      {5, 28, 5, 32}, {5, 29, 5, 31}, {5, 30, 5, 31}, {5, 200, 5, 0}, {255, 3, 255, 0},
  };
  for (const Case& c : cases) {
    const std::vector<HitEffect> effects{HitEffect{.target = UnitRef{1, 2}, .kind = c.kind, .counter = c.counter}};
    EXPECT_EQ(game::unit_flash(effects, UnitRef{1, 2}), (std::pair{c.flash_kind, c.level}))
        << c.kind << " " << c.counter;
    EXPECT_EQ(game::unit_flash(effects, UnitRef{1, 3}).first, 255);
  }
}

// A 30 x 20 layer of one tile of colour index 1 whose only nonzero colour is `colour`, in `bank`,
// with map row 0 alone naming the tile (every other cell names the empty tile 1).
extraction::PlacedPicture one_row_layer(std::uint8_t bank, std::uint16_t colour) {
  extraction::PlacedPicture p;
  p.tiles.resize(2);
  p.tiles[0].pixels.fill(1);
  p.width = 30;
  p.height = 20;
  p.map.assign(30 * 20, 1);
  std::fill(p.map.begin(), p.map.begin() + 30, std::uint16_t{0});
  p.palette.colors[1] = colour;
  p.layer = bank;
  return p;
}

TEST(BattleDraw, LayersInTheirOwnColours) {
  constexpr std::uint16_t kRed = 0x1F;
  constexpr std::uint16_t kGreen = 0x1F << 5;
  constexpr std::uint16_t kBlue = 0x1F << 10;
  const Rgb red{255, 0, 0};
  const Rgb green{0, 255, 0};
  const Rgb blue{0, 0, 255};
  struct Case {
    bool picture, a, b;
    std::int32_t scene_offset;
    std::size_t row;  // where map row 0 shows
    Rgb colour;
  };
  // The formation picture ignores the scene offset; background b is drawn over background a; the
  // scene offset is taken as a byte, so -12 moves the backgrounds 12 pixels down.
  const std::vector<Case> cases{
      {true, false, false, 0, 0, red},    {false, true, false, 0, 0, green}, {false, false, true, 0, 0, blue},
      {true, true, true, 0, 0, blue},     {true, false, false, -12, 0, red}, {false, true, false, -12, 12, green},
      {false, true, true, -12, 12, blue},
  };
  for (const Case& c : cases) {
    Canvas k;
    auto& b = k.bench.battle;
    if (c.picture) b.formation_picture = one_row_layer(3, kRed);
    if (c.a) b.background_a = one_row_layer(1, kGreen);
    if (c.b) b.background_b = one_row_layer(2, kBlue);
    b.drawn.scene_offset = c.scene_offset;
    const Frame& f = k.draw();
    EXPECT_EQ(f.at(100, c.row), c.colour) << c.picture << c.a << c.b << " " << c.scene_offset;
    EXPECT_EQ(f.at(100, c.row + 8), kBlack) << c.picture << c.a << c.b << " " << c.scene_offset;
  }
}

TEST(BattleDraw, PanelTilesGaugesAndDimming) {
  // Panel tile t holds colour index t % 15 + 1 but for tile 2, whose only pixel is (0, 0) in colour 3;
  // window tile 0 holds colour 4. Bank b's colour i is (i, b, 7).
  extraction::BattlePanel panel;
  panel.tiles.resize(21);
  for (std::size_t t = 0; t < panel.tiles.size(); ++t)
    panel.tiles[t].pixels.fill(static_cast<std::uint8_t>(t % 15 + 1));
  panel.tiles[2].pixels.fill(0);
  panel.tiles[2].pixels[0] = 3;
  std::vector<formats::Tile> window(1);
  window[0].pixels.fill(4);
  std::vector<gba::Palette16> banks(16);
  for (std::size_t b = 0; b < 16; ++b) {
    for (std::size_t i = 0; i < 16; ++i)
      banks[b].colours[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(b), 7};
  }
  panel.values.fill(47);                                 // below 48: nothing
  panel.values[6 * 1 + 0] = (48 + 2) | 0x400 | 3 << 12;  // tile 2 flipped across
  panel.values[6 * 2 + 0] = 48 | 3 << 12;                // tile 0
  panel.values[6 * 3 + 5] = 86 | 5 << 12;                // window tile 0
  for (auto& group : panel.groups) group.fill((48 + 1) | 2 << 12);
  panel.groups[24].fill(48 | 2 << 12);  // the empty gauge; its EP form (+19) is tile 19
  const game::PanelEntry full_hp_no_ep{.hp = 10, .max_hp = 10, .ep = 0, .max_ep = 10};

  struct Case {
    std::size_t labels;
    std::size_t x, y;
    Rgb colour;
  };
  const Rgb none{9, 9, 9};
  // Two labels: six columns each; label 1 dimmed (bank 14); everything 5 pixels up.
  const std::vector<Case> cases{
      {2, 0, 11, {1, 3, 7}},    // row 2, column 0: tile 0
      {2, 8, 11, {2, 2, 7}},    // row 2, column 1: the HP gauge, full (group 0: tile 1)
      {2, 8, 19, {5, 2, 7}},    // row 3, column 1: the EP gauge, empty (group 24 + 19: tile 19)
      {2, 40, 19, {4, 5, 7}},   // row 3, column 5: window tile 0
      {2, 0, 19, none},         // an entry below 48
      {2, 7, 3, {3, 3, 7}},     // row 1: the flipped tile's pixel at the right edge
      {2, 0, 3, none},          // colour 0 is clear
      {2, 48, 11, {1, 14, 7}},  // label 1, dimmed
      {2, 56, 11, {2, 14, 7}},  {6, 200, 11, {1, 14, 7}},  // six labels: five columns each
      {6, 208, 11, {2, 14, 7}},
  };
  for (const Case& c : cases) {
    Frame f(240, 160, none);
    const std::vector<game::PanelEntry> labels(c.labels, full_hp_no_ep);
    game::draw_battle_panel(f, panel, banks, window, labels, 1, 0, 5);
    EXPECT_EQ(f.at(c.x, c.y), c.colour) << c.labels << " " << c.x << "," << c.y;
  }
}

// A sprite of one 8 x 8 piece at its anchor, every pixel colour 1, which is red `mark`.
extraction::BattleSprite marker(std::uint16_t mark) {
  extraction::BattleSprite g;
  g.tiles.resize(1);
  g.tiles[0].pixels.fill(1);
  g.palette.colors[1] = mark;
  extraction::BattlePiece piece;
  piece.bytes[6] = 8;     // width
  piece.bytes[8] = 8;     // height
  piece.bytes[14] = 255;  // not affine
  g.frames = {{piece}};
  g.first_animation.steps = {extraction::AnimationStep{.frame = 0, .duration = 1}};
  return g;
}

TEST(BattleDraw, EffectSpritesAndCursor) {
  struct Case {
    HitEffect effect;
    int graphic;  // -1: nothing drawn
    std::int32_t dx, dy;
  };
  const UnitRef at{1, 2};
  const std::vector<Case> cases{
      {HitEffect{.target = at, .kind = game::kHitFlash}, 0, 8, -16},
      {HitEffect{.target = at, .kind = game::kHitFlash, .variant = true}, 7, 8, -16},
      {HitEffect{.target = at, .kind = 0}, 1, 0, 0},
      {HitEffect{.target = at, .kind = 6}, 7, 0, 0},
      {HitEffect{.target = at, .kind = 7}, -1, 0, 0},
      {HitEffect{.target = at, .kind = 0xFFFFFFFFu}, -1, 0, 0},  // no wrap onto the landing graphic
      {HitEffect{.target = at, .kind = 0, .active = false}, -1, 0, 0},
      {HitEffect{.target = at, .kind = 0, .step = 1}, -1, 0, 0},  // past the animation's steps
      {HitEffect{.target = UnitRef{2, 0}, .kind = 0}, -1, 0, 0},
  };
  for (const Case& c : cases) {
    Canvas k;
    auto& b = k.bench.battle;
    for (std::uint16_t g = 0; g < b.graphics.size(); ++g) b.graphics[g] = marker(static_cast<std::uint16_t>(g + 1));
    b.slot_positions[8] = {100, 80};
    b.drawn.scene_offset = -12;
    b.drawn.hit_effects = {c.effect};
    const Frame& f = k.draw();
    const Rgb expected = c.graphic < 0 ? kBlack : red(static_cast<std::uint8_t>(c.graphic + 1));
    EXPECT_EQ(f.at(static_cast<std::size_t>(100 + c.dx), static_cast<std::size_t>(80 + 12 + c.dy)), expected)
        << c.effect.kind << " " << c.effect.variant << " " << c.effect.active << " " << c.effect.step;
  }
  // The cursor: side 0's slot position plus (8, -16), without the scene offset.
  Canvas k;
  auto& b = k.bench.battle;
  b.formation_sprite = marker(9);
  b.slot_positions[2] = {60, 70};
  b.drawn.scene_offset = -12;
  b.drawn.cursor = game::TargetCursor{.shown = true, .slot = 2};
  EXPECT_EQ(k.draw().at(68, 54), red(9));
  b.drawn.cursor.shown = false;
  EXPECT_EQ(k.draw().at(68, 54), kBlack);
}

// Each effect is timed by the animation it is drawn with: graphic g has g + 2 steps of 1 frame but
// the last of 2 (all shorter than the fixed lengths of kinds 0..5), and a second animation of 20
// steps. The effect shows on every frame until its timing ends the animation, and that takes as many
// frames as the drawn animation lasts.
TEST(BattleDraw, EffectTimingFollowsTheDrawnAnimation) {
  struct Case {
    std::uint32_t kind;
    bool variant;
    std::size_t graphic;  // the one drawn
  };
  std::vector<Case> cases;
  for (std::uint32_t kind = 0; kind <= 6; ++kind) {
    for (const bool variant : {false, true}) cases.push_back({kind, variant, kind + 1});
  }
  cases.push_back({game::kHitFlash, false, 0});
  cases.push_back({game::kHitFlash, true, 7});
  Canvas k;
  auto& b = k.bench.battle;
  std::vector<std::uint32_t> lasts(b.graphics.size());
  for (std::uint16_t g = 0; g < b.graphics.size(); ++g) {
    extraction::BattleSprite s = marker(static_cast<std::uint16_t>(g + 1));
    s.first_animation.steps.assign(g + 2u, extraction::AnimationStep{.frame = 0, .duration = 1});
    s.first_animation.steps.back().duration = 2;
    lasts[g] = g + 3u;
    extraction::SpriteAnimation other;
    other.steps.assign(20, extraction::AnimationStep{.frame = 0, .duration = 1});
    s.animations = {s.first_animation, other};
    b.graphics[g] = s;
  }
  b.slot_positions[8] = {100, 80};
  for (const Case& c : cases) {
    const std::int32_t dx = c.kind == game::kHitFlash ? 8 : 0;
    const std::int32_t dy = c.kind == game::kHitFlash ? -16 : 0;
    b.hit_effects = std::vector<HitEffect>{HitEffect{.target = {1, 2}, .kind = c.kind, .variant = c.variant}};
    b.effect_stage = 0xFF;
    std::uint32_t shown = 0;
    std::uint32_t frames = 0;
    while (b.hit_effects && !b.hit_effects->front().ended && frames < 100) {
      b.drawn.hit_effects = *b.hit_effects;
      if (k.draw().at(static_cast<std::size_t>(100 + dx), static_cast<std::size_t>(80 + dy)) ==
          red(static_cast<std::uint8_t>(c.graphic + 1))) {
        ++shown;
      }
      b.step_results();
      ++frames;
    }
    EXPECT_EQ(frames, lasts[c.graphic]) << c.kind << " " << c.variant;
    EXPECT_EQ(shown, frames) << c.kind << " " << c.variant;
  }
  // A graphic that is missing, or whose animation has no steps, draws nothing and ends the effect's
  // animation on its first frame.
  for (const bool missing : {true, false}) {
    for (std::uint16_t g = 0; g < 2; ++g) {
      b.graphics[g] = marker(static_cast<std::uint16_t>(g + 1));
      b.graphics[g]->first_animation.steps.clear();
      if (missing) b.graphics[g].reset();
    }
    for (const std::uint32_t kind : {0u, game::kHitFlash}) {
      b.hit_effects = std::vector<HitEffect>{HitEffect{.target = {1, 2}, .kind = kind}};
      b.drawn.hit_effects = *b.hit_effects;
      const Frame& f = k.draw();
      EXPECT_NE(f.at(100, 80), red(2)) << kind << " " << missing;
      EXPECT_NE(f.at(108, 64), red(1)) << kind << " " << missing;
      b.step_results();
      ASSERT_TRUE(b.hit_effects);
      EXPECT_TRUE(b.hit_effects->front().ended) << kind << " " << missing;
      EXPECT_EQ(b.hit_effects->front().step, 1u) << kind << " " << missing;
    }
  }
}

// A battle at its round menu (windows open, labels on the panel, units, layers) with every overlay
// drawn: damage numbers, hit effects of every kind, readouts and the cursor. Once the first draw has
// grown the scratch, drawing again allocates nothing.
TEST(BattleDraw, AWarmDrawAllocatesNothing) {
  const auto& rom = turn_bench::fixture();
  battle_run::BattleRun run(rom, battle_run::party_image(2), battle_run::story_request(rom, 0), 0, 0, true);
  ASSERT_TRUE(run.finish_answering(2000, std::uint8_t{3}));
  game::Battle& b = run.battle();
  ASSERT_TRUE(b.panel_graphics && b.extra_tiles && b.formation_sprite && b.background_a);
  b.snapshot_for_draw();
  auto& d = b.drawn;
  ASSERT_FALSE(d.panel_entries.empty());
  d.fade_level = 0;
  d.cursor = game::TargetCursor{.shown = true, .slot = 1};
  for (std::uint64_t slot = 0; slot < 6; ++slot) {
    d.damage_numbers.push_back(game::DamageNumber{.target = {1, slot}, .value = 1234, .age = 3});
    d.readouts[slot] = game::Readout{.shown = 1, .x = 120, .y = 40 + 16 * static_cast<std::int32_t>(slot), .hp = 321, .ep = 54};
  }
  for (std::uint32_t kind = 0; kind <= 6; ++kind) {
    d.hit_effects.push_back(HitEffect{.target = {1, kind % 6}, .kind = kind, .counter = 4});
  }
  d.hit_effects.push_back(HitEffect{.target = {0, 1}, .kind = game::kHitFlash, .counter = 2});
  d.hit_effects.push_back(HitEffect{.target = {1, 0}, .kind = game::kHitFlash, .counter = 2, .variant = true});
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  Frame frame(240, 160, kBlack);
  b.draw(frame, run.windows(), skin, renderer);
  const Frame first = frame;
  const allocation_count::Counter counter;
  b.draw(frame, run.windows(), skin, renderer);
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(frame.pixels, first.pixels);
}

TEST(BattleDraw, LabelsAndFade) {
  for (const std::size_t count : {std::size_t{6}, std::size_t{5}}) {
    turn_bench::Bench b;
    auto& t = b.battle;
    ASSERT_TRUE(t.panel_graphics);
    t.drawn.fade_level = 0;
    t.drawn.panel_slide = 0;
    t.drawn.panel_focus = 2;
    t.drawn.panel_entries.assign(count, game::PanelEntry{});
    text_test::FixtureFont font;
    const auto renderer = font.renderer();
    const auto skin = text_test::skin_of(4);
    Frame frame(240, 160, kBlack);
    t.draw(frame, b.windows, skin, renderer);
    const std::size_t left = count == 6 ? 208 : 200;
    const Rgb paper = skin.palette.colours[skin.tiles[64] & 15u];
    EXPECT_EQ(frame.at(left, 0), paper) << count;
    EXPECT_EQ(frame.at(left + 31, 15), skin.palette.colours[skin.tiles[64 + 63] & 15u]) << count;

    t.drawn.fade_level = 16;
    t.draw(frame, b.windows, skin, renderer);
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](const Rgb& p) { return p == kBlack; }));
  }
}

}  // namespace
