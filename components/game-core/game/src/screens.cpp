#include "game-core/game/screens.hpp"

namespace game {

namespace {

// A title that shows black and never offers its menu.
class BlackTitle final : public TitleScreen {
 public:
  base::Expected<std::optional<std::uint8_t>, ScriptError> step(formats::RomImage, platform::ButtonSet,
                                                                Windows&) override {
    return std::optional<std::uint8_t>{};
  }
  bool waits_for_start() const override { return false; }
  std::uint32_t idle_count() const override { return 0; }
  void draw(platform::Frame& frame) const override { frame.fill(platform::Rgb{}); }
};

// A name entry that shows black and hands back the name it was opened with at once.
class KeepNameEntry final : public NameEntryScreen {
 public:
  explicit KeepNameEntry(std::string name) : name_(std::move(name)) {}
  base::Expected<bool, ScriptError> step(formats::RomImage, platform::ButtonSet, Windows&) override { return true; }
  std::string entered_name() const override { return name_; }
  void draw(platform::Frame& frame) const override { frame.fill(platform::Rgb{}); }

 private:
  std::string name_;
};

class PlaceholderScreens final : public GameScreens {
 public:
  base::Expected<std::unique_ptr<TitleScreen>, extraction::AssetError> load_title(formats::RomImage) override {
    return std::unique_ptr<TitleScreen>(std::make_unique<BlackTitle>());
  }
  base::Expected<std::unique_ptr<NameEntryScreen>, extraction::AssetError> load_name_entry(
      formats::RomImage, std::string_view hero_name) override {
    return std::unique_ptr<NameEntryScreen>(std::make_unique<KeepNameEntry>(std::string(hero_name)));
  }
  std::unique_ptr<TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<TitleScreen>&,
                                                    std::uint64_t) override {
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<GameScreens> placeholder_screens() { return std::make_unique<PlaceholderScreens>(); }

}  // namespace game
