/*
 * Tests the translation-template export: how a table specifier word is parsed, how a PO string is
 * quoted, and the exact text export_po_template writes for the fixture cartridge and for small
 * hand-built images. The helpers exported and contexts reduce an export to its text or to its list
 * of msgctxt values, so most checks compare contexts rather than whole files. The Gettext fixture
 * then runs GNU gettext's tools over an exported template and checks that parse_po reads what they
 * write back to the same catalogue; those tests skip when the tools are not installed.
 */
#include "game-core/text/po_template.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game-core/text/po.hpp"
#include "game-core/text/port_text.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"

namespace {

using game::TableSpec;

// The cases show the grammar: a bare name, or name:first-last with unsigned decimal bounds that
// may carry a plus; a reversed range is kept as written, and a bound of 2^64 fails; a failure
// reports the whole word.
TEST(ParseTableSpec, Words) {
  struct Case {
    std::string word;
    std::optional<TableSpec> spec;
  };
  const std::vector<Case> cases{
      {"dialogue:30-41", TableSpec{"dialogue", true, 30, 41}},
      {"dialogue:+30-+41", TableSpec{"dialogue", true, 30, 41}},
      {"dialogue:41-30", TableSpec{"dialogue", true, 41, 30}},
      {"port", TableSpec{"port"}},
      {"xyz", TableSpec{"xyz"}},
      {":1-2", TableSpec{"", true, 1, 2}},
      {"dialogue:30", std::nullopt},
      {"dialogue:-41", std::nullopt},
      {"dialogue:30-", std::nullopt},
      {"dialogue:a-b", std::nullopt},
      {"dialogue:+-1", std::nullopt},
      {"dialogue:1-2-3", std::nullopt},
      {"dialogue:1-18446744073709551616", std::nullopt},
  };
  for (const auto& [word, spec] : cases) {
    const auto parsed = game::parse_table_spec(word);
    if (spec) {
      ASSERT_TRUE(parsed) << word;
      EXPECT_EQ(*parsed, *spec) << word;
    } else {
      ASSERT_FALSE(parsed) << word;
      EXPECT_EQ(parsed.error().word, word);
    }
  }
  // The default list exports title, name-entry and port whole and dialogue only for strings 30 to
  // 41; the gettext test below relies on that range holding dialogue 40-41.
  EXPECT_EQ(game::default_table_specs(),
            (std::vector<TableSpec>{{"title"}, {"name-entry"}, {"dialogue", true, 30, 41}, {"port"}}));
}

TEST(QuotePoString, EscapesOnlyLineBreaksQuotesAndBackslashes) {
  // Only the quote, backslash and line feed are escaped; the tab and carriage return stay raw
  // bytes inside the quotes.
  EXPECT_EQ(game::quote_po_string("a\"b\\c\nd\te\rf"), "\"a\\\"b\\\\c\\nd\te\rf\"");
}

// The header entry that begins every export, even one with no tables; tests cut it off with
// substr(kHeader.size()) to compare the entries alone.
constexpr std::string_view kHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: re-voraks-tellan\\n\"\n\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n\"Language: \\n\"\n"
    "\"X-Source-Language: ja\\n\"\n\n";

// On an export error this records a failure and returns an empty string, so the caller's
// comparison fails instead of dereferencing an error.
std::string exported(const std::vector<std::uint8_t>& rom, std::vector<TableSpec> specs) {
  const auto text = game::export_po_template(rom, specs);
  EXPECT_TRUE(text) << game::to_string(text.error());
  return text ? *text : std::string();
}

// Collects the text between the quotes of each msgctxt line: substr(9, size - 10) skips the 9
// characters of `msgctxt "` and the closing quote, so `msgctxt "a/1"` gives `a/1`.
std::vector<std::string> contexts(const std::string& po) {
  std::vector<std::string> out;
  std::istringstream in(po);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("msgctxt ")) out.push_back(line.substr(9, line.size() - 10));
  }
  return out;
}

