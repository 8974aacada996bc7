// Compares digests of every picture scene (screens, maps and sprite frames) and every fixture song,
// in both revisions, with the checked-in list. After an intended change, refresh the list and review
// its diff:
//   TELLAN_UPDATE_GOLDEN=1 build/ci/testing/golden/golden_tests

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crawl.hpp"
#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "gba-runtime/apu/driver.hpp"
#include "gba-runtime/apu/tables.hpp"
#include "golden_table.hpp"
#include "name_entry.hpp"
#include "romkit/fixture.hpp"
#include "romkit/sound.hpp"
#include "scenes.hpp"
#include "title.hpp"
#include "window_scenes.hpp"
#include "world.hpp"

namespace {

constexpr std::size_t kSongSteps = 240;

std::string digest_of(std::span<const std::int16_t> samples) {
  return formats::sha1_hex(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()));
}

// What one song plays for four seconds: the digest of its samples, or the error that stopped it.
std::string song_result(const std::shared_ptr<const std::vector<std::uint8_t>>& rom, std::size_t song) {
  gba::SoundDriver driver(rom, gba::game_sound_config(*rom));
  if (auto played = driver.play_song(song); !played) return "error: " + fmt::format("{}", played.error());
  std::vector<std::int16_t> samples;
  for (std::size_t step = 0; step < kSongSteps; ++step) {
    const auto out = driver.frame();
    if (!out) return fmt::format("error at step {}: {}", step, out.error());
    samples.insert(samples.end(), out->begin(), out->end());
  }
  return digest_of(samples);
}

// The logo start's frames at chosen steps: black, fading in, shown, fading out.
void add_logo_frames(const std::shared_ptr<const std::vector<std::uint8_t>>& rom, const std::string& prefix,
                     std::map<std::string, std::string>& results) {
  auto game = game::Game::new_with_logo(rom);
  if (!game) {
    results[prefix + "game-problem/" + fmt::format("{}", game.error())] = "reported";
    return;
  }
  std::uint32_t step = 0;
  for (const std::uint32_t at : {0u, 40u, 60u, 200u, 390u}) {
    for (; step < at; ++step) {
      if (auto stepped = game->step({}); !stepped) {
        results[prefix + "game-problem/" + fmt::format("{}", stepped.error())] = "reported";
        return;
      }
    }
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game->draw(frame);
    results[fmt::format("{}game/logo-{:03}", prefix, at)] = golden::frame_digest(frame);
  }
}

// The first room as the room start shows it before any step: what `--dump` writes.
void add_first_room_frame(const std::shared_ptr<const std::vector<std::uint8_t>>& rom, const std::string& prefix,
                          std::map<std::string, std::string>& results) {
  auto game = game::Game::new_in_first_room(rom);
  if (!game) {
    results[prefix + "game-problem/" + fmt::format("{}", game.error())] = "reported";
    return;
  }
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  game->draw(frame);
  results[prefix + "game/first-room"] = golden::frame_digest(frame);
}

std::map<std::string, std::string> current_results() {
  std::map<std::string, std::string> results;
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const std::string prefix = revision == romkit::Revision::R0 ? "r0/" : "r1/";
    auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
    std::vector<std::string> problems;
    std::vector<picture_dump::Scene> pictures = picture_dump::draw_scenes(*rom, problems);
    for (auto& scene : picture_dump::draw_name_entry_frames(*rom, problems)) pictures.push_back(std::move(scene));
    for (const std::size_t n : {0u, 1u, 2u}) {
      for (auto& scene : picture_dump::draw_map(*rom, n, problems)) pictures.push_back(std::move(scene));
      for (auto& scene : picture_dump::draw_sprite_frames(*rom, n, problems)) pictures.push_back(std::move(scene));
    }
    for (auto& scene : picture_dump::draw_title_frames(*rom, picture_dump::kGoldenTitleFrames, problems)) {
      pictures.push_back(std::move(scene));
    }
    for (auto& scene : picture_dump::draw_crawl_frames(*rom)) pictures.push_back(std::move(scene));
    for (const auto& scene : pictures) {
      results[prefix + "picture/" + scene.name] = golden::frame_digest(scene.frame);
    }
    for (const auto& scene : window_dump::draw_window_scenes(*rom, problems)) {
      results[prefix + "picture/" + scene.name] = golden::frame_digest(scene.frame);
    }
    for (const auto& problem : problems) results[prefix + "picture-problem/" + problem] = "reported";
    add_logo_frames(rom, prefix, results);
    add_first_room_frame(rom, prefix, results);
    for (std::size_t song = 0; song < romkit::kFixtureSongCount; ++song) {
      results[fmt::format("{}song/{:02}", prefix, song)] = song_result(rom, song);
    }
  }
  return results;
}

TEST(Golden, FixturePicturesAndSongsAreUnchanged) { golden::check_table(current_results(), GOLDEN_FILE); }

// The fixture holds the same content in both revisions, only moved: what they draw and play must
// be the same, whatever the golden list says.
TEST(Golden, BothRevisionsDrawAndPlayAlike) {
  const auto results = current_results();
  for (const auto& [name, value] : results) {
    if (!name.starts_with("r0/")) continue;
    const auto twin = results.find("r1/" + name.substr(3));
    ASSERT_NE(twin, results.end()) << name;
    EXPECT_EQ(value, twin->second) << name;
  }
}

}  // namespace
