// The front screen's pictures: named frames compared with a checked-in golden table (each also
// written as a PPM picture in the build folder to look at), a few pixels checked by hand, and a
// scripted key log through the whole loop. After an intended change, refresh the table and review
// its diff:
//   TELLAN_UPDATE_GOLDEN=1 build/ci/apps/launcher/launcher_lib_tests --gtest_filter='FrontDraw*'

#include "launcher/front/front_draw.hpp"
#include "launcher/front/front_options.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../temp_dir.hpp"
#include "base/utf8.hpp"
#include "front_fakes.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/saves.hpp"

namespace {

namespace fs = std::filesystem;
namespace c = launcher::front_colours;
using launcher::FrontPage;
using launcher::FrontState;
using launcher::Settings;
using launcher_test::TempDir;
using K = FrontPage::Kind;

platform::Frame draw(const FrontState& state) {
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  launcher::draw_front(state, frame);
  return frame;
}

std::string digest(const platform::Frame& frame) { return formats::sha1_hex(frame.to_rgb24()); }

void keep_picture(const std::string& name, const platform::Frame& frame) {
  std::string file = name;
  std::replace(file.begin(), file.end(), '/', '-');
  fs::create_directories(FRONT_FRAME_DIR);
  const auto ppm = platform::encode_ppm(frame);
  std::ofstream(fs::path(FRONT_FRAME_DIR) / (file + ".ppm"), std::ios::binary)
      .write(reinterpret_cast<const char*>(ppm.data()), static_cast<std::streamsize>(ppm.size()));
}

std::vector<launcher::Language> languages(std::size_t n) {
  const launcher::Language named[] = {
      {"de", "Deutsch", "po/de.po"}, {"fr", "Français", "po/fr.po"}, {"pt_BR", "Português (Brasil)", "po/pt_BR.po"}};
  std::vector<launcher::Language> list;
  for (std::size_t i = 0; i < n; ++i) {
    list.push_back(i < 3 ? named[i] : launcher::Language{fmt::format("x{}", i), fmt::format("Language {}", i), ""});
  }
  return list;
}

game::Catalogue catalogue_of(std::size_t messages) {
  game::Catalogue catalogue;
  for (std::size_t i = 0; i < messages; ++i) catalogue.messages[fmt::format("dialogue/{}/0x0", i)] = "x";
  return catalogue;
}

// The named states the table holds.
std::map<std::string, platform::Frame> drawn_states(const fs::path& folder) {
  std::map<std::string, platform::Frame> frames;
  const auto add = [&](const std::string& name, const std::function<void(FrontState&)>& set) {
    FrontState state(Settings{}, {});
    state.settings_folder = folder;
    set(state);
    frames.emplace(name, draw(state));
  };
  add("main/empty", [](FrontState&) {});
  // These three are also what a new user's first run shows (the check under a virtual X server).
  add("main/verified", [](FrontState& s) {
    s.rom_path = "/roms/fixture.gba";
    s.rom_status = launcher::RomStatus::Verified;
  });
  add("main/verified-play", [](FrontState& s) {
    s.rom_path = "/roms/game.gba";
    s.rom_status = launcher::RomStatus::Verified;
    s.main_cursor = 5;
  });
  add("main/unknown-dump", [](FrontState& s) {
    s.rom_path = "/roms/fixture.gba";
    s.rom_status = launcher::RomStatus::UnknownDump;
  });
  add("main/unknown-dump-quit", [](FrontState& s) {
    s.rom_path = "/roms/other.gba";
    s.rom_status = launcher::RomStatus::UnknownDump;
    s.main_cursor = 6;
  });
  add("main/translation-read", [](FrontState& s) {
    s.translation_path = "/po/de.po";
    s.translation = catalogue_of(1234);
    s.main_cursor = 1;
  });
  add("main/translation-unreadable", [](FrontState& s) {
    s.translation_path = "/po/latin1.po";
    s.main_cursor = 1;
  });
  // The command line's translation: shown when none is chosen, marked by its option.
  add("main/command-line-translation", [](FrontState& s) {
    s.command.translation = "/po/de.po";
    s.command_translation = catalogue_of(1234);
    s.main_cursor = 1;
  });
  // A chosen one that reads is the one that plays: the picture of the chosen one alone.
  add("main/chosen-and-command-line", [](FrontState& s) {
    s.translation_path = "/po/de.po";
    s.translation = catalogue_of(1234);
    s.command.translation = "/po/fr.po";
    s.command_translation = catalogue_of(12);
    s.main_cursor = 1;
  });
  add("main/command-line-missing", [](FrontState& s) {
    s.command.translation = "/po/missing.po";
    s.main_cursor = 1;
  });
  // What `launcher --dump front.ppm --translation missing.po` writes (the check of the real program).
  add("main/command-line-missing-dumped", [](FrontState& s) { s.command.translation = "missing.po"; });
  add("main/command-line-missing-play", [](FrontState& s) {
    s.rom_path = "/roms/game.gba";
    s.rom_status = launcher::RomStatus::Verified;
    s.command.translation = "/po/missing.po";
    s.main_cursor = 5;
  });
  add("main/update", [](FrontState& s) {
    s.update_available = 1;
    s.newest_version = launcher::Version{0, 9, 0};
    s.main_cursor = 7;
    s.mode = 1;
    s.fullscreen = 1;
  });
  // A new user's first run against the test server (the check under a virtual X server).
  add("main/update-new-user", [](FrontState& s) {
    s.update_available = 1;
    s.newest_version = launcher::Version{0, 9, 0};
  });
  add("main/fitted", [](FrontState& s) {
    s.rom_path = "/roms/" + std::string(60, 'W') + ".gba";
    s.rom_status = launcher::RomStatus::OtherGame;
    s.translation_path = "/po/a-translation-whose-name-is-far-too-long-for-the-value-column.po";
    game::Catalogue catalogue;
    catalogue.messages["port/launcher/help"] = "This key help line is much wider than the panel and must be cut short";
    s.translation = catalogue;
  });
  add("main/quit-question", [](FrontState& s) {
    s.quit_state = launcher::kQuitShown;
    s.quit_choice = 1;
  });
  add("mode/classic", [](FrontState& s) { s.page = FrontPage::at(K::Mode, 2); });
  add("mode/enhanced", [](FrontState& s) {
    s.page = FrontPage::at(K::Mode, 6);
    s.mode = 1;
    s.enhancements.fast_forward = 3;
  });
  add("about/failure", [](FrontState& s) {
    s.page = FrontPage::at(K::About, 0);
    s.page_unopened = 1;
  });
  add("translation/loading", [](FrontState& s) { s.page = FrontPage::at(K::Translation, 0); });
  add("translation/offline", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 0);
    s.language_list = launcher::LanguageList(base::Unexpected(std::string("offline")));
  });
  add("translation/languages", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 2);
    s.language_list = launcher::LanguageList(languages(3));
  });
  add("translation/downloading", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 3);
    s.language_list = launcher::LanguageList(languages(3));
    auto [sender, receiver] = base::Channel<launcher::DownloadMessage>::make();
    s.download = FrontState::Download{std::move(receiver), std::string("Português (Brasil)")};
  });
  add("translation/failed", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 1);
    s.language_list = launcher::LanguageList(languages(3));
    s.download_status = "timed out";
  });
  add("translation/served", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 1);
    s.language_list = launcher::LanguageList(std::vector<launcher::Language>{{"fr", "Francais", "po/fr.po"}});
  });
  add("translation/twenty", [](FrontState& s) {
    s.page = FrontPage::at(K::Translation, 15);
    s.language_list = launcher::LanguageList(languages(20));
  });
  add("options/default", [](FrontState& s) { s.page = FrontPage::at(K::Options, 5); });
  add("options/custom", [](FrontState& s) {
    s.page = FrontPage::at(K::Options, 1);
    s.key_bindings[4].name = "Space";
    s.gamepad_names = {"A Named Pad With A Long Name"};
    s.filter = platform::DisplayFilter::Sharp;
    s.color = screen_filters::ColorMode::Gba;
    s.volume = 40;
    s.scale = 6;
  });
  add("display/preset", [](FrontState& s) {
    s.page = FrontPage::at(K::Display, 1);
    s.filter = platform::DisplayFilter::LcdFine;
    s.color = screen_filters::ColorMode::Micro;
  });
  add("display/custom", [](FrontState& s) {
    s.page = FrontPage::at(K::Display, 5);
    s.upscale = screen_filters::Upscale::Scale2x;
    s.trail = screen_filters::Trail::Mix;
  });
  add("controls/keyboard-defaults", [](FrontState& s) {
    s.page = FrontPage{.kind = K::Controls, .cursor = 12, .device = 0};
    s.key_bindings[7].name = "Left Shift";
  });
  add("controls/keyboard-waiting",
      [](FrontState& s) { s.page = FrontPage{.kind = K::Controls, .cursor = 7, .device = 0, .waiting = 1}; });
  add("controls/gamepad", [](FrontState& s) {
    s.page = FrontPage{.kind = K::Controls, .cursor = 11, .device = 1, .waiting = 1};
    s.pad_bindings[0].name = "y";
  });
  add("saves/no-rom", [](FrontState& s) {
    s.page = FrontPage::at(K::Saves, 2);
    s.status_key = "port/launcher/rom-first";
  });
  add("saves/rom", [&folder](FrontState& s) {
    s.page = FrontPage::at(K::Saves, 0);
    s.rom_path = folder / "game.gba";
    s.status_key = "port/launcher/exported";
  });
  add("slot/slot", [](FrontState& s) { s.page = FrontPage{.kind = K::Slot, .slot = 1, .row = 1}; });
  // An export onto another file of the game, refused (the check under a virtual X server).
  add("slot/refused", [](FrontState& s) {
    s.page = FrontPage{.kind = K::Slot, .slot = 0, .row = 0};
    s.status_key = "port/launcher/game-file";
  });
  // A failed copy: what became of the file, and the system's reason under it, cut to the line.
  add("slot/failed-with-reason", [](FrontState& s) {
    s.page = FrontPage{.kind = K::Slot, .slot = 2, .row = 0};
    s.set_status("port/launcher/no-dialog",
                 "sdl3: File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are "
                 "'zenity' and 'portal')");
  });
  add("slot/autosave", [](FrontState& s) {
    s.page = FrontPage{.kind = K::Slot, .slot = 4, .row = 3};
    s.status_key = "port/launcher/copy-failed";
  });
  add("import/both", [](FrontState& s) {
    s.page = FrontPage{.kind = K::ImportConfirm, .slot = 0, .row = 0};
    const game::SlotSummary saved = game::SlotSummary::Saved{.name = "x", .money = 98765, .level = 12, .area = 7};
    s.pending_import = launcher::PendingImport{{}, {saved, launcher::PlayTime{2, 5}}, launcher::SlotListing{saved, {}}};
  });
  add("import/empty-slot", [](FrontState& s) {
    s.page = FrontPage{.kind = K::ImportConfirm, .slot = 3, .row = 1};
    const game::SlotSummary saved = game::SlotSummary::Saved{.name = "x", .money = 0, .level = 1, .area = 0};
    s.pending_import = launcher::PendingImport{{}, {saved, launcher::PlayTime{10, 59}}, std::nullopt};
    s.status_key = "port/launcher/not-a-save";
  });
  return frames;
}

