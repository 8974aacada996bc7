#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game-core/records/achievements.hpp"
#include "platform/storage.hpp"

// Achievements files are text the user may edit. Any bytes read: the set names only known
// achievements, and once written it reads back the same. Loaded through a storage, the file sets
// exactly that set, and the next unlock writes a file that holds it and the new bit.

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "achievements fuzz: %s\n", what);
  std::abort();
}

class InputStorage final : public platform::SaveStorage {
 public:
  explicit InputStorage(std::span<const std::uint8_t> input) : file_(input.begin(), input.end()) {}

  [[nodiscard]] base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> read() override {
    return std::optional(file_);
  }
  [[nodiscard]] base::Expected<void, platform::SaveError> write(std::span<const std::uint8_t> bytes) override {
    file_.assign(bytes.begin(), bytes.end());
    return {};
  }
  std::optional<std::filesystem::file_time_type> modified() override { return std::nullopt; }

  const std::vector<std::uint8_t>& file() const { return file_; }

 private:
  std::vector<std::uint8_t> file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const game::AchievementSet set = game::parse_achievements_file(text);
  if ((set & ~game::kAllAchievements) != 0) broken("an unknown bit is set");
  if (game::parse_achievements_file(game::achievements_file_text(set)) != set) broken("the set does not read back");

  auto owned = std::make_unique<InputStorage>(std::span(data, size));
  const InputStorage& storage = *owned;
  game::Achievements achievements;
  achievements.load(std::move(owned));
  if (achievements.unlocked() != set || !achievements.reports().empty()) broken("load differs from the parse");

  // The first achievement not yet unlocked, when there is one.
  std::size_t next = 0;
  while (next < game::kAchievementCount && achievements.is_unlocked(next)) ++next;
  const std::size_t candidates[] = {next};
  achievements.unlock(candidates);
  const std::string written(storage.file().begin(), storage.file().end());
  if (game::parse_achievements_file(written) != achievements.unlocked()) broken("the written file differs");
  if (next < game::kAchievementCount && achievements.unlocked() == set) broken("nothing was unlocked");
  return 0;
}
