// The guides on the fixture cartridge: timings of the fades, the index and page menus, page turning
// and the drawing's slide and darkening.

#include "game-core/menu/guide_screen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu.hpp"
#include "romkit/text.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;

const std::vector<std::uint8_t>& fixture_rom_of(romkit::Revision revision) {
  static const auto r1 = romkit::make_fixture_rom();
  static const auto r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

class FilledBackdrop final : public GuideBackdrop {
 public:
  void draw(platform::Frame& frame) const override { frame.fill({200, 100, 50}); }
};

struct GuideRun {
  GuideRun(bool character, std::vector<std::uint8_t> work, bool from_title = false,
           romkit::Revision revision = romkit::Revision::R1)
      : rom(fixture_rom_of(revision)), windows(rom, "\u30CF\u30E4") {
    auto created =
        GuideScreen::create(rom, character, std::move(work), from_title ? std::make_unique<FilledBackdrop>() : nullptr);
    EXPECT_TRUE(created) << fmt::format("{}", created.error());
    if (created) guide = std::make_unique<GuideScreen>(std::move(*created));
  }
  void step(platform::ButtonSet held = {}) {
    auto stepped = guide->update(rom, held, windows);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  void press(platform::Button b) {
    platform::ButtonSet set;
    set.insert(b);
    step(set);
  }
  // Updates until the state or sub-state changes; how many it took.
  int steps_in_state() {
    const auto s = guide->state;
    const auto sub = guide->sub_state;
    int n = 0;
    while (guide->state == s && guide->sub_state == sub && n < 1000) {
      step();
      ++n;
    }
    return n;
  }
  // Steps until the state is reached (at most 500 steps).
  void until(std::uint8_t state) {
    for (int i = 0; i < 500 && guide->state != state; ++i) ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(guide->state, state);
  }
  void to_index() {
    ASSERT_NO_FATAL_FAILURE(until(1));
    for (int i = 0; i < 4; ++i) step();
  }

  formats::RomImage rom;
  Windows windows;
  std::unique_ptr<GuideScreen> guide;
};

std::vector<std::uint8_t> knowing(std::initializer_list<std::uint8_t> kinds,
                                  std::initializer_list<std::uint8_t> people) {
  romkit::GameStateBuilder state;
  for (const auto k : kinds) state.xolth(k, 1);
  for (const auto h : people) state.u8(13476 + 4u * h, 0x20);
  return std::move(state).take();
}

TEST(GuideScreen, SlideAndDarkening) {
  const std::vector<std::uint32_t> x{237, 231, 224, 217, 210, 204, 196, 189, 182,
                                     175, 167, 160, 152, 144, 136, 128, 120};
  for (std::uint32_t c = 0; c < x.size(); ++c) EXPECT_EQ(guide_slide_x(c), x[c]) << c;
  EXPECT_EQ(guide_slide_x(17), 112u);
  EXPECT_EQ(guide_slide_x(400), 112u);

  GuideRun run(false, knowing({}, {}));
  GuideScreen& g = *run.guide;
  struct Case {
    std::uint8_t state, sub;
    std::uint32_t counter;
    std::uint8_t level;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 2, 0},
                                         {0, 0, 10, 7},
                                         {0, 1, 3, 16},
                                         {1, 0, 20, 16},
                                         {1, 0, 30, 7},
                                         {1, 0, 40, 0},
                                         {2, 1, 5, 0},
                                         {3, 0, 9, 9},
                                         {3, 0, 300, 16},
                                         {4, 2, 1, 16},
                                         {5, 0, 3, 10},
                                         {5, 0, 9, 0},
                                         {7, 0, 4, 0},
                                         {8, 0, 6, 0},
                                         {10, 0, 0, 0}}) {
    g.state = c.state;
    g.sub_state = c.sub;
    g.counter = c.counter;
    EXPECT_EQ(g.fade_level(), c.level) << int(c.state) << " " << c.counter;
  }
}