// The frames of the scripted log (below), under "log/" names.
std::map<std::string, platform::Frame> logged_frames();

TEST(FrontDraw, GoldenFrames) {
  TempDir dir;
  launcher_test::write_file(dir / "de.po", "");     // one language is downloaded
  launcher_test::write_file(dir / "game.sav", "");  // slot 1 of the saves page's ROM is saved
  golden::Table results;
  for (const auto& [name, frame] : drawn_states(dir.path())) {
    keep_picture(name, frame);
    results[name] = digest(frame);
  }
  for (const auto& [name, frame] : logged_frames()) {
    keep_picture(name, frame);
    results[name] = digest(frame);
  }
  golden::check_table(results, FRONT_GOLDEN_FILE);
}

bool has_colour(const platform::Frame& f, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
                platform::Rgb colour) {
  for (std::size_t y = y0; y <= y1; ++y) {
    for (std::size_t x = x0; x <= x1; ++x) {
      if (f.at(x, y) == colour) return true;
    }
  }
  return false;
}

TEST(FrontDraw, TheSharedFrameByHand) {
  const FrontState state(Settings{}, {});
  const platform::Frame f = draw(state);
  EXPECT_EQ(f.at(0, 0), (platform::Rgb{10, 16, 40}));
  EXPECT_EQ(f.at(239, 0), (platform::Rgb{10, 16, 40}));
  EXPECT_EQ(f.at(0, 159), (platform::Rgb{29, 43, 87}));
  EXPECT_EQ(f.at(8, 46), c::kPanelBorder);
  EXPECT_EQ(f.at(231, 46), c::kPanelBorder);
  EXPECT_EQ(f.at(8, 127), c::kPanelBorder);
  EXPECT_EQ(f.at(231, 127), c::kPanelBorder);
  EXPECT_EQ(f.at(9, 47), c::kPanelFill);
  EXPECT_EQ(f.at(230, 126), c::kPanelFill);
  EXPECT_NE(f.at(7, 46), c::kPanelBorder);
  EXPECT_NE(f.at(232, 127), c::kPanelBorder);
  // The title at scale 2 from y 10 with its shadow one pixel right and two down.
  EXPECT_TRUE(has_colour(f, 0, 10, 239, 35, c::kTitle));
  EXPECT_TRUE(has_colour(f, 0, 12, 239, 37, c::kTitleShadow));
  EXPECT_FALSE(has_colour(f, 0, 0, 239, 9, c::kTitle));
  // The cursor mark on the ROM row at (14, 52), nowhere on the other rows.
  EXPECT_TRUE(has_colour(f, 14, 52, 21, 64, c::kCursor));
  EXPECT_FALSE(has_colour(f, 10, 66, 21, 126, c::kCursor));
  // The ROM row's value "none" starts in the value column: the widest of four labels plus 30.
  std::uint64_t widest = 0;
  for (const char* key :
       {"port/launcher/rom", "port/launcher/translation", "port/launcher/mode", "port/launcher/options"}) {
    widest = std::max(widest, state.latin_font.text_width(state.text(key), 1));
  }
  const std::size_t value_x = widest + 30;
  EXPECT_FALSE(has_colour(f, 40, 52, value_x - 1, 61, c::kText));
  EXPECT_TRUE(has_colour(f, value_x, 52, value_x + 2, 64, c::kText));
  // The help line in amber without a ROM; the Play label greyed.
  EXPECT_TRUE(has_colour(f, 0, 134, 239, 146, c::kAttention));
  EXPECT_TRUE(has_colour(f, 22, 102, 60, 114, c::kDisabled));

  // Another frame size keeps the coordinates and clips; the gradient follows its own height.
  platform::Frame small(100, 50, platform::Rgb{});
  launcher::draw_front(state, small);
  EXPECT_EQ(small.at(0, 49), (platform::Rgb{29, 43, 87}));
  EXPECT_EQ(small.at(8, 46), c::kPanelBorder);
  platform::Frame empty(0, 0, platform::Rgb{});
  launcher::draw_front(state, empty);
}