// Built once on first use and shared by every test in this file.
const std::vector<std::uint8_t>& fixture_image() {
  static const auto rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

TEST(ExportPoTemplate, RangesAndEntries) {
  // An empty spec list writes the header and nothing else.
  EXPECT_EQ(exported(fixture_image(), {}), kHeader);
  // The range is clamped to the table's last string. (String 1016 reads on through the strings the
  // fixture placed after it, up to the next "dialogue" string.)
  std::set<std::string> strings;
  // Each context reads table/string/offset; cutting at the last slash keeps table/string, so the
  // set names each string written once however many messages it holds.
  for (const std::string& c : contexts(exported(fixture_image(), {{"dialogue", true, 1010, 2000}}))) {
    strings.insert(c.substr(0, c.rfind('/')));
  }
  EXPECT_EQ(strings, (std::set<std::string>{"dialogue/1010", "dialogue/1011", "dialogue/1012", "dialogue/1013",
                                            "dialogue/1014", "dialogue/1015", "dialogue/1016"}));
  // A reversed range selects no strings; it is neither swapped nor an error.
  EXPECT_EQ(exported(fixture_image(), {{"dialogue", true, 41, 30}}), kHeader);
  // String 6 is absent, string 1 is a switch whose messages are all there is.
  EXPECT_EQ(contexts(exported(fixture_image(), {{"dialogue", true, 5, 7}})),
            (std::vector<std::string>{"dialogue/5/0x8", "dialogue/5/0x24", "dialogue/7/0x0"}));

  // Each entry is a "#: table+offset" reference, a "table/string/offset" context with the offset
  // in lowercase hex from the string's start, the decoded text as msgid with control codes as
  // brace tokens, and an empty msgstr; strings 0 and 31-32 come out in spec order.
  const std::string entries = exported(fixture_image(), {{"dialogue", true, 0, 0}, {"dialogue", true, 31, 32}});
  EXPECT_EQ(entries.substr(kHeader.size()),
            "#: dialogue+0x8\n"
            "msgctxt \"dialogue/0/0x8\"\n"
            "msgid \"\u3088\u3046\u3053\u305D\\n{name}\u3055\u3093{window:1}{var2:5}\U000F8741\"\n"
            "msgstr \"\"\n\n"
            "#: dialogue+0x22\n"
            "msgctxt \"dialogue/0/0x22\"\n"
            "msgid \"\u30B2\u30FC\u30E0\uFF01\"\n"
            "msgstr \"\"\n\n"
            "#: dialogue+0x8\n"
            "msgctxt \"dialogue/31/0x8\"\n"
            "msgid \"\\\"\u307B\u3093\\\\\u3082\u306E\\\"\\n\u3068\u3000\u3044\u3063\u305F\u3002\"\n"
            "msgstr \"\"\n\n"
            "#: dialogue+0x10\n"
            "msgctxt \"dialogue/32/0x10\"\n"
            "msgid \"\u3046\u3048\u306E\u3000\u307E\u3069\u3067\u3059\"\n"
            "msgstr \"\"\n\n"
            "#: dialogue+0x24\n"
            "msgctxt \"dialogue/32/0x24\"\n"
            "msgid \"\u3057\u305F\u306E\u3000\u307E\u3069\u3067\u3059\"\n"
            "msgstr \"\"\n\n");
}

// Two "dialogue" strings written byte by byte: 32 message start, 34 end; inside a message
// Shift_JIS pairs trail byte first (0xA0 0x82 is a hiragana a), 13 new line, 28 window, 29 end.
TEST(ExportPoTemplate, HandWrittenScript) {
  // An all-zero image large enough to hold the dialogue pointer table at 0x74FC54.
  std::vector<std::uint8_t> rom(0x760000);
  const std::vector<std::uint8_t> strings{
      32, 28,   1,    0xA0, 0x82, 28, 2, 0xA0, 0x82, 13, 29,  // 0x0: a leading window change is left out
      34,                                                     // the end of the script; reading goes on
      32, 28,   3,    29,                                     // 0xc: nothing to translate
      32, 0xA0, 0x82, 29,                                     // 0x10
      32, 0xA0, 0x82, 29,   34,                               // string 1
  };
  std::copy(strings.begin(), strings.end(), rom.begin() + 0x100000);
  // Pointers for dialogue strings 0 and 1; each is the string's image offset plus 0x08000000, so
  // they point at 0x100000 and 0x100014, where string 1's bytes begin after the 20 bytes of string
  // 0.
  for (const auto& [at, pointer] : {std::pair{0x74FC54u, 0x08100000u}, std::pair{0x74FC58u, 0x08100014u}}) {
    // Stored little-endian, low byte first.
    for (std::uint32_t b = 0; b < 4; ++b) rom[at + b] = static_cast<std::uint8_t>(pointer >> (8 * b));
  }
  // String 0 yields two messages: the one at 0x0 without its leading {window:1} but with the inner
  // {window:2}, and the one at 0x10, reached because reading passes the end mark at 0xb; the
  // message at 0xc holds only a window change and gets no entry.
  EXPECT_EQ(exported(rom, {{"dialogue", true, 0, 0}}).substr(kHeader.size()),
            "#: dialogue+0x0\n"
            "msgctxt \"dialogue/0/0x0\"\n"
            "msgid \"\u3042{window:2}\u3042\\n\"\n"
            "msgstr \"\"\n\n"
            "#: dialogue+0x10\n"
            "msgctxt \"dialogue/0/0x10\"\n"
            "msgid \"\u3042\"\n"
            "msgstr \"\"\n\n");
}

// A message without its end mark stops where its string does: at the next string, or 4,096 bytes on
// for the table's last one, never at the end of the image.
TEST(ExportPoTemplate, AMessageEndsWithItsString) {
  // String 0 is one start mark and three kana at 0x100000, and its message runs straight into
  // string 1, which starts at 0x100007.
  std::vector<std::uint8_t> rom(0x760000);
  const auto put_pointer = [&rom](std::size_t at, std::uint32_t pointer) {
    for (std::uint32_t b = 0; b < 4; ++b) rom[at + b] = static_cast<std::uint8_t>(pointer >> (8 * b));
  };
  // String 0: a message of three characters running into string 1, which is a message of 200,000.
  rom[0x100000] = 32;
  for (std::size_t i = 0; i < 3; ++i) {
    rom[0x100001 + 2 * i] = 0xA0;
    rom[0x100002 + 2 * i] = 0x82;
  }
  rom[0x100007] = 32;
  for (std::size_t i = 0; i < 200'000; ++i) {
    rom[0x100008 + 2 * i] = 0xA0;
    rom[0x100009 + 2 * i] = 0x82;
  }
  put_pointer(0x74FC54, 0x08100000);
  put_pointer(0x74FC58, 0x08100007);
  std::string a3;
  for (int i = 0; i < 3; ++i) a3 += "\u3042";
  std::string a2048;
  for (int i = 0; i < 2048; ++i) a2048 += "\u3042";  // the last one straddles the limit
  // String 0 stops at 0x100007 with 3 characters. String 1 reads 4,096 bytes: its start mark and
  // 4,095 bytes, which is 2,047 whole pairs plus one byte of the next, and that split pair still
  // counts, giving 2,048 characters.
  EXPECT_EQ(exported(rom, {{"dialogue", true, 0, 1}}).substr(kHeader.size()),
            "#: dialogue+0x0\nmsgctxt \"dialogue/0/0x0\"\nmsgid \"" + a3 +
                "\"\nmsgstr \"\"\n\n"
                "#: dialogue+0x0\nmsgctxt \"dialogue/1/0x0\"\nmsgid \"" +
                a2048 + "\"\nmsgstr \"\"\n\n");
}

// Strings that share a start each stop 65,536 bytes on, however far the next different start lies:
// a thousand copies would otherwise each read the whole distance.
TEST(ExportPoTemplate, StringsSharingAStartReadAtMost64KiBEach) {
  // Strings 0 and 1 share 0x100000; string 2 at 0x500000 is their next different start, 4 MiB on.
  std::vector<std::uint8_t> rom(0x760000);
  const auto put_pointer = [&rom](std::size_t at, std::uint32_t pointer) {
    for (std::uint32_t b = 0; b < 4; ++b) rom[at + b] = static_cast<std::uint8_t>(pointer >> (8 * b));
  };
  // Strings 0 and 1 start at one message of 1.5 million characters without an end mark; string 2
  // starts 4 MiB later.
  rom[0x100000] = 32;
  for (std::size_t i = 0; i < 1'500'000; ++i) {
    rom[0x100001 + 2 * i] = 0xA0;
    rom[0x100002 + 2 * i] = 0x82;
  }
  put_pointer(0x74FC54, 0x08100000);
  put_pointer(0x74FC58, 0x08100000);
  put_pointer(0x74FC5C, 0x08500000);
  std::string text;
  for (int i = 0; i < 32'768; ++i) text += "\u3042";  // 65,535 bytes after the start mark; the last straddles
  // Each copy reads 65,536 bytes: the mark, 32,767 whole pairs and one split pair, so 32,768
  // characters each rather than the whole 4 MiB.
  EXPECT_EQ(exported(rom, {{"dialogue", true, 0, 1}}).substr(kHeader.size()),
            "#: dialogue+0x0\nmsgctxt \"dialogue/0/0x0\"\nmsgid \"" + text +
                "\"\nmsgstr \"\"\n\n"
                "#: dialogue+0x0\nmsgctxt \"dialogue/1/0x0\"\nmsgid \"" +
                text + "\"\nmsgstr \"\"\n\n");
}

TEST(ExportPoTemplate, PortNameEntryAndErrors) {
  // Every port text becomes one entry, and each achievement two, its name and its help.
  const std::size_t ports =
      game::in_game_port_texts().size() + 2 * game::achievement_texts().size() + game::launcher_port_texts().size();
  // The range given with "port" has no effect: all port texts are written.
  EXPECT_EQ(contexts(exported(fixture_image(), {{"port", true, 1, 2}})).size(), ports);
  const std::string port = exported(fixture_image(), {{"port"}});
  const game::PortText& first = game::in_game_port_texts()[0];
  // A port entry carries its note as a "#." comment and its key as the context, with the default
  // text as msgid.
  EXPECT_NE(port.find(fmt::format("#. {}\nmsgctxt \"{}\"\nmsgid \"{}\"\nmsgstr \"\"\n\n", first.note, first.key,
                                  first.default_text)),
            std::string::npos);

  // Beside string 0's one message, the export writes the help line and alphabet pages 0 to 4.
  const std::string names = exported(fixture_image(), {{"name-entry", true, 0, 0}});
  EXPECT_EQ(contexts(names), (std::vector<std::string>{"name-entry/0/0x8", "name-entry/help", "name-entry/alphabet/0",
                                                       "name-entry/alphabet/1", "name-entry/alphabet/2",
                                                       "name-entry/alphabet/3", "name-entry/alphabet/4"}));
  EXPECT_NE(names.find("#. The help line of the name entry, 20 cells\nmsgctxt \"name-entry/help\"\n"
                       "msgid \"\uFF33\uFF34\uFF21\uFF32\uFF34\uFF1A\u7D42\u4E86\u3000\uFF33\uFF25\uFF2C\uFF25\uFF23"
                       "\uFF34\uFF1A\u6587\u5B57\u5909\u66F4\"\n"),
            std::string::npos);
  // Page 0: its label, then rows 0 to 4 of the kana table (hiragana from U+3041).
  EXPECT_NE(names.find("#. Page 0 of the name entry: a label of up to 7 cells, then up to 5 rows of up to 13 "
                       "characters\nmsgctxt \"name-entry/alphabet/0\"\nmsgid \"\u30AB\u30BF\u30AB\u30CA\\n"
                       "\u3041\u3042\u3043\u3044\u3045\u3046\u3047\u3048\u3049\u304A\u304B\u304C\u304D\\n"),
            std::string::npos);

  // A table named twice writes its entries once.
  EXPECT_EQ(exported(fixture_image(), {{"title"}, {"title"}, {"port"}, {"port"}}),
            exported(fixture_image(), {{"title"}, {"port"}}));

  // An unknown name fails the whole export with NoSuchTable naming it, even after a valid table.
  const auto unknown = game::export_po_template(fixture_image(), std::vector<TableSpec>{{"title"}, {"xyz"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), game::TranslationError(game::TranslationError::NoSuchTable{"xyz"}));
  // An all-zero image of 0x6D0900 bytes makes the name-entry export fail with a Rom error.
  const std::vector<std::uint8_t> short_image(0x6D0900);
  const auto cut = game::export_po_template(short_image, std::vector<TableSpec>{{"name-entry"}});
  ASSERT_FALSE(cut);
  EXPECT_TRUE(std::holds_alternative<game::TranslationError::Rom>(cut.error().kind));
}

// Revisions R0 and R1 of the fixture export the same contexts for these four whole tables.
TEST(ExportPoTemplate, RevisionZeroGivesTheSameContexts) {
  const auto r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  const std::vector<TableSpec> specs{{"dialogue"}, {"system"}, {"name-entry"}, {"title"}};
  const std::string one = exported(fixture_image(), specs);
  EXPECT_EQ(contexts(exported(r0, specs)), contexts(one));
  // Checks that the long dialogue is among the compared contexts.
  EXPECT_NE(one.find(fmt::format("msgctxt \"dialogue/{}/0x", romkit::kFixtureLongDialogue)), std::string::npos);
}

// GNU gettext's tools as referee.
class Gettext : public ::testing::Test {
 protected:
  // Skips the whole test when the shell check for msgfmt, msgen, msgmerge and msgcat fails.
  void SetUp() override {
    if (std::system("command -v msgfmt msgen msgmerge msgcat >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "GNU gettext is not installed";
    }
    // The process id in the directory name keeps concurrent runs of this binary apart.
    dir_ = std::filesystem::temp_directory_path() / fmt::format("po-template-{}", ::getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // dir_ stays empty when SetUp skipped, so nothing is removed then.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }
  void write(std::string_view name, const std::string& text) const { std::ofstream(path(name)) << text; }
  std::string read(std::string_view name) const {
    std::ifstream in(path(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Sends the command's stderr to a file in the directory so a failed assertion can print it with
  // read("stderr"); the result is std::system's status, 0 on success.
  int run(const std::string& command) const { return std::system((command + " 2>" + path("stderr")).c_str()); }

  std::filesystem::path dir_;
};

// The template with every msgstr set to its msgid (each stands on one line in the template).
std::string self_translated(const std::string& po) {
  std::istringstream in(po);
  std::string out;
  std::string id;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("msgid ")) id = line.substr(6);
    // The header's empty msgid is skipped; every other empty msgstr takes the last msgid line,
    // which works only because each msgid stands on one line.
    if (line == "msgstr \"\"" && id != "\"\"") line = "msgstr " + id;
    out += line + "\n";
  }
  return out;
}

// The default specs plus dialogue 0-5 and all of system, so the template holds ROM messages, port
// texts, the help line and alphabet pages.
TEST_F(Gettext, TemplatesPassTheToolsAndReadBack) {
  std::vector<TableSpec> specs = game::default_table_specs();
  specs.push_back({"dialogue", true, 0, 5});
  specs.push_back({"system"});
  const std::string pot = exported(fixture_image(), specs);
  write("t.pot", pot);
  // msgfmt --check must accept the template as written.
  ASSERT_EQ(run(fmt::format("msgfmt --check -o /dev/null '{}'", path("t.pot"))), 0) << read("stderr");

  const auto expected = game::parse_po(self_translated(pot));
  ASSERT_TRUE(expected);
  ASSERT_TRUE(expected->help);
  ASSERT_EQ(expected->pages.size(), 5u);
  // The help line and five pages are fields of the catalogue, not messages, hence the 6 contexts
  // more.
  EXPECT_EQ(expected->message_count() + 6, contexts(pot).size());

  // msgen copies each msgid into its msgstr; with wrapping on it splits long strings over
  // continuation lines, which parse_po must join back.
  for (const std::string_view wrap : {"", "--no-wrap"}) {
    ASSERT_EQ(run(fmt::format("msgen {} -o '{}' '{}'", wrap, path("en.po"), path("t.pot"))), 0) << read("stderr");
    const auto english = game::parse_po(read("en.po"));
    ASSERT_TRUE(english) << wrap << ": " << game::to_string(english.error());
    EXPECT_EQ(*english, *expected) << wrap;
  }

  // A translation merged with the template again, and two catalogues joined.
  ASSERT_EQ(run(fmt::format("msgmerge --quiet --no-fuzzy-matching -o '{}' '{}' '{}'", path("merged.po"), path("en.po"),
                            path("t.pot"))),
            0)
      << read("stderr");
  const auto merged = game::parse_po(read("merged.po"));
  ASSERT_TRUE(merged) << game::to_string(merged.error());
  EXPECT_EQ(*merged, *expected);

  // extra.po repeats entries already in en.po (title, dialogue 40-41 inside the default 30-41),
  // and --use-first keeps en.po's, so the joined catalogue equals the expected one.
  write("extra.po", self_translated(exported(fixture_image(), {{"title"}, {"dialogue", true, 40, 41}})));
  ASSERT_EQ(run(fmt::format("msgcat --use-first -o '{}' '{}' '{}'", path("cat.po"), path("en.po"), path("extra.po"))),
            0)
      << read("stderr");
  const auto joined = game::parse_po(read("cat.po"));
  ASSERT_TRUE(joined) << game::to_string(joined.error());
  EXPECT_EQ(*joined, *expected);
}

// msgmerge marks entry b fuzzy because its msgid changed; parse_po drops it and keeps a's carriage
// return and tab.
TEST_F(Gettext, WhatTheToolsWriteReadsAsWritten) {
  // A translation holding a carriage return and a tab, and a fuzzy entry moved by msgmerge.
  write("old.po",
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"a\"\nmsgid \"one\"\nmsgstr \"x\\r\\ty\"\n\n"
        "msgctxt \"b\"\nmsgid \"two words here\"\nmsgstr \"zwei\"\n");
  write("new.pot",
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"a\"\nmsgid \"one\"\nmsgstr \"\"\n\n"
        "msgctxt \"b\"\nmsgid \"two words there\"\nmsgstr \"\"\n");
  ASSERT_EQ(run(fmt::format("msgmerge --quiet -o '{}' '{}' '{}'", path("m.po"), path("old.po"), path("new.pot"))), 0)
      << read("stderr");
  ASSERT_NE(read("m.po").find("#, fuzzy"), std::string::npos);
  const auto merged = game::parse_po(read("m.po"));
  ASSERT_TRUE(merged) << game::to_string(merged.error());
  EXPECT_EQ(merged->messages, (decltype(merged->messages){{"a", "x\r\ty"}}));
}

}  // namespace
