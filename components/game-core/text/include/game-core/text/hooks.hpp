#pragma once

// The extension interface through which translation and launcher watch the game and adjust a few
// things, and the one list of installed hooks that the game and the window manager share.
//
// The list lives on the main thread. It is held for writing while an event is delivered and for
// reading while a question is asked; a hook that, from inside one of its own operations, causes an
// event, a question or an installation on the same list stops the program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game-core/text/game_event.hpp"

namespace game {

// One page of the name entry's character grid: a label and at most five rows of characters.
struct AlphabetPage {
  std::string label;
  std::vector<std::u32string> rows;
  friend bool operator==(const AlphabetPage&, const AlphabetPage&) = default;
};

// Every operation but `name` answers nothing unless a hook supplies its own. Operations are
// declared in their fixed order.
class GameHook {
 public:
  virtual ~GameHook() = default;

  // A static text naming the hook; installing a hook of the same name replaces it.
  virtual std::string_view name() const = 0;
  virtual void on_event(const GameEvent& event);
  // A replacement for a ROM message: text-table key, script index, the message's byte offset
  // inside the script's string (revision 1).
  virtual std::optional<std::string> message_text(std::string_view table, std::uint64_t script,
                                                  std::uint64_t offset) const;
  // A different rectangle (packed cells) for a window a script opens.
  virtual std::optional<std::uint32_t> place_window(std::string_view table, std::uint64_t script, std::uint8_t window,
                                                    std::uint8_t kind, std::uint32_t rect) const;
  // A different song for one the game picked from a ROM table.
  virtual std::optional<std::uint64_t> song_for(std::uint64_t song) const;
  virtual std::optional<std::vector<AlphabetPage>> alphabet_pages() const;
  virtual std::optional<std::string> name_entry_help() const;
  // The text of a "port/..." key.
  virtual std::optional<std::string> port_text(std::string_view key) const;
  virtual std::optional<std::uint64_t> song_for_cue(std::uint8_t cue) const;

 protected:
  GameHook() = default;
  GameHook(const GameHook&) = default;
  GameHook& operator=(const GameHook&) = default;
};

// A handle of the shared hook list. Copies are further handles of the same list; the hooks are
// dropped with the last handle (drop_observer_list). A moved-from handle holds no list.
class HookList {
 public:
  // A new, empty list.
  HookList();

  std::size_t size() const;
  // The installed hooks' names, in list order.
  std::vector<std::string_view> names() const;
  // How many handles share this list.
  long handles() const { return shared_.use_count(); }

  // Asks each hook in list order, holding the list for reading, and stops at the first answer:
  // `question(const GameHook&)` returns an optional; nothing when no hook answers.
  template <typename Question>
  auto ask(Question&& question) const -> std::invoke_result_t<Question, const GameHook&> {
    const Borrow borrow(shared(), Use::Reading);
    for (const auto& hook : borrow.list->hooks) {
      if (auto answer = question(static_cast<const GameHook&>(*hook))) return answer;
    }
    return std::nullopt;
  }

 private:
  enum class Use : std::uint8_t { Free, Reading, Writing };
  struct Shared {
    std::vector<std::unique_ptr<GameHook>> hooks;
    Use use = Use::Free;
  };
  // Holds the list for one delivery, question or installation; refuses a list already in use.
  // It keeps its own reference, so a hook that drops a handle cannot end the list under it.
  struct Borrow {
    Borrow(const std::shared_ptr<Shared>& shared, Use use);
    ~Borrow();
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    std::shared_ptr<Shared> list;
  };

  const std::shared_ptr<Shared>& shared() const;

  std::shared_ptr<Shared> shared_;

  friend void install_hook(HookList& list, std::unique_ptr<GameHook> hook);
  friend void notify_hooks(const HookList& list, const GameEvent& event);
  friend void drop_observer_list(HookList handle);
};

// Replaces the first installed hook of the same name in its place, else appends.
void install_hook(HookList& list, std::unique_ptr<GameHook> hook);
// Calls on_event of every hook in list order with the same event.
void notify_hooks(const HookList& list, const GameEvent& event);
// Releases one handle; with the last one every installed hook is dropped.
void drop_observer_list(HookList handle);

// The built-in name-entry pages in the shape of the alphabet_pages answer: page i is label i with
// rows 5i to 5i + 4 (fewer when the rows run out).
std::vector<AlphabetPage> collect_alphabet_pages(std::span<const std::string> labels,
                                                 std::span<const std::u32string> rows);

// The songs of the music cues 0 to 5 when no hook chooses one.
inline constexpr std::array<std::uint64_t, 6> kCueSongs{1, 3, 11, 7, 61, 130};

// The song for a cue: the first hook's answer, else the cue table; nothing for a cue past the table
// that no hook answers.
std::optional<std::uint64_t> cue_song(const HookList& hooks, std::uint8_t cue);

}  // namespace game
