#include "game-core/text/script.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extraction/tellan_text.hpp"
#include "formats/script.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"
#include "text-support/support.hpp"
#include "text_fixtures.hpp"

namespace {

using text_test::rect;

using game::GameEvent;
using game::ScriptError;
using game::ScriptRunner;
using game::ScriptWait;
using game::Windows;
using platform::ButtonSet;
using romkit::ScriptWriter;
using Bytes = std::vector<std::uint8_t>;
using Scripts = std::vector<Bytes>;

namespace fs = romkit::fixture_scripts;
namespace pb = platform::buttons;

ButtonSet press(std::initializer_list<platform::Button> buttons) {
  ButtonSet set;
  for (const auto b : buttons) set.insert(b);
  return set;
}
const ButtonSet kNone{};
const ButtonSet kPressA = press({pb::a});

// Answers message_text with a fixed text for one script, and place_window when asked to.
class Translator : public game::GameHook {
 public:
  std::string_view name() const override { return "translation"; }
  std::optional<std::string> message_text(std::string_view, std::uint64_t index, std::uint64_t at) const override {
    asked.push_back({index, at});
    if (!text || index != script || (offset && at != *offset)) return std::nullopt;
    return text;
  }
  std::optional<std::uint32_t> place_window(std::string_view, std::uint64_t, std::uint8_t, std::uint8_t,
                                            std::uint32_t) const override {
    return placed;
  }

  std::uint64_t script = 0;
  std::optional<std::uint64_t> offset;  // any message of the script when unset
  std::optional<std::string> text;      // no answer when unset
  std::optional<std::uint32_t> placed;
  mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
};

// Scripts in a small image of their own: string i after a 256-byte lead, a table of `count` strings
// (at least the scripts given; empty script bytes make an absent entry).
struct Table {
  Bytes image = Bytes(256, 0);
  extraction::StringPositions strings;

  explicit Table(const std::vector<Bytes>& scripts, std::size_t count = 0) {
    strings.assign(std::max(count, scripts.size()), 0);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      if (scripts[i].empty()) continue;
      strings[i] = image.size();
      image.insert(image.end(), scripts[i].begin(), scripts[i].end());
    }
  }
};

// A runner over its own table or over a table of the fixture cartridge, with windows that measure
// Latin letters and a hook that records every event.
struct Bench {
  Bytes owned;  // the image of an own table; empty over a borrowed one
  formats::RomImage image;
  Windows windows;
  ScriptRunner runner;
  std::shared_ptr<std::vector<GameEvent>> log = std::make_shared<std::vector<GameEvent>>();
  Translator* translator = nullptr;

  Bench(Table table, std::string key = "dialogue")
      : owned(std::move(table.image)),
        image(owned),
        windows(image, "\u30C6\u30E9"),
        runner(std::move(key), table.strings) {
    setup();
  }
  Bench(formats::RomImage rom, std::string key, extraction::StringPositions strings)
      : image(rom), windows(image, "\u30C6\u30E9"), runner(std::move(key), std::move(strings)) {
    setup();
  }

  void setup() {
    windows.set_font(game::LatinFont());
    game::install_hook(windows.hooks(), std::make_unique<text_test::RecordingHook>("recorder", log));
    auto hook = std::make_unique<Translator>();
    translator = hook.get();
    game::install_hook(windows.hooks(), std::move(hook));
  }

  bool step(ButtonSet buttons = kNone) {
    const auto result = runner.step(image, buttons, windows);
    EXPECT_TRUE(result) << (result ? "" : game::to_string(result.error()));
    return result && *result;
  }
  // Steps without keys until the script finishes or waits for one; the steps taken.
  int settle(int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      if (step()) return n;
      const auto w = runner.wait();
      if (w == ScriptWait::KeyWait || w == ScriptWait::Choice || w == ScriptWait::PageWait) return n;
    }
    ADD_FAILURE() << "the script neither finished nor waited";
    return limit;
  }
  const game::Window& slot(std::uint8_t n) const { return windows.slots()[n]; }
  std::vector<std::u32string> lines(std::uint8_t n) const { return slot(n).lines; }
  template <typename E>
  std::vector<E> events() const {
    std::vector<E> found;
    for (const auto& e : *log) {
      if (const auto* x = std::get_if<E>(&e.kind)) found.push_back(*x);
    }
    return found;
  }
};

const Bytes& fixture_rom(romkit::Revision revision) {
  static const Bytes r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  static const Bytes r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  return revision == romkit::Revision::R1 ? r1 : r0;
}

Bench fixture_run(std::string key, romkit::Revision revision = romkit::Revision::R1) {
  const Bytes& rom = fixture_rom(revision);
  auto strings = extraction::load_text_table(rom, key);
  EXPECT_TRUE(strings && *strings) << key;
  return Bench(rom, std::move(key), strings && *strings ? **strings : extraction::StringPositions{});
}

// Opens the usual message window (flags 1) or a window without the message flag, 20 x 6 cells.
ScriptWriter& open(ScriptWriter& w, std::uint8_t window = 0, bool message = true, std::uint8_t kind = 0) {
  return w.open_window(window, kind, message ? 1 : 0, 5, 14, 20, 6);
}

TEST(ScriptError, TextsAreTheDecodeTextAloneOrTheMissingString) {
  // A table of 1017 strings whose script calls string 2000: 33, then 2000 little-endian.
  Bench r(Table(Scripts{{33, 0xD0, 0x07, 34}}, 1017));
  ASSERT_TRUE(r.runner.start(0));
  const auto result = r.runner.step(r.image, kNone, r.windows);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), ScriptError(ScriptError::NoSuchString{2000}));
  EXPECT_EQ(fmt::format("{}", result.error()), "no script string 2000");

  const auto missing = r.runner.start(2000);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ScriptError(ScriptError::NoSuchString{2000}));
  EXPECT_EQ(r.runner.stack().size(), 1u);  // unchanged

  const formats::ScriptDecodeError decode{formats::ScriptDecodeError::UnexpectedEnd{4660}};
  EXPECT_EQ(game::to_string(ScriptError(ScriptError::Decode{decode})), formats::to_string(decode));
  EXPECT_EQ(game::to_string(ScriptError(ScriptError::Decode{decode})),
            "script ends at byte 4660 inside an instruction");
}

TEST(ScriptRunner, BuiltDoneAndStartedRunning) {
  Bench r(Table(Scripts{{34}, {}}));
  EXPECT_EQ(r.runner.wait(), ScriptWait::Done);
  EXPECT_EQ(r.runner.entry(0), 256u);
  EXPECT_EQ(r.runner.entry(1), std::nullopt);  // empty entry
  EXPECT_EQ(r.runner.entry(2), std::nullopt);  // outside the table
  EXPECT_TRUE(r.step());                       // nothing started: finished without running
  EXPECT_TRUE(r.log->empty());

  r.runner.registers() = {1, 2, 3, 4, 5, 6, 7, 8};
  r.runner.saved() = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_EQ(r.runner.registers(), (std::array<std::uint16_t, 8>{}));
  EXPECT_EQ(r.runner.saved()[0], 9);
  EXPECT_EQ(r.runner.pending_start(), 0u);
  EXPECT_EQ(r.runner.stack(), (std::vector<game::CallFrame>{{0, 256, 256, false}}));
}

// The timing examples, from bytes written by hand.
TEST(ScriptRunnerTiming, OnlyEndStartsAndFinishesInOneStep) {
  Bench r(Table(Scripts{{34}}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_TRUE(r.step());
  EXPECT_EQ(*r.log, (std::vector<GameEvent>{GameEvent::ScriptStarted{"dialogue", 0},
                                            GameEvent::ScriptFinished{"dialogue", 0}}));
  EXPECT_EQ(r.runner.running(), std::nullopt);
}

TEST(ScriptRunnerTiming, FiveCharactersTakeFiveStepsInAMessageWindowAndOneElsewhere) {
  for (const std::uint8_t flags : {std::uint8_t{1}, std::uint8_t{0}}) {
    // OpenWindow 0, kind 0, the flags, at (5, 14) 20 x 6; a message of あいうえお; End.
    Bench r(Table(
        {{1, 0, 0, flags, 5, 14, 20, 6, 32, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8, 0x82, 29, 34}}));
    ASSERT_TRUE(r.runner.start(0));
    EXPECT_FALSE(r.step());  // the window opens and the script waits a frame
    EXPECT_TRUE(r.lines(0).empty());
    if (flags == 0) {
      EXPECT_TRUE(r.step());
      EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044\u3046\u3048\u304A"}));
      EXPECT_FALSE(r.slot(0).visible);  // only message text shows its window
      continue;
    }
    for (std::size_t k = 1; k <= 5; ++k) {
      EXPECT_FALSE(r.step());
      EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{std::u32string(U"\u3042\u3044\u3046\u3048\u304A", k)}));
      EXPECT_TRUE(r.slot(0).visible);
    }
    EXPECT_TRUE(r.step());
  }
}

