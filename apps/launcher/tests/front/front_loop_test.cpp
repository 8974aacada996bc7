/*
 * Tests the launcher's front screen in two ways: whole frames through FrontHarness, whose fake
 * port plays one scripted turn per frame, and single page handlers through Pages, which takes edge
 * sets directly and runs no frame loop. Most helpers place the cursor by setting the state
 * directly, press X over two turns (held, then released) and answer the dialog that opened from
 * the next turn's `before` hook. So start() must come before any turn, and a dialog answer can
 * only be sent after the frame that opened that dialog. Job answers (release check, language list,
 * downloads) go through the senders FakeJobs keeps, at whatever point each test chooses.
 */
#include "launcher/front/front_loop.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../temp_dir.hpp"
#include "front_fakes.hpp"
#include "romkit/fixture.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::Edges;
using launcher::FrontOutcome;
using launcher::FrontPage;
using launcher::FrontScreen;
using launcher::FrontState;
using launcher::PageResult;
using launcher::PointerHit;
using launcher::Settings;
using launcher_test::FakeFrontPort;
using launcher_test::FakeJobs;
using launcher_test::FrontTurn;
using launcher_test::TempDir;
using K = FrontPage::Kind;
using platform::PlatformEvent;
namespace b = platform::buttons;
namespace keys = launcher_test::keys;

// An edge set with only the button's bit set, found by shifting 1 left by the button's value; sets
// for several buttons combine with |, as in bit(b::up) | bit(b::down).
constexpr Edges bit(platform::Button button) { return Edges{1} << button.value; }
// The edge set of A alone; page calls take it as a press of A, and the pointer table expects it as
// the action of most rows.
constexpr Edges kA = bit(b::a);

// Builds a pointer click at (x, y) in the same coordinates as the pointer table below, where the
// main rows take y 51 to 120 and x 8 to 231.
PlatformEvent click(std::int32_t x, std::int32_t y) { return PlatformEvent::Click{x, y}; }
// Back is what the fake port makes of Escape: on the main page it opens the quit question, and
// while the question is shown it closes the question again.
const PlatformEvent kBack = PlatformEvent::Back{};
const PlatformEvent kQuit = PlatformEvent::Quit{};

using Harness = launcher_test::FrontHarness;

// What SDL answers on a machine with neither a desktop portal nor zenity, and the front screen's
// failure then.
platform_sdl3::DialogResult no_dialog_driver() {
  // A failed dialog answer built from a backend error; sent to the ROM or translation dialog it
  // ends the screen, and sent to a save's dialog it only sets a status.
  return base::Unexpected(platform_sdl3::PlatformError::backend(
      "File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are 'zenity' and 'portal')"));
}
// The text to_string gives for a ROM or translation dialog that failed in its answer: the screen's
// advice, then the backend reason behind the "sdl3: " prefix.
constexpr std::string_view kDialogFailed =
    "the file dialog failed (install zenity or a desktop portal, or give the ROM on the command line: launcher "
    "your.gba): sdl3: File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are 'zenity' "
    "and 'portal')";

// The open dialog's answer, in the next frame.
void answer_dialog(Harness& h, const fs::path& answer) {
  // The answer is sent in `before`, that is after the frame that opened the dialog and before this
  // turn's poll, so this frame receives it; back() needs a dialog to have opened already.
  h.turn(FrontTurn{{}, {}, {}, [&h, answer] { h.port.dialogs.back().answer.send(answer); }});
}
// The main page with the cursor on row 0 (the ROM entry), so the press of X opens the ROM dialog;
// the whole pick runs three frames, two for the press and one for the answer.
void pick_rom(Harness& h, const fs::path& answer) {
  h.state().page = FrontPage::main();
  h.state().main_cursor = 0;
  h.press(keys::kX);
  answer_dialog(h, answer);
}
// "From a file..." on the translation page.
void pick_translation(Harness& h, const fs::path& answer) {
  // Row 0 of the translation page is "From a file...", so X opens the PO dialog rather than a
  // download.
  h.state().page = FrontPage::at(K::Translation, 0);
  h.press(keys::kX);
  answer_dialog(h, answer);
}

