/*
 * Tests of the launcher's screen overlays: the mute label, the fast-forward marker, the quit
 * question panel, the port-text lookup through game hooks, and the LauncherOverlays object that
 * combines them. Each test draws onto a fresh grey frame and then finds each overlay colour's
 * bounding box with ink(). Positions are checked against widths taken from the same font, so the
 * checks follow the font's metrics. An untouched overlay is proved by comparing the frame with a
 * new grey frame.
 */
#include "launcher/overlays.hpp"

#include "game-core/text/port_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using launcher::QuitQuestion;
using platform::Frame;
using platform::Rgb;
namespace colours = launcher::overlay_colours;

// The smallest rectangle holding every pixel of the colour, edges included.
struct Box {
  std::size_t left, top, right, bottom;
  friend bool operator==(const Box&, const Box&) = default;
};
// Scans row by row and returns nullopt when the colour never appears. The first hit seeds the box
// and later hits widen it, so pixels at (3,5) and (1,7) give Box{1,5,3,7}.
std::optional<Box> ink(const Frame& f, Rgb colour) {
  std::optional<Box> box;
  for (std::size_t y = 0; y < f.height; ++y) {
    for (std::size_t x = 0; x < f.width; ++x) {
      if (!(f.at(x, y) == colour)) continue;
      if (!box) box = Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

Frame grey() { return Frame(platform::kScreenWidth, platform::kScreenHeight, Rgb{128, 128, 128}); }

// Dereferences the lookup without a check, so it must only be asked for keys that have a built-in
// default.
std::string defaults(std::string_view key) { return std::string(*game::port_text_default(key)); }

class Overlays : public ::testing::Test {
 protected:
  game::LatinFont font;
};

TEST_F(Overlays, MuteStandsAtTheTopRightAndTheMarkerFourPixelsLeftOfIt) {
  Frame f = grey();
  // The returned width is the label's width plus a 4-pixel gap; the marker call takes it so it
  // stands left of the label.
  const std::uint32_t reserved = launcher::draw_mute_label(f, font);
  const auto mute = ink(f, colours::kLabel);
  ASSERT_TRUE(mute);
  EXPECT_EQ(reserved, font.tiny_text_width("MUTE") + 4);
  // The label ends at column 234, five pixels in from column 239, so with width w it starts at 235
  // - w.
  EXPECT_EQ(mute->left, 235 - font.tiny_text_width("MUTE"));
  EXPECT_EQ(mute->right, 234u);
  // The shadow is the same text one pixel down and right.
  const auto shadow = ink(f, colours::kShadow);
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->left, mute->left + 1);
  EXPECT_EQ(shadow->bottom, mute->bottom + 1);

  launcher::draw_fast_forward_indicator(4, true, f, font, reserved);
  const auto both = ink(f, colours::kLabel);
  // Both overlays use kLabel, so the marker is drawn again on its own frame to get its box apart
  // from the label's.
  Frame marker_only = grey();
  launcher::draw_fast_forward_indicator(4, true, marker_only, font, reserved);
  const auto marker = ink(marker_only, colours::kLabel);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->right + 1 + 4, mute->left);
  EXPECT_EQ(both->left, marker->left);
  // With reserved = w_mute + 4, the marker's left is 240 - reserved - 5 - w_marker.
  EXPECT_EQ(marker->left, 240 - reserved - 5 - font.tiny_text_width(">>4X"));
}

TEST_F(Overlays, TheMarkerAloneStandsFivePixelsFromTheEdgeAndHiddenDrawsNothing) {
  Frame f = grey();
  launcher::draw_fast_forward_indicator(2, true, f, font, 0);
  const auto marker = ink(f, colours::kLabel);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->right, 234u);
  EXPECT_EQ(marker->left, 235 - font.tiny_text_width(">>2X"));

  Frame hidden = grey();
  launcher::draw_fast_forward_indicator(2, false, hidden, font, 0);
  EXPECT_EQ(hidden, grey());
  // A reserved width past the frame puts the marker at the left edge.
  Frame wide = grey();
  // Reserving the whole width would put the left edge below zero; the result is clamped to column
  // 0.
  launcher::draw_fast_forward_indicator(3, true, wide, font, 240);
  EXPECT_EQ(ink(wide, colours::kLabel)->left, 0u);
}