// The Translation row's value and the Play entry follow the translation that will play: the chosen
// one when it reads, else the command line's (marked by its option), which must read for Play.
TEST(FrontDraw, TheTranslationThatWillPlayByHand) {
  enum class Value { None, Good, Bad };
  struct Case {
    const char* name;
    bool chosen, chosen_reads, command, command_reads, clear;
    Value value;
    bool marked;  // "--translation " before the file name
    bool play;    // Play is not greyed and its help line is "Ready to play."
  };
  const Case cases[] = {
      {"none", false, false, false, false, false, Value::None, false, true},
      {"chosen and command line", true, true, true, true, false, Value::Good, false, true},
      {"command line alone", false, false, true, true, false, Value::Good, true, true},
      {"a missing command line file", false, false, true, false, false, Value::Bad, true, false},
      {"a cleared choice", true, true, true, true, true, Value::Good, true, true},
      {"a chosen one that does not read, alone", true, false, false, false, false, Value::Bad, false, true},
  };
  for (const Case& c : cases) {
    FrontState state(Settings{}, {});
    state.rom_path = "/roms/game.gba";
    state.rom_status = launcher::RomStatus::Verified;
    if (c.chosen) state.translation_path = "/po/fr.po";
    if (c.chosen_reads) state.translation = catalogue_of(3);
    if (c.command) state.command.translation = "/po/de.po";
    if (c.command_reads) state.command_translation = catalogue_of(5);
    state.main_cursor = 1;
    if (c.clear) {
      std::ostringstream err;
      launcher_test::FakeJobs jobs;
      launcher_test::FakeFrontPort port;
      const launcher::FrontEnv env = launcher_test::fake_front_env({}, err, std::nullopt, jobs);
      ASSERT_TRUE(launcher::main_menu_page(state, port, env, launcher::Edges{1} << platform::buttons::b.value));
    }
    const platform::Frame on_translation = draw(state);
    std::uint64_t widest = 0;
    for (const char* key :
         {"port/launcher/rom", "port/launcher/translation", "port/launcher/mode", "port/launcher/options"}) {
      widest = std::max(widest, state.latin_font.text_width(state.text(key), 1));
    }
    const std::size_t value_x = widest + 30;
    // Rows 65 to 71 hold the Translation row's letters only (the ROM row's descenders end at 64).
    const platform::Rgb value_colour = c.value == Value::Good ? c::kGood : c.value == Value::Bad ? c::kBad : c::kText;
    EXPECT_TRUE(has_colour(on_translation, value_x, 65, value_x + 3, 71, value_colour)) << c.name;
    const platform::Rgb help_colour = c.value == Value::None ? c::kText : value_colour;
    EXPECT_TRUE(has_colour(on_translation, 0, 134, 239, 142, help_colour)) << c.name;
    if (c.value != Value::None) {
      const std::size_t name_end =
          value_x + std::max(state.latin_font.text_width("de.po", 1), state.latin_font.text_width("fr.po", 1));
      EXPECT_EQ(has_colour(on_translation, name_end + 2, 65, 223, 71, value_colour), c.marked) << c.name;
    }
    // Play's label, not under the cursor: greyed when it cannot start.
    EXPECT_EQ(has_colour(on_translation, 22, 102, 60, 114, c::kDisabled), !c.play) << c.name;
    state.main_cursor = 5;
    const platform::Frame on_play = draw(state);
    EXPECT_EQ(has_colour(on_play, 0, 134, 239, 142, c::kGood), c.play) << c.name;
    EXPECT_EQ(has_colour(on_play, 0, 134, 239, 142, c::kBad), !c.play) << c.name;
  }
}