TEST(ScriptRunnerTiming, AThirdLineWaitsForAThenShowsTheFirstLineAndTheNewOne) {
  ScriptWriter w;
  open(w).message_start().text(U"\u3042\u3044").new_line().text(U"\u3046\u3048").new_line().text(U"\u304A");
  w.message_end().end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_EQ(r.settle(), 6);  // open, four characters, then the fifth does not fit
  EXPECT_EQ(r.runner.wait(), ScriptWait::PageWait);
  EXPECT_EQ(r.runner.kept_character(), U'\u304A');
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(r.step(press({pb::b})));  // held, then not A
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044", U"\u3046\u3048"}));
  EXPECT_TRUE(r.slot(0).more_marker);  // 30 waiting frames: (30 / 21) is odd
  r.windows.take_queued_sounds();
  EXPECT_FALSE(r.step(kPressA));
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044", U"\u304A"}));
  EXPECT_FALSE(r.slot(0).more_marker);
  EXPECT_EQ(r.windows.queued_sounds(), (std::vector<std::uint8_t>{game::kSoundNext}));
  EXPECT_TRUE(r.step(kPressA));  // held A is not pressed again; End
}

TEST(ScriptRunnerTiming, AFullPageOfAWindowWithoutTheMessageFlagRunsOnAtOnceAfterA) {
  ScriptWriter w;
  open(w, 0, false).message_start().text(U"\u3042\u3044").new_line().text(U"\u3046\u3048").new_line();
  w.text(U"\u304A").message_end().set_register(7, 1).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_FALSE(r.step());  // open
  EXPECT_FALSE(r.step());  // the first page at once, then the third line waits
  EXPECT_EQ(r.runner.wait(), ScriptWait::PageWait);
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044", U"\u3046\u3048"}));
  EXPECT_TRUE(r.step(kPressA));  // no frame's wait: the rest runs in the same step
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044", U"\u304A"}));
  EXPECT_EQ(r.runner.registers()[7], 1);
  EXPECT_EQ(r.windows.queued_sounds(), (std::vector<std::uint8_t>{game::kSoundNext}));
}

TEST(ScriptRunnerTiming, AutoTextGoesOnAtTheWindowsDelay) {
  struct Case {
    const char* name;
    bool page;  // a page wait, else a key wait with mask 0
    std::uint64_t delay;
  };
  // A page of ten kana: 30 + 10 x 6; three kana and a key wait: 30 + 3 x 6.
  for (const Case c : {Case{"page", true, 90}, Case{"key wait", false, 48}}) {
    ScriptWriter w;
    open(w).message_start();
    if (c.page) {
      w.text(U"\u3042\u3044\u3046\u3048\u304A")
          .new_line()
          .text(U"\u304B\u304D\u304F\u3051\u3053")
          .new_line()
          .text(U"\u3055");
      w.message_end().end();
    } else {
      w.text(U"\u3042\u3044\u3046").message_end().wait_input(0, false).set_register(5, 1).end();
    }
    Bench r(Table(Scripts{w.bytes()}));
    r.windows.set_auto_text(true);
    ASSERT_TRUE(r.runner.start(0));
    r.settle();
    ASSERT_EQ(r.windows.auto_text_delay(0), c.delay) << c.name;
    for (std::uint64_t frame = 1; frame < c.delay; ++frame) {
      ASSERT_FALSE(r.step()) << c.name << " frame " << frame;
      ASSERT_NE(r.runner.wait(), ScriptWait::Delay) << c.name << " went on at frame " << frame;
    }
    r.step();  // the delay-th waiting frame goes on
    EXPECT_EQ(r.runner.wait(), ScriptWait::Delay) << c.name;
    if (c.page) {
      EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3042\u3044\u3046\u3048\u304A", U"\u3055"}));
    } else {
      EXPECT_EQ(r.runner.registers()[0], 1);
    }
    EXPECT_TRUE(r.windows.queued_sounds().empty()) << c.name;  // no sound without A
  }
}

