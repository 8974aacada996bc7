/*
 * Table-driven tests of the pure parsing steps: strict JSON limits, reading the language index in
 * both its object and array forms, the filter on unsafe entries, version parsing, and choosing the
 * latest release tag. No network or file system is involved; each case lists an input and the
 * expected result or failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

#include "launcher/online/release_check.hpp"
#include "launcher/online/strict_json.hpp"
#include "launcher/online/translations.hpp"

namespace {

using launcher::Language;
using launcher::Version;

// For example, nested(2) gives "[[]]", which is two levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(StrictJson, RefusesRepeatsAtEveryDepthAndDeepNesting) {
  struct Case {
    std::string text;
    bool passes;
  };
  // With the default depth limit, nested(32) passes and nested(33) fails. The 100000-level case
  // shows the limit stops deep input before it can exhaust the stack.
  const Case cases[] = {
      {R"({"a":1,"b":{"a":2}})", true},
      {R"({"a":1,"a":2})", false},
      {R"({"a":1,"\u0061":2})", false},
      {R"({"x":[{"k":1,"k":1}]})", false},
      {R"([{"k":1},{"k":2}])", true},
      {nested(32), true},
      {nested(33), false},
      {nested(100000), false},
      {R"({"a":)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // A 1 MiB byte limit keeps size out of these cases, so only structure decides.
    EXPECT_EQ(launcher::parse_strict_json(c.text, 1 << 20).has_value(), c.passes) << c.text.substr(0, 40);
  }
  // "[1, 2]" is 6 bytes, one over the limit of 5.
  EXPECT_FALSE(launcher::parse_strict_json("[1, 2]", 5));
}

TEST(LanguageIndex, ReadsBothFormsAndRefusesMalformedIndexes) {
  const std::vector<Language> de_fr = {{"de", "Deutsch", "po/de.po"}, {"fr", "Français", "po/fr.po"}};
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<Language>> expected;
  };
  // In the array form, the outer array stands for the one-member index record and each inner
  // three-element array for a language. That is why a two-element outer array ("index of two")
  // fails, and why three values per language are required.
  const Case cases[] = {
      {"object", R"({"languages":[{"code":"de","name":"Deutsch","file":"po/de.po"},
                                  {"file":"po/fr.po","name":"Français","code":"fr","extra":[1]}],"version":2})",
       de_fr},
      {"array", R"([[["de","Deutsch","po/de.po"],["fr","Français","po/fr.po"]]])", de_fr},
      {"empty", R"({"languages":[]})", std::vector<Language>{}},
      {"malformed", R"({"languages":[)", std::nullopt},
      {"repeated languages", R"({"languages":[],"languages":[]})", std::nullopt},
      {"repeated code", R"({"languages":[{"code":"de","code":"fr","name":"D","file":"po/de.po"}]})", std::nullopt},
      {"missing member", R"({"languages":[{"code":"de","name":"D"}]})", std::nullopt},
      {"missing languages", R"({"langs":[]})", std::nullopt},
      {"wrong type", R"({"languages":[{"code":7,"name":"D","file":"po/de.po"}]})", std::nullopt},
      {"languages not an array", R"({"languages":{}})", std::nullopt},
      {"two elements", R"([[["de","Deutsch"]]])", std::nullopt},
      {"four elements", R"([[["de","Deutsch","po/de.po","x"]]])", std::nullopt},
      {"index of two", R"([[],[]])", std::nullopt},
      {"deep", R"({"languages":[],"x":)" + nested(64) + "}", std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = launcher::parse_language_index(c.text);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(*result, *c.expected) << c.name;
    } else {
      // Every refusal must carry a message for the user.
      EXPECT_FALSE(result.error().empty()) << c.name;
    }
  }
}

TEST(LanguageIndex, KeepsOnlySafeEntries) {
  struct Case {
    Language language;
    bool kept;
  };
  // "de.x" fails on its dot and "a/b" on its slash. "po/../x.po" and "po/fr.po" fail because the
  // file must equal "po/<code>.po". U+3000 counts as blank like ASCII spaces.
  const Case cases[] = {
      {{"de", "Deutsch", "po/de.po"}, true},
      {{"pt_BR-x", "Português", "po/pt_BR-x.po"}, true},
      {{"de", "Deutsch", "po/../x.po"}, false},
      {{"de", "Deutsch", "po/fr.po"}, false},
      {{"de.x", "Deutsch", "po/de.x.po"}, false},
      {{"a/b", "Deutsch", "po/a/b.po"}, false},
      {{"", "Deutsch", "po/.po"}, false},
      {{"de", " \t ", "po/de.po"}, false},
      {{"de", "\u3000", "po/de.po"}, false},
      {{"de", "", "po/de.po"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher::keep_language(c.language), c.kept) << c.language.code;

  // The index is read with invalid bytes replaced, and such an entry stays.
  const std::string raw = "{\"languages\":[{\"code\":\"de\",\"name\":\"De\xff\",\"file\":\"po/de.po\"},"
                          "{\"code\":\"x/y\",\"name\":\"X\",\"file\":\"po/x/y.po\"}]}";
  const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  auto kept = launcher::parse_language_index(base::utf8_lossy(bytes));
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].name, "De\uFFFD");
}

TEST(ReleaseCheck, ParseVersion) {
  struct Case {
    const char* text;
    std::optional<Version> version;
  };
  // A version is three decimal parts with no sign, no leading zero and nothing around them. Each
  // part goes up to 4294967295, and one more is refused.
  const Case cases[] = {
      {"0.8.0", Version{0, 8, 0}},
      {"0.0.0", Version{0, 0, 0}},
      {"10.20.30", Version{10, 20, 30}},
      {"4294967295.0.1", Version{4294967295u, 0, 1}},
      {"4294967296.0.1", std::nullopt},
      {"4294967295.4294967295.4294967295", Version{4294967295u, 4294967295u, 4294967295u}},
      {"0.0.4294967296", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.02.3", std::nullopt},
      {"1.2.3-rc1", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher::parse_version(c.text), c.version) << c.text;
}

TEST(ReleaseCheck, LatestReleaseTag) {
  const Version running{0, 8, 0};
  struct Case {
    const char* name;
    const char* text;
    std::optional<launcher::ReleaseCheck> expected;
  };
  // Only names of the form "v" plus a valid version count. "nightly" and "0.9.0" are skipped.
  // v0.10.0 beats v0.9.1 numerically, and it is reported as newer because it exceeds the running
  // 0.8.0.
  const Case cases[] = {
      {"newer", R"([{"name":"v0.8.0"},{"name":"v0.9.1"},{"name":"v0.10.0"},{"name":"nightly"}])",
       launcher::ReleaseCheck{true, Version{0, 10, 0}}},
      {"no v", R"([{"name":"v0.8.0"},{"name":"0.9.0","commit":{}}])", launcher::ReleaseCheck{false, Version{0, 8, 0}}},
      {"not candidates",
       R"([{"name":"v1.2"},{"name":"v1.2.3.4"},{"name":"v01.2.3"},{"name":"v1.2.3-rc1"},{"name":"v+1.2.3"},{"name":"v"},{"name":"v0.0.0"}])",
       launcher::ReleaseCheck{false, Version{0, 0, 0}}},
      {"array form", R"([["v0.9.0"]])", launcher::ReleaseCheck{true, Version{0, 9, 0}}},
      {"empty", "[]", launcher::ReleaseCheck{false, std::nullopt}},
      {"repeated name", R"([{"name":"v0.9.0","name":"v0.7.0"}])", std::nullopt},
      {"missing name", R"([{"id":1}])", std::nullopt},
      {"name not a string", R"([{"name":9}])", std::nullopt},
      {"not an array", R"({"name":"v0.9.0"})", std::nullopt},
      {"malformed", R"([{"name":"v0.9.0"})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto result = launcher::latest_release_tag(c.text, running);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_EQ(*result, *c.expected) << c.name;
    }
  }
}

}  // namespace
