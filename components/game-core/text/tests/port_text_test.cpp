/*
 * Tests the port's own texts: the in-game, achievement and launcher tables, lookup of a key's
 * default, substitution of placeholders with full-width digits, lookup through installed hooks,
 * and the width check of a text against its allowed pixels in the Latin font.
 */
#include "game-core/text/port_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using game::PortValue;

// Each achievement contributes two rows, its name and its help.
std::vector<game::PortText> all_rows() {
  std::vector<game::PortText> rows(game::in_game_port_texts().begin(), game::in_game_port_texts().end());
  for (const auto& a : game::achievement_texts()) {
    rows.push_back(a.name);
    rows.push_back(a.help);
  }
  rows.insert(rows.end(), game::launcher_port_texts().begin(), game::launcher_port_texts().end());
  return rows;
}

TEST(PortText, TheTablesHoldUniqueKeysWhoseDefaultsFitTheirWidths) {
  EXPECT_EQ(game::in_game_port_texts().size(), 64u);
  EXPECT_EQ(game::achievement_texts().size(), 31u);
  EXPECT_EQ(game::launcher_port_texts().size(), 141u);
  const game::LatinFont font;
  std::set<std::string_view> keys;
  for (const auto& row : all_rows()) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(row.key.starts_with("port/")) << row.key;
    EXPECT_FALSE(row.default_text.empty()) << row.key;
    // Every default text must pass its own width check.
    EXPECT_EQ(game::check_port_text_width(font, row.key, row.default_text), std::nullopt);
    // Every note tells the translator the width in pixels.
    EXPECT_NE(row.note.find(std::to_string(row.max_width) + " pixels"), std::string_view::npos) << row.key;
    ASSERT_NE(game::find_port_text(row.key), nullptr) << row.key;
    EXPECT_EQ(game::find_port_text(row.key)->default_text, row.default_text);
  }
  // 64 in-game, 31 achievements with two keys each, and 141 launcher keys, all different.
  EXPECT_EQ(keys.size(), 64u + 62u + 141u);
  for (const auto& a : game::achievement_texts()) {
    EXPECT_EQ(a.name.key, "port/achievement/" + std::string(a.id));
    EXPECT_EQ(a.help.key, "port/achievement/" + std::string(a.id) + "-help");
    EXPECT_EQ(a.name.max_width, 184u);
    EXPECT_EQ(a.help.max_width, 192u);
  }
  for (const auto& row : game::launcher_port_texts()) {
    EXPECT_TRUE(row.key.starts_with("port/launcher/"));
    EXPECT_TRUE(row.max_width == 208 || row.max_width == 232) << row.key;
  }
}

TEST(PortText, DefaultsAreFoundInEachTable) {
  EXPECT_EQ(game::port_text_default("port/save-slots/level"), "Ｌｖ{level}");
  EXPECT_EQ(game::port_text_default("port/achievement/researcher"), "研究者");
  EXPECT_EQ(game::port_text_default("port/achievement/researcher-help"), "Ｘｏｌｔｈデータを５０集める");
  EXPECT_EQ(game::port_text_default("port/launcher/yes"), "Yes");
  EXPECT_EQ(game::port_text_default("port/launcher/rom-other"), "This ROM is not Voraks Tellan.");
  EXPECT_EQ(game::port_text_default("port/launcher/quit-question"), "Quit Re:Voraks Tellan?");
  EXPECT_EQ(game::port_text_default("port/nothing"), std::nullopt);
  EXPECT_EQ(game::port_text_default("port/launcher/ye"), std::nullopt);
  // find_port_text returns the row itself, so its width is readable too.
  EXPECT_EQ(game::find_port_text("port/reach/back")->max_width, 36u);
}