TEST(GuideScreen, OpeningTimings) {
  // From the menu: 19 frames of fade, 16 black, then the index at level 16 for 21 frames.
  GuideRun menu(false, knowing({}, {}));
  EXPECT_EQ(menu.steps_in_state(), 19);
  EXPECT_EQ(menu.steps_in_state(), 16);
  ASSERT_EQ(menu.guide->state, 1);
  int dark = 0;
  while (menu.guide->fade_level() == 16) {
    menu.step();
    ++dark;
  }
  EXPECT_EQ(dark, 1 + 21);  // the opening's last black frame, then 21 more

  // From the title: 19 frames over the title (which is released), then 23 black, fade length 33.
  GuideRun title(false, knowing({}, {}), true);
  platform::Frame frame(240, 160, {});
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const TextRenderer renderer(title.rom, {}, std::nullopt, LatinFont());
  title.step();
  title.guide->draw(frame, title.windows, skin, renderer);
  EXPECT_EQ(frame.at(0, 0), (platform::Rgb{200, 100, 50}));
  EXPECT_EQ(title.steps_in_state() + 1, 19);
  EXPECT_EQ(title.guide->previous, nullptr);
  EXPECT_EQ(title.steps_in_state(), 23);
  EXPECT_EQ(title.guide->fade_length, 33u);
}

TEST(GuideScreen, MachinePageAndBackToTheIndex) {
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    GuideRun run(false, knowing({0}, {}), false, revision);
    ASSERT_NO_FATAL_FAILURE(run.to_index());
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    for (int i = 0; i < 100 && run.guide->state == 1; ++i) run.step();
    EXPECT_EQ(run.guide->base, 4u);
    EXPECT_EQ(run.guide->state, 2);
    EXPECT_EQ(run.steps_in_state(), 8);  // counter 7 down to 0, then the fade-out
    EXPECT_EQ(run.steps_in_state(), 16);
    ASSERT_EQ(run.guide->state, 4);
    EXPECT_TRUE(run.guide->picture);
    EXPECT_EQ(run.steps_in_state(), 48);  // a chapter's first page waits longer than a turned one
    EXPECT_EQ(run.steps_in_state(), 8);
    EXPECT_EQ(run.steps_in_state(), 13);
    EXPECT_EQ(run.steps_in_state(), 17);
    ASSERT_EQ(run.guide->state, 8);

    // B: 7 + 16 + 22 frames back to the index, the pictures gone.
    ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
    EXPECT_EQ(run.steps_in_state(), 7);
    EXPECT_EQ(run.steps_in_state(), 16);
    EXPECT_EQ(run.steps_in_state(), 22);
    EXPECT_EQ(run.guide->state, 1);
    EXPECT_FALSE(run.guide->picture);
    EXPECT_EQ(run.guide->fade_length, 33u);

    // Cancelling the index: 7 + 16 + 18 frames, then closed.
    for (int i = 0; i < 4; ++i) run.step();
    ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
    for (int i = 0; i < 100 && run.guide->state == 1; ++i) run.step();
    EXPECT_EQ(run.guide->sub_state, 3);
    EXPECT_EQ(run.steps_in_state(), 7);
    EXPECT_EQ(run.steps_in_state(), 16);
    EXPECT_EQ(run.steps_in_state(), 18);
    EXPECT_EQ(run.guide->state, kGuideClosed);
  }
}

TEST(GuideScreen, CancellingTheIndexOpenedFromTheTitle) {
  // 8 frames of pause, 16 of fade-out, 44 black, then closed.
  GuideRun run(false, knowing({}, {}), true);
  ASSERT_NO_FATAL_FAILURE(run.to_index());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  for (int i = 0; i < 100 && run.guide->state == 1; ++i) run.step();
  EXPECT_EQ(run.guide->sub_state, 3);
  EXPECT_EQ(run.steps_in_state(), 8);
  EXPECT_EQ(run.steps_in_state(), 16);
  EXPECT_EQ(run.steps_in_state(), 44);
  EXPECT_EQ(run.guide->state, kGuideClosed);
}

TEST(GuideScreen, UnknownMachineIsASilhouette) {
  GuideRun known(false, knowing({0}, {}));
  GuideRun unknown(false, knowing({}, {}));
  for (GuideRun* run : {&known, &unknown}) {
    ASSERT_NO_FATAL_FAILURE(run->to_index());
    ASSERT_NO_FATAL_FAILURE(run->press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run->until(5));
    ASSERT_TRUE(run->guide->picture);
  }
  ASSERT_FALSE(known.guide->picture->main.colours.empty());
  for (std::size_t i = 0; i < known.guide->picture->main.colours.size(); ++i) {
    EXPECT_EQ(unknown.guide->picture->main.colours[i], (known.guide->picture->main.colours[i] >> 3) & 0x0C63);
  }
}