// Steps from the instruction's step until the next instruction runs.
TEST(ScriptRunnerTiming, DelaysOfTheInstructionsThatWait) {
  struct Case {
    const char* name;
    std::function<void(ScriptWriter&)> before;  // not timed
    std::function<void(ScriptWriter&)> timed;
    bool quick_close = false;
    int steps;  // 0: the next instruction runs in the same step
    bool slow_close = true;
    std::optional<std::uint32_t> close_wait = std::nullopt;
  };
  const Case cases[] = {
      {"open window", {}, [](ScriptWriter& w) { open(w); }, false, 1},
      {"clear window", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.clear_window(0); }, false, 1},
      {"show picture", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.show_picture(0, 0, 0); }, false, 1},
      {"show window", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.show_window(0); }, false, 1},
      {"close the last window", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.close_window(0); }, false, 1},
      {"close with one still open", [](ScriptWriter& w) { open(open(w), 1); },
       [](ScriptWriter& w) { w.close_window(0); }, false, 2},
      {"close quickly", [](ScriptWriter& w) { open(open(w), 1); }, [](ScriptWriter& w) { w.close_window(0); }, true, 1},
      {"close without slow close", [](ScriptWriter& w) { open(open(w), 1); },
       [](ScriptWriter& w) { w.close_window(0); }, false, 1, false},
      // A set close wait holds whatever stays open.
      {"close wait 3, nothing left", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.close_window(0); },
       false, 3, true, 3},
      {"close wait 2, quick close", [](ScriptWriter& w) { open(open(w), 1); },
       [](ScriptWriter& w) { w.close_window(0); }, true, 2, true, 2},
      {"wait 0", {}, [](ScriptWriter& w) { w.wait(0); }, false, 0},
      {"wait 5", {}, [](ScriptWriter& w) { w.wait(5); }, false, 5},
      {"suspend", {}, [](ScriptWriter& w) { w.suspend(0x20); }, false, 3},
      {"select window", [](ScriptWriter& w) { open(w); }, [](ScriptWriter& w) { w.select_window(0); }, false, 0},
  };
  for (const auto& c : cases) {
    ScriptWriter w;
    if (c.before) c.before(w);
    w.set_register(6, 1);
    c.timed(w);
    w.set_register(7, 1).end();
    Bench r(Table(Scripts{w.bytes()}));
    r.runner.set_quick_close(c.quick_close);
    r.runner.set_slow_close(c.slow_close);
    r.runner.set_close_wait(c.close_wait);
    ASSERT_TRUE(r.runner.start(0));
    int guard = 0;
    while (r.runner.registers()[6] == 0 && guard++ < 10) r.step();
    int steps = 0;
    while (r.runner.registers()[7] == 0 && steps < 20) {
      r.step();
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

TEST(ScriptRunnerTiming, SuspendEmptiesEveryWindowQuietlyAtTheSecondStep) {
  ScriptWriter w;
  open(open(w), 3).set_register(2, 5).suspend(0x0F).set_register(7, 1).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  r.step();
  r.step();
  EXPECT_FALSE(r.step());  // the suspend: r0 to r7 cleared (value below 16)
  EXPECT_EQ(r.runner.registers()[2], 0);
  r.log->clear();
  EXPECT_FALSE(r.step());
  EXPECT_TRUE(r.slot(3).in_use());
  EXPECT_FALSE(r.step());
  EXPECT_FALSE(r.slot(0).in_use());
  EXPECT_FALSE(r.slot(3).in_use());
  EXPECT_TRUE(r.log->empty());
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.runner.registers()[7], 1);
}

TEST(ScriptRunnerKeys, PressedKeysInTheCartridgesOrder) {
  const std::pair<platform::Button, std::uint16_t> keys[] = {
      {pb::a, 0x001},    {pb::b, 0x002},  {pb::select, 0x004}, {pb::start, 0x008}, {pb::right, 0x010},
      {pb::left, 0x020}, {pb::up, 0x040}, {pb::down, 0x080},   {pb::r, 0x100},     {pb::l, 0x200},
  };
  for (const auto& [button, bit] : keys) EXPECT_EQ(game::cartridge_keys(press({button})), bit);
  EXPECT_EQ(game::cartridge_keys(press({pb::fast_forward, pb::mute})), 0);
  EXPECT_EQ(game::cartridge_keys(press({pb::a, pb::l})), 0x201);
}

TEST(ScriptRunnerKeys, KeyWaitRules) {
  struct Case {
    std::uint8_t mask;
    bool cancel;
    ButtonSet keys;
    std::optional<std::uint16_t> r0;  // nothing: still waiting
    std::vector<std::uint8_t> sounds;
  };
  const Case cases[] = {
      {0, false, press({pb::a}), 1, {0x41}},
      {0, false, press({pb::start}), std::nullopt, {}},
      {0, true, press({pb::b}), 0, {}},
      {0, false, press({pb::b}), std::nullopt, {}},
      {6, false, press({pb::select, pb::start}), 0, {}},
      {6, false, press({pb::start}), 128, {0x47}},
      {6, false, press({pb::right}), 16, {}},
      {6, false, press({pb::select, pb::a}), 0, {0x47}},  // A sounds whenever it is pressed with such a mask
      {5, false, press({pb::left}), 8, {}},
      {4, false, press({pb::l}), std::nullopt, {}},
      {4, false, press({pb::r}), 4, {}},
      {3, false, press({pb::l, pb::r}), 2, {}},
      {2, false, press({pb::a}), 1, {0x47}},
      {1, false, press({pb::a}), std::nullopt, {}},
      {1, false, press({pb::start}), 1, {0x47}},
      {7, false, press({pb::a, pb::start}), std::nullopt, {}},
      {7, true, press({pb::a, pb::b}), 0, {}},
  };
  for (const auto& c : cases) {
    ScriptWriter w;
    open(w).wait_input(c.mask, c.cancel).end();
    Bench r(Table(Scripts{w.bytes()}));
    ASSERT_TRUE(r.runner.start(0));
    r.settle();
    ASSERT_EQ(r.runner.wait(), ScriptWait::KeyWait);
    r.runner.registers()[0] = 77;
    r.step(c.keys);
    const std::string name = fmt::format("mask {} keys {:#x}", c.mask, c.keys.bits);
    EXPECT_EQ(r.windows.queued_sounds(), c.sounds) << name;
    if (!c.r0) {
      EXPECT_EQ(r.runner.wait(), ScriptWait::KeyWait) << name;
      continue;
    }
    EXPECT_EQ(r.runner.registers()[0], *c.r0) << name;
    EXPECT_EQ(r.runner.wait(), ScriptWait::Delay) << name;
    EXPECT_TRUE(r.step()) << name;
  }
  EXPECT_EQ(game::key_wait_result(6, 0x004 | 0x008), 0);
  EXPECT_EQ(game::key_wait_result(2, 0x001), std::nullopt);  // A is the wait's own rule
  EXPECT_EQ(game::key_wait_result(1, 0x008), std::nullopt);
}

TEST(ScriptRunnerKeys, AKeyHeldBeforeTheWaitDoesNotCountAndTheMarkerBlinks) {
  ScriptWriter w;
  open(w).message(U"\u3042").wait_input(0, false).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  r.step(kPressA);
  while (r.runner.wait() != ScriptWait::KeyWait) r.step(kPressA);
  std::vector<bool> marker;
  for (int i = 0; i < 43; ++i) {
    r.step(kPressA);  // held all along
    marker.push_back(r.slot(0).more_marker);
  }
  EXPECT_EQ(r.runner.wait(), ScriptWait::KeyWait);
  EXPECT_FALSE(marker[19]);  // counter 20
  EXPECT_TRUE(marker[20]);   // 21
  EXPECT_TRUE(marker[40]);   // 41
  EXPECT_FALSE(marker[41]);  // 42
  r.step();
  r.step(kPressA);
  EXPECT_EQ(r.runner.wait(), ScriptWait::Delay);
  EXPECT_FALSE(r.slot(0).more_marker);
}

// A list window (no message flag, kind 1) of full-width A, B, C ... one a line.
ScriptWriter& choice_list(ScriptWriter& w, std::uint8_t window, std::size_t lines) {
  open(w, window, false, 0x01).message_start();
  for (std::size_t i = 0; i < lines; ++i) {
    if (i > 0) w.new_line();
    w.text(std::u32string(1, static_cast<char32_t>(0xFF21 + i)));
  }
  return w.message_end();
}

TEST(ScriptRunnerChoice, PlainChoiceMovesWithoutWrappingAndEndsOnA) {
  ScriptWriter w;
  choice_list(w, 2, 4).choice(0).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  r.settle();
  ASSERT_EQ(r.runner.wait(), ScriptWait::Choice);
  EXPECT_EQ(r.runner.cursor(), 0u);
  EXPECT_EQ(r.slot(2).mode, game::WindowMode::List);
  EXPECT_TRUE(r.slot(2).visible);
  r.step(press({pb::up}));  // at the top: nothing
  EXPECT_EQ(r.runner.cursor(), 0u);
  EXPECT_TRUE(r.windows.queued_sounds().empty());
  for (int i = 0; i < 2; ++i) {
    r.step(press({pb::down}));
    r.step();
  }
  EXPECT_EQ(r.runner.cursor(), 2u);
  EXPECT_EQ(r.slot(2).list_cursor, 2u);
  EXPECT_EQ(r.slot(2).scroll_top, 1u);  // two lines held: kept in view
  EXPECT_EQ(r.windows.queued_sounds(), (std::vector<std::uint8_t>{0x40, 0x40}));
  r.step(press({pb::b}));  // no cancel flag
  EXPECT_EQ(r.runner.wait(), ScriptWait::Choice);
  r.step(press({pb::a}));
  EXPECT_EQ(r.runner.registers()[0], 1);
  EXPECT_EQ(r.runner.registers()[1], 2);
  EXPECT_EQ(r.windows.queued_sounds().back(), 0x47);
  EXPECT_TRUE(r.step());
}

// How a choice ends on keys: a plain choice over two lines cancels with B only when its value's
// high nibble is 1 (register 0 set to 77 first, so an untouched one shows); a coded choice (54, 6,
// with its flag) over four lines ends on the first move or masked key, from where the window's
// cursor was left.
TEST(ScriptRunnerChoice, ChoicesEndOnTheirKeys) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> plain;        // the plain choice's value; a coded choice when unset
    std::optional<std::uint8_t> list_cursor;  // where the window's cursor was left (coded cases)
    std::vector<ButtonSet> keys;
    ScriptWait wait;
    std::uint16_t r0;
    std::optional<std::uint16_t> r1;  // unchecked when unset
  };
  const ButtonSet down = press({pb::down});
  const ButtonSet b = press({pb::b});
  const Case cases[] = {
      {"plain 0x10", 0x10, std::nullopt, {down, b}, ScriptWait::Delay, 0, 1},
      {"plain 0x1F", 0x1F, std::nullopt, {down, b}, ScriptWait::Delay, 0, 1},
      {"plain 0x20", 0x20, std::nullopt, {down, b}, ScriptWait::Choice, 77, std::nullopt},
      {"plain 0x00", 0x00, std::nullopt, {down, b}, ScriptWait::Choice, 77, std::nullopt},
      {"coded down", std::nullopt, 0, {down}, ScriptWait::Delay, 64, 1},
      {"coded up", std::nullopt, 2, {press({pb::up})}, ScriptWait::Delay, 32, 1},
      {"coded start", std::nullopt, 1, {press({pb::start})}, ScriptWait::Delay, 128, 1},
      {"coded cancel", std::nullopt, 3, {b}, ScriptWait::Delay, 0, 3},
      // A remembered cursor past the list is limited to its last line.
      {"coded a", std::nullopt, 9, {press({pb::a})}, ScriptWait::Delay, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptWriter w;
    if (c.plain) {
      choice_list(w, 2, 2).choice(*c.plain);
    } else {
      choice_list(w, 2, 4).choice_with_flag(54, 6, true);
    }
    w.end();
    Bench r(Table(Scripts{w.bytes()}));
    ASSERT_TRUE(r.runner.start(0));
    if (c.list_cursor) {
      r.step();
      r.windows.set_cursor(2, 1, *c.list_cursor);
      r.windows.set_cursor(2, 0, 0);
    }
    r.settle();
    ASSERT_EQ(r.runner.wait(), ScriptWait::Choice);
    if (c.plain) r.runner.registers()[0] = 77;
    for (const ButtonSet& keys : c.keys) r.step(keys);
    EXPECT_EQ(r.runner.wait(), c.wait);
    EXPECT_EQ(r.runner.registers()[0], c.r0);
    if (c.r1) {
      EXPECT_EQ(r.runner.registers()[1], *c.r1);
    }
  }
}