TEST(PortText, PlaceholdersTakeFullWidthDigits) {
  const struct {
    std::string_view text;
    std::vector<PortValue> values;
    std::string expected;
  } cases[] = {
      {"Ｌｖ{level}", {{"level", 7}}, "Ｌｖ７"},
      {"{hours}時間{minutes}分", {{"hours", 12}, {"minutes", 5}}, "１２時間５分"},
      {"{count}／{total}", {{"count", 4}}, "４／{total}"},
      {"{count}+{count}", {{"count", 1234}}, "１２３４+１２３４"},
      {"no placeholder", {{"count", 1}}, "no placeholder"},
      {"{count}", {{"count", 4'294'967'295u}}, "４２９４９６７２９５"},
      {"{count", {{"count", 1}}, "{count"},
      {"{page}{pages}", {{"pages", 3}, {"page", 1}}, "１３"},
  };
  for (const auto& c : cases) EXPECT_EQ(game::format_port_text(c.text, c.values), c.expected) << c.text;
}

class PortHook : public game::GameHook {
 public:
  // Answers one key only and returns nothing for any other.
  PortHook(std::string name, std::string key, std::string answer)
      : name_(std::move(name)), key_(std::move(key)), answer_(std::move(answer)) {}
  std::string_view name() const override { return name_; }
  std::optional<std::string> port_text(std::string_view key) const override {
    if (key != key_) return std::nullopt;
    return answer_;
  }

 private:
  std::string name_, key_, answer_;
};

// Hooks are asked in installation order and the first answer wins; with none the default is used,
// and a key with no default gives an empty string.
TEST(PortText, TheFirstHookThatAnswersWinsElseTheDefault) {
  game::HookList hooks;
  EXPECT_EQ(game::port_text(hooks, "port/menu/quit"), "終了");
  game::install_hook(hooks, std::make_unique<PortHook>("one", "port/menu/quit", "Quit"));
  game::install_hook(hooks, std::make_unique<PortHook>("two", "port/menu/quit", "Leave"));
  game::install_hook(hooks, std::make_unique<PortHook>("three", "port/menu/stats", "Records"));
  EXPECT_EQ(game::port_text(hooks, "port/menu/quit"), "Quit");
  EXPECT_EQ(game::port_text(hooks, "port/menu/stats"), "Records");
  EXPECT_EQ(game::port_text(hooks, "port/menu/achievements"), "実績");
  EXPECT_EQ(game::port_text(hooks, "port/unknown"), "");
}

TEST(PortText, WidthsAreCheckedWithTheWidestValues) {
  const game::LatinFont font;
  // 17 characters of 8 pixels with area 10 and money 9,999,999.
  EXPECT_EQ(game::check_port_text_width(font, "port/save-slots/details", "エリア{area}　所持金{money}Ｇ"),
            std::nullopt);
  EXPECT_EQ(
      game::check_port_text_width(font, "port/save-slots/details", "エリア{area}　所持金{money}Ｇ　あいうえおかきき"),
      std::nullopt);  // 26 characters, 208 pixels
  // 29 characters need 232 pixels against this key's 224.
  EXPECT_EQ(game::check_port_text_width(font, "port/save-slots/details",
                                        "エリア{area}　所持金{money}Ｇ　あいうえおかきくけこさ"),
            "port/save-slots/details: needs 232 pixels, the port allows 224");

  // The weapon-reach label is measured in the tiny font.
  const std::string label = "RETAGUARDA!";
  // This key is measured with tiny_text_width, so a label that fits by that measure passes.
  const std::uint64_t tiny = font.tiny_text_width(label);
  ASSERT_GT(tiny, 36u);
  ASSERT_LE(font.tiny_text_width("RETRO"), 36u);
  EXPECT_EQ(game::check_port_text_width(font, "port/reach/back", label),
            fmt::format("port/reach/back: needs {} pixels, the port allows 36", tiny));
  EXPECT_EQ(game::check_port_text_width(font, "port/reach/back", "RETRO"), std::nullopt);

  // Two lines: the wider one counts; a carriage return before the line feed is 8 pixels of its line.
  const std::string wide_line(40, 'W');
  const std::uint64_t wide = font.line_width(wide_line);
  // The wider line alone decides the result.
  ASSERT_GT(wide, 232u);
  EXPECT_EQ(game::check_port_text_width(font, "port/launcher/ready", "Short\n" + wide_line),
            fmt::format("port/launcher/ready: needs {} pixels, the port allows 232", wide));
  std::string just_fits;
  while (font.line_width(just_fits + "i") <= 208) just_fits += "i";
  EXPECT_EQ(game::check_port_text_width(font, "port/launcher/play", just_fits + "\nok"), std::nullopt);
  // The carriage return adds 8 pixels to that line, pushing it past 208.
  EXPECT_EQ(game::check_port_text_width(font, "port/launcher/play", just_fits + "\r\nok"),
            fmt::format("port/launcher/play: needs {} pixels, the port allows 208", font.line_width(just_fits) + 8));

  // Keys outside the tables are not checked.
  EXPECT_EQ(game::check_port_text_width(font, "port/launcher/nothing", wide_line), std::nullopt);
  // Neither an unknown launcher key nor an unknown achievement key is checked.
  EXPECT_EQ(game::check_port_text_width(font, "port/achievement/nobody", wide_line), std::nullopt);
}

}  // namespace