// The first column from the left where a colour shows in rows y0..y1.
std::optional<std::size_t> first_x(const platform::Frame& f, std::size_t y0, std::size_t y1, std::size_t x0,
                                   platform::Rgb colour) {
  for (std::size_t x = x0; x < f.width; ++x) {
    if (has_colour(f, x, y0, x, y1, colour)) return x;
  }
  return std::nullopt;
}

TEST(FrontDraw, SettingsColumnsByHand) {
  FrontState state(Settings{}, {});
  state.page = FrontPage::at(K::Options, 7);
  std::uint64_t widest = 0;
  for (const std::uint8_t id : launcher::kOptionsRows) {
    widest = std::max(widest, state.latin_font.text_width(state.text(launcher::option_label_key(id)), 1));
  }
  // The window row's "x3" in the plain-value colour starts at the widest label plus 30.
  EXPECT_EQ(first_x(draw(state), 69, 78, 0, c::kSelected), widest + 30);

  // The keyboard's second column: labels from 22 + 102, values after its widest label plus 8.
  state.page = FrontPage{.kind = K::Controls, .cursor = 13, .device = 0};
  const platform::Frame f = draw(state);
  std::uint64_t widest_right = 0;
  for (std::size_t j = 6; j < 12; ++j) {
    widest_right = std::max(
        widest_right, state.latin_font.text_width(launcher::button_label(state, state.key_bindings[j].button), 1));
  }
  EXPECT_EQ(first_x(f, 52, 62, 100, c::kText), 22u + 102u);
  EXPECT_EQ(first_x(f, 52, 62, 100, c::kGood), 30u + 102u + widest_right);
  EXPECT_EQ(first_x(f, 116, 126, 100, c::kCursor), 124u - 8u);
}