// Counts matches that may overlap, because each search starts one character after the last match:
// "aaa" holds "aa" twice. The tests use it to check that an error line shows up exactly once.
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One FrontState serves every case, so each case sets the page, the update flag and the language
// list again before it asks for a hit.
TEST(FrontLoop, PointerTable) {
  FrontState state(Settings{}, {});
  struct Case {
    const char* name;
    FrontPage page;
    std::uint32_t update;
    std::size_t languages;
    std::int32_t x, y;
    std::optional<PointerHit> hit;
  };
  // Left and right halves of a row give different edges: on the options window row x 100 is Left
  // and x 120 is Right, and on the volume row x 119 is Left.
  const Edges left = bit(b::left), right = bit(b::right);
  const FrontPage options = FrontPage::at(K::Options, 0);
  // The main rows run from y 51 (row 0) to y 120 (row 6), ten pixels each, so y 121 hits nothing.
  // x 5 and x 235 fall outside the 8 to 231 span that x 8 and x 231 show to be inside. With an
  // update there is an eighth row, and y 122 still hits it.
  const Case cases[] = {
      {"main first row", FrontPage::main(), 0, 0, 30, 51, PointerHit{0, kA}},
      {"main last row", FrontPage::main(), 0, 0, 30, 120, PointerHit{6, kA}},
      {"main below the rows", FrontPage::main(), 0, 0, 30, 121, std::nullopt},
      {"main x 5", FrontPage::main(), 0, 0, 5, 60, std::nullopt},
      {"main x 235", FrontPage::main(), 0, 0, 235, 60, std::nullopt},
      {"main x 8 and 231", FrontPage::main(), 0, 0, 8, 60, PointerHit{0, kA}},
      {"main update row", FrontPage::main(), 1, 0, 231, 122, PointerHit{7, kA}},
      {"main update, above", FrontPage::main(), 1, 0, 30, 50, std::nullopt},
      {"options window left", options, 0, 0, 100, 68, PointerHit{2, left}},
      {"options window right", options, 0, 0, 120, 68, PointerHit{2, right}},
      {"options volume left", options, 0, 0, 119, 95, PointerHit{5, left}},
      {"options volume right", options, 0, 0, 231, 103, PointerHit{5, right}},
      {"options fullscreen", options, 0, 0, 100, 77, PointerHit{3, kA}},
      {"options saves", options, 0, 0, 120, 112, PointerHit{6, kA}},
      {"options keyboard", options, 0, 0, 200, 50, PointerHit{0, kA}},
      {"options back", options, 0, 0, 30, 121, PointerHit{7, kA}},
      {"options below", options, 0, 0, 30, 122, std::nullopt},
      {"display last", FrontPage::at(K::Display, 0), 0, 0, 30, 103, PointerHit{5, kA}},
      {"display below", FrontPage::at(K::Display, 0), 0, 0, 30, 104, std::nullopt},
      {"mode back", FrontPage::at(K::Mode, 0), 0, 0, 30, 121, PointerHit{7, kA}},
      {"about above", FrontPage::at(K::About, 0), 0, 0, 30, 71, std::nullopt},
      {"about project", FrontPage::at(K::About, 0), 0, 0, 30, 72, PointerHit{0, kA}},
      {"about translations", FrontPage::at(K::About, 0), 0, 0, 30, 92, PointerHit{1, kA}},
      {"about back", FrontPage::at(K::About, 0), 0, 0, 30, 121, PointerHit{2, kA}},
      {"about below", FrontPage::at(K::About, 0), 0, 0, 30, 122, std::nullopt},
      {"translation back", FrontPage::at(K::Translation, 0), 0, 0, 30, 69, PointerHit{1, kA}},
      {"translation below", FrontPage::at(K::Translation, 0), 0, 0, 30, 70, std::nullopt},
      {"translation scrolled", FrontPage::at(K::Translation, 15), 0, 20, 30, 50, PointerHit{9, kA}},
      {"translation seventh shown", FrontPage::at(K::Translation, 0), 0, 20, 30, 119, PointerHit{6, kA}},
      {"translation eighth not shown", FrontPage::at(K::Translation, 0), 0, 20, 30, 120, std::nullopt},
      {"saves back", FrontPage::at(K::Saves, 0), 0, 0, 30, 109, PointerHit{5, kA}},
      {"slot import", FrontPage{.kind = K::Slot, .slot = 0}, 0, 0, 30, 99, PointerHit{4, kA}},
      {"autosave has four rows", FrontPage{.kind = K::Slot, .slot = 4}, 0, 0, 30, 90, std::nullopt},
      {"import replace", FrontPage{.kind = K::ImportConfirm}, 0, 0, 30, 90, PointerHit{0, kA}},
      {"import cancel", FrontPage{.kind = K::ImportConfirm}, 0, 0, 30, 109, PointerHit{1, kA}},
      {"import above", FrontPage{.kind = K::ImportConfirm}, 0, 0, 30, 89, std::nullopt},
      {"controls", FrontPage{.kind = K::Controls}, 0, 0, 30, 60, std::nullopt},
  };
  // Each case whose `languages` count is not zero gets a fresh list with codes l0, l1 and so on,
  // because the translation page's rows and its scroll depend on how long the list is.
  for (const Case& c : cases) {
    state.page = c.page;
    state.update_available = c.update;
    state.language_list.reset();
    if (c.languages > 0) {
      std::vector<launcher::Language> list;
      for (std::size_t i = 0; i < c.languages; ++i) list.push_back({fmt::format("l{}", i), "L", ""});
      state.language_list = launcher::LanguageList(list);
    }
    // The case name goes with any failure, so one bad entry in the table can be found.
    EXPECT_EQ(launcher::pointer_hit(state, c.x, c.y), c.hit) << c.name;
  }
}

// Only the second click counts. At ten pixels per row from y 51, y 62 is row 1 and y 72 is row 2,
// so the cursor ends on 2 and the mode page opens. After Back, the clicks at x 5 and x 235 fall
// outside the 8 to 231 span and leave the cursor where it was.
TEST(FrontLoop, TwoClicksInAFrameActAsTheSecond) {
  Harness h;
  h.start();
  h.turn({{click(30, 62), click(30, 72)}, {}});
  EXPECT_EQ(h.state().page, FrontPage::at(K::Mode, 0));
  EXPECT_EQ(h.state().main_cursor, 2u);
  h.turn({{kBack}, {}});
  h.turn({{click(5, 62)}, {}});
  h.turn({{click(235, 62)}, {}});
  EXPECT_EQ(h.state().page, FrontPage::main());
  EXPECT_EQ(h.state().main_cursor, 2u);
}

// Each case opens the question with Back and then answers it. The cursor starts on No, so Left or
// Right has to move it to Yes. The empty turn between the move and the confirm lets the key go up,
// so the next hold is a fresh press. When A (X) and B (Z) arrive in one frame, B closes the
// question without quitting.
TEST(FrontLoop, QuitQuestion) {
  struct Case {
    const char* name;
    std::vector<FrontTurn> turns;
    bool quits;
  };
  // An empty key list, so a turn that names it holds no key.
  const std::vector<std::int32_t> none;
  const Case cases[] = {
      {"Escape twice", {{{kBack}, none}, {{kBack}, none}}, false},
      {"Enter on No", {{{kBack}, none}, {{}, {keys::kReturn}}}, false},
      {"Left then Enter", {{{kBack}, none}, {{}, {keys::kLeft}}, {{}, none}, {{}, {keys::kReturn}}}, true},
      {"Right then X", {{{kBack}, none}, {{}, {keys::kRight}}, {{}, none}, {{}, {keys::kX}}}, true},
      {"click on Yes", {{{kBack}, none}, {{click(60, 90)}, none}}, true},
      {"click on No", {{{kBack}, none}, {{click(150, 90)}, none}}, false},
      {"B beats A", {{{kBack}, none}, {{}, {keys::kLeft}}, {{}, none}, {{}, {keys::kX, keys::kZ}}}, false},
      // A key already held when the question opens does not answer it.
      {"held before", {{{}, {keys::kReturn}}, {{kBack}, {keys::kReturn}}, {{}, {keys::kReturn}}}, false},
  };
  // Each case gets a new harness and stops at the first frame that returns an outcome.
  for (const Case& c : cases) {
    Harness h;
    h.start();
    std::optional<FrontOutcome> outcome;
    for (const FrontTurn& t : c.turns) {
      if ((outcome = h.turn(t))) break;
    }
    EXPECT_EQ(outcome.has_value(), c.quits) << c.name;
    if (outcome) {
      EXPECT_EQ(*outcome, FrontOutcome{FrontOutcome::Quit{}}) << c.name;
      // Quitting writes the settings file, even when no setting changed.
      EXPECT_TRUE(fs::exists(h.cfg)) << c.name;
    } else {
      // Only "held before" ends with the question still shown: Return was down before Back and
      // never came up, so it never counts as a press. Every other case that does not quit has
      // closed the question.
      const bool shown_at_end = c.turns.size() == 3 && std::string(c.name) == "held before";
      EXPECT_EQ(h.state().quit_state, shown_at_end ? launcher::kQuitShown : launcher::kQuitHidden) << c.name;
    }
  }
}