TEST(ScriptRunnerChoice, ChooseInEmptiesTheStackAndFinishesAfterTheChoice) {
  ScriptWriter w;
  choice_list(w, 4, 2).wait_input(0, false);
  w.end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  r.settle();
  r.runner.choose_in(4, false, 0, r.windows);
  EXPECT_TRUE(r.runner.stack().empty());
  EXPECT_EQ(r.runner.current_window(), 4);
  EXPECT_EQ(r.runner.wait(), ScriptWait::Choice);
  EXPECT_FALSE(r.step(press({pb::down})));
  EXPECT_EQ(r.runner.registers()[0], 64);
  EXPECT_EQ(r.runner.registers()[1], 1);
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.events<GameEvent::ScriptFinished>().size(), 1u);  // the script that was running
}

// Window instructions: slots, the current window and the hook log.
TEST(ScriptRunnerFamilies, WindowInstructions) {
  struct Case {
    const char* name;
    std::function<void(ScriptWriter&)> script;
    std::function<void(const Bench&)> check;
  };
  const Case cases[] = {
      {"open", [](ScriptWriter& w) { w.open_window(2, 0x21, 1, 3, 4, 20, 6); },
       [](const Bench& r) {
         EXPECT_EQ(r.events<GameEvent::WindowOpened>(),
                   (std::vector<GameEvent::WindowOpened>{{2, 0x21, rect(3, 4, 20, 6)}}));
         EXPECT_EQ(r.slot(2).kind, 0x21);
         EXPECT_EQ(r.slot(2).flags, 1);
         EXPECT_FALSE(r.slot(2).visible);
         EXPECT_EQ(r.runner.current_window(), 2);
       }},
      {"close one", [](ScriptWriter& w) { open(open(w, 1), 2).close_window(1); },
       [](const Bench& r) {
         EXPECT_EQ(r.events<GameEvent::WindowClosed>(), (std::vector<GameEvent::WindowClosed>{{true, 1}}));
         EXPECT_FALSE(r.slot(1).in_use());
         EXPECT_TRUE(r.slot(2).in_use());
       }},
      {"close all", [](ScriptWriter& w) { open(open(w, 1), 2).close_window(0xFF); },
       [](const Bench& r) {
         EXPECT_EQ(r.events<GameEvent::WindowClosed>(), (std::vector<GameEvent::WindowClosed>{{false, 0xFF}}));
         EXPECT_FALSE(r.slot(1).in_use());
         EXPECT_FALSE(r.slot(2).in_use());
       }},
      {"show one", [](ScriptWriter& w) { open(open(w, 1), 2).show_window(1); },
       [](const Bench& r) {
         EXPECT_TRUE(r.slot(1).visible);
         EXPECT_FALSE(r.slot(2).visible);
         EXPECT_EQ(r.runner.current_window(), 1);
       }},
      {"show all", [](ScriptWriter& w) { open(open(w, 5), 1).show_window(0xFF); },
       [](const Bench& r) {
         EXPECT_TRUE(r.slot(1).visible);
         EXPECT_TRUE(r.slot(5).visible);
         EXPECT_GT(r.slot(5).stamp, r.slot(1).stamp);
         EXPECT_EQ(r.runner.current_window(), 5);  // the highest slot in use
       }},
      {"select",
       [](ScriptWriter& w) {
         open(open(w, 1, false), 2).select_window(1).message(U"\u3042").message_start().text(U"\u3044").message_end();
       },
       [](const Bench& r) {
         EXPECT_TRUE(r.slot(1).visible);
         ASSERT_TRUE(r.slot(1).shown);  // frozen before the text: it collects unseen
         EXPECT_TRUE(r.slot(1).shown->empty());
         EXPECT_EQ(r.lines(1), (std::vector<std::u32string>{U"\u3042\u3044"}));
         EXPECT_EQ(r.runner.current_window(), 1);
       }},
      {"clear", [](ScriptWriter& w) { open(w, 1, false).message(U"\u3042").clear_window(1); },
       [](const Bench& r) { EXPECT_TRUE(r.lines(1).empty()); }},
      {"picture", [](ScriptWriter& w) { open(w, 1).show_picture(1, 0, 0); },
       [](const Bench& r) { EXPECT_TRUE(r.slot(1).picture); }},
      {"picture from registers",
       [](ScriptWriter& w) { open(w, 1).set_register(3, 86).set_register(4, 8).show_picture_from_registers(1, 3, 4); },
       [](const Bench& r) { EXPECT_TRUE(r.slot(1).picture); }},
      {"picture from registers above 255",
       [](ScriptWriter& w) { open(w, 1).set_register(3, 86 + 256).show_picture_from_registers(1, 3, 4); },
       [](const Bench& r) { EXPECT_FALSE(r.slot(1).picture); }},
  };
  for (const auto& c : cases) {
    ScriptWriter w;
    c.script(w);
    w.end();
    // Portraits come from the fixture cartridge: the script goes into a spare area at its end.
    static Bytes rom = [] {
      Bytes bytes = fixture_rom(romkit::Revision::R1);
      bytes.resize(bytes.size() + 256, 0);
      return bytes;
    }();
    const std::size_t at = rom.size() - 256;
    ASSERT_LE(w.bytes().size(), 256u);
    std::copy(w.bytes().begin(), w.bytes().end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    Bench r(rom, "dialogue", {at});
    ASSERT_TRUE(r.runner.start(0));
    int guard = 0;
    while (!r.runner.finished() && guard++ < 50) r.step();
    ASSERT_TRUE(r.runner.finished()) << c.name;
    SCOPED_TRACE(c.name);
    c.check(r);
  }
}

TEST(ScriptRunnerFamilies, WindowsReachTheFrame) {
  const text_test::FixtureFont font;
  const gba::WindowSkin skin = text_test::skin_of(64);
  ScriptWriter w;
  w.open_window(1, 0, 0, 2, 2, 10, 6).open_window(3, 0, 0, 14, 2, 10, 6).show_window(1).wait_input(0, false);
  w.show_window(3).wait_input(0, false).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  const auto corner = [&](int x) {
    r.windows.freeze_all();
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, text_test::kBackdrop);
    r.windows.draw(frame, skin, font.renderer());
    return text_test::tile_at_cell(frame, skin, x, 2);
  };
  r.settle();
  EXPECT_EQ(corner(2), 10);  // window 1's top-left corner tile
  EXPECT_EQ(corner(14), -1);
  r.step(kPressA);
  r.settle();
  EXPECT_EQ(corner(14), 10);
}

