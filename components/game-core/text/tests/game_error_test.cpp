/*
 * Checks how a GameError becomes text: its plain and fmt strings, its debug form that names the
 * case, the one cause it may expose, and the message chain that base::ErrorChain builds from it.
 * Where a reader has recorded a location, the chain puts that location before the reader's text.
 * Each test builds error values directly and compares the strings they produce with literals or
 * with to_string of the wrapped error. A PlayMode debug form is checked alongside.
 */
#include "game-core/text/game_error.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "base/error_chain.hpp"
#include "game-core/text/enhancements.hpp"

namespace game {
namespace {

// GameError adds the "cannot read the text assets: " prefix to Text. The Script and Guide rows
// expect to_string of the wrapped error, so GameError must show those exactly as the inner error
// does, whatever that text is.
TEST(GameError, ShowsTheWrappedTextsAndOnlyTextAddsAPrefix) {
  const formats::TextError bad_char{formats::TextError::InvalidCharacter{.offset = 0x1234, .code = 0x81FF}};
  const extraction::TableError decode{extraction::TableError::Decode{.id = "menu_00007", .source = bad_char}};
  const struct {
    GameError error;
    std::string text;
  } cases[] = {
      {GameError::Text{"no dialogue table"}, "cannot read the text assets: no dialogue table"},
      {GameError::Translation{TranslationError::Syntax{.line = 4, .text = "msgid \"x"}},
       "line 4: cannot read `msgid \"x`"},
      {GameError::Translation{TranslationError::NoSuchTable{"xyz"}}, "no script table named `xyz`"},
      {GameError::Translation{TranslationError::Rom{"table out of bounds"}},
       "cannot read the script tables: table out of bounds"},
      {GameError::Script{ScriptError::NoSuchString{.index = 9}}, to_string(ScriptError{ScriptError::NoSuchString{.index = 9}})},
      {GameError::Guide{GuideError{decode}}, to_string(decode)},
  };
  for (const auto& c : cases) {
    // The debug form is streamed only as the failure message, so a mismatch names which case
    // failed.
    EXPECT_EQ(to_string(c.error), c.text) << debug_string(c.error);
    // fmt formatting must give the very same text as to_string.
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
  }
}

// A Guide error that wraps a TableError::Decode exposes the decode's source TextError as its
// cause. The error is reached through a pointer that must not be null.
TEST(GameError, OnlyAGuideTableDecodeFailureCarriesACause) {
  const formats::TextError bad_char{formats::TextError::InvalidCharacter{.offset = 0x1234, .code = 0x81FF}};
  const extraction::TableError decode{extraction::TableError::Decode{.id = "menu_00007", .source = bad_char}};
  const GameError guide{GameError::Guide{GuideError{decode}}};
  ASSERT_NE(guide.cause(), nullptr);
  EXPECT_EQ(*guide.cause(), bad_char);

  // The chain shows the table's text, which already names the text error, and then the text error once more.
  const auto chain = base::ErrorChain::from(guide).context("cannot run the guide");
  // With the added context the chain holds three messages, and the last two are checked.
  ASSERT_EQ(chain.messages().size(), 3u);
  EXPECT_EQ(chain.messages()[1], to_string(decode));
  EXPECT_EQ(chain.messages()[2], to_string(bad_char));

  // A Text error exposes no cause, so its chain stops at its own single message.
  EXPECT_EQ(GameError{GameError::Text{"x"}}.cause(), nullptr);
  EXPECT_EQ(base::ErrorChain::from(GameError{GameError::Text{"x"}}).messages().size(), 1u);
}

// A cartridge reader that knows where it looked puts that in front of its text in the chain; the
// error value itself still shows only its own text.
TEST(GameError, TheChainNamesWhereAReaderMetItsFailure) {
  extraction::AssetError lz77 = extraction::AssetError::Lz77{formats::Lz77Error::BadReference{82}};
  // The location is set after construction. to_string ignores it, and only the chain reads it.
  lz77.location = "the title tiles at 0x61750";
  formats::SaveDataError short_rom = formats::SaveDataError::TooShort{8478678, "starting characters"};
  short_rom.location = "the starting characters at 0x66c8d0";
  const std::string back_reference = "back-reference at byte 82 reaches before the output start";
  const std::string too_short = "ROM of 8478678 bytes is too short for the starting characters";
  // Each row holds an error, its own text and its full chain text. A location turns into a "cannot
  // read <location>: " prefix in the chain.
  const std::tuple<GameError, std::string, std::string> cases[] = {
      {GameError::Boot{lz77}, back_reference, "cannot read the title tiles at 0x61750: " + back_reference},
      {GameError::SaveData{short_rom}, too_short, "cannot read the starting characters at 0x66c8d0: " + too_short},
      {GameError::Guide{GuideError{lz77}}, back_reference, "cannot read the title tiles at 0x61750: " + back_reference},
      {GameError::Boot{extraction::AssetError::TooShort{10, "title tiles"}},
       "ROM of 10 bytes is too short for the title tiles", "ROM of 10 bytes is too short for the title tiles"},
  };
  for (const auto& [error, own, chain] : cases) {
    EXPECT_EQ(to_string(error), own);
    EXPECT_EQ(to_string(base::ErrorChain::from(error)), chain);
  }
}

TEST(GameError, DebugFormNamesTheCase) {
  EXPECT_EQ(debug_string(GameError{GameError::Text{"no dialogue table"}}), "Text(\"no dialogue table\")");
  // The Syntax text begins with a byte-order mark. Only the start of the debug form is checked,
  // since rfind from position 0 matches only a prefix.
  EXPECT_EQ(debug_string(TranslationError{TranslationError::Syntax{.line = 1, .text = "\xEF\xBB\xBFmsgid"}})
                .rfind("Syntax { line: 1, text: ", 0),
            0u);
}

// Classic prints bare. with() prints Enhanced around every Enhancements field, in the order they
// are declared.
TEST(PlayMode, DebugTexts) {
  EXPECT_EQ(debug_string(PlayMode::classic()), "Classic");
  EXPECT_EQ(debug_string(PlayMode::with(Enhancements{.battle_animations = false,
                                                     .damage_numbers = true,
                                                     .auto_text = false,
                                                     .autosave = true,
                                                     .weapon_reach = false,
                                                     .fast_forward = 4})),
            "Enhanced(Enhancements { battle_animations: false, damage_numbers: true, auto_text: false, autosave: true, "
            "weapon_reach: false, fast_forward: 4 })");
}

}  // namespace
}  // namespace game
