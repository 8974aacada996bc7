/*
 * Tests the launcher's command-line parsing: the forms parse_args accepts and the LaunchOptions
 * each yields, help requests, every refusal's full report through error_report, and the usage,
 * version and error-report texts. Each table-driven test runs all its cases through one check, so
 * a failing case is named by its trace or message.
 */
#include "launcher/command_line.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using launcher::LaunchOptions;
using launcher::parse_args;
using Args = std::vector<std::string>;

// A refusal is recorded as a failure with its text but still yields default options, so the
// caller's EXPECT_EQ runs and the rest of the table is still checked.
LaunchOptions parsed(const Args& args) {
  auto r = parse_args(args);
  if (!r) {
    ADD_FAILURE() << "refused: " << to_string(r.error());
    return {};
  }
  return *r;
}

TEST(CommandLine, ParsesEveryForm) {
  struct Case {
    const char* name;
    Args args;
    LaunchOptions expected;
  };
  // 0xFF and 0xFE never occur in UTF-8, so this shows that ROM and file paths are kept byte for
  // byte, while a string id or option holding such bytes is refused below.
  const std::string not_utf8 = "r\xFF\xFEm.gba";
  // The first plain argument is the ROM path and the next is the string id, but once an option is
  // seen a plain word becomes the string id; flags may repeat, a file option takes the following
  // argument even when it starts with "--", and the last value wins. After --export-template's
  // path every argument is a table spec, with bytes that are not UTF-8 turned into U+FFFD (EF BF
  // BD).
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a ROM", {"x.gba"}, {.rom_path = "x.gba"}},
      {"a ROM that is not UTF-8", {not_utf8}, {.rom_path = not_utf8}},
      {"an empty first argument is a ROM path", {""}, {.rom_path = ""}},
      {"a string id", {"x.gba", "dialogue_00030"}, {.rom_path = "x.gba", .string_id = "dialogue_00030"}},
      {"an empty string id", {"x.gba", ""}, {.rom_path = "x.gba", .string_id = ""}},
      {"no ROM after an option", {"--room", "x.gba"}, {.string_id = "x.gba", .room = true}},
      {"flags, repeated", {"--touch", "--room", "--touch"}, {.room = true, .touch = true}},
      {"the version and a plain argument", {"--version", "extra"}, {.string_id = "extra", .version = true}},
      {"file options keep the last value and any bytes",
       {"x.gba", "--dump", "a.ppm", "--save", "s\xFF.sav", "--translation", "--room", "--dump", "b.ppm"},
       {.rom_path = "x.gba", .dump_path = "b.ppm", .save_path = "s\xFF.sav", .translation_path = "--room"}},
      {"slots", {"--slots", "9"}, {.slots = 9}},
      {"what the front screen uses, without a ROM",
       {"--room", "--touch", "--slots", "2", "--save", "s.sav", "--translation", "t.po", "--dump", "f.ppm"},
       {.dump_path = "f.ppm",
        .save_path = "s.sav",
        .translation_path = "t.po",
        .slots = 2,
        .room = true,
        .touch = true}},
      {"slots with a plus", {"--slots", "+1"}, {.slots = 1}},
      {"slots with leading zeros", {"--slots", "007"}, {.slots = 7}},
      {"a template with the default tables",
       {"x.gba", "--export-template", "t.pot"},
       {.rom_path = "x.gba", .export_template = launcher::ExportTemplate{"t.pot", {}}}},
      {"everything after the template path is a table spec",
       {"x.gba", "--export-template", "t.pot", "--room", "dialogue:30-41", "--bogus", "n\xFF"},
       {.rom_path = "x.gba",
        .export_template =
            launcher::ExportTemplate{"t.pot", {"--room", "dialogue:30-41", "--bogus", "n\xEF\xBF\xBD"}}}},
  };
  // SCOPED_TRACE attaches the case name to any failure in this iteration, since all the cases
  // share one EXPECT_EQ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

TEST(CommandLine, HelpIsAskedForNotAFault) {
  EXPECT_EQ(parsed({"--help"}), (LaunchOptions{.help = true}));
  // "-h" is no ROM path.
  EXPECT_EQ(parsed({"-h"}), (LaunchOptions{.help = true}));
  EXPECT_EQ(parsed({"x.gba", "-h"}), (LaunchOptions{.rom_path = "x.gba", .help = true}));
  // Inside the template's spec list, --help is only another spec, so help stays unset.
  EXPECT_EQ(parsed({"x.gba", "--export-template", "t.pot", "--help"}),
            (LaunchOptions{.rom_path = "x.gba", .export_template = launcher::ExportTemplate{"t.pot", {"--help"}}}));
}