// Register instructions: the registers after the script.
TEST(ScriptRunnerFamilies, RegisterInstructions) {
  using Regs = std::array<std::uint16_t, 8>;
  struct Case {
    const char* name;
    std::function<void(ScriptWriter&)> script;
    Regs registers;
  };
  const Case cases[] = {
      {"set", [](ScriptWriter& w) { w.set_register(9, 0x1234); }, {0, 0x1234}},  // register byte & 7
      {"set byte", [](ScriptWriter& w) { w.set_register_byte(2, 200); }, {0, 0, 200}},
      {"copy", [](ScriptWriter& w) { w.set_register(3, 7).copy_register(4, 0x0B); }, {0, 0, 0, 7, 7}},
      {"save and restore",
       [](ScriptWriter& w) {
         w.set_register(0, 5).save_registers().set_register(0, 6).set_register(1, 1).restore_registers();
       },
       {5}},
      {"add", [](ScriptWriter& w) { w.set_register(0, 65535).arithmetic_immediate(0, 0, 2); }, {1}},
      {"subtract below 0", [](ScriptWriter& w) { w.arithmetic_immediate(1, 0, 1); }, {65535}},
      {"multiply wraps", [](ScriptWriter& w) { w.set_register(0, 300).arithmetic_immediate(2, 0, 300); }, {24464}},
      {"divide", [](ScriptWriter& w) { w.set_register(0, 100).arithmetic_immediate(3, 0, 7); }, {14}},
      {"divide by 0", [](ScriptWriter& w) { w.set_register(0, 100).arithmetic_immediate(3, 0, 0); }, {0}},
      {"register operands",
       [](ScriptWriter& w) {
         w.set_register(0, 6)
             .set_register(1, 4)
             .arithmetic_register(0, 2, 0)   // r2 = 6
             .arithmetic_register(1, 2, 1)   // 2
             .arithmetic_register(2, 2, 0)   // 12
             .arithmetic_register(3, 2, 1)   // 3
             .arithmetic_register(3, 3, 5);  // 0 / 0 = 0
       },
       {6, 4, 3}},
      {"test flag", [](ScriptWriter& w) { w.set_flag(300, true).test_flag(1, 300).test_flag(2, 301); }, {0, 1, 0}},
      {"flag by register",
       [](ScriptWriter& w) { w.set_register(5, 12).set_flag_register(5, true).test_flag_register(6, 5); },
       {0, 0, 0, 0, 0, 12, 1}},
      {"suspend of 16 keeps them", [](ScriptWriter& w) { w.set_register(4, 3).suspend(16); }, {0, 0, 0, 0, 3}},
      {"nop, skip and others change nothing",
       [](ScriptWriter& w) {
         w.set_register(1, 1).nop().skip(9).op(48, {9}).op(56, {9, 9}).op(200).op(62).set_register(2, 2);
       },
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    ScriptWriter w;
    c.script(w);
    w.end();
    Bench r(Table(Scripts{w.bytes()}));
    ASSERT_TRUE(r.runner.start(0));
    int guard = 0;
    while (!r.step() && guard++ < 10) {
    }
    EXPECT_EQ(r.runner.registers(), c.registers) << c.name;
  }
}

// Flags and sounds: the hook log, the flag set and the queued sounds.
TEST(ScriptRunnerFamilies, FlagAndSoundInstructions) {
  ScriptWriter w;
  w.set_flag(7, true).set_register(2, 9).set_flag_register(2, true).set_flag(7, false).play_sound(100);
  w.op(58, {0xC4}).end();  // 0xC4 + 60 wraps to sound 0
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.events<GameEvent::FlagChanged>(),
            (std::vector<GameEvent::FlagChanged>{{7, true}, {9, true}, {7, false}}));
  EXPECT_EQ(r.windows.sorted_flags(), (std::vector<std::uint16_t>{9}));
  EXPECT_EQ(r.events<GameEvent::SongStarted>(), (std::vector<GameEvent::SongStarted>{{100}, {0}}));
  EXPECT_EQ(r.windows.queued_sounds(), (std::vector<std::uint8_t>{100, 0}));
}

// Control flow: which marks are set (r7 bits), so a jump that goes wrong shows.
TEST(ScriptRunnerFamilies, ControlInstructions) {
  struct Case {
    const char* name;
    std::vector<Bytes> strings;
    std::uint16_t marks;
  };
  // Each case: a test, then "r7 |= 1" (skipped when it jumps), then "r7 |= 2" (the target).
  const auto branch = [](const std::function<void(ScriptWriter&)>& setup,
                         const std::function<std::size_t(ScriptWriter&)>& test) {
    ScriptWriter w;
    if (setup) setup(w);
    const std::size_t instruction = w.position();
    const std::size_t field = test(w);
    w.op(21, {7}).u16(1);  // r7 += 1: the fall-through
    w.patch_u16(instruction + field, ScriptWriter::offset_from(instruction, w.position()));
    w.op(21, {7}).u16(2).end();
    return w.bytes();
  };
  const auto set = [](std::uint8_t r, std::uint16_t v) { return [=](ScriptWriter& w) { w.set_register(r, v); }; };
  const auto immediate = [](std::uint8_t relation, std::uint16_t value) {
    return [=](ScriptWriter& w) {
      w.compare_immediate(relation, 1, value, 0);
      return std::size_t{4};
    };
  };
  const auto registers = [](std::uint8_t relation) {
    return [=](ScriptWriter& w) {
      w.compare_registers(relation, 1, 2, 0);
      return std::size_t{3};
    };
  };
  const auto jump = [](ScriptWriter& w) {
    w.jump(0);
    return std::size_t{1};
  };
  const std::vector<Case> cases = {
      {"jump", {branch({}, jump)}, 2},
      {"equal, taken", {branch(set(1, 5), immediate(0, 5))}, 2},
      {"equal, not taken", {branch(set(1, 4), immediate(0, 5))}, 3},
      {"greater, taken", {branch(set(1, 6), immediate(1, 5))}, 2},
      {"greater, not taken", {branch(set(1, 5), immediate(1, 5))}, 3},
      {"less, taken", {branch(set(1, 4), immediate(2, 5))}, 2},
      {"less, not taken", {branch(set(1, 5), immediate(2, 5))}, 3},
      {"registers equal", {branch(set(2, 0), registers(0))}, 2},
      {"registers greater, not taken", {branch(set(2, 1), registers(1))}, 3},
      {"registers greater", {branch(set(1, 2), registers(1))}, 2},
  };
  for (const auto& c : cases) {
    Bench r(Table(c.strings));
    ASSERT_TRUE(r.runner.start(0));
    EXPECT_TRUE(r.step()) << c.name;
    EXPECT_EQ(r.runner.registers()[7], c.marks) << c.name;
  }

  // A switch over r0 with three entries. Its table ends at its smallest offset, entry 2, where the
  // code after it starts: entries 0 and 1 jump beyond; 2 and anything past the table go on there.
  for (const std::uint16_t index :
       {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{900}}) {
    ScriptWriter w;
    w.set_register(0, index);
    const std::size_t sw = w.switch_table(0, 3);
    w.patch_switch_entry(sw, 2, w.position());
    w.op(21, {7}).u16(1).end();
    w.patch_switch_entry(sw, 0, w.position());
    w.op(21, {7}).u16(2).end();
    w.patch_switch_entry(sw, 1, w.position());
    w.op(21, {7}).u16(4).end();
    Bench r(Table(Scripts{w.bytes()}));
    ASSERT_TRUE(r.runner.start(0));
    EXPECT_TRUE(r.step());
    EXPECT_EQ(r.runner.registers()[7], index == 0 ? 2 : index == 1 ? 4 : 1) << "switch " << index;
  }

  // A loop through a backward jump: r0 counts to 4.
  ScriptWriter loop;
  const std::size_t top = loop.position();
  loop.arithmetic_immediate(0, 0, 1);
  const std::size_t back = loop.position();
  loop.compare_immediate(2, 0, 4, ScriptWriter::offset_from(back, top)).end();
  Bench r(Table(Scripts{loop.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.runner.registers()[0], 4);

  // Calls return after their Call; a called string's End pops only its own frame.
  ScriptWriter caller;
  caller.set_register(0, 1).call(1).arithmetic_immediate(0, 0, 10).end();
  ScriptWriter callee;
  callee.arithmetic_immediate(2, 0, 5).end();
  Bench calls(Table(Scripts{caller.bytes(), callee.bytes()}));
  ASSERT_TRUE(calls.runner.start(0));
  EXPECT_TRUE(calls.step());
  EXPECT_EQ(calls.runner.registers()[0], 15);
  EXPECT_EQ(calls.events<GameEvent::ScriptFinished>(), (std::vector<GameEvent::ScriptFinished>{{"dialogue", 0}}));
}

TEST(ScriptRunnerFamilies, JumpsOutsideTheImageAreDecodeErrors) {
  // A jump back past the image's start and one past its end; the runner stays at the jump.
  for (const std::uint16_t offset : {std::uint16_t{0xFE00}, std::uint16_t{0x7000}}) {
    Bench r(
        Table(Scripts{{9, 0, 1, 0, 8, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 34}}));
    ASSERT_TRUE(r.runner.start(0));
    for (int i = 0; i < 2; ++i) {
      const auto result = r.runner.step(r.image, kNone, r.windows);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), ScriptError(ScriptError::Decode{formats::ScriptDecodeError::UnexpectedEnd{256 + 4}}));
    }
    EXPECT_EQ(r.runner.registers()[0], 1);
  }
}