// The question's click zones at their edges: Yes is x 48 to 119, No 120 to 191, both y 85 to 104;
// a click elsewhere answers nothing and never reaches the page under the question.
TEST(FrontLoop, QuitQuestionClickZones) {
  // Quits: the click hit Yes. Hidden: it hit No. Shown: it hit neither, and the question stays
  // open.
  enum class After { Quits, Hidden, Shown };
  struct Case {
    std::int32_t x, y;
    After after;
  };
  // Each zone is tested at opposite corners and one pixel past each side. (30, 52) would be main
  // row 0 without the question; checking that no dialog opened shows the click never got past the
  // question.
  const Case cases[] = {
      {48, 85, After::Quits},  {119, 104, After::Quits}, {120, 85, After::Hidden}, {191, 104, After::Hidden},
      {47, 90, After::Shown},  {192, 90, After::Shown},  {60, 84, After::Shown},   {60, 105, After::Shown},
      {150, 84, After::Shown}, {-1, 90, After::Shown},   {30, 52, After::Shown},
  };
  for (const Case& c : cases) {
    Harness h;
    h.start();
    // Back opens the question before the click is tested.
    h.turn({{kBack}, {}});
    const auto outcome = h.turn({{click(c.x, c.y)}, {}});
    const std::string at = fmt::format("({}, {})", c.x, c.y);
    EXPECT_EQ(outcome.has_value(), c.after == After::Quits) << at;
    if (outcome) continue;
    EXPECT_EQ(h.state().quit_state, c.after == After::Shown ? launcher::kQuitShown : launcher::kQuitHidden) << at;
    // The cursor still on 0 and no open dialog together show that the click did not reach the ROM
    // entry under the question.
    EXPECT_EQ(h.state().main_cursor, 0u) << at;
    EXPECT_TRUE(h.port.dialogs.empty()) << at;
  }
}

// Every page is tried with the quit question shown, and the main page also with a ROM dialog
// waiting. In each case the Quit event ends the run and writes the settings.
TEST(FrontLoop, ClosingTheWindowOnAnyPageSavesAndQuits) {
  const FrontPage pages[] = {FrontPage::main(), FrontPage::at(K::Mode, 3), FrontPage::at(K::About, 1),
                             FrontPage::at(K::Translation, 1), FrontPage::at(K::Options, 0)};
  for (const FrontPage& page : pages) {
    for (const bool with_dialog : {false, true}) {
      Harness h;
      h.start();
      h.state().page = page;
      // With the question shown, the check also proves the question does not hold back the
      // window's Quit.
      h.state().quit_state = launcher::kQuitShown;
      // The dialog case goes back to the main page with the question closed and the cursor on row
      // 0, so X opens the ROM dialog.
      if (with_dialog) {
        h.state().page = FrontPage::main();
        h.state().quit_state = launcher::kQuitHidden;
        h.state().main_cursor = 0;
        h.press(keys::kX);
        ASSERT_EQ(h.port.dialogs.size(), 1u);
      }
      EXPECT_EQ(h.turn({{kQuit}, {}}), FrontOutcome{FrontOutcome::Quit{}});
      EXPECT_TRUE(fs::exists(h.cfg));
      if (with_dialog) {
        // Dropping the screen drops the receiver, so the late send returns false, and the settings
        // written at quit keep no ROM.
        h.screen.reset();  // what front_loop's return leaves
        // The late answer has nowhere to go and harms nothing.
        EXPECT_FALSE(h.port.dialogs[0].answer.send(fs::path("/late.gba")));
        EXPECT_EQ(launcher::parse_settings(h.cfg).rom, std::nullopt);
      }
    }
  }
}

