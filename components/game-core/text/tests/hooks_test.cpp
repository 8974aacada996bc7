/*
 * Exercises the game's hook list. Events are numbered, GameHook questions have defaults, and
 * install_hook, notify_hooks, cue_song and drop_observer_list all act on a HookList. Hooks are
 * installed by name, either replacing a hook of the same name in place or appending. An event goes
 * to every hook in order, while a question stops at the first hook that answers and falls back to
 * the list's own answers when none does. HookList copies are handles to one list, whose hooks die
 * with the last handle. Entering a list again while it is in use aborts, and delivering a frame
 * event must not allocate.
 */
#include "game-core/text/hooks.hpp"

#include <gtest/gtest.h>

#include "allocation-count/allocation_count.hpp"
#include "text-support/support.hpp"

namespace {

using game::GameEvent;
using game::GameHook;
using game::HookList;
using text_test::RecordingHook;

// A hook with a chosen name and cue answer. Its optional shared counters let a test see from
// outside how often it was asked and whether it was destroyed, since the list owns it.
class NamedHook : public GameHook {
 public:
  explicit NamedHook(std::string name, std::optional<std::uint64_t> cue_answer = std::nullopt,
                     std::shared_ptr<int> asked = nullptr, std::shared_ptr<bool> dropped = nullptr)
      : name_(std::move(name)), cue_answer_(cue_answer), asked_(std::move(asked)), dropped_(std::move(dropped)) {}
  // Raises the shared flag on destruction, which tells a test when the list has let go of the
  // hook.
  ~NamedHook() override {
    if (dropped_) *dropped_ = true;
  }
  std::string_view name() const override { return name_; }
  // Counts each question before answering, so a test can see which hooks a lookup reached.
  std::optional<std::uint64_t> song_for_cue(std::uint8_t) const override {
    if (asked_) ++*asked_;
    return cue_answer_;
  }

 private:
  std::string name_;
  std::optional<std::uint64_t> cue_answer_;
  std::shared_ptr<int> asked_;
  std::shared_ptr<bool> dropped_;
};

TEST(GameEvents, NumbersAreTheVariantIndexes) {
  // number() is the case's index in the GameEvent variant. The skipped numbers belong to cases not
  // built here.
  const std::pair<GameEvent, std::size_t> cases[] = {
      {GameEvent::Frame{7}, 0},
      {GameEvent::HeroNamed{"Ann"}, 2},
      {GameEvent::MapEntered{1, 2, 3}, 3},
      {GameEvent::TalkStarted{5, 6}, 5},
      {GameEvent::MessageStarted{"dialogue", 1, 2, 3}, 8},
      {GameEvent::WindowOpened{1, 2, 3}, 9},
      {GameEvent::SongStarted{61}, 11},
      {GameEvent::ModeChanged{game::Enhancements{}}, 15},
      {GameEvent::EventMenuOpened{1, 2}, 16},
      {GameEvent::BattleStarted{4}, 18},
      {GameEvent::BattleEnded{game::BattleOutcome::Retreated}, 19},
      {GameEvent::SaveStarted{}, 20},
      {GameEvent::ContinueStarted{}, 21},
      {GameEvent::Achievement{"x"}, 24},
  };
  for (const auto& [event, number] : cases) EXPECT_EQ(event.number(), number);
  // event_number gives the same index at compile time, without an event value.
  static_assert(game::event_number<GameEvent::SaveReport> == 23);
  EXPECT_EQ(static_cast<int>(game::BattleOutcome::Undecided), 0xFF);
}

TEST(GameHooks, EveryQuestionButTheNameAnswersNothingByDefault) {
  // Beyond the name, NamedHook only overrides song_for_cue, and with no answer given that override
  // also returns nothing.
  NamedHook hook("plain");
  const GameHook& h = hook;
  EXPECT_EQ(h.name(), "plain");
  hook.on_event(GameEvent::TitleShown{});
  EXPECT_FALSE(h.message_text("dialogue", 1, 2));
  EXPECT_FALSE(h.place_window("dialogue", 1, 2, 3, 4));
  EXPECT_FALSE(h.song_for(5));
  EXPECT_FALSE(h.alphabet_pages());
  EXPECT_FALSE(h.name_entry_help());
  EXPECT_FALSE(h.port_text("port/menu/stats"));
  EXPECT_FALSE(h.song_for_cue(4));
}

TEST(HookListTest, InstallingReplacesByNameInPlaceElseAppends) {
  HookList list;
  EXPECT_EQ(list.size(), 0u);
  auto first_dropped = std::make_shared<bool>(false);
  // The shared flag shows whether this first "translation" hook is destroyed when a second hook of
  // that name is installed.
  game::install_hook(list, std::make_unique<NamedHook>("translation", 1, nullptr, first_dropped));
  game::install_hook(list, std::make_unique<NamedHook>("launcher-storage-report"));
  game::install_hook(list, std::make_unique<NamedHook>("launcher-mode-keeper"));
  EXPECT_EQ(list.names(),
            (std::vector<std::string_view>{"translation", "launcher-storage-report", "launcher-mode-keeper"}));
  // Reinstalling "translation" destroys the old hook but keeps its first place, so the size stays
  // 3.
  game::install_hook(list, std::make_unique<NamedHook>("translation", 2));
  EXPECT_TRUE(*first_dropped);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.names().front(), "translation");
  // cue_song reaches the new hook first, and it answers 2 for any cue.
  EXPECT_EQ(game::cue_song(list, 0), 2u);  // the new hook answers from the old place
  // A null hook is ignored, and the list is unchanged.
  game::install_hook(list, nullptr);
  EXPECT_EQ(list.size(), 3u);
}