TEST(ScriptRunnerFamilies, JumpTargetsReachTheImagesFirstAndLastByteButNotBeyond) {
  // At 256: Jump, then "r0 = 1" that a jump passes over, then End as the image's last byte (263).
  // Byte 0 of the image is an End too.
  struct Case {
    std::uint16_t offset;
    bool lands;  // else a decode error at the jump
  };
  for (const Case c : {Case{7, true}, Case{8, false}, Case{0xFF00, true}, Case{0xFEFF, false}}) {
    Bench r(Table(
        Scripts{{8, static_cast<std::uint8_t>(c.offset), static_cast<std::uint8_t>(c.offset >> 8), 9, 0, 1, 0, 34}}));
    r.owned[0] = 34;
    ASSERT_EQ(r.image.size(), 264u);
    ASSERT_TRUE(r.runner.start(0));
    const auto result = r.runner.step(r.image, kNone, r.windows);
    const std::string name = fmt::format("offset {:#x}", c.offset);
    if (c.lands) {
      ASSERT_TRUE(result) << name;
      EXPECT_TRUE(*result) << name;
      EXPECT_EQ(r.runner.registers()[0], 0) << name;
    } else {
      ASSERT_FALSE(result) << name;
      EXPECT_EQ(result.error(), ScriptError(ScriptError::Decode{formats::ScriptDecodeError::UnexpectedEnd{256}}))
          << name;
    }
  }
}

// Message tokens: what the text window receives.
TEST(ScriptRunnerFamilies, MessageTokens) {
  struct Case {
    const char* name;
    std::function<void(ScriptWriter&)> message;  // between message_start and message_end
    std::vector<std::u32string> window0;
    std::vector<std::u32string> window1;
  };
  const Case cases[] = {
      {"characters and a glyph",
       [](ScriptWriter& w) { w.text(U"\u3042\uFF21").glyph(0x41); },
       {U"\u3042\uFF21\U000F8741"},
       {}},
      {"new line", [](ScriptWriter& w) { w.text(U"\u3042").new_line().text(U"\u3044"); }, {U"\u3042", U"\u3044"}, {}},
      {"two new lines leave an empty line",
       [](ScriptWriter& w) { w.text(U"\u3042").new_line().new_line().text(U"\u3044"); },
       {U"\u3042", U"", U"\u3044"},
       {}},
      {"window change", [](ScriptWriter& w) { w.text(U"\u3042").window(1).text(U"\u3044"); }, {U"\u3042"}, {U"\u3044"}},
      {"hero name", [](ScriptWriter& w) { w.hero_name().text(U"\u3055\u3093"); }, {U"\u30C6\u30E9\u3055\u3093"}, {}},
      {"register number", [](ScriptWriter& w) { w.number(0x0B, 0x13); }, {U"\uFF10\uFF14\uFF12"}, {}},
      {"other codes are ignored",
       [](ScriptWriter& w) { w.message_code(5).text(U"\u3042").message_code(0); },
       {U"\u3042"},
       {}},
  };
  for (const auto& c : cases) {
    ScriptWriter w;
    w.set_register(3, 42).open_window(1, 0x01, 0, 0, 0, 20, 8).open_window(0, 0x01, 0, 0, 8, 20, 8);
    w.message_start();
    c.message(w);
    w.message_end().set_register(7, 1).end();
    Bench r(Table(Scripts{w.bytes()}));
    ASSERT_TRUE(r.runner.start(0));
    for (int guard = 0; guard < 20 && !r.step(); ++guard) {
    }
    EXPECT_EQ(r.lines(0), c.window0) << c.name;
    EXPECT_EQ(r.lines(1), c.window1) << c.name;
    EXPECT_EQ(r.runner.registers()[7], 1) << c.name;  // End left the message
  }
}

TEST(ScriptNumbers, StylesAndWidths) {
  struct Case {
    std::uint16_t value;
    std::uint8_t width;
    std::uint8_t style;
    std::u32string text;
  };
  const Case cases[] = {
      {7, 3, 0, U"\uFF17"},
      {7, 3, 1, U"\uFF10\uFF10\uFF17"},
      {7, 3, 2, U"\uFF17\u3000\u3000"},
      {7, 3, 3, U"\u3000\u3000\uFF17"},
      {0, 3, 0, U"\uFF10"},
      {12345, 3, 0, U"\uFF13\uFF14\uFF15"},
      {1005, 3, 0, U"\uFF15"},
      {1005, 3, 1, U"\uFF10\uFF10\uFF15"},
      {65535, 5, 0, U"\uFF16\uFF15\uFF15\uFF13\uFF15"},
      {7, 1, 1, U"\uFF17"},
      {7, 0, 0, U""},
      {7, 6, 0, U""},
      {7, 7, 1, U""},
      {7, 3, 4, U""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::format_script_number(c.value, c.width, c.style), c.text)
        << c.value << " width " << int{c.width} << " style " << int{c.style};
  }
}

// A replacement text plays through the same machinery; its {var} reads register A & 7.
TEST(ScriptRunnerTranslation, NumbersNamesAndWindowsOfATranslatedText) {
  ScriptWriter w;
  w.set_register(1, 7).set_register(2, 12);
  w.open_window(1, 0x01, 0, 0, 0, 20, 8).open_window(0, 0x01, 0, 0, 8, 20, 8).message(U"\u3042").end();
  Bench r(Table(Scripts{w.bytes()}));
  r.translator->script = 0;
  r.translator->text = "{var1:3}|{var9:0}|{var2:1}|{name}\n{window:1}Hi{var1:3";
  ASSERT_TRUE(r.runner.start(0));
  for (int guard = 0; guard < 20 && !r.step(); ++guard) {
  }
  // The line break waits for a next character in window 0, which never comes.
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"  7|7|12|\u30C6\u30E9"}));
  EXPECT_TRUE(r.slot(0).break_pending);
  EXPECT_EQ(r.lines(1), (std::vector<std::u32string>{U"Hi{var1:3"}));
  EXPECT_FALSE(r.runner.translated());
}

TEST(ScriptRunnerTranslation, AReplacedMessageShowsNoRomCharactersButKeepsItsWindowChoice) {
  Bench r = fixture_run("dialogue");
  const std::uint64_t script = fs::kWindowFirst;
  r.translator->script = script;
  r.translator->offset = 16;  // the first message, after two OpenWindow instructions
  r.translator->text = "Up";
  ASSERT_TRUE(r.runner.start(script));
  int steps = 0;
  std::vector<std::u32string> growth;
  while (r.runner.wait() != ScriptWait::KeyWait && steps++ < 100) {
    r.step();
    if (!r.lines(1).empty()) growth.push_back(r.lines(1).back());
  }
  // The first message: two characters, one a frame, in window 1 (its leading window choice).
  EXPECT_EQ(r.lines(1), (std::vector<std::u32string>{U"Up"}));
  ASSERT_GE(growth.size(), 2u);
  EXPECT_EQ(growth[0], U"U");
  EXPECT_EQ(growth[1], U"Up");
  // The second message is not replaced: the ROM's text in window 0.
  EXPECT_EQ(r.lines(0), (std::vector<std::u32string>{U"\u3057\u305F\u306E\u3000\u307E\u3069\u3067\u3059"}));
  // Asked once per message, after MessageStarted, with the same offset.
  const auto started = r.events<GameEvent::MessageStarted>();
  ASSERT_EQ(started.size(), 2u);
  ASSERT_EQ(r.translator->asked.size(), 2u);
  EXPECT_EQ(started[0].offset, r.translator->asked[0].second);
  EXPECT_EQ(started[0].window, 0);    // the current window, before the message chooses its own
  EXPECT_EQ(started[0].offset, 16u);  // after two OpenWindow instructions
}

