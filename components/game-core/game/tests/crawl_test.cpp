#include "game-core/game/crawl.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"

namespace {

using extraction::CrawlStep;
using game::CrawlState;
using game::TextCrawl;

constexpr std::int32_t px(std::int32_t pixels) { return pixels << 16; }

const std::vector<std::uint8_t>& fixture_of(romkit::Revision revision = romkit::Revision::R1) {
  static const std::vector<std::uint8_t> r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  static const std::vector<std::uint8_t> r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// A piece drawn as stored: no flips, no transform.
extraction::BattlePiece plain_piece(std::uint16_t tile, std::int16_t x, std::int16_t y, std::uint16_t width,
                                    std::uint16_t height) {
  extraction::BattlePiece piece{.first_tile = tile, .bytes = {}};
  const auto put = [&](std::size_t at, std::uint16_t v) {
    piece.bytes[at - 2] = static_cast<std::uint8_t>(v);
    piece.bytes[at - 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put(4, static_cast<std::uint16_t>(x));
  put(6, static_cast<std::uint16_t>(y));
  put(8, width);
  put(10, height);
  put(12, 0x100);
  put(14, 0x100);
  put(16, 0xFF);
  return piece;
}

formats::Tile solid_tile(std::uint8_t index) {
  formats::Tile t{};
  t.pixels.fill(index);
  return t;
}

// One 8 x 8 frame of colour 1 (red) per tile given, and an animation over the frames.
extraction::BattleSprite solid_sprite(std::uint16_t colour, std::vector<extraction::AnimationStep> steps) {
  extraction::BattleSprite s;
  s.tiles = {solid_tile(1), solid_tile(2)};
  s.frames = {{plain_piece(0, 0, 0, 8, 8)}, {plain_piece(1, 0, 0, 8, 8)}};
  s.first_animation.steps = std::move(steps);
  s.animations = {s.first_animation};
  s.palette.colors[1] = colour;
  s.palette.colors[2] = 0x03E0;
  return s;
}

TextCrawl bare(std::vector<CrawlStep> sequence) {
  return TextCrawl(std::nullopt, std::nullopt, std::nullopt, std::move(sequence));
}

void run_to(TextCrawl& crawl, std::uint32_t n) {
  while (crawl.frame_count < n) crawl.advance();
}

// Steps to the end, writing down at which step each cue came, when the ending began and when the
// scene was done; gives up after `limit` steps.
struct CrawlRun {
  std::map<std::uint32_t, std::vector<std::uint16_t>> cues;
  std::optional<std::uint32_t> ending;
  std::optional<std::uint32_t> done;
};
CrawlRun run_through(TextCrawl& crawl, std::uint32_t limit) {
  CrawlRun run;
  const auto look = [&] {
    for (const auto cue : crawl.take_cues()) run.cues[crawl.frame_count].push_back(cue);
    if (!run.ending && crawl.state == CrawlState::Ending) run.ending = crawl.state_frame;
  };
  look();
  while (!crawl.done() && crawl.frame_count < limit) {
    crawl.advance();
    look();
  }
  if (crawl.done()) run.done = crawl.frame_count;
  return run;
}

// The fixture's sequence: 3 lines at half a pixel a step, 6 lines at 7 pixels, 20 lines at 1 pixel.
// The first entry's last line (y 192) is gone at step 49 + 383, the second starts two steps later
// and its last line (y 240) leaps from 2 to -5 at step 433 + 35; the third starts at 470 and its first
// line stands at y 64 at step 469 + 96, which begins the ending.
TEST(TextCrawl, FixtureStepTable) {
  TextCrawl crawl(fixture_of());
  ASSERT_EQ(crawl.sequence.size(), 3u);
  ASSERT_TRUE(crawl.text_sprite && crawl.animated_sprite && crawl.picture);
  // The text sprite is read with up to 85 animations: its line frames 33 to 35 need more than 32.
  EXPECT_EQ(crawl.text_sprite->animations.size(), 35u);
  EXPECT_EQ(crawl.text_sprite->frames.size(), 36u);

  struct Row {
    std::uint32_t n;
    CrawlState state;
    std::size_t entry;
    std::size_t lines;
    std::uint8_t fade;
  };
  const Row rows[] = {
      {0, CrawlState::Waiting, 0, 0, 31},     {15, CrawlState::Waiting, 0, 0, 31},
      {16, CrawlState::Waiting, 0, 0, 31},    {17, CrawlState::Waiting, 0, 0, 30},
      {32, CrawlState::Waiting, 0, 0, 15},    {47, CrawlState::Waiting, 0, 0, 0},
      {49, CrawlState::Waiting, 0, 0, 0},     {50, CrawlState::Scrolling, 0, 3, 0},
      {431, CrawlState::Scrolling, 0, 3, 0},  {432, CrawlState::Waiting, 1, 3, 0},
      {433, CrawlState::Waiting, 1, 3, 0},    {434, CrawlState::Scrolling, 1, 6, 0},
      {467, CrawlState::Scrolling, 1, 6, 0},  {468, CrawlState::Waiting, 2, 6, 0},
      {470, CrawlState::Scrolling, 2, 20, 0}, {564, CrawlState::Scrolling, 2, 20, 0},
      {565, CrawlState::Ending, 2, 20, 0},    {1168, CrawlState::Ending, 2, 20, 0},
      {1169, CrawlState::Ending, 2, 20, 1},   {1183, CrawlState::Ending, 2, 20, 15},
      {1184, CrawlState::Ending, 2, 20, 16},  {1199, CrawlState::Ending, 2, 20, 31},
      {1300, CrawlState::Ending, 2, 20, 31},
  };
  std::map<std::uint32_t, std::vector<std::uint16_t>> cues;
  for (const Row& row : rows) {
    while (crawl.frame_count < row.n) {
      crawl.advance();
      for (const auto cue : crawl.take_cues()) cues[crawl.frame_count].push_back(cue);
      // A line shows only once it stands above y 160; none shows below, at any step.
      for (const auto& line : crawl.lines) {
        if (line.y >= px(160)) {
          EXPECT_FALSE(line.visible) << crawl.frame_count;
        }
      }
    }
    SCOPED_TRACE(row.n);
    EXPECT_EQ(crawl.state, row.state);
    EXPECT_EQ(crawl.entry_index, row.entry);
    EXPECT_EQ(crawl.lines.size(), row.lines);
    EXPECT_EQ(crawl.fade_level, row.fade);
    EXPECT_FALSE(crawl.done());
  }
  EXPECT_EQ(cues, (std::map<std::uint32_t, std::vector<std::uint16_t>>{{2, {2}}}));
  EXPECT_EQ(crawl.state_frame, 565u);

  const CrawlRun rest = run_through(crawl, 5000);
  EXPECT_EQ(rest.cues, (std::map<std::uint32_t, std::vector<std::uint16_t>>{{565 + 817, {0}}}));
  EXPECT_EQ(rest.done, 565u + 818);
}

// Nothing of the scene in the cartridge, or a cartridge cut short inside its sprites: it is still
// made, shows black (or the band without what is missing) and ends after its 818 steps.
TEST(TextCrawl, MissingAssetsLeaveTheirPartOut) {
  const std::vector<std::uint8_t> nothing(1024, 0);
  TextCrawl empty{formats::RomImage(nothing)};
  EXPECT_FALSE(empty.picture || empty.animated_sprite || empty.text_sprite);
  EXPECT_TRUE(empty.sequence.empty());
  const CrawlRun run = run_through(empty, 5000);
  EXPECT_EQ(run.ending, 0u);
  EXPECT_EQ(run.done, 818u);
  empty.fade_level = 0;
  empty.snapshot();
  platform::Frame frame(240, 160, platform::Rgb{1, 1, 1});
  empty.draw(frame);
  EXPECT_EQ(frame, platform::Frame(240, 160, platform::Rgb{}));

  // Cut short at places in its tables and payloads: whatever reads is used, nothing past the cut is read.
  const auto& whole = fixture_of();
  for (const std::size_t cut : {whole.size() / 2, whole.size() - 4096, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    TextCrawl crawl{formats::RomImage(whole).first(cut)};
    run_through(crawl, 5000);
    crawl.snapshot();
    crawl.draw(frame);
  }
}

TEST(TextCrawl, EntriesStartWithTheirLinesBelowTheScreen) {
  TextCrawl crawl(fixture_of());
  run_to(crawl, 50);
  ASSERT_EQ(crawl.lines.size(), 3u);
  // Started and moved once in the same step; the first line is in view at once, the others not.
  const std::vector<game::CrawlLine> first{{136, px(160) - 0x8000, 1, true, true},
                                           {144, px(176) - 0x8000, 2, false, true},
                                           {144, px(192) - 0x8000, 3, false, true}};
  EXPECT_EQ(crawl.lines, first);
  run_to(crawl, 81);  // the second line at y 160, still hidden; one step later it shows
  EXPECT_EQ(crawl.lines[1].y, px(160));
  EXPECT_FALSE(crawl.lines[1].visible);
  crawl.advance();
  EXPECT_TRUE(crawl.lines[1].visible);

  run_to(crawl, 434);
  ASSERT_EQ(crawl.lines.size(), 6u);
  for (std::size_t k = 0; k < crawl.lines.size(); ++k) {
    EXPECT_EQ(crawl.lines[k].x, k == 0 ? 136 : 144);
    EXPECT_EQ(crawl.lines[k].y, px(160 + 16 * static_cast<std::int32_t>(k) - 7));
    EXPECT_EQ(crawl.lines[k].frame, 30 + k);
  }
}

// What the cartridge could hold that the scene has to bring to an end by itself.
TEST(TextCrawl, EverySequenceReachesItsEnding) {
  const CrawlStep three{.lines = {1}, .speed = 0x30000};
  const CrawlStep one{.lines = {1}, .speed = 0x10000};
  struct Case {
    const char* name;
    std::vector<CrawlStep> sequence;
    std::uint32_t ending;
  };
  const Case cases[] = {
      {"empty sequence: at once", {}, 0},
      {"last entry without lines: when it starts", {{.lines = {}, .speed = 0x10000}}, 50},
      {"last speed 5 px, 160 to 60: past y 64", {{.lines = {1, 2}, .speed = 0x50000}}, 49 + 20},
      {"last speed 1 px: exactly at y 64", {one}, 49 + 96},
      // 160, 157, ..., 1, then -2: the line never stands in [0, 1) but is gone all the same.
      {"3 px leaps past 0, then 1 px", {three, one}, 49 + 54 + 2 + 95},
      {"speed 0 skipped", {{.lines = {1}, .speed = 0}, one}, 49 + 96},
      {"a fall (0x80000000) skipped", {{.lines = {1}, .speed = 0x80000000}, one}, 49 + 96},
      {"skipped last entries: once the lines are gone", {three, {.lines = {1}, .speed = 0xFFFFFFFF}}, 49 + 54 + 2},
      {"only skipped entries", {{.lines = {1}, .speed = 0}, {.lines = {}, .speed = 0}}, 50},
      {"a leap to below 0 at once", {{.lines = {1}, .speed = 0x7FFFFFFF}}, 50},
      {"a leap past 0 in an entry before the last", {{.lines = {1}, .speed = 0x7FFFFFFF}, one}, 52 + 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCrawl crawl = bare(c.sequence);
    const CrawlRun run = run_through(crawl, 10'000);
    EXPECT_EQ(run.ending, c.ending);
    EXPECT_EQ(run.done, c.ending + 818);
    std::map<std::uint32_t, std::vector<std::uint16_t>> cues{{2, {2}}};
    cues[c.ending + 817].push_back(0);
    EXPECT_EQ(run.cues, cues);
  }
}

// Eight 65,536ths of a pixel a step: the rise of 96 pixels takes
// 786,432 steps, well past the 524,288 after which the scroll wraps; every value wraps quietly.
TEST(TextCrawl, SlowEntryRunsPastTheScrollWrap) {
  TextCrawl crawl = bare({{.lines = {4}, .speed = 8}});
  const CrawlRun run = run_through(crawl, 2'000'000);
  ASSERT_TRUE(run.ending);
  EXPECT_EQ(*run.ending, 49u + 786'432);
  EXPECT_EQ(run.done, *run.ending + 818);
  const std::uint32_t moved = crawl.frame_count - 9;
  EXPECT_EQ(crawl.scroll, static_cast<std::int32_t>(0u - 4096u * moved));
  // Rows 121 to 143 drift a pixel a step and are never reset.
  EXPECT_EQ(crawl.raster_offsets[130], static_cast<std::int32_t>(0x10000u * moved));
  EXPECT_EQ(crawl.line_offsets[130],
            static_cast<std::int32_t>(static_cast<std::uint32_t>(crawl.scroll) - 0x10000u * moved));
  EXPECT_EQ(crawl.lines.front().y, px(64));
}

TEST(TextCrawl, CornerSpriteAnimatesByItsDurations) {
  TextCrawl crawl(std::nullopt, solid_sprite(0x001F, {{0, 3}, {1, 0}, {1, 2}}), std::nullopt, {});
  EXPECT_EQ(crawl.anim_timer, 3u);
  std::vector<std::size_t> steps;
  for (std::uint32_t n = 1; n <= 20; ++n) {
    crawl.advance();
    steps.push_back(crawl.anim_index);
  }
  // Still until step 10; then 3 steps of step 0, 1 of step 1 (a zero duration counts 1), 2 of step 2.
  const std::vector<std::size_t> expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 0, 0, 0, 1, 2, 2};
  EXPECT_EQ(steps, expected);
  crawl.snapshot();
  EXPECT_TRUE(crawl.shown().has_frame);
  EXPECT_EQ(crawl.shown().frame, 1u);

  // Without animation steps: a timer of 1, never a frame, nothing read outside the steps.
  TextCrawl still(std::nullopt, solid_sprite(0x001F, {}), std::nullopt, {});
  EXPECT_EQ(still.anim_timer, 1u);
  for (int n = 0; n < 30; ++n) still.advance();
  still.snapshot();
  EXPECT_FALSE(still.shown().has_frame);
  platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
  still.draw(frame);
}

// A picture whose pixel in column c is colour c, each colour (c, 255 - c, 7) in 8 bits.
TextCrawl column_picture() {
  extraction::CrawlPicture picture;
  picture.tiles.bytes.resize(32 * 16 * 64);
  for (std::size_t tile = 0; tile < 32 * 16; ++tile) {
    for (std::size_t i = 0; i < 64; ++i)
      picture.tiles.bytes[tile * 64 + i] = static_cast<std::uint8_t>((tile % 32) * 8 + i % 8);
  }
  TextCrawl crawl(std::move(picture), std::nullopt, std::nullopt, {});
  for (std::size_t c = 0; c < 256; ++c)
    crawl.palette[c] = platform::Rgb{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c), 7};
  crawl.fade_level = 0;
  return crawl;
}

platform::Frame drawn(TextCrawl& crawl) {
  crawl.snapshot();
  platform::Frame frame(240, 160, platform::Rgb{9, 9, 9});
  crawl.draw(frame);
  return frame;
}

TEST(TextCrawlDraw, RowsTakeTheOffsetAboveThemAndTearAtRow100) {
  TextCrawl crawl = column_picture();
  for (std::size_t i = 0; i < 160; ++i) {
    crawl.previous_line_offsets[i] = px(static_cast<std::int32_t>(i % 7));
    crawl.line_offsets[i] = px(static_cast<std::int32_t>(100 + i % 5)) + 0xFFFF;  // the fraction is dropped
  }
  crawl.line_offsets[120] = px(-3);  // wraps: column x shows c = x + 65533 mod 256
  const platform::Frame frame = drawn(crawl);
  struct Case {
    std::size_t x, y;
    std::uint8_t column;
  };
  const Case cases[] = {
      {0, 16, 15 % 7},
      {10, 50, 10 + 49 % 7},
      {0, 99, 98 % 7},
      {0, 100, 100 + 99 % 5},
      {200, 143, (200 + 100 + 142 % 5) & 0xFF},
      {5, 121, (5 + 0xFFFD) & 0xFF},
      {239, 121, (239 + 0xFFFD) & 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame.at(c.x, c.y), (platform::Rgb{c.column, static_cast<std::uint8_t>(255 - c.column), 7}))
        << c.x << ", " << c.y;
  }
  for (const std::size_t y : {0u, 15u, 144u, 159u}) EXPECT_EQ(frame.at(100, y), platform::Rgb{}) << y;
}

TEST(TextCrawlDraw, FadeAbove15IsBlackAndBelowDarkens) {
  TextCrawl crawl = column_picture();
  crawl.fade_level = 16;
  const platform::Frame black = drawn(crawl);
  EXPECT_EQ(black, platform::Frame(240, 160, platform::Rgb{}));
  crawl.fade_level = 8;
  const platform::Frame half = drawn(crawl);
  // Column 200 with no offsets: colour (200, 55, 7) halved.
  EXPECT_EQ(half.at(200, 40), (platform::Rgb{100, 27, 3}));
}

TEST(TextCrawlDraw, TextWithItsShadowAndTheCornerSpriteOverTheBand) {
  const std::uint16_t red = 0x001F;
  const std::uint16_t blue = 0x7C00;
  TextCrawl crawl(std::nullopt, solid_sprite(blue, {{0, 4}}), solid_sprite(red, {{0, 1}}), {});
  crawl.fade_level = 0;
  crawl.lines = {{136, px(20), 0, true, true},   // rows 20 to 27
                 {144, px(12), 0, true, true},   // rows 12 to 19, cut at the band's top
                 {20, px(30), 1, false, true},   // not visible: not drawn
                 {60, px(140), 1, true, true}};  // its shadow falls below the band
  crawl.snapshot();
  // The corner sprite's frame 0 sits at (160, 144): below the band, so nothing of it shows.
  platform::Frame frame(240, 160, platform::Rgb{9, 9, 9});
  crawl.draw(frame);
  const platform::Rgb r{255, 0, 0};
  const platform::Rgb g{0, 255, 0};
  const platform::Rgb k{};
  EXPECT_EQ(frame.at(136, 20), r);
  EXPECT_EQ(frame.at(143, 27), r);
  EXPECT_EQ(frame.at(144, 21), k);  // the shadow, right
  EXPECT_EQ(frame.at(137, 28), k);  // and below
  EXPECT_EQ(frame.at(144, 16), r);
  EXPECT_EQ(frame.at(144, 15), k);  // above the band
  EXPECT_EQ(frame.at(20, 30), k);
  EXPECT_EQ(frame.at(60, 140), g);
  EXPECT_EQ(frame.at(67, 143), g);
  for (std::size_t x = 0; x < 240; ++x) EXPECT_EQ(frame.at(x, 144), k);

  // What is drawn first stays in front: letters before shadows, lines in order, the corner sprite
  // last (here moved into the band by its piece offset, to x 132 to 139).
  crawl.animated_sprite->frames[0] = {plain_piece(0, -28, -20, 8, 8)};
  crawl.lines = {{136, px(124), 0, true, true}, {137, px(120), 1, true, true}};
  crawl.snapshot();
  crawl.draw(frame);
  const platform::Rgb b{0, 0, 255};
  EXPECT_EQ(frame.at(137, 124), r);  // the first line over the second
  EXPECT_EQ(frame.at(140, 122), g);
  EXPECT_EQ(frame.at(144, 126), g);  // the second line's letters over the first line's shadow
  EXPECT_EQ(frame.at(144, 129), k);  // the first line's shadow
  EXPECT_EQ(frame.at(145, 122), k);  // the second line's shadow
  EXPECT_EQ(frame.at(136, 124), r);  // the text over the corner sprite
  EXPECT_EQ(frame.at(132, 124), b);
  EXPECT_EQ(frame.at(135, 131), b);
}

}  // namespace
