#include "launcher/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using launcher::LaunchOptions;
using launcher::parse_args;
using Args = std::vector<std::string>;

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
  const std::string not_utf8 = "r\xFF\xFEm.gba";
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a ROM", {"x.gba"}, {.rom_path = "x.gba"}},
      {"a ROM that is not UTF-8", {not_utf8}, {.rom_path = not_utf8}},
      {"an empty first argument is a ROM path", {""}, {.rom_path = ""}},
      {"a string id", {"x.gba", "dialogue_00030"}, {.rom_path = "x.gba", .string_id = "dialogue_00030"}},
      {"the later string id wins", {"x.gba", "a_1", "b_2"}, {.rom_path = "x.gba", .string_id = "b_2"}},
      {"an empty string id", {"x.gba", ""}, {.rom_path = "x.gba", .string_id = ""}},
      {"no ROM after an option", {"--room", "x.gba"}, {.string_id = "x.gba", .room = true}},
      {"flags, repeated", {"--touch", "--room", "--touch"}, {.room = true, .touch = true}},
      {"the version and a plain argument", {"--version", "extra"}, {.string_id = "extra", .version = true}},
      {"file options keep the last value and any bytes",
       {"x.gba", "--dump", "a.ppm", "--save", "s\xFF.sav", "--translation", "--room", "--dump", "b.ppm"},
       {.rom_path = "x.gba", .dump_path = "b.ppm", .save_path = "s\xFF.sav", .translation_path = "--room"}},
      {"slots", {"--slots", "9"}, {.slots = 9}},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

TEST(CommandLine, EveryFaultIsTheUsageError) {
  const std::pair<const char*, Args> cases[] = {
      {"unknown option", {"x.gba", "--bogus"}},
      {"unknown option after the version", {"--version", "--bogus"}},
      {"an option name is case-sensitive", {"--Room"}},
      {"a lone double dash", {"--"}},
      {"dump without a value", {"x.gba", "--dump"}},
      {"save without a value", {"--save"}},
      {"translation without a value", {"--translation"}},
      {"template without a path", {"x.gba", "--export-template"}},
      {"slots without a value", {"--slots"}},
      {"slots 0", {"--slots", "0"}},
      {"slots 10", {"--slots", "10"}},
      {"negative slots", {"--slots", "-1"}},
      {"slots with a space", {"--slots", " 4"}},
      {"slots lone plus", {"--slots", "+"}},
      {"slots empty", {"--slots", ""}},
      {"slots past 64 bits", {"--slots", "18446744073709551621"}},
      {"slots not UTF-8", {"--slots", "4\xFF"}},
      {"a string id not UTF-8", {"x.gba", "id\xC3"}},
      {"an option name not UTF-8", {"x.gba", "--room\xFF"}},
  };
  for (const auto& [name, args] : cases) {
    const auto r = parse_args(args);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), launcher::usage_error()) << name;
  }
}

TEST(CommandLine, UsageTextAndReports) {
  const std::string_view usage = launcher::usage_text();
  EXPECT_TRUE(usage.starts_with("usage: launcher [<rom-path> [string-id]] [--version] [--room] [--dump <frame.ppm>] "));
  EXPECT_TRUE(usage.ends_with("dialogue 30-41 and the port's messages"));
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 1);
  EXPECT_EQ(usage.find("\n  without a ROM the launcher shows its own screen"), usage.find('\n'));
  EXPECT_EQ(launcher::error_report(launcher::usage_error()), "Error: " + std::string(usage));
  EXPECT_EQ(launcher::version_line(), "Re:Voraks Tellan 0.8.0");
  EXPECT_EQ(launcher::error_report(launcher::Error("No such file or directory").context("cannot read ROM x.gba")),
            "Error: cannot read ROM x.gba: No such file or directory");
}

}  // namespace