TEST(ScriptRunnerTranslation, TheSkippedRomMessageMustDecode) {
  // A message whose ROM text holds an invalid pair: replaced or not, the script stops there.
  for (const bool replaced : {false, true}) {
    Bench r(Table(Scripts{{32, 0xA0, 0x82, 0xFF, 0xFF, 29, 34}}));
    r.translator->text = "x";
    r.translator->script = replaced ? 0 : 1;
    ASSERT_TRUE(r.runner.start(0));
    const auto result = r.runner.step(r.image, kNone, r.windows);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              ScriptError(ScriptError::Decode{formats::ScriptDecodeError::InvalidCharacter{0xFFFF, 256 + 3}}));
  }
}

TEST(ScriptRunnerTranslation, APlacedWindowOpensWhereTheHookSays) {
  ScriptWriter w;
  open(w).end();
  Bench r(Table(Scripts{w.bytes()}));
  r.translator->placed = rect(1, 2, 28, 8);
  ASSERT_TRUE(r.runner.start(0));
  r.step();
  EXPECT_EQ(r.events<GameEvent::WindowOpened>(), (std::vector<GameEvent::WindowOpened>{{0, 0, rect(1, 2, 28, 8)}}));
  EXPECT_EQ(r.slot(0).width, 28u);
}

TEST(ScriptRunnerLimits, ALoopWithoutWaitEndsEachStepAtTheBudget) {
  // r0 += 1, jump back: two units a round.
  ScriptWriter w;
  w.arithmetic_immediate(0, 0, 1).jump(static_cast<std::uint16_t>(-4)).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_FALSE(r.step());
  EXPECT_EQ(r.runner.registers()[0], ScriptRunner::kStepBudget / 2);
  EXPECT_EQ(r.runner.wait(), ScriptWait::Run);
  r.runner.set_step_budget(10);
  EXPECT_FALSE(r.step());
  EXPECT_EQ(r.runner.registers()[0], ScriptRunner::kStepBudget / 2 + 5);
}

