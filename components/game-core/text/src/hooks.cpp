/*
 * Gives `GameHook` default answers and manages `HookList`, a shared handle to an ordered list of
 * hooks. Each operation on the list holds a `Borrow` for as long as it runs. The borrow sets a use
 * flag and stops the program through `base::fatal` if the flag is already set, so a hook called
 * from the list cannot reach back into it. Installing a hook replaces any hook with the same name;
 * notifying calls every hook in list order. Also splits alphabet rows into pages and picks the
 * song for a cue, asking the hooks before the built-in table.
 */
#include "game-core/text/hooks.hpp"

#include <algorithm>

#include "base/fatal.hpp"

namespace game {

// By default a hook ignores events.
void GameHook::on_event(const GameEvent&) {}

// The default hook has no answer: each `std::nullopt` below means this hook gives no value for the
// question.
std::optional<std::string> GameHook::message_text(std::string_view, std::uint64_t, std::uint64_t) const {
  return std::nullopt;
}

std::optional<std::uint32_t> GameHook::place_window(std::string_view, std::uint64_t, std::uint8_t, std::uint8_t,
                                                    std::uint32_t) const {
  return std::nullopt;
}

std::optional<std::uint64_t> GameHook::song_for(std::uint64_t) const { return std::nullopt; }

std::optional<std::vector<AlphabetPage>> GameHook::alphabet_pages() const { return std::nullopt; }

std::optional<std::string> GameHook::name_entry_help() const { return std::nullopt; }

std::optional<std::string> GameHook::port_text(std::string_view) const { return std::nullopt; }

std::optional<std::uint64_t> GameHook::song_for_cue(std::uint8_t) const { return std::nullopt; }

HookList::HookList() : shared_(std::make_shared<Shared>()) {}

HookList::Borrow::Borrow(const std::shared_ptr<Shared>& shared, Use use) : list(shared) {
  // Any use other than `Free` is refused, even a read during another read.
  if (list->use != Use::Free) {
    base::fatal("the hook list is already in use: a hook must not report, ask or install from inside a hook");
  }
  list->use = use;
}

// Clears the flag when the operation ends, including when a hook throws, so the list can be used
// again.
HookList::Borrow::~Borrow() { list->use = Use::Free; }

const std::shared_ptr<HookList::Shared>& HookList::shared() const {
  // A handle that went through `drop_observer_list` has a null pointer; any later use is fatal.
  if (!shared_) base::fatal("a dropped hook-list handle was used");
  return shared_;
}

// Reading the size takes no borrow, so it can be called while a hook is running.
std::size_t HookList::size() const { return shared()->hooks.size(); }

std::vector<std::string_view> HookList::names() const {
  const Borrow borrow(shared(), Use::Reading);
  std::vector<std::string_view> names;
  for (const auto& hook : borrow.list->hooks) names.push_back(hook->name());
  return names;
}

void install_hook(HookList& list, std::unique_ptr<GameHook> hook) {
  if (!hook) return;
  // Takes the write borrow before searching, so a hook cannot be installed while hooks are being
  // called.
  const HookList::Borrow borrow(list.shared(), HookList::Use::Writing);
  auto& hooks = borrow.list->hooks;
  const std::string_view name = hook->name();
  // Names are compared exactly. A hook with the same name as one already in the list replaces it
  // rather than being added a second time.
  const auto same = std::find_if(hooks.begin(), hooks.end(), [name](const auto& h) { return h->name() == name; });
  if (same != hooks.end()) {
    *same = std::move(hook);  // the old hook is dropped; the new one keeps its place
  } else {
    hooks.push_back(std::move(hook));
  }
}

void notify_hooks(const HookList& list, const GameEvent& event) {
  // Held as `Writing` for the whole loop, so a hook that reports, asks or installs from inside
  // `on_event` hits the fatal check.
  const HookList::Borrow borrow(list.shared(), HookList::Use::Writing);
  for (const auto& hook : borrow.list->hooks) hook->on_event(event);
}

// Takes the handle by value, checks that it was not already dropped, and then releases this
// handle's reference to the shared list.
void drop_observer_list(HookList handle) {
  handle.shared();  // a handle that was dropped already is a program error
  handle.shared_.reset();
}

std::vector<AlphabetPage> collect_alphabet_pages(std::span<const std::string> labels,
                                                 std::span<const std::u32string> rows) {
  std::vector<AlphabetPage> pages;
  pages.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    AlphabetPage page{labels[i], {}};
    // Page i takes rows 5i to 5i+4, and a page past the end of the rows is empty. For example, 2
    // labels and 7 rows give pages of 5 and 2 rows.
    for (std::size_t r = 5 * i; r < 5 * i + 5 && r < rows.size(); ++r) page.rows.push_back(rows[r]);
    pages.push_back(std::move(page));
  }
  return pages;
}

std::optional<std::uint64_t> cue_song(const HookList& hooks, std::uint8_t cue) {
  // The first hook answer wins. Without one, the built-in table answers, and a cue beyond the
  // table has no song.
  if (auto answer = hooks.ask([cue](const GameHook& h) { return h.song_for_cue(cue); })) return answer;
  if (cue < kCueSongs.size()) return kCueSongs[cue];
  return std::nullopt;
}

}  // namespace game
