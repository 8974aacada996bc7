// The route (route.txt) played headless through the real game, as the launcher runs it: an
// enhanced game over four slot files, the first holding the fixture's save, and an achievements
// file. Every line waits for a picture of frames.txt (or acts until it shows), so the same lines
// drive the window run under a virtual X server, whose presses last as long as the window takes to
// change; the route only presses when the game waits, so both runs reach the same states. The
// slot-1 save the route writes is pinned by its state digest, which the window run checks too.
// Refresh as golden_test.cpp says; with TELLAN_ROUTE_DUMP=<dir> every picture is written there.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/header.hpp"
#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "golden_table.hpp"
#include "platform/video.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"
#include "romkit/route.hpp"
#include "romkit/saves.hpp"

namespace {

namespace pb = platform::buttons;

constexpr int kTapSteps = 10;
// The rows where the window run's fast-forward marker stands (0 to 9), black in every picture.
constexpr std::size_t kMarkerRows = 10;

struct Line {
  std::string verb;    // play, wait, press, hold, until, glimpse
  std::string button;  // for press, hold and until
  std::string shot;    // for wait, hold and until
  int settle = 20;     // refreshing: the picture that stays this many steps...
  int steps = 0;       // ...or, when given ("+n"), the one after this many steps
  int recurs = 0;      // ...or, when given ("~n"), the first to come back n times (a blinking one)
  // Rows left out of the picture ("rows=a-b", black when hashed): where a screen's backdrop moves.
  std::pair<std::size_t, std::size_t> masked{0, 0};
};

std::vector<Line> read_route(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    Line line;
    words >> line.verb;
    if (line.verb == "press" || line.verb == "hold" || line.verb == "until" || line.verb == "glimpse") {
      words >> line.button;
    }
    if (line.verb == "wait" || line.verb == "hold" || line.verb == "until" || line.verb == "glimpse") {
      words >> line.shot;
    }
    for (std::string count; words >> count;) {
      if (count.starts_with("rows=")) {
        const auto dash = count.find('-');
        line.masked = {std::stoul(count.substr(5, dash - 5)), std::stoul(count.substr(dash + 1)) + 1};
      } else if (count.starts_with('+')) {
        line.steps = std::stoi(count.substr(1));
      } else if (count.starts_with('~')) {
        line.recurs = std::stoi(count.substr(1));
      } else {
        line.settle = std::stoi(count);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

platform::Button button_named(const std::string& name) {
  if (name == "up") return pb::up;
  if (name == "down") return pb::down;
  if (name == "left") return pb::left;
  if (name == "right") return pb::right;
  if (name == "a") return pb::a;
  if (name == "b") return pb::b;
  if (name == "start") return pb::start;
  ADD_FAILURE() << "no button " << name;
  return pb::none;
}

class Replay {
 public:
  Replay(std::shared_ptr<const std::vector<std::uint8_t>> rom, golden::Table golden)
      : rom_(std::move(rom)), golden_(std::move(golden)) {
    slots_[0].disk->set_file(romkit::fixture_save());
    if (const char* dir = std::getenv("TELLAN_ROUTE_DUMP")) dump_ = dir;
  }

  const golden::Table& shots() const { return shots_; }
  const std::vector<fakes::MemorySave>& slots() const { return slots_; }
  game::Game& game() { return *game_; }

  // A game as the launcher makes one when the front screen's Play is chosen.
  void play() {
    auto made = game::Game::new_with_logo(rom_);
    ASSERT_TRUE(made) << fmt::format("{}", made.error());
    game_ = std::make_unique<game::Game>(std::move(*made));
    std::vector<std::unique_ptr<platform::SaveStorage>> storages;
    for (const auto& s : slots_) storages.push_back(s.storage());
    game_->set_slot_storages(std::move(storages));
    game_->attach_achievements(achievements_.storage(), "fixture.achievements");
    game::Enhancements switches;
    switches.autosave = false;
    game_->set_play_mode(game::PlayMode::with(switches));
  }

  void run(const Line& line) {
    SCOPED_TRACE(fmt::format("line {}: {} {} {}", ++line_number_, line.verb, line.button, line.shot));
    if (line.verb == "play") {
      // The game that ran has to end first: its last steps hand it back to the front screen.
      for (int i = 0; game_ != nullptr && !game_->is_exit(); ++i) {
        ASSERT_LT(i, 600) << "Play while a game runs";
        ASSERT_NO_FATAL_FAILURE(step({}));
      }
      play();
      return;
    }
    ASSERT_NE(game_, nullptr);
    masked_ = line.masked;
    platform::ButtonSet held;
    if (!line.button.empty()) held.insert(button_named(line.button));
    if (line.verb == "press") {
      const std::string before = picture();
      for (int i = 0; picture() == before; ++i) {
        ASSERT_LT(i, 600) << "the picture never changed";
        ASSERT_NO_FATAL_FAILURE(step(held));
      }
      return;
    }
    ASSERT_TRUE(line.verb == "wait" || line.verb == "hold" || line.verb == "until" || line.verb == "glimpse")
        << line.verb;
    ASSERT_FALSE(line.shot.empty());
    ASSERT_TRUE(line.verb != "glimpse" || line.steps > 0) << "a glimpse is taken after +n steps";
    // "until" and "glimpse" tap their button: held for a step, then let go for kTapSteps - 1 steps.
    const bool taps = line.verb == "until" || line.verb == "glimpse";
    const auto buttons_at = [&](int i) { return !taps || i % kTapSteps == 0 ? held : platform::ButtonSet{}; };
    // The line's own rule says when its picture is taken, refreshing or not; the window run, which
    // cannot count steps, waits for the picture instead.
    std::string last = picture();
    std::map<std::string, int> comings;  // how often each picture came (after another)
    bool done = false;
    for (int same = 0, i = 0; !done; ++i) {
      ASSERT_LT(i, 5000) << "the picture never settled";
      ASSERT_NO_FATAL_FAILURE(step(buttons_at(i)));
      const std::string now = picture();
      same = now == last ? same + 1 : 0;
      if (now != last) ++comings[now];
      last = now;
      if (line.steps > 0) {
        done = i + 1 >= line.steps;
      } else if (line.recurs > 0) {
        done = comings[now] >= line.recurs;
      } else {
        done = same >= line.settle;
      }
    }
    if (!golden::update_requested()) {
      const auto want = golden_.find(line.shot);
      ASSERT_NE(want, golden_.end()) << line.shot << " has no golden picture";
      EXPECT_EQ(last, want->second) << line.shot << " changed";
    }
    ASSERT_FALSE(shots_.contains(line.shot)) << line.shot << " twice";
    shots_[line.shot] = picture();
    if (!dump_.empty()) write_ppm(fmt::format("{:02}-{}", shots_.size(), line.shot));
  }

 private:
  void step(platform::ButtonSet held) {
    ASSERT_FALSE(game_->is_exit()) << "the game has ended";
    const auto stepped = game_->step(held);
    ASSERT_TRUE(stepped) << "step " << game_->step_count() << ": " << fmt::format("{}", stepped.error());
  }

  platform::Frame frame() const {
    platform::Frame f(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game_->draw(f);
    return f;
  }
  std::string picture() const {
    platform::Frame f = frame();
    for (std::size_t y = masked_.first; y < masked_.second && y < f.height; ++y) {
      for (std::size_t x = 0; x < f.width; ++x) f.at(x, y) = platform::Rgb{};
    }
    // The top rows, where the window run's fast-forward marker stands, are left out of every picture.
    for (std::size_t y = 0; y < kMarkerRows && y < f.height; ++y) {
      for (std::size_t x = 0; x < f.width; ++x) f.at(x, y) = platform::Rgb{};
    }
    return formats::sha1_hex(f.to_rgb24());
  }

  void write_ppm(const std::string& name) const {
    std::filesystem::create_directories(dump_);
    std::ofstream out(std::filesystem::path(dump_) / (name + ".ppm"), std::ios::binary);
    const auto rgb = frame().to_rgb24();
    out << "P6\n" << platform::kScreenWidth << ' ' << platform::kScreenHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }

  std::shared_ptr<const std::vector<std::uint8_t>> rom_;
  golden::Table golden_;
  golden::Table shots_;
  std::vector<fakes::MemorySave> slots_ = std::vector<fakes::MemorySave>(4);
  fakes::MemorySave achievements_;
  std::unique_ptr<game::Game> game_;
  std::string dump_;
  int line_number_ = 0;
  std::pair<std::size_t, std::size_t> masked_{0, 0};  // the current line's
};

// The state image of a save file's first copy: where it starts and its digest.
std::string state_digest(const std::vector<std::uint8_t>& save) {
  const std::size_t at = romkit::party_fixture().save.header.size();
  EXPECT_GE(save.size(), at + romkit::kGameStateSize);
  if (save.size() < at + romkit::kGameStateSize) return {};
  return fmt::format("{} {}", at, formats::sha1_hex(std::span(save).subspan(at, romkit::kGameStateSize)));
}

TEST(RouteReplay, TheWindowRunsRouteHeadless) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R1));
  Replay replay(rom, golden::read_table(ROUTE_FRAMES_FILE));
  for (const Line& line : read_route(ROUTE_FILE)) {
    ASSERT_NO_FATAL_FAILURE(replay.run(line));
  }
  // The continued game stands where the save was made, and the save holds what was played.
  const auto saved = replay.slots()[0].disk->file();
  ASSERT_TRUE(saved.has_value());
  golden::Table results = replay.shots();
  results["state"] = state_digest(*saved);
  const auto progress = formats::read_progress(
      std::span(*saved).subspan(romkit::party_fixture().save.header.size(), romkit::kGameStateSize));
  ASSERT_TRUE(progress.has_value());
  const auto& player = replay.game().field()->objects.front();
  EXPECT_EQ(replay.game().field()->map, progress->map);
  EXPECT_EQ(player.cell_x, progress->x);
  EXPECT_EQ(player.cell_y, progress->y);
  golden::check_table(results, ROUTE_FRAMES_FILE);
}

}  // namespace
