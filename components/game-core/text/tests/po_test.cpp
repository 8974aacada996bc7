/*
 * Tests parse_po, which reads PO text into a Catalogue: ordinary entries go into messages keyed by
 * context, while the name-entry help line and alphabet pages go into fields of their own, and
 * errors give the line number and the raw line. It also checks that message keys are formatted as
 * table/string/hex offset and parsed back under strict rules.
 */
#include "game-core/text/po.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Catalogue;
using game::parse_po;
using game::TranslationError;

// On a parse error this records a failure and returns an empty catalogue, so the following
// comparison fails.
Catalogue parsed(std::string_view text) {
  auto c = parse_po(text);
  EXPECT_TRUE(c) << (c ? "" : game::to_string(c.error()));
  return c ? std::move(*c) : Catalogue{};
}

// One entry with msgid "x"; the catalogue keeps the context and the translation only.
std::string entry(std::string_view context, std::string_view translation) {
  return "msgctxt \"" + std::string(context) + "\"\nmsgid \"x\"\nmsgstr \"" + std::string(translation) + "\"\n\n";
}

TEST(ParsePo, EntriesHeaderAndUntranslated) {
  EXPECT_EQ(parsed(""), Catalogue{});
  const Catalogue c = parsed(
      "# a comment\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Language: de\\n\"\n"
      "\n"
      "#: dialogue+0x0\n"
      "msgctxt \"dialogue/30/0x0\"\n"
      "msgid \"\\u3042\"\n"
      "msgstr \"Hallo\"\n"
      "\n" +
      entry("dialogue/31/0x0", "") + entry("a", "first") + entry("a", "second"));
  // The header entry and the untranslated entry are left out, and of two entries with context "a"
  // the later one wins.
  EXPECT_EQ(c.messages, (decltype(c.messages){{"a", "second"}, {"dialogue/30/0x0", "Hallo"}}));
  EXPECT_EQ(c.message_count(), 2u);
  EXPECT_FALSE(c.help);
  EXPECT_TRUE(c.pages.empty());
}

TEST(ParsePo, EntriesRunTogetherWithoutABlankLine) {
  const Catalogue c = parsed(
      "msgctxt \"a\"\nmsgid \"1\"\nmsgstr \"y\"\n"
      "msgctxt \"b\"\nmsgid \"2\"\nmsgstr \"w\"\n");
  // Without a blank line the next entry's keywords continue the current fields, so contexts join
  // to "ab" and translations to "yw".
  EXPECT_EQ(c.messages, (decltype(c.messages){{"ab", "yw"}}));
}

TEST(ParsePo, ContinuationLinesCommentsAndLineEnds) {
  // A comment between a keyword and its continuation leaves them joined; CR LF and a lone CR read as
  // LF; leading and trailing white space (U+3000 and U+00A0 too) is trimmed.
  const Catalogue c = parsed(
      "msgctxt \"k\"\r\n"
      "msgid \"a\"\n"
      "msgstr \"one \"\n"
      "# between\n"
      "\t\"two\"\r\r\n"
      "\u3000\"three\"\u00A0\n");
  EXPECT_EQ(c.messages.at("k"), "one twothree");
}

TEST(ParsePo, Escapes) {
  struct Case {
    std::string quoted;
    std::string content;
  };
  // An unknown escape drops its backslash; \r, and a raw carriage return inside the quotes, both
  // give a carriage return.
  const std::vector<Case> cases{
      {R"("a\"b\\c\nd")", "a\"b\\c\nd"},  // the reader's own example
      {R"("tab\there")", "tab\there"},
      {R"("ends\\")", "ends\\"},
      {R"("a"b")", "a\"b"},  // an unescaped quote inside stays
      {R"("\q\é")", "q\xC3\xA9"},
      // Written by gettext's tools for a carriage return.
      {R"("a\rb")", "a\rb"},
      {"\"a\rb\"", "a\rb"},
  };
  for (const auto& [quoted, content] : cases) {
    // A context and a translation are enough; msgid may be absent.
    const Catalogue c = parsed("msgctxt \"k\"\nmsgstr " + quoted + "\n");
    EXPECT_EQ(c.messages.at("k"), content) << quoted;
  }
}

TEST(ParsePo, SyntaxErrorsNameTheRawLine) {
  struct Case {
    std::string text;
    std::uint64_t line;
    std::string raw;
  };
  // The line is counted from 1 and shown without its line ending; cases cover a double space or
  // tab after the keyword, plural forms, upper-case keywords and a continuation with no field.
  const std::vector<Case> cases{
      {"\xEF\xBB\xBFmsgid \"\"\nmsgstr \"\"\n", 1, "\xEF\xBB\xBFmsgid \"\""},
      {"# one\n# two\n  msgid x \r\n", 3, "  msgid x "},
      {"msgctxt \"a\"\nmsgid_plural \"b\"\n", 2, "msgid_plural \"b\""},
      {"msgctxt \"a\"\nmsgstr[0] \"b\"\n", 2, "msgstr[0] \"b\""},
      {"msgctxt  \"a\"\n", 1, "msgctxt  \"a\""},
      {"msgid\t\"a\"\n", 1, "msgid\t\"a\""},
      {"msgstr\n", 1, "msgstr"},
      {"msgstr \"\n", 1, "msgstr \""},
      {"msgstr \"a\\\"\n", 1, "msgstr \"a\\\""},  // the content ends in one backslash
      {"MSGID \"a\"\n", 1, "MSGID \"a\""},
      {"msgid \"a\"\n\n\"b\"\n", 3, "\"b\""},  // a continuation after a blank line has no field
      {"\"b\"\n", 1, "\"b\""},
  };
  for (const auto& [text, line, raw] : cases) {
    const auto c = parse_po(text);
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(c.error(), TranslationError(TranslationError::Syntax{line, raw})) << text;
  }
  const auto shown = parse_po("msgid \"a\"\nmsgstr \"b\"\n\nbroken here\n");
  ASSERT_FALSE(shown);
  // The message format: "line N: cannot read `raw`".
  EXPECT_EQ(game::to_string(shown.error()), "line 4: cannot read `broken here`");
  // A byte-order mark cannot be seen in the line it spoils, so the text says it is there.
  const auto marked = parse_po("\xEF\xBB\xBFmsgid \"\"\nmsgstr \"\"\n");
  ASSERT_FALSE(marked);
  EXPECT_EQ(game::to_string(marked.error()), "line 1: cannot read `msgid \"\"`: the file starts with a byte-order mark");
}