TEST_F(Overlays, TheQuestionDimsThePictureAndDrawsItsPanelAndAnswers) {
  Frame f = grey();
  f.at(0, 0) = Rgb{200, 100, 7};
  launcher::draw_quit_question(QuitQuestion{.yes_selected = 0, .warning = 1}, f, font, defaults);
  // The dimmed values fit each channel times 3/8 with the remainder dropped: 200→75, 100→37, 7→2,
  // and grey 128→48.
  EXPECT_EQ(f.at(0, 0), (Rgb{75, 37, 2}));
  EXPECT_EQ(f.at(239, 159), (Rgb{48, 48, 48}));
  // The border box together with the inside colour one pixel in at both corners shows a border one
  // pixel wide.
  EXPECT_EQ(ink(f, colours::kPanelBorder), (Box{8, 52, 231, 107}));
  EXPECT_EQ(f.at(9, 53), colours::kPanelInside);
  EXPECT_EQ(f.at(230, 106), colours::kPanelInside);

  const std::uint64_t question_width = font.text_width(defaults("port/launcher/quit-question"), 1);
  const auto question = ink(f, colours::kQuestion);  // the question and the selected "No"
  ASSERT_TRUE(question);
  // Text is centred on column 120 with integer halving, so a width of 101 starts at 70.
  EXPECT_EQ(question->left, 120 - question_width / 2);
  EXPECT_GE(question->top, 61u);
  EXPECT_LT(question->top, 73u);
  const auto warning = ink(f, colours::kWarning);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->left, 120 - font.text_width(defaults("port/launcher/quit-unsaved"), 1) / 2);
  EXPECT_GE(warning->top, 73u);
  EXPECT_LT(warning->top, 91u);

  // No selected: "Yes" unselected around x 84, the mark before "No" around x 156.
  const auto yes = ink(f, colours::kNotSelected);
  ASSERT_TRUE(yes);
  EXPECT_EQ(yes->left, 84 - font.text_width("Yes", 1) / 2);
  EXPECT_GE(yes->top, 91u);
  const auto mark = ink(f, colours::kMark);
  ASSERT_TRUE(mark);
  // The mark starts 8 pixels before the selected answer's text.
  EXPECT_EQ(mark->left, 156 - (font.text_width("No", 1) / 2 + 8));
}

TEST_F(Overlays, YesSelectedMovesTheMarkAndWithoutTheWarningTheQuestionMovesDown) {
  Frame f = grey();
  launcher::draw_quit_question(QuitQuestion{.yes_selected = 1, .warning = 0}, f, font, defaults);
  EXPECT_FALSE(ink(f, colours::kWarning));
  EXPECT_EQ(ink(f, colours::kMark)->left, 84 - (font.text_width("Yes", 1) / 2 + 8));
  EXPECT_EQ(ink(f, colours::kNotSelected)->left, 156 - font.text_width("No", 1) / 2);
  // With no warning line, the question sits lower, from row 67 instead of row 61.
  EXPECT_GE(ink(f, colours::kQuestion)->top, 67u);

  Frame hidden = grey();
  launcher::draw_quit_question(QuitQuestion{.warning = 2}, hidden, font, defaults);
  EXPECT_EQ(hidden, grey());
}

TEST_F(Overlays, ATranslatedQuestionWiderThanTheFrameStartsAtTheLeftEdge) {
  const auto translated = [](std::string_view key) {
    return key == "port/launcher/quit-question" ? std::string(50, 'W') : defaults(key);
  };
  // Guards the premise: the text must be wider than the frame, or the clamp to column 0 would not
  // be tested.
  ASSERT_GT(font.text_width(std::string(50, 'W'), 1), 241u);
  Frame f = grey();
  launcher::draw_quit_question(QuitQuestion{.warning = 0}, f, font, translated);
  EXPECT_EQ(ink(f, colours::kQuestion)->left, 0u);
}

// Answers only the "yes" key; every other key falls back to the defaults.
struct FrenchQuestion final : game::GameHook {
  std::string_view name() const override { return "french"; }
  std::optional<std::string> port_text(std::string_view key) const override {
    if (key == "port/launcher/yes") return "Oui";
    return std::nullopt;
  }
};

TEST_F(Overlays, TheGamesHooksAnswerBeforeTheDefaults) {
  game::HookList hooks;
  EXPECT_EQ(launcher::game_port_text(hooks, "port/launcher/yes"), "Yes");
  game::install_hook(hooks, std::make_unique<FrenchQuestion>());
  EXPECT_EQ(launcher::game_port_text(hooks, "port/launcher/yes"), "Oui");
  EXPECT_EQ(launcher::game_port_text(hooks, "port/launcher/no"), "No");
}

TEST_F(Overlays, TheLoopsOverlaysShowWhatTheTurnAsks) {
  launcher::LauncherOverlays overlays(font, defaults);
  Frame plain = grey();
  // An empty request draws nothing at all.
  overlays.draw(plain, {});
  EXPECT_EQ(plain, grey());

  Frame both = grey();
  overlays.draw(both, {.muted = true, .fast_forward = 3});
  Frame expected = grey();
  // Muted plus fast-forward must match the label drawn first and the marker placed by the label's
  // reserved width.
  launcher::draw_fast_forward_indicator(3, true, expected, font, launcher::draw_mute_label(expected, font));
  EXPECT_EQ(both, expected);

  Frame question = grey();
  // A question from the loop is drawn with the warning line, matching warning = 1.
  overlays.draw(question, {.question = true, .yes_selected = true});
  Frame asked = grey();
  launcher::draw_quit_question(QuitQuestion{.yes_selected = 1, .warning = 1}, asked, font, defaults);
  EXPECT_EQ(question, asked);
}

}  // namespace