TEST(HookListTest, EventsReachEveryHookInOrderAndQuestionsStopAtTheFirstAnswer) {
  HookList list;
  // Notifying an empty list is a no-op. With no hook to answer, cue_song still gives its own songs
  // for cues 4 and 5 and nothing for cue 6.
  game::notify_hooks(list, GameEvent::Frame{1});  // nobody listens: nothing happens
  EXPECT_EQ(game::cue_song(list, 4), 61u);
  EXPECT_EQ(game::cue_song(list, 5), 130u);
  EXPECT_EQ(game::cue_song(list, 6), std::nullopt);

  auto log = std::make_shared<std::vector<GameEvent>>();
  game::install_hook(list, std::make_unique<RecordingHook>("a", log));
  game::install_hook(list, std::make_unique<RecordingHook>("b", log));
  game::notify_hooks(list, GameEvent::SongStarted{3});
  // Each recording hook got the event exactly once, in install order.
  EXPECT_EQ(*log, (std::vector<GameEvent>{GameEvent::SongStarted{3}, GameEvent::SongStarted{3}}));

  auto asked_first = std::make_shared<int>(0);
  auto asked_second = std::make_shared<int>(0);
  auto asked_third = std::make_shared<int>(0);
  game::install_hook(list, std::make_unique<NamedHook>("silent", std::nullopt, asked_first));
  game::install_hook(list, std::make_unique<NamedHook>("first", 77, asked_second));
  game::install_hook(list, std::make_unique<NamedHook>("second", 88, asked_third));
  // "silent" is asked and passes, and "first" answers 77, so "second" is never asked.
  EXPECT_EQ(game::cue_song(list, 4), 77u);
  EXPECT_EQ(*asked_first, 1);
  EXPECT_EQ(*asked_second, 1);
  EXPECT_EQ(*asked_third, 0);
  // Any cue gives 77 here, because "first" ignores the cue number.
  EXPECT_EQ(game::cue_song(list, 9), 77u);
}

TEST(HookListTest, DeliveringAFrameEventAllocatesNothing) {
  HookList list;
  for (const char* name : {"a", "b", "c"}) game::install_hook(list, std::make_unique<NamedHook>(name));
  // The counter counts allocations from its construction onward, so it covers only the hundred
  // deliveries to the three hooks.
  const allocation_count::Counter counter;
  for (std::uint64_t step = 1; step <= 100; ++step) game::notify_hooks(list, GameEvent::Frame{step});
  EXPECT_EQ(counter.count(), 0u);
}