TEST(GuideScreen, StepEntryWraps) {
  GuideRun run(false, knowing({}, {}));
  GuideScreen& g = *run.guide;
  g.base = 4;  // pages 0 to 2
  EXPECT_EQ(g.step_entry(0, true), 1u);
  EXPECT_EQ(g.step_entry(2, true), 0u);
  EXPECT_EQ(g.step_entry(0, false), 2u);
  EXPECT_EQ(g.step_entry(2, false), 1u);
  EXPECT_EQ(g.step_entry(19, true), 0u);
  g.base = 24;  // no page 0, all others
  EXPECT_EQ(g.step_entry(0, false), 19u);
  EXPECT_EQ(g.step_entry(0, true), 1u);
}

// A guide table entry pointed at these bytes: r2 counts up to 60000, then the script spins on a
// jump to itself and never ends.
std::vector<std::uint8_t> with_endless_page(std::size_t entry) {
  std::vector<std::uint8_t> rom = fixture_rom_of(romkit::Revision::R1);
  const std::size_t at = rom.size();
  const std::vector<std::uint8_t> loop{21, 2,    1,    0,           // r2 += 1
                                       16, 2,    0x60, 0xEA, 9, 0,  // r2 == 60000: to the spin
                                       8,  0xF6, 0xFF,              // back to the start
                                       8,  0,    0};                // the spin
  rom.insert(rom.end(), loop.begin(), loop.end());
  const std::uint32_t word = 0x08000000u + static_cast<std::uint32_t>(at);
  const std::size_t slot = romkit::text_table_layout("vorak-guide").offset + 4 * entry;
  for (std::size_t i = 0; i < 4; ++i) rom[slot + i] = static_cast<std::uint8_t>(word >> (8 * i));
  return rom;
}

TEST(GuideScreen, AScriptThatNeverEndsIsLeftAfterOneStepsWork) {
  const std::vector<std::uint8_t> rom = with_endless_page(0);
  Windows windows(rom, "\u30CF\u30E4");
  auto guide = GuideScreen::create(rom, false, knowing({0}, {}), nullptr);
  ASSERT_TRUE(guide);
  ASSERT_TRUE(guide->run_guide_script(rom, 0, windows));
  // Left running well before its count could reach 60000 (ten thousand whole steps would).
  EXPECT_LT(guide->guide_runner.registers()[2], 60000);
  EXPECT_GT(guide->guide_runner.registers()[2], 0);

  // A page load runs it and still shows the page.
  guide->state = 3;
  guide->sub_state = 1;
  guide->counter = 15;
  guide->base = 4;
  ASSERT_TRUE(guide->update(rom, {}, windows));
  EXPECT_EQ(guide->state, 4);
  EXPECT_TRUE(guide->picture);
}

// Two 8 x 8 tiles of colour indexes 1 and 2, a palette of red (1) and green (2).
std::vector<formats::Tile> two_tiles() {
  std::vector<formats::Tile> tiles(2);
  tiles[0].pixels.fill(1);
  tiles[1].pixels.fill(2);
  return tiles;
}
formats::Bgr555Palette red_green() {
  formats::Bgr555Palette p;
  p.colors[1] = 0x001F;
  p.colors[2] = 0x03E0;
  return p;
}
extraction::SpriteAnimation steps(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> frames_durations) {
  extraction::SpriteAnimation a;
  for (const auto& [f, d] : frames_durations) a.steps.push_back({f, d});
  return a;
}
constexpr platform::Rgb kRed{255, 0, 0};
constexpr platform::Rgb kGreen{0, 255, 0};