TEST(FrontLoop, AButtonHeldWhenTheScreenOpensIsNoPress) {
  // A game left through its menu's quit: the A that answered Yes is still down when the front
  // screen comes back, with its cursor on Play.
  Harness h;
  // The fixture ROM is written to the folder and its sha1 is listed among the dumps, so at start
  // the ROM in the settings checks out and the cursor is put on Play (row 5).
  const auto rom = romkit::make_fixture_rom();
  launcher_test::write_file(h.dir / "game.gba", std::string(rom.begin(), rom.end()));
  h.dumps.push_back({"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan});
  // env.dumps is a span fixed when the harness was built, with size 0; after the push_back it must
  // be pointed at the vector again, or the dump list stays empty.
  h.env.dumps = h.dumps;
  Settings settings;
  settings.rom = h.dir / "game.gba";
  ASSERT_TRUE(launcher::write_settings(settings, h.cfg));
  // Set before start() so the very first reading of held buttons already finds X and Return down,
  // as they are when a game hands back control.
  h.port.current.keys = {keys::kX, keys::kReturn};  // held at the game's last poll
  h.start();
  ASSERT_EQ(h.state().main_cursor, 5u);
  // X and Return stay down for three frames, then only Return, then nothing; neither key was
  // released after the screen opened, so none of these frames gives a press.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.turn({{}, {keys::kX, keys::kReturn}}), std::nullopt);
  EXPECT_EQ(h.turn({{}, {keys::kReturn}}), std::nullopt);
  EXPECT_EQ(h.turn({}), std::nullopt);
  EXPECT_EQ(h.state().page, FrontPage::main());
  // Released and pressed again, it plays.
  const auto played = h.press(keys::kX);
  ASSERT_TRUE(played);
  EXPECT_TRUE(std::holds_alternative<FrontOutcome::Play>(played->kind));
}

// The command line's translation plays when none is chosen; one that cannot be read keeps Play and
// Start from starting a game (which would end the program), and the screen goes on.
TEST(FrontLoop, PlayWaitsForACommandLineTranslationThatReads) {
  // Each case names a --translation file in the test folder; only one that reads as a catalogue
  // lets Play start a game.
  struct Case {
    const char* name;
    const char* command;  // the command line's --translation, in the test's folder
    bool plays;
  };
  const Case cases[] = {
      {"a missing file", "missing.po", false},
      {"a file that is not UTF-8", "latin1.po", false},
      {"a file that reads", "fr.po", true},
  };
  for (const Case& c : cases) {
    Harness h;
    const auto rom = romkit::make_fixture_rom();
    launcher_test::write_file(h.dir / "game.gba", std::string(rom.begin(), rom.end()));
    launcher_test::write_file(h.dir / "fr.po", "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    // The case name says this file is not UTF-8; it is written byte for byte as the string gives
    // it.
    launcher_test::write_file(h.dir / "latin1.po", "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"\xE9\"\n");
    h.dumps.push_back({"KQVJ", "Japan", formats::sha1_hex(rom), 1, formats::GameTitle::VorakTellan});
    h.env.dumps = h.dumps;
    // The command line names a translation but no save.
    h.env.command = launcher::CommandFiles{.save = std::nullopt, .translation = h.dir / c.command};
    Settings settings;
    settings.rom = h.dir / "game.gba";
    ASSERT_TRUE(launcher::write_settings(settings, h.cfg));
    h.start();
    ASSERT_EQ(h.state().main_cursor, 5u) << c.name;
    // Counts the frames presented so far. The refusing path runs five frames (two presses of two
    // turns each, plus one click turn), so the count rises by exactly five when every frame went
    // on. The click at y 102 is row 5, Play.
    const std::size_t shown = h.port.presented.size();
    if (!c.plays) {
      EXPECT_EQ(h.press(keys::kX), std::nullopt) << c.name;
      EXPECT_EQ(h.press(keys::kReturn), std::nullopt) << c.name;
      h.turn({{click(30, 102)}, {}});
      EXPECT_EQ(h.port.presented.size(), shown + 5) << c.name << ": the screen did not go on";
      // Nothing else is refused: the ROM entry still opens its dialog.
      h.state().main_cursor = 0;
      h.press(keys::kX);
      EXPECT_EQ(h.port.dialogs.size(), 1u) << c.name;
      // A cancel, received in the next turn, closes the dialog so the Quit that follows is not
      // held back.
      h.port.dialogs[0].answer.send(std::nullopt);
      h.turn({});
      const auto quit = h.turn({{kQuit}, {}});
      ASSERT_TRUE(quit) << c.name;
      EXPECT_TRUE(std::holds_alternative<FrontOutcome::Quit>(quit->kind)) << c.name;
      continue;
    }
    // With a translation that reads, Start on the main page plays.
    const auto played = h.press(keys::kReturn);
    ASSERT_TRUE(played) << c.name;
    const auto* play = std::get_if<FrontOutcome::Play>(&played->kind);
    ASSERT_NE(play, nullptr) << c.name;
    // No chosen translation goes out: the game takes the command line's, and the settings never name it.
    EXPECT_EQ(play->translation, std::nullopt) << c.name;
    EXPECT_EQ(play->settings.translation, std::nullopt) << c.name;
    EXPECT_EQ(launcher::parse_settings(h.cfg).translation, std::nullopt) << c.name;
  }
}

// While the ROM dialog waits, a Down press, a click on the mode row, Back and the release check's
// answer all leave the state as it was.
TEST(FrontLoop, WhileADialogIsOpenInputAndAnswersWait) {
  Harness h;
  h.start();
  h.press(keys::kX);  // the ROM entry opens the dialog
  ASSERT_EQ(h.port.dialogs.size(), 1u);
  // The ROM entry's dialog has one filter, for .gba files, and no start folder when no ROM was
  // chosen before.
  EXPECT_EQ(h.port.dialogs[0].filters[0].name, "Game Boy Advance ROM");
  EXPECT_EQ(h.port.dialogs[0].filters[0].pattern, "gba");
  EXPECT_EQ(h.port.dialogs[0].location, std::nullopt);
  // start() began a release check, so its sender is already there to answer.
  h.jobs.release_checks.at(0).send(launcher::ReleaseCheck{true, launcher::Version{0, 9, 0}});
  h.press(keys::kDown);
  h.turn({{click(30, 72)}, {}});
  h.turn({{kBack}, {}});  // no quit question while the dialog waits
  EXPECT_EQ(h.state().main_cursor, 0u);
  EXPECT_EQ(h.state().page, FrontPage::main());
  EXPECT_EQ(h.state().update_available, 0u);
  EXPECT_EQ(h.state().quit_state, launcher::kQuitHidden);
  // A cancel changes nothing; the waiting answers arrive in the next frame.
  h.port.dialogs[0].answer.send(std::nullopt);
  h.turn({});
  EXPECT_FALSE(h.state().file_dialog);
  EXPECT_EQ(h.state().update_available, 0u);
  h.turn({});
  EXPECT_EQ(h.state().update_available, 1u);
  EXPECT_EQ(h.state().newest_version, (launcher::Version{0, 9, 0}));
  EXPECT_FALSE(h.state().rom_path);
}

// The settings are written only in a frame where a setting changed. An idle frame and the press
// that opens the mode page write nothing; Right on mode row 0 picks Enhanced and writes.
TEST(FrontLoop, ChangesAreWrittenInTheirFrameAndIdleFramesWriteNothing) {
  Harness h;
  h.start();
  h.turn({});
  EXPECT_FALSE(fs::exists(h.cfg));
  h.state().main_cursor = 2;
  h.press(keys::kX);  // the mode page
  EXPECT_FALSE(fs::exists(h.cfg));
  h.turn({{}, {keys::kRight}});  // Enhanced
  ASSERT_TRUE(fs::exists(h.cfg));
  EXPECT_TRUE(launcher::parse_settings(h.cfg).enhanced);
  // The file is removed so that any later write would show. Right held over five more frames is
  // never released, so it makes no new press and nothing is written.
  fs::remove(h.cfg);
  for (int i = 0; i < 5; ++i) h.turn({{}, {keys::kRight}});
  h.turn({});
  EXPECT_FALSE(fs::exists(h.cfg));
  // A display change reaches the platform too.
  h.state().scale = 4;
  h.turn({});
  EXPECT_EQ(std::get<0>(h.port.display_calls.back()), 4u);
  EXPECT_EQ(launcher::parse_settings(h.cfg).scale, 4u);
}

// A settings file that is another file of the run is never written: one line says so for the whole
// run, and the screen goes on. Through a link to a file of no run, the settings are written.
TEST(FrontLoop, TheSettingsAreNeverWrittenOverAnotherFileOfTheRun) {
  // In each case launcher.cfg is a soft or hard link to another file. The ROM is picked first when
  // the linked file is the ROM or a file named after it.
  struct Case {
    const char* what;
    const char* linked;  // the file launcher.cfg leads to
    bool hard_link;
    bool rom_first;  // the ROM is chosen before the translation
    bool refused;
  };
  const Case cases[] = {
      {"a link to the translation", "tr.po", false, false, true},
      {"a hard link to the translation", "tr.po", true, false, true},
      {"a link to the ROM", "game.gba", false, true, true},
      {"a link to the ROM's save of slot 1", "game.sav", false, true, true},
      {"a link to the ROM's achievements", "game.achievements", false, true, true},
      {"a link to the command line's translation", "my.po", false, false, true},
      {"a link to a backup of a --save slot", "custom.2.bak", false, false, true},
      {"a link to a file of no run", "elsewhere.cfg", false, false, false},
  };
  constexpr std::string_view kRefusal = "Settings:   will not write the settings file";
  for (const Case& c : cases) {
    Harness h;
    launcher_test::write_file(h.dir / "tr.po", "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    launcher_test::write_file(h.dir / "game.gba", "not a cartridge");
    launcher_test::write_file(h.dir / "game.sav", "a save");
    launcher_test::write_file(h.dir / "game.achievements", "achievements");
    launcher_test::write_file(h.dir / "elsewhere.cfg", "");
    launcher_test::write_file(h.dir / "my.po", "");
    launcher_test::write_file(h.dir / "custom.2.bak", "an older save");
    // The command line's save and translation are counted among the run's files, and so is a
    // backup of a save slot next to that save.
    h.env.command = launcher::CommandFiles{.save = h.dir / "custom.sav", .translation = h.dir / "my.po"};
    const fs::path linked = h.dir / c.linked;
    // The linked file's content before the run; a refused write must leave it the same.
    const std::string held = launcher_test::read_file(linked);
    if (c.hard_link) {
      fs::create_hard_link(linked, h.cfg);
    } else {
      // The symlink's target is relative, so it resolves inside the link's own folder, the test
      // folder.
      fs::create_symlink(c.linked, h.cfg);
    }
    h.start();
    if (c.rom_first) pick_rom(h, h.dir / "game.gba");
    pick_translation(h, h.dir / "tr.po");
    if (!c.rom_first) pick_rom(h, h.dir / "game.gba");
    // A direct volume change gives the next frame something to write; for the file of no run, the
    // 40 later read back through the link shows the write went through.
    h.state().volume = 40;
    h.turn({});
    EXPECT_EQ(h.state().rom_path, h.dir / "game.gba") << c.what;
    EXPECT_TRUE(h.state().translation) << c.what;
    const auto quit = h.turn({{kQuit}, {}});
    ASSERT_TRUE(quit) << c.what;
    EXPECT_TRUE(std::holds_alternative<FrontOutcome::Quit>(quit->kind)) << c.what;
    if (c.refused) {
      EXPECT_EQ(launcher_test::read_file(linked), held) << c.what;
      // Several frames try to write (the volume change and the quit), yet the refusal line appears
      // only once.
      EXPECT_EQ(count_of(h.err.str(), kRefusal), 1u) << c.what << ": " << h.err.str();
    } else {
      EXPECT_EQ(launcher::parse_settings(linked).volume, 40u) << c.what;
      EXPECT_EQ(count_of(h.err.str(), kRefusal), 0u) << c.what << ": " << h.err.str();
    }
    // The link itself stays: a symlink is never replaced by a plain file.
    EXPECT_EQ(fs::is_symlink(h.cfg), !c.hard_link) << c.what;
  }
}

// A picked content address is copied into the settings folder over the ROM or translation it
// replaces, and never over another file of the run.
TEST(FrontLoop, APickedCopyNeverTakesThePlaceOfAnotherFileOfTheRun) {
  // Picked content addresses are read through the map below; the ROM's copy lands in the settings
  // folder as rom.gba, and a French translation's copy as fr.po.
  Harness h;
  const std::string french = "msgid \"\"\nmsgstr \"\"\n\"Language: fr\\n\"\n";
  std::map<std::string, std::string> content = {
      {"content://docs/rom-1", "first cartridge"},
      {"content://docs/rom-2", "second cartridge"},
      {"content://docs/fr-1", french + "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n"},
      {"content://docs/fr-2", french + "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"z\"\n"}};
  // An address missing from the map fails to read with "cannot open".
  h.env.read_picked_file = [&content](const fs::path& p) -> base::Expected<std::vector<std::uint8_t>, std::string> {
    const auto it = content.find(p.string());
    if (it == content.end()) return base::Unexpected(std::string("cannot open"));
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  };
  h.start();
  const fs::path rom = h.dir / "rom.gba";
  const fs::path french_copy = h.dir / "fr.po";
  pick_rom(h, "content://docs/rom-1");
  EXPECT_EQ(h.state().rom_path, rom);
  pick_rom(h, "content://docs/rom-2");  // the new ROM's copy replaces the old one's
  EXPECT_EQ(h.state().rom_path, rom);
  EXPECT_EQ(launcher_test::read_file(rom), "second cartridge");

  // The translation's copy would land, through a link, on the ROM or on its save: refused.
  launcher_test::write_file(h.dir / "rom.sav", "a save");
  // fr.po is made a link to the ROM and then to its save. Each pick is refused, leaves the target
  // as it was, loads no translation and adds exactly one Import line.
  for (const char* taken : {"rom.gba", "rom.sav"}) {
    fs::remove(french_copy);
    fs::create_symlink(taken, french_copy);
    const std::string held = launcher_test::read_file(h.dir / taken);
    // The count taken before the pick, so each pass expects exactly one more line.
    const std::size_t told = count_of(h.err.str(), "Import:     will not write the copy of the picked file");
    pick_translation(h, "content://docs/fr-1");
    EXPECT_EQ(launcher_test::read_file(h.dir / taken), held) << taken;
    EXPECT_FALSE(h.state().translation) << taken;
    EXPECT_EQ(count_of(h.err.str(), "Import:     will not write the copy of the picked file"), told + 1) << taken;
  }
  EXPECT_EQ(launcher_test::read_file(rom), "second cartridge");

  // Without the link the copy is made; a later copy of the same language replaces it.
  fs::remove(french_copy);
  pick_translation(h, "content://docs/fr-1");
  EXPECT_EQ(h.state().translation_path, french_copy);
  pick_translation(h, "content://docs/fr-2");
  EXPECT_EQ(h.state().translation_path, french_copy);
  EXPECT_EQ(launcher_test::read_file(french_copy), content["content://docs/fr-2"]);
  EXPECT_TRUE(h.state().translation);
}

// The clock jumps twenty periods ahead between frames; the late frame is presented without
// sleeping, and the frames missed are not caught up.
TEST(FrontLoop, ALateClockGivesOneFrame) {
  Harness h;
  h.start();
  h.turn({});
  h.port.t += launcher::FramePacer::kPeriod * 20;
  const std::size_t presented = h.port.presented.size();
  auto before = h.port.t;
  h.turn({});
  EXPECT_EQ(h.port.t, before) << "no wait";
  EXPECT_EQ(h.port.presented.size(), presented + 1);
  // One poll from each of the two turns: the late frame polls once, like any other.
  EXPECT_EQ(h.port.polls, 2u);
  // The next frame waits one whole period again.
  before = h.port.t;
  h.turn({});
  // After the late frame, pacing goes back to one full period of sleep per frame.
  EXPECT_EQ(h.port.t - before, launcher::FramePacer::kPeriod);
}

// Runs front_loop as a whole. A dialog that fails as it opens ends it with that error and writes
// no settings; a display that fails at start ends it before any turn.
TEST(FrontLoop, FailuresOfDialogsAndDisplayEndTheLoop) {
  Harness h;
  h.port.dialog_failure = "no dialog";
  h.port.script = {{{}, {keys::kX}}};
  auto r = launcher::front_loop(h.port, h.cfg, h.env);
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "no dialog");
  EXPECT_FALSE(fs::exists(h.cfg));

  Harness d;
  d.port.display_failure = "no window";
  auto refused = launcher::front_loop(d.port, d.cfg, d.env);
  ASSERT_FALSE(refused);
  EXPECT_EQ(to_string(refused.error()), "no window");

  // A dialog that opened and then failed (no dialog driver on the machine) ends the loop too, with
  // the backend's reason and what the user can do.
  Harness f;
  // The first turn holds X to open the ROM dialog; the second turn's hook answers with the backend
  // failure, which the loop reports with the advice text.
  f.port.script = {{{}, {keys::kX}}, {{}, {}, {}, [&f] { f.port.dialogs.back().answer.send(no_dialog_driver()); }}};
  auto failed = launcher::front_loop(f.port, f.cfg, f.env);
  ASSERT_FALSE(failed);
  EXPECT_EQ(launcher::error_report(failed.error()), "Error: " + std::string(kDialogFailed));
}

// Without the ROM or translation dialog the screen cannot go on; a save's export or import only
// loses its copy, says why on its page and on standard error, and the screen goes on.
TEST(FrontLoop, ADialogsFailureEndsTheScreenOnlyForTheRomOrTranslation) {
  // Each opener sets the state so X opens its dialog; on the slot page, row 3 imports and row 1
  // exports. The export case writes game.sav so there is a save to copy.
  struct Opener {
    const char* name;
    void (*open)(FrontState&, const fs::path& folder);  // where X then opens the dialog
    std::string_view copy;  // the save's copy: its standard error label; empty for the ROM and translation
  };
  const Opener openers[] = {
      {"the ROM", [](FrontState& s, const fs::path&) { s.main_cursor = 0; }, ""},
      {"a translation from a file", [](FrontState& s, const fs::path&) { s.page = FrontPage::at(K::Translation, 0); },
       ""},
      {"a save to import",
       [](FrontState& s, const fs::path& folder) {
         s.rom_path = folder / "game.gba";
         s.page = FrontPage{.kind = K::Slot, .slot = 0, .row = 3};
       },
       "Import:     "},
      {"a save to export",
       [](FrontState& s, const fs::path& folder) {
         s.rom_path = folder / "game.gba";
         launcher_test::write_file(folder / "game.sav", "a save");
         s.page = FrontPage{.kind = K::Slot, .slot = 0, .row = 1};
       },
       "Export:     "},
  };
  struct Answer {
    const char* name;
    bool opens;  // false: the dialog fails when it is opened
    platform_sdl3::DialogResult result;
  };
  // A failure carried in the answer, a failure when the dialog opens, and a cancel.
  const Answer answers[] = {
      {"failed in its answer", true, no_dialog_driver()},
      {"failed when opened", false, std::nullopt},
      {"cancelled", true, std::nullopt},
  };
  constexpr std::string_view kSdlReason = "sdl3: File dialog driver unsupported";
  for (const Opener& opener : openers) {
    for (const Answer& answer : answers) {
      const std::string at = fmt::format("{}, {}", opener.name, answer.name);
      Harness h;
      h.start();
      opener.open(h.state(), h.dir.path());
      FrontPage page = h.state().page;
      const auto rom = h.state().rom_path;
      // Both failures count as failed; a cancel does not.
      const bool failed = !answer.opens || !answer.result;
      std::optional<base::Expected<std::optional<launcher::FrontOutcome>, launcher::Error>> r;
      // The page is read again after the press, because opening the dialog can change it (the
      // translation page returns to main). The answer's frame is run through frame() directly, so
      // its error can be checked without turn's EXPECT.
      if (answer.opens) {
        h.press(keys::kX);
        ASSERT_EQ(h.port.dialogs.size(), 1u) << at;
        page = h.state().page;
        h.port.dialogs[0].answer.send(answer.result);
        h.port.script.push_back({});
        r = h.screen->frame();
      } else {
        // The failure is set for this one frame only, so the later X can open a dialog.
        h.port.dialog_failure = "sdl3: File dialog driver unsupported (no driver)";
        h.port.script.push_back({{}, {keys::kX}});
        r = h.screen->frame();
        h.port.dialog_failure.reset();
      }
      // For the ROM or translation, either failure ends the screen. The text is checked only for a
      // failure in the answer, since an opening failure carries the fake's own string.
      if (failed && opener.copy.empty()) {
        ASSERT_FALSE(*r) << at;
        if (answer.opens) EXPECT_EQ(to_string(r->error()), kDialogFailed) << at;
        continue;
      }
      ASSERT_TRUE(*r) << at;
      EXPECT_EQ(**r, std::nullopt) << at;
      // For a save, or after a cancel, the screen goes on with no dialog open, the same page, the
      // same ROM and nothing imported.
      EXPECT_FALSE(h.state().file_dialog || h.state().save_dialog) << at;
      EXPECT_EQ(h.state().page, page) << at;
      EXPECT_EQ(h.state().rom_path, rom) << at;
      EXPECT_FALSE(h.state().translation_path) << at;
      EXPECT_FALSE(h.state().pending_import) << at;
      if (failed) {
        EXPECT_EQ(h.state().status_key, "port/launcher/no-dialog") << at;
        ASSERT_TRUE(h.state().status_reason) << at;
        EXPECT_TRUE(h.state().status_reason->starts_with(kSdlReason)) << at;
        // One line on standard error with the same reason.
        EXPECT_EQ(count_of(h.err.str(), "\n"), 1u) << at;
        // The standard error line is the opener's label, then the shared phrase, then the same
        // reason the page shows.
        EXPECT_EQ(h.err.str(), std::string(opener.copy) + "the file dialog failed: " + *h.state().status_reason + "\n")
            << at;
      } else {
        EXPECT_FALSE(h.state().status_key) << at;
      }
      // The screen takes input again.
      h.turn({});
      // The screen takes input again: X opens a new dialog, the second one when the first had
      // opened and the first when it had failed to open.
      h.press(keys::kX);
      EXPECT_EQ(h.port.dialogs.size(), answer.opens ? 2u : 1u) << at;
    }
  }
}

// The main menu, mode and about pages, handler by handler.
struct Pages {
  // Calls handlers straight on one FrontState with no screen; the environment has no settings
  // folder, so a download needs state.settings_folder set first.
  std::ostringstream err;
  FakeJobs jobs;
  FakeFrontPort port;
  std::vector<formats::KnownDump> dumps;
  launcher::FrontEnv env = launcher_test::fake_front_env(dumps, err, std::nullopt, jobs);
  FrontState state{Settings{}, {}};
  // Runs the main menu handler once with the given edges; an error fails the test and counts as
  // PageResult::None.
  PageResult main(Edges e) {
    auto r = launcher::main_menu_page(state, port, env, e);
    EXPECT_TRUE(r);
    return r ? *r : PageResult::None;
  }
};

// An unknown dump never plays, neither with A on Play nor with Start. Once the ROM is verified,
// Start plays from row 0 without opening the ROM dialog, A on row 5 plays and A on row 6 quits.
TEST(FrontPages, PlayNeedsAVerifiedRom) {
  Pages p;
  p.state.rom_path = "/x.gba";
  p.state.rom_status = launcher::RomStatus::UnknownDump;
  p.state.main_cursor = 5;
  EXPECT_EQ(p.main(kA), PageResult::None);
  EXPECT_EQ(p.main(bit(b::start)), PageResult::None);
  p.state.rom_status = launcher::RomStatus::Verified;
  p.state.main_cursor = 0;
  EXPECT_EQ(p.main(bit(b::start)), PageResult::Play);
  EXPECT_TRUE(p.port.dialogs.empty());
  p.state.main_cursor = 5;
  EXPECT_EQ(p.main(kA), PageResult::Play);
  p.state.main_cursor = 6;
  EXPECT_EQ(p.main(kA), PageResult::Quit);
}

// Down stops at row 6 until an update shows the eighth row. When opening the releases page fails,
// page_unopened is set to 1, and a later open that works clears it. With Up and Down in one frame,
// Up is applied first: from 7 the cursor goes to 6 and back to 7.
TEST(FrontPages, TheUpdateEntry) {
  Pages p;
  p.state.main_cursor = 6;
  p.main(bit(b::down));
  EXPECT_EQ(p.state.main_cursor, 6u);
  p.state.update_available = 1;
  p.main(bit(b::down));
  EXPECT_EQ(p.state.main_cursor, 7u);
  p.port.url_fails = true;
  p.main(kA);
  EXPECT_EQ(p.port.opened_urls, std::vector<std::string>{launcher::releases_page()});
  EXPECT_EQ(p.state.page_unopened, 1u);
  p.port.url_fails = false;
  p.main(kA);
  EXPECT_EQ(p.state.page_unopened, 0u);
  // Up and Down in one frame: Up first.
  p.main(bit(b::up) | bit(b::down));
  EXPECT_EQ(p.state.main_cursor, 7u);
}

// B on row 2 keeps the translation; B on row 1, the translation entry, forgets both its path and
// its catalogue.
TEST(FrontPages, BOnTheTranslationEntryForgetsIt) {
  Pages p;
  p.state.translation_path = "/t.po";
  p.state.translation = game::Catalogue{};
  p.state.main_cursor = 2;
  p.main(bit(b::b));
  EXPECT_TRUE(p.state.translation_path);
  p.state.main_cursor = 1;
  p.main(bit(b::b));
  EXPECT_FALSE(p.state.translation_path);
  EXPECT_FALSE(p.state.translation);
}

// A on row 1 opens the translation page and starts the language list. A second visit starts no new
// job; once download is reset and the list has failed, the next visit fetches again and drops the
// failed list, but a loaded list is kept.
TEST(FrontPages, OneLanguageListJobAtATime) {
  Pages p;
  p.state.main_cursor = 1;
  p.main(kA);
  EXPECT_EQ(p.state.page, FrontPage::at(K::Translation, 0));
  p.state.page = FrontPage::main();
  p.main(kA);
  EXPECT_EQ(p.jobs.language_lists.size(), 1u);
  // A failed list is fetched again on the next visit.
  p.state.download.reset();
  p.state.language_list = launcher::LanguageList(base::Unexpected(std::string("offline")));
  p.main(kA);
  EXPECT_EQ(p.jobs.language_lists.size(), 2u);
  EXPECT_FALSE(p.state.language_list);
  // A loaded list is kept.
  p.state.download.reset();
  p.state.language_list = launcher::LanguageList(std::vector<launcher::Language>{{"de", "Deutsch", "po/de.po"}});
  p.main(kA);
  EXPECT_EQ(p.jobs.language_lists.size(), 2u);
}

// In Classic mode (mode 0), A and Left on rows 1 to 6 change no switch. Right on row 0 gives mode
// 1, after which the rows act: row 1 turns battle animations off and row 5 weapon reach.
TEST(FrontPages, ModePage) {
  Pages p;
  const game::Enhancements before = p.state.enhancements;
  for (std::uint64_t row = 1; row <= 6; ++row) {
    launcher::mode_page(p.state, row, kA);
    launcher::mode_page(p.state, row, bit(b::left));
  }
  EXPECT_EQ(p.state.enhancements, before) << "Classic changes no switch";
  launcher::mode_page(p.state, 0, bit(b::right));
  EXPECT_EQ(p.state.mode, 1u);
  launcher::mode_page(p.state, 1, kA);
  EXPECT_FALSE(p.state.enhancements.battle_animations);
  launcher::mode_page(p.state, 5, bit(b::left));
  EXPECT_FALSE(p.state.enhancements.weapon_reach);
  // fast_forward runs over 2 to 4 and wraps at both ends: Right gives 3, A gives 4 and then 2, and
  // Left from 2 gives 4, 3 and then 2.
  std::vector<int> up, down;
  for (int i = 0; i < 3; ++i) {
    launcher::mode_page(p.state, 6, i == 0 ? bit(b::right) : kA);
    up.push_back(p.state.enhancements.fast_forward);
  }
  for (int i = 0; i < 3; ++i) {
    launcher::mode_page(p.state, 6, bit(b::left));
    down.push_back(p.state.enhancements.fast_forward);
  }
  EXPECT_EQ(up, (std::vector<int>{3, 4, 2}));
  EXPECT_EQ(down, (std::vector<int>{4, 3, 2}));
  // Down on the last row (7) stays there, Left does nothing there, and A returns to the main page;
  // B returns from any row.
  launcher::mode_page(p.state, 7, bit(b::down));
  EXPECT_EQ(p.state.page, FrontPage::at(K::Mode, 7));
  launcher::mode_page(p.state, 7, bit(b::left));
  EXPECT_EQ(p.state.page, FrontPage::at(K::Mode, 7));
  launcher::mode_page(p.state, 7, kA);
  EXPECT_EQ(p.state.page, FrontPage::main());
  launcher::mode_page(p.state, 3, bit(b::b));
  EXPECT_EQ(p.state.page, FrontPage::main());
}

// Rows 0 and 1 open the project and translations pages. An empty edge set keeps page_unopened,
// while a Down press clears it and moves to row 2, whose A returns to the main page.
TEST(FrontPages, AboutPage) {
  Pages p;
  p.port.url_fails = true;
  launcher::about_page(p.state, p.port, 0, kA);
  launcher::about_page(p.state, p.port, 1, kA);
  EXPECT_EQ(p.port.opened_urls, (std::vector<std::string>{std::string(launcher::project_page()),
                                                          std::string(launcher::translations_page())}));
  EXPECT_EQ(p.state.page_unopened, 1u);
  launcher::about_page(p.state, p.port, 1, 0);
  EXPECT_EQ(p.state.page_unopened, 1u);
  launcher::about_page(p.state, p.port, 1, bit(b::down));
  EXPECT_EQ(p.state.page_unopened, 0u);
  EXPECT_EQ(p.state.page, FrontPage::at(K::About, 2));
  launcher::about_page(p.state, p.port, 2, kA);
  EXPECT_EQ(p.state.page, FrontPage::main());
}

// Without a list the page has two rows, so Down from 0 lands on Back at row 1. With the two
// languages, German is row 1 and French row 2.
TEST(FrontPages, TranslationPage) {
  Pages p;
  p.state.page = FrontPage::at(K::Translation, 0);
  // Without a list: two rows, Down lands on Back.
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 0, bit(b::down)));
  EXPECT_EQ(p.state.page, FrontPage::at(K::Translation, 1));
  p.state.language_list = launcher::LanguageList(
      std::vector<launcher::Language>{{"de", "Deutsch", "po/de.po"}, {"fr", "Français", "po/fr.po"}});
  // No settings folder: the download cannot start.
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 1, kA));
  EXPECT_EQ(p.state.download_status, "no settings folder");
  EXPECT_TRUE(p.jobs.downloads.empty());
  p.state.settings_folder = "/prefs";
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 2, kA));
  ASSERT_EQ(p.jobs.downloads.size(), 1u);
  EXPECT_EQ(p.jobs.downloads[0].first.code, "fr");
  EXPECT_EQ(p.state.download->name, "Français");
  EXPECT_FALSE(p.state.download_status);
  // Another language while one downloads does nothing.
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 1, kA));
  EXPECT_EQ(p.jobs.downloads.size(), 1u);
  // From a file: the dialog opens in the ROM's folder without a translation.
  p.state.rom_path = "/roms/game.gba";
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 0, kA));
  ASSERT_EQ(p.port.dialogs.size(), 1u);
  EXPECT_EQ(p.port.dialogs[0].filters[0].name, "Translation (PO)");
  EXPECT_EQ(p.port.dialogs[0].location, fs::path("/roms"));
  EXPECT_EQ(p.state.dialog_kind, 1u);
  EXPECT_EQ(p.state.page, FrontPage::main());
  // A cursor past the rows is limited first.
  p.state.page = FrontPage::at(K::Translation, 9);
  ASSERT_TRUE(launcher::translation_page(p.state, p.port, p.env, 9, 0));
  EXPECT_EQ(p.state.page, FrontPage::at(K::Translation, 3));
}