TEST(HookListTest, TheLastHandleDropsTheHooks) {
  HookList windows_handle;
  // Copying a HookList makes a second handle to the same list, not a second list.
  HookList game_handle = windows_handle;
  EXPECT_EQ(windows_handle.handles(), 2);
  auto dropped = std::make_shared<bool>(false);
  game::install_hook(game_handle, std::make_unique<NamedHook>("translation", std::nullopt, nullptr, dropped));
  EXPECT_EQ(windows_handle.size(), 1u);  // both handles see one list
  // drop_observer_list releases one handle, and the hook survives until the last handle is gone.
  game::drop_observer_list(std::move(game_handle));
  EXPECT_FALSE(*dropped);
  EXPECT_EQ(windows_handle.handles(), 1);
  game::drop_observer_list(std::move(windows_handle));
  EXPECT_TRUE(*dropped);
}

// A hook that turns back to its own list from inside one of its operations.
class ReenteringHook : public GameHook {
 public:
  // Chooses which list operation the hook performs from inside its own call.
  enum class Way { NotifyFromEvent, AskFromEvent, InstallFromEvent, AskFromQuestion };
  ReenteringHook(HookList list, Way way) : list_(std::move(list)), way_(way) {}
  std::string_view name() const override { return "reentering"; }
  void on_event(const GameEvent&) override {
    if (way_ == Way::NotifyFromEvent) game::notify_hooks(list_, GameEvent::TitleShown{});
    if (way_ == Way::AskFromEvent) (void)game::cue_song(list_, 0);
    if (way_ == Way::InstallFromEvent) game::install_hook(list_, std::make_unique<NamedHook>("other"));
  }
  std::optional<std::uint64_t> song_for_cue(std::uint8_t cue) const override {
    if (way_ == Way::AskFromQuestion) return game::cue_song(list_, cue);
    return std::nullopt;
  }

 private:
  // Mutable because song_for_cue is const, yet it passes this handle to cue_song.
  mutable HookList list_;
  Way way_;
};

TEST(HookListDeathTest, ReenteringTheListStopsTheProgram) {
  // Each way makes the list be entered while it is already in use. notify_hooks triggers the three
  // event ways and cue_song the question way, and every one must abort with the same message.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Way = ReenteringHook::Way;
  for (const Way way : {Way::NotifyFromEvent, Way::AskFromEvent, Way::InstallFromEvent, Way::AskFromQuestion}) {
    EXPECT_DEATH(
        {
          HookList list;
          game::install_hook(list, std::make_unique<ReenteringHook>(list, way));
          game::notify_hooks(list, GameEvent::Frame{1});
          (void)game::cue_song(list, 1);
        },
        "hook list is already in use")
        << static_cast<int>(way);
  }
}

// Labels are taken one per page, and rows fill the pages five at a time in order. So 12 rows give
// pages of 5, 5 and 2, and the fourth label gets an empty page. No labels means no pages, even
// when there are rows.
TEST(AlphabetPages, FiveRowsAPageFewerAtTheEnd) {
  const std::vector<std::string> labels{"カタカナ", "ひらがな", "英数文字", "記号"};
  std::vector<std::u32string> rows;
  // Twelve one-character rows counting up from U+30A2.
  for (char32_t r = 0; r < 12; ++r) rows.push_back(std::u32string(1, U'\u30A2' + r));
  const auto pages = game::collect_alphabet_pages(labels, rows);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].label, "カタカナ");
  EXPECT_EQ(pages[0].rows, (std::vector<std::u32string>(rows.begin(), rows.begin() + 5)));
  EXPECT_EQ(pages[1].rows, (std::vector<std::u32string>(rows.begin() + 5, rows.begin() + 10)));
  EXPECT_EQ(pages[2].rows, (std::vector<std::u32string>(rows.begin() + 10, rows.end())));
  EXPECT_TRUE(pages[3].rows.empty());
  EXPECT_TRUE(game::collect_alphabet_pages({}, rows).empty());
}

}  // namespace