TEST(CommandLine, EveryFaultNamesItsProblemAboveTheUsage) {
  // For --slots, 18446744073709551621 is 2^64 + 5, past any 64-bit value; like zero, ten, a lone
  // sign, a leading space or an empty value, it gets the same message with the argument quoted.
  const std::pair<Args, const char*> cases[] = {
      {{"x.gba", "--bogus"}, "unknown option --bogus"},
      {{"--version", "--bogus"}, "unknown option --bogus"},
      {{"--Room"}, "unknown option --Room"},
      {{"--"}, "unknown option --"},
      {{"x.gba", "--dump"}, "--dump needs a value"},
      {{"--save"}, "--save needs a value"},
      {{"--translation"}, "--translation needs a value"},
      {{"x.gba", "--export-template"}, "--export-template needs a value"},
      {{"--slots"}, "--slots needs a value"},
      {{"--slots", "0"}, "--slots takes a number from 1 to 9, not \"0\""},
      {{"--slots", "10"}, "--slots takes a number from 1 to 9, not \"10\""},
      {{"--slots", "-1"}, "--slots takes a number from 1 to 9, not \"-1\""},
      {{"--slots", " 4"}, "--slots takes a number from 1 to 9, not \" 4\""},
      {{"--slots", "+"}, "--slots takes a number from 1 to 9, not \"+\""},
      {{"--slots", ""}, "--slots takes a number from 1 to 9, not \"\""},
      {{"--slots", "18446744073709551621"}, "--slots takes a number from 1 to 9, not \"18446744073709551621\""},
      // Bytes that are not UTF-8, and control codes, are shown escaped.
      {{"--slots", "4\xFF"}, "--slots takes a number from 1 to 9, not \"4\\xff\""},
      {{"x.gba", "id\xC3"}, "the argument id\\xc3 is not UTF-8 text"},
      {{"x.gba", "--room\xFF"}, "the argument --room\\xff is not UTF-8 text"},
      {{"x.gba", "--\x1b[2J"}, "unknown option --\\x1b[2J"},
      // One message is previewed at a time: a second plain word does not replace the first.
      {{"x.gba", "a_1", "b_2"}, "one string id at a time, not \"a_1\" and \"b_2\""},
      {{"x.gba", "", "--room", "b_2"}, "one string id at a time, not \"\" and \"b_2\""},
      {{"--room", "x.gba", "a_1"}, "one string id at a time, not \"x.gba\" and \"a_1\""},
      {{"--version", "a_1", "b_2"}, "one string id at a time, not \"a_1\" and \"b_2\""},
      // A template is the ROM's: without one the front screen would export the remembered ROM's.
      {{"--export-template", "t.pot"}, "--export-template needs a ROM: give its path as the first argument"},
      {{"--room", "x.gba", "--export-template", "t.pot", "x.gba"},
       "--export-template needs a ROM: give its path as the first argument"},
      {{"--dump", "f.ppm", "--save", "s.sav", "--export-template", "t.pot"},
       "--export-template needs a ROM: give its path as the first argument"},
      {{"--version", "--export-template", "t.pot"},
       "--export-template needs a ROM: give its path as the first argument"},
      // A preview plays nothing and writes no template: one of the two is asked for.
      {{"x.gba", "a_1", "--export-template", "t.pot"},
       "a string id shows one message and --export-template writes a template: give one of them"},
      {{"x.gba", "--dump", "f.ppm", "a_1", "--export-template", "t.pot", "dialogue:1-2"},
       "a string id shows one message and --export-template writes a template: give one of them"},
  };
  for (const auto& [args, problem] : cases) {
    const auto r = parse_args(args);
    // ASSERT_FALSE ends the test on a case that parses, before r.error() is read from a success;
    // the report is "Error: ", the problem, a newline, then the whole usage text.
    ASSERT_FALSE(r) << problem;
    EXPECT_EQ(launcher::error_report(r.error()), fmt::format("Error: {}\n{}", problem, launcher::usage_text()));
  }
}

TEST(CommandLine, UsageTextAndReports) {
  const std::string_view usage = launcher::usage_text();
  // A short synopsis, then one line per option (the template's spec list runs on to a second).
  EXPECT_TRUE(usage.starts_with("usage: launcher [<rom-path> [<string-id>]] [options]\n"));
  // With no final newline, the report of usage_error is exactly "Error: " followed by the usage.
  EXPECT_FALSE(usage.ends_with("\n"));
  for (const char* option :
       {"--room", "--dump <frame.ppm>", "--save <file.sav>", "--slots <n>", "--translation <file.po>", "--touch",
        "--export-template <file.pot>", "--version", "--help, -h"}) {
    // Each option must begin an indented line and be followed by a space, so one option's name
    // cannot match inside a longer one.
    EXPECT_NE(usage.find(fmt::format("\n  {} ", option)), std::string_view::npos) << option;
  }
  EXPECT_NE(usage.find("1 to 9"), std::string_view::npos);
  std::size_t longest = 0;
  // The last line has no newline, so find returns npos and std::min clamps its end to
  // usage.size(); `at` then passes the size and the loop stops.
  for (std::size_t at = 0; at < usage.size();) {
    const std::size_t end = std::min(usage.find('\n', at), usage.size());
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  EXPECT_LE(longest, 120u);
  EXPECT_EQ(launcher::error_report(launcher::usage_error()), "Error: " + std::string(usage));
  EXPECT_EQ(launcher::version_line(), "Re:Voraks Tellan 0.8.0");
  // context() puts its text ahead of the error's own words, joined by ": ".
  EXPECT_EQ(launcher::error_report(launcher::Error("No such file or directory").context("cannot read ROM x.gba")),
            "Error: cannot read ROM x.gba: No such file or directory");
}

}  // namespace