TEST(ParsePo, HelpLineAndAlphabetPages) {
  // Page names are read like key numbers: "+3" counts as 3, while "x", an empty name and 2^64 are
  // dropped, and none of these go into messages.
  const Catalogue c = parsed(
      entry("name-entry/help", "START: done") + entry("name-entry/alphabet/7", "Seven\\n\\u30A2 \\u30A4") +
      entry("name-entry/alphabet/+3", "Three") + entry("name-entry/alphabet/x", "X") +
      entry("name-entry/alphabet/", "none") + entry("name-entry/alphabet/2", "Two\\r\\nr1\\nr2\\nr3\\nr4\\nr5\\nr6") +
      entry("name-entry/alphabet/18446744073709551616", "overflow") + entry("port/x", "p"));
  EXPECT_EQ(c.help, "START: done");
  EXPECT_EQ(c.messages, (decltype(c.messages){{"port/x", "p"}}));
  // Pages are ordered by number: 2, 3, 7. Each translation's first line is its label and the rest
  // its rows, at most five (r6 is dropped); the carriage return before a break is dropped.
  ASSERT_EQ(c.pages.size(), 3u);
  EXPECT_EQ(c.pages[0], (game::AlphabetPage{"Two", {U"r1", U"r2", U"r3", U"r4", U"r5"}}));
  EXPECT_EQ(c.pages[1], (game::AlphabetPage{"Three", {}}));
  // The escape reads "\u" as "u": the row is the letters as written, its space made U+3000.
  EXPECT_EQ(c.pages[2].label, "Seven");
  EXPECT_EQ(c.pages[2].rows, (std::vector<std::u32string>{U"u30A2\u3000u30A4"}));
}

TEST(ParsePo, AlphabetRowsTurnSpacesIntoIdeographicSpaces) {
  // A plain space in a row becomes U+3000; the label line is not a row.
  const Catalogue c = parsed("msgctxt \"name-entry/alphabet/0\"\nmsgstr \"Kana\\n\u30A2 \u30A4\"\n");
  ASSERT_EQ(c.pages.size(), 1u);
  EXPECT_EQ(c.pages[0].rows, (std::vector<std::u32string>{U"\u30A2\u3000\u30A4"}));
}

TEST(ParsePo, FuzzyAndObsoleteEntriesAreLeftOut) {
  // An entry is fuzzy when "fuzzy" appears anywhere in its "#," flags; "#~" lines are ignored.
  const Catalogue c = parsed(
      "#, fuzzy\n"
      "#| msgctxt \"old\"\n"
      "msgctxt \"a\"\nmsgid \"1\"\nmsgstr \"guessed\"\n\n"
      "#, c-format, fuzzy\n"
      "msgctxt \"b\"\nmsgid \"2\"\nmsgstr \"guessed too\"\n\n"
      "#, c-format\n"
      "msgctxt \"c\"\nmsgid \"3\"\nmsgstr \"kept\"\n\n"
      "#~ msgctxt \"d\"\n#~ msgid \"4\"\n#~ msgstr \"obsolete\"\n");
  EXPECT_EQ(c.messages, (decltype(c.messages){{"c", "kept"}}));
  EXPECT_EQ(c.message_count(), 1u);
}

TEST(MessageKeys, FormatAndParse) {
  // The offset is written in lowercase hex without padding: 26 gives 0x1a.
  EXPECT_EQ(game::format_message_key("dialogue", 30, 26), "dialogue/30/0x1a");
  EXPECT_EQ(game::format_message_key("system", 16, 2), "system/16/0x2");
  using game::MessageKey;
  struct Case {
    std::string_view key;
    std::optional<MessageKey> parsed;
  };
  // A plus sign and upper-case hex digits are accepted, but not "0X"; each number must fit 64
  // bits, and the key must have exactly three parts with a numeric string.
  const std::vector<Case> cases{
      {"dialogue/30/0x1a", MessageKey{"dialogue", 30, 26}},
      {"dialogue/+30/0x+1A", MessageKey{"dialogue", 30, 26}},
      {"/0/0x0", MessageKey{"", 0, 0}},
      {"a/18446744073709551615/0xffffffffffffffff", MessageKey{"a", UINT64_MAX, UINT64_MAX}},
      {"a/18446744073709551616/0x0", std::nullopt},
      {"a/1/0x10000000000000000", std::nullopt},
      {"dialogue/1/1a", std::nullopt},
      {"dialogue/1/0X1a", std::nullopt},
      {"dialogue/1/0x", std::nullopt},
      {"dialogue/1/0x1/2", std::nullopt},
      {"dialogue/-1/0x1", std::nullopt},
      {"dialogue/ 1/0x1", std::nullopt},
      {"port/menu/quit", std::nullopt},
      {"dialogue/1", std::nullopt},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(game::parse_message_key(key), expected) << key;
}

}  // namespace