// The list arrives and loads; Down and X pick German. A failed download's reason becomes the
// status, and X then starts a second download. A path that reads loads the catalogue, returns to
// the main page with the cursor on the translation entry, and stores the path in the settings.
TEST(FrontLoop, DownloadAnswers) {
  Harness h;
  h.start();
  h.state().main_cursor = 1;
  h.press(keys::kX);
  ASSERT_EQ(h.jobs.language_lists.size(), 1u);
  h.jobs.language_lists[0].send(launcher::DownloadMessage{
      launcher::DownloadMessage::Languages{std::vector<launcher::Language>{{"de", "Deutsch", "po/de.po"}}}});
  h.turn({});
  ASSERT_TRUE(h.state().language_list && h.state().language_list->has_value());
  h.press(keys::kDown);
  h.press(keys::kX);
  ASSERT_EQ(h.jobs.downloads.size(), 1u);
  h.jobs.downloads[0].second.send(
      launcher::DownloadMessage{launcher::DownloadMessage::Translation{base::Unexpected(std::string("timed out"))}});
  h.turn({});
  EXPECT_EQ(h.state().download_status, "timed out");
  h.press(keys::kX);
  ASSERT_EQ(h.jobs.downloads.size(), 2u);
  launcher_test::write_file(h.dir / "de.po", "msgctxt \"dialogue/1/0x0\"\nmsgid \"x\"\nmsgstr \"y\"\n");
  h.jobs.downloads[1].second.send(launcher::DownloadMessage{launcher::DownloadMessage::Translation{h.dir / "de.po"}});
  h.turn({});
  EXPECT_EQ(h.state().page, FrontPage::main());
  EXPECT_EQ(h.state().main_cursor, 1u);
  EXPECT_TRUE(h.state().translation);
  EXPECT_EQ(launcher::parse_settings(h.cfg).translation, h.dir / "de.po");
}

}  // namespace