// A loop that never waits, where one instruction does much work: the work is charged to the budget,
// so a step runs a bounded number of rounds (r1 counts them) whatever each round reads or copies.
TEST(ScriptRunnerLimits, TheWorkOfEachUnitCountsAgainstTheBudget) {
  struct Case {
    const char* name;
    std::function<void(ScriptWriter&)> round;  // the work of one round, before r1 += 1 and the jump back
    std::function<void(ScriptWriter&)> before;
    int steps;           // steps before the one measured
    std::uint16_t most;  // rounds the measured step may run
    std::optional<std::string> replacement;
  };
  const Case cases[] = {
      {"a switch of 16,381 entries",
       [](ScriptWriter& w) {
         constexpr std::size_t kEntries = 16'381;  // the most a table holds: its first offset is 32,764
         const std::size_t at = w.switch_table(0, kEntries);
         for (std::size_t i = 0; i < kEntries; ++i) w.patch_switch_entry(at, i, w.position());
       },
       [](ScriptWriter&) {}, 0, 1, std::nullopt},
      {"a replaced ROM message of 10,000 characters",
       [](ScriptWriter& w) { w.message(std::u32string(10'000, U'\u3042')); }, [](ScriptWriter&) {}, 0, 1, ""},
      {"freezing a window of 1,000 lines", [](ScriptWriter& w) { w.select_window(0); },
       [](ScriptWriter& w) {
         w.open_window(0, 1, 0, 5, 4, 20, 12).message_start();
         for (int line = 0; line < 1'000; ++line) w.text(U"\u3042").new_line();
         w.message_end();
       },
       2, 17, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptWriter w;
    c.before(w);
    const std::size_t loop = w.position();
    c.round(w);
    w.arithmetic_immediate(0, 1, 1).jump_to(loop).end();
    Bench r(Table(Scripts{w.bytes()}));
    r.translator->text = c.replacement;
    ASSERT_TRUE(r.runner.start(0));
    for (int n = 0; n < c.steps; ++n) EXPECT_FALSE(r.step());
    const std::uint16_t before = r.runner.registers()[1];
    EXPECT_FALSE(r.step());
    EXPECT_GE(r.runner.registers()[1] - before, 1);
    EXPECT_LE(r.runner.registers()[1] - before, c.most);
  }
}

// A script that writes lines into a list without ever waiting keeps the newest ones only.
TEST(ScriptRunnerLimits, AListWindowKeepsABoundedNumberOfLines) {
  ScriptWriter w;
  w.open_window(0, 1, 0, 5, 4, 20, 12);
  const std::size_t loop = w.position();
  w.message_start().text(U"\u3042").new_line().message_end().arithmetic_immediate(0, 1, 1).jump_to(loop).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(r.step());
  EXPECT_GT(r.runner.registers()[1], game::kMaxListLines);
  EXPECT_LE(r.lines(0).size(), game::kMaxListLines);
  EXPECT_GE(r.lines(0).size(), game::kMaxListLines / 2);
  EXPECT_EQ(r.slot(0).widths.size(), r.lines(0).size());
}

TEST(ScriptRunnerLimits, ARecursiveCallStopsAtTheDepthLimitAndUnwinds) {
  ScriptWriter w;
  w.arithmetic_immediate(0, 0, 1).call(0).end();
  Bench r(Table(Scripts{w.bytes()}));
  ASSERT_TRUE(r.runner.start(0));
  EXPECT_FALSE(r.step());
  EXPECT_EQ(r.runner.stack().size(), ScriptRunner::kCallDepthLimit);
  EXPECT_EQ(r.runner.registers()[0], ScriptRunner::kCallDepthLimit);
  EXPECT_TRUE(r.step());  // the deepest Call was not made: every frame ends
  EXPECT_EQ(r.runner.registers()[0], ScriptRunner::kCallDepthLimit);
}

TEST(ScriptRunnerLifecycle, StartingAnotherScriptReplacesTheFirstWithoutFinishingIt) {
  ScriptWriter w;
  open(w).message(U"\u3042").wait_input(0, false).end();
  Bench r(Table(Scripts{w.bytes(), {34}}));
  ASSERT_TRUE(r.runner.start(0));
  r.settle();
  ASSERT_TRUE(r.runner.start(1));
  EXPECT_TRUE(r.step());
  EXPECT_EQ(r.events<GameEvent::ScriptStarted>(),
            (std::vector<GameEvent::ScriptStarted>{{"dialogue", 0}, {"dialogue", 1}}));
  EXPECT_EQ(r.events<GameEvent::ScriptFinished>(), (std::vector<GameEvent::ScriptFinished>{{"dialogue", 1}}));
  EXPECT_TRUE(r.slot(0).in_use());  // the runner leaves its windows to the owner
}

// --- The fixture cartridge's scripts ---

// Runs a script pressing A when it waits (Start, then B, when A does not end the wait) and records
// the windows' lines and the hook log at every wait.
struct Transcript {
  bool finished = false;
  std::optional<ScriptError> error;
  std::vector<std::vector<std::vector<std::u32string>>> pages;  // per wait: the lines of slots 0-7
  std::vector<GameEvent> events;
  std::array<std::uint16_t, 8> registers{};
  std::array<std::uint16_t, 8> saved{};
};

Transcript transcript(std::string key, std::size_t index, romkit::Revision revision) {
  Bench r = fixture_run(std::move(key), revision);
  Transcript t;
  if (!r.runner.start(index)) {
    t.error = ScriptError(ScriptError::NoSuchString{index});
    return t;
  }
  const ButtonSet keys[] = {press({pb::a}), press({pb::start}), press({pb::b})};
  std::size_t attempt = 0;
  bool pressed = false;
  for (int n = 0; n < 5000; ++n) {
    const auto w = r.runner.wait();
    const bool waiting = w == ScriptWait::KeyWait || w == ScriptWait::Choice || w == ScriptWait::PageWait;
    ButtonSet buttons;
    if (waiting && !pressed) {
      std::vector<std::vector<std::u32string>> page;
      for (std::uint8_t s = 0; s < 8; ++s) page.push_back(r.lines(s));
      if (attempt == 0) t.pages.push_back(std::move(page));
      buttons = keys[attempt++ % 3];
    }
    if (!waiting) attempt = 0;
    pressed = buttons.bits != 0;
    const auto result = r.runner.step(r.image, buttons, r.windows);
    if (!result) {
      t.error = result.error();
      break;
    }
    if (*result) {
      t.finished = true;
      break;
    }
  }
  t.events = *r.log;
  t.registers = r.runner.registers();
  t.saved = r.runner.saved();
  return t;
}

struct Listed {
  std::string key;
  std::size_t index;
};

std::vector<Listed> game_scripts() {
  std::vector<Listed> list{{"title", 0}};
  for (const std::size_t i : std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 10, 11, 12}) list.push_back({"dialogue", i});
  for (std::size_t i = 30; i <= 41; ++i) list.push_back({"dialogue", i});
  list.push_back({"dialogue", romkit::kFixtureLongDialogue});
  for (const std::size_t i : std::vector<std::size_t>{16, 17, 21}) list.push_back({"system", i});
  for (std::size_t i = 0; i <= 4; ++i) list.push_back({"name-entry", i});
  return list;
}

TEST(FixtureScripts, EveryScriptRunsToItsEndTheSameWayInBothRevisions) {
  for (const auto& [key, index] : game_scripts()) {
    const Transcript r1 = transcript(key, index, romkit::Revision::R1);
    const Transcript r0 = transcript(key, index, romkit::Revision::R0);
    const std::string name = fmt::format("{} {}", key, index);
    EXPECT_TRUE(r1.finished) << name << ": " << (r1.error ? game::to_string(*r1.error) : "did not finish");
    EXPECT_FALSE(r1.error) << name;
    // The same windows at every wait and the same events (message offsets included), except for the
    // long dialogue, whose revision-0 bytes differ as the cartridge's do.
    if (index == romkit::kFixtureLongDialogue) {
      EXPECT_TRUE(r0.finished) << name;
      continue;
    }
    EXPECT_EQ(r1.pages, r0.pages) << name;
    EXPECT_EQ(r1.events, r0.events) << name;
    EXPECT_EQ(r1.registers, r0.registers) << name;
  }
}

TEST(FixtureScripts, WhatTheScriptsLeaveInRegistersAndWindows) {
  const auto run = [](std::string key, std::size_t index) { return transcript(key, index, romkit::Revision::R1); };
  // The title's choice (A on the first line) is kept in saved r1 for the title screen.
  const Transcript title = run("title", 0);
  EXPECT_EQ(title.saved[0], 1);
  EXPECT_EQ(title.saved[1], 0);
  // The name entry's question answers yes (r0 = 0) to A on its first line.
  EXPECT_EQ(run("name-entry", fs::kNameEntryQuestion).registers[0], 0);
  // The call chain: three levels, then a page wait on return.
  const Transcript chain = run("dialogue", fs::kCallChain);
  EXPECT_EQ(chain.registers[3], 4);
  ASSERT_GE(chain.pages.size(), 2u);
  EXPECT_EQ(chain.pages[0][0], (std::vector<std::u32string>{U"\u3088\u3073\u3060\u3057\u3000\u3044\u3061",
                                                            U"\u3088\u3073\u3060\u3057\u3000\u306B"}));
  // Arithmetic ends with its documented registers.
  const Transcript arithmetic = run("dialogue", fs::kArithmetic);
  EXPECT_EQ(arithmetic.registers, (std::array<std::uint16_t, 8>{1, 10, 0, 0, 3, 3, 0, 65535}));  // r0 from the key wait
  ASSERT_FALSE(arithmetic.pages.empty());
  EXPECT_EQ(arithmetic.pages[0][0],
            (std::vector<std::u32string>{U"\uFF11\uFF10\uFF11\uFF10\uFF13\uFF10", U"\uFF16\uFF15\uFF15\uFF13\uFF15"}));
  // The numbers in their four styles; 12,345 in width 3.
  const Transcript numbers = run("dialogue", fs::kNumbers);
  ASSERT_FALSE(numbers.pages.empty());
  EXPECT_EQ(numbers.pages[0][0], (std::vector<std::u32string>{U"\uFF17\u30FB\uFF10\uFF10\uFF17\u30FB\uFF17\u3000\u3000"
                                                              U"\u30FB\u3000\u3000\uFF17",
                                                              U"\uFF13\uFF14\uFF15"}));
  // The quotes message holds an ASCII quote and backslash.
  const Transcript quotes = run("dialogue", fs::kQuotes);
  ASSERT_FALSE(quotes.pages.empty());
  EXPECT_EQ(quotes.pages[0][0],
            (std::vector<std::u32string>{U"\"\u307B\u3093\\\u3082\u306E\"", U"\u3068\u3000\u3044\u3063\u305F\u3002"}));
  // The flags script's r1, r3 and r4.
  const Transcript flags = run("dialogue", fs::kFlags);
  EXPECT_EQ(flags.registers[1], 1);
  EXPECT_EQ(flags.registers[3], 1);
  EXPECT_EQ(flags.registers[4], 0);
}

TEST(FixtureScripts, TheTruncatedScriptStopsAtTheImagesEnd) {
  const Bytes& rom = fixture_rom(romkit::Revision::R1);
  const Transcript t = transcript(std::string(romkit::kFixtureTruncatedScript.table),
                                  romkit::kFixtureTruncatedScript.index, romkit::Revision::R1);
  ASSERT_TRUE(t.error);
  EXPECT_EQ(*t.error, ScriptError(ScriptError::Decode{formats::ScriptDecodeError::UnexpectedEnd{rom.size()}}));
  EXPECT_EQ(t.pages.size(), 1u);  // its message was shown and waited for first
}

TEST(FixtureScripts, TogetherTheyReachEveryInstruction) {
  std::set<std::size_t> variants;
  std::set<std::uint8_t> opcodes;
  std::set<std::size_t> tokens;
  for (const auto& [key, index] : game_scripts()) {
    const Bytes& rom = fixture_rom(romkit::Revision::R1);
    const auto strings = **extraction::load_text_table(rom, key);
    std::size_t at = strings[index];
    // Walk the string's bytes in order up to its End: every fixture script has one End, at its end.
    for (int guard = 0; guard < 4000; ++guard) {
      const auto instruction = formats::decode_script_instruction(rom, at);
      ASSERT_TRUE(instruction) << key << ' ' << index;
      variants.insert(instruction->value.kind.index());
      opcodes.insert(rom[at]);
      at = instruction->next;
      if (std::holds_alternative<formats::ScriptInstruction::MessageStart>(instruction->value.kind)) {
        while (true) {
          const auto token = formats::decode_message_token(rom, at);
          ASSERT_TRUE(token);
          tokens.insert(token->value.kind.index());
          at = token->next;
          if (std::holds_alternative<formats::MessageToken::End>(token->value.kind)) break;
        }
      }
      if (std::holds_alternative<formats::ScriptInstruction::End>(instruction->value.kind)) break;
    }
  }
  EXPECT_EQ(variants.size(), std::variant_size_v<formats::ScriptInstruction::Kind>);
  EXPECT_EQ(tokens.size(), std::variant_size_v<formats::MessageToken::Kind>);
  for (const int op : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 50, 51, 52, 53, 54, 60}) {
    // Each opcode of the families with several.
    EXPECT_TRUE(opcodes.contains(static_cast<std::uint8_t>(op))) << "opcode " << op;
  }
}

}  // namespace