// Animations built by hand: durations of 0 count 1, a portrait's count half (at least 1), and an
// animation without frames or a sheet without a second animation draws nothing.
TEST(GuideScreen, AnimatedPartsAndPortraitOnAPage) {
  GuideRun run(true, knowing({}, {}));
  GuideScreen& g = *run.guide;
  g.state = 8;
  GuidePictureSet set;
  set.palette = gba::palette_from_bgr555({});
  extraction::VorakPartSprite part;
  part.tiles = two_tiles();
  part.palette = red_green();
  part.frames = {{extraction::SpriteFrame{0, 8, 8, 0, 0, false}}, {extraction::SpriteFrame{1, 8, 8, 0, 0, false}}};
  part.animations = {steps({{0, 0}, {1, 0}})};
  part.x = 10;
  part.y = 20;
  extraction::VorakPartSprite silent = part;  // its first animation has no frames
  silent.animations = {steps({}), steps({{0, 1}})};
  silent.y = 40;
  set.part_sprites = {part, silent};
  g.picture = std::move(set);

  extraction::SpriteSheet sheet;
  sheet.tiles = two_tiles();
  sheet.palette = red_green();
  sheet.frames = {extraction::SpriteFrame{0, 8, 8, 4, 2, false}, extraction::SpriteFrame{1, 8, 8, 4, 2, false}};
  sheet.animations = {steps({{1, 9}}), steps({{0, 1}, {1, 5}})};  // lengths 1 and 2
  g.portrait = sheet;

  platform::Frame frame(240, 160, {});
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const TextRenderer renderer(run.rom, {}, std::nullopt, LatinFont());
  struct Case {
    std::uint32_t frame_count;
    platform::Rgb part, portrait;
  };
  for (const Case& c : std::vector<Case>{{0, kRed, kRed}, {1, kGreen, kGreen}, {2, kRed, kGreen}, {3, kGreen, kRed}}) {
    g.frame_count = c.frame_count;
    g.draw(frame, run.windows, skin, renderer);
    EXPECT_EQ(frame.at(112 + 10, 20), c.part) << c.frame_count;
    EXPECT_EQ(frame.at(112 + 10, 40), (platform::Rgb{})) << c.frame_count;
    EXPECT_EQ(frame.at(96 + 4, 32 + 2), c.portrait) << c.frame_count;
  }
  // Without a second animation, or with a second one of no frames, no portrait.
  for (auto animations : {std::vector<extraction::SpriteAnimation>{steps({{0, 1}})},
                          std::vector<extraction::SpriteAnimation>{steps({{0, 1}}), steps({})}}) {
    g.portrait->animations = animations;
    g.draw(frame, run.windows, skin, renderer);
    EXPECT_EQ(frame.at(96 + 4, 32 + 2), (platform::Rgb{}));
  }
}

TEST(GuideScreen, CharacterIndexFlagsAndPages) {
  // Characters 2 and 3 are known; the null character 86 never belongs to a page.
  GuideRun run(true, knowing({}, {2, 3, 86}));
  run.windows.set_flag(7, true);
  run.windows.set_flag(40, true);
  ASSERT_TRUE(run.guide->open_index(run.windows));
  // Group 0: chapters (0, 0) and (0, 1) hold known characters.
  EXPECT_TRUE(run.windows.has_flag(0));
  EXPECT_TRUE(run.windows.has_flag(1));
  EXPECT_TRUE(run.windows.has_flag(2));
  EXPECT_FALSE(run.windows.has_flag(7));
  EXPECT_FALSE(run.windows.has_flag(5));
  EXPECT_TRUE(run.windows.has_flag(40));

  GuideScreen& g = *run.guide;
  g.base = 3;
  g.entry = 0;
  g.seek_known_character(true);  // character 1 is unknown: page 1 (character 2)
  EXPECT_EQ(g.entry, 1u);
  EXPECT_EQ(g.page_character(3), std::optional<std::uint8_t>(1));
  EXPECT_EQ(g.page_character(5), std::nullopt);
  EXPECT_EQ(g.page_character(6), std::nullopt);  // a null page matches no one

  // A chosen chapter loads the page of a known character with its portrait.
  GuideRun chosen(true, knowing({}, {2}));
  ASSERT_NO_FATAL_FAILURE(chosen.to_index());
  ASSERT_NO_FATAL_FAILURE(chosen.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(chosen.until(8));
  EXPECT_EQ(chosen.guide->base, 3u);
  EXPECT_EQ(chosen.guide->entry, 1u);
  ASSERT_TRUE(chosen.guide->portrait);
  EXPECT_EQ(chosen.guide->portrait->tag, "POR2");

  // Closing gives the story flags back.
  ASSERT_NO_FATAL_FAILURE(chosen.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(chosen.until(1));
  for (int i = 0; i < 4; ++i) chosen.step();
  ASSERT_NO_FATAL_FAILURE(chosen.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(chosen.until(kGuideClosed));
  EXPECT_FALSE(chosen.windows.has_flag(0));
}

}  // namespace
}  // namespace game