TEST(FrontDraw, FitText) {
  const FrontState state(Settings{}, {});
  const auto width = [&](std::string_view t) { return state.latin_font.text_width(t, 1); };
  EXPECT_EQ(launcher::fit_text(state, "Play", 100), "Play");
  EXPECT_EQ(launcher::fit_text(state, "Play", width("Play")), "Play");
  const std::string cut = launcher::fit_text(state, "Playing the game", 40);
  EXPECT_TRUE(cut.ends_with("...")) << cut;
  EXPECT_LE(width(cut), 40u);
  // One more character would not fit.
  const std::string longer = "Playing the game";
  EXPECT_GT(width(longer.substr(0, cut.size() - 3 + 1) + "..."), 40u);
  EXPECT_EQ(launcher::fit_text(state, "Playing", 2), "...");
  // Whole characters only.
  const std::string accented = launcher::fit_text(state, "ééééééééééééééééééé", 30);
  EXPECT_TRUE(base::utf8_decode(accented)) << accented;
  EXPECT_EQ(launcher::fill_placeholders(
                "{count} of {count}, {name}",
                std::vector<std::pair<std::string_view, std::string>>{{"count", "12"}, {"name", "{count}"}}),
            "12 of 12, {count}");
}

// Against the rule itself: whole characters come off the end until the rest and "..." fit. Letters
// without a glyph (kana, a stray byte) add no width, so they stay when they follow the last one kept.
TEST(FrontDraw, FitTextKeepsTheLongestStartThatFitsWithTheDots) {
  const FrontState state(Settings{}, {});
  const auto width = [&](std::string_view t) { return state.latin_font.text_width(t, 1); };
  const auto by_the_rule = [&](const std::string& text, std::uint64_t max) {
    if (width(text) <= max) return text;
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
      starts.push_back(pos);
      (void)game::detail::next_char(text, pos);
    }
    while (!starts.empty()) {
      std::string shorter = text.substr(0, starts.back());
      starts.pop_back();
      if (starts.empty()) break;
      if (width(shorter + "...") <= max) return shorter + "...";
    }
    return std::string("...");
  };
  const std::string text = "Wi\xE3\x81\x82\xE3\x81\x84 caf\xC3\xA9 \xFF, WWW iii \xE3\x81\x86";
  for (std::size_t end = 0; end <= text.size(); ++end) {
    const std::string start = text.substr(0, end);
    for (std::uint64_t max = 0; max <= width(text) + 2; ++max) {
      ASSERT_EQ(launcher::fit_text(state, start, max), by_the_rule(start, max)) << end << " bytes in " << max;
    }
  }
  // A very long text is cut like its beginning.
  std::string long_text;
  while (long_text.size() < 100 * 1024) long_text += "A translated text that goes on and on. ";
  EXPECT_EQ(launcher::fit_text(state, long_text, 224), by_the_rule(long_text.substr(0, 200), 224));
}

// The loop driven by held keys through the real key map: the translation page, a picked PO file,
// Enhanced, the about page, a ROM, and Start.
struct LoggedRun {
  TempDir dir;
  std::ostringstream err;
  launcher_test::FakeJobs jobs;
  launcher_test::FakeFrontPort port;
  std::vector<formats::KnownDump> dumps;
  base::Expected<launcher::FrontOutcome, launcher::Error> outcome = base::Unexpected(launcher::Error("not run"));

  LoggedRun() {
    namespace k = launcher_test::keys;
    const auto rom = romkit::make_fixture_rom();
    launcher_test::write_file(dir / "game.gba", std::string(rom.begin(), rom.end()));
    launcher_test::write_file(dir / "fr.po", "msgctxt \"port/launcher/play\"\nmsgid \"Play\"\nmsgstr \"Jouer\"\n");
    dumps.push_back({"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan});
    const auto save = romkit::fixture_save_with_damaged_first_copy();
    launcher_test::write_file(dir / "game.sav", std::string(save.begin(), save.end()));
    const auto outside = romkit::fixture_save();
    launcher_test::write_file(dir / "outside.sav", std::string(outside.begin(), outside.end()));
    auto env = launcher_test::fake_front_env(dumps, err, dir.path(), jobs);
    env.read_picked_file = [](const fs::path& path) -> base::Expected<std::vector<std::uint8_t>, std::string> {
      const std::string bytes = launcher_test::read_file(path);
      return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    std::vector<launcher_test::FrontTurn> turns;
    const auto press = [&](std::int32_t key, std::string name = {}) {
      turns.push_back({{}, {key}, std::move(name), {}});
      turns.push_back({});
    };
    const auto answer = [&](fs::path path) {
      turns.push_back({{}, {}, {}, [this, path] { port.dialogs.back().answer.send(path); }});
    };
    press(k::kDown);
    press(k::kX, "log/translation-page");
    press(k::kX);  // From a file...
    answer(dir / "fr.po");
    press(k::kDown, "log/translation-read");
    press(k::kX);
    press(k::kRight, "log/mode-enhanced");
    press(k::kZ);
    press(k::kDown);
    press(k::kDown);
    press(k::kX, "log/about");
    turns.push_back({{platform::PlatformEvent::Back{}}, {}, {}, {}});
    for (int i = 0; i < 4; ++i) press(k::kUp);
    press(k::kX);
    answer(dir / "game.gba");
    turns.push_back({{}, {}, "log/verified", {}});
    // Options, the display presets, one key captured, then the saves: an export and an import.
    for (int i = 0; i < 3; ++i) press(k::kDown);
    press(k::kX, "log/options");
    for (int i = 0; i < 4; ++i) press(k::kDown);
    press(k::kX);
    press(k::kRight);
    press(k::kRight, "log/display");
    press(k::kZ);
    for (int i = 0; i < 4; ++i) press(k::kUp);
    press(k::kX);
    for (int i = 0; i < 4; ++i) press(k::kDown);
    press(k::kX, "log/capture-waiting");
    turns.push_back({{platform::PlatformEvent::KeyDown{k::kA}}, {k::kA}, {}, {}});
    turns.push_back({{}, {k::kA}, "log/captured", {}});
    turns.push_back({});
    // The key A confirms from here on; X is now L's.
    press(k::kZ);
    for (int i = 0; i < 6; ++i) press(k::kDown);
    press(k::kA, "log/saves");
    press(k::kA);
    press(k::kA);
    answer(dir / "exported.sav");
    turns.push_back({{}, {}, "log/exported", {}});
    for (int i = 0; i < 3; ++i) press(k::kDown);
    press(k::kA);
    answer(dir / "outside.sav");
    turns.push_back({{}, {}, "log/import", {}});
    press(k::kA, "log/imported");
    press(k::kZ);
    press(k::kZ);
    press(k::kZ);
    press(k::kReturn);
    port.script.assign(turns.begin(), turns.end());
    outcome = launcher::front_loop(port, dir / "launcher.cfg", env);
  }
};

std::map<std::string, platform::Frame> logged_frames() {
  LoggedRun run;
  return run.port.named;
}

TEST(FrontDraw, AScriptedKeyLogPlays) {
  LoggedRun run;
  ASSERT_TRUE(run.outcome) << to_string(run.outcome.error());
  const auto* play = std::get_if<launcher::FrontOutcome::Play>(&run.outcome->kind);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->rom, run.dir / "game.gba");
  EXPECT_EQ(play->translation, run.dir / "fr.po");
  EXPECT_TRUE(play->settings.enhanced);
  EXPECT_EQ(play->settings.rom, run.dir / "game.gba");
  EXPECT_EQ(launcher::parse_settings(run.dir / "launcher.cfg"), play->settings);
  EXPECT_EQ(run.port.named.size(), 13u);
  EXPECT_EQ(run.port.dialogs.size(), 4u);
  // The second preset, A on the key A and L on X, the export and the import with its backup.
  EXPECT_EQ(play->settings.color, screen_filters::ColorMode::GbaSpFrontlit);
  EXPECT_EQ(play->settings.key_bindings,
            (std::vector<platform::Binding>{{platform::buttons::a, "A"}, {platform::buttons::l, "X"}}));
  const auto outside = romkit::fixture_save();
  const auto old = romkit::fixture_save_with_damaged_first_copy();
  EXPECT_EQ(launcher_test::read_file(run.dir / "exported.sav"), std::string(old.begin(), old.end()));
  EXPECT_EQ(launcher_test::read_file(run.dir / "game.sav"), std::string(outside.begin(), outside.end()));
  EXPECT_EQ(launcher_test::read_file(run.dir / "game.bak"), std::string(old.begin(), old.end()));
}

}  // namespace
