#pragma once

// Everything the game reports to its hooks. The variant's index is the event's number, its
// identity across the system. An event is built by its sender, lent to every hook and dropped.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "game-core/text/battle_result.hpp"
#include "game-core/text/enhancements.hpp"

namespace game {

struct GameEvent {
  // 0: once per game step, with the step counter after its increment.
  struct Frame {
    std::uint64_t step = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  // 1: the title screen became the phase.
  struct TitleShown {
    friend bool operator==(const TitleShown&, const TitleShown&) = default;
  };
  // 2: the name entry finished with this hero name.
  struct HeroNamed {
    std::string name;
    friend bool operator==(const HeroNamed&, const HeroNamed&) = default;
  };
  // 3: a field map was entered at cell (x, y).
  struct MapEntered {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t map = 0;
    friend bool operator==(const MapEntered&, const MapEntered&) = default;
  };
  // 4: a map exit was taken, just before MapEntered.
  struct ExitTaken {
    std::uint64_t old_map = 0;
    std::uint64_t exit = 0;
    std::uint64_t entry = 0;  // the fade value: 10 after a floor event, 15 after a wall event
    friend bool operator==(const ExitTaken&, const ExitTaken&) = default;
  };
  // 5: the player talked to an object that has no ROM script.
  struct TalkStarted {
    std::uint64_t value = 0;
    std::uint16_t message = 0;
    friend bool operator==(const TalkStarted&, const TalkStarted&) = default;
  };
  // 6: a message script started running (table key and script index).
  struct ScriptStarted {
    std::string table;
    std::uint64_t script = 0;
    friend bool operator==(const ScriptStarted&, const ScriptStarted&) = default;
  };
  // 7: a started message script ended.
  struct ScriptFinished {
    std::string table;
    std::uint64_t script = 0;
    friend bool operator==(const ScriptFinished&, const ScriptFinished&) = default;
  };
  // 8: a message instruction, before the hooks are asked for a replacement text.
  struct MessageStarted {
    std::string table;
    std::uint64_t script = 0;
    std::uint64_t offset = 0;  // of the instruction from the script's start
    std::uint8_t window = 0;
    friend bool operator==(const MessageStarted&, const MessageStarted&) = default;
  };
  // 9: Windows::open, before the slot is filled.
  struct WindowOpened {
    std::uint8_t window = 0;
    std::uint8_t kind = 0;
    std::uint32_t rect = 0;  // packed cells: x, y, width, height from the low byte
    friend bool operator==(const WindowOpened&, const WindowOpened&) = default;
  };
  // 10: Windows::close, before the slots are emptied.
  struct WindowClosed {
    bool one = false;  // false: all windows
    std::uint8_t window = 0;
    friend bool operator==(const WindowClosed&, const WindowClosed&) = default;
  };
  // 11: a song or sound is about to start.
  struct SongStarted {
    std::uint64_t song = 0;
    friend bool operator==(const SongStarted&, const SongStarted&) = default;
  };
  // 12: a story flag is about to change.
  struct FlagChanged {
    std::uint16_t flag = 0;
    bool set = false;
    friend bool operator==(const FlagChanged&, const FlagChanged&) = default;
  };
  // 13: the pause menu became the phase.
  struct MenuOpened {
    friend bool operator==(const MenuOpened&, const MenuOpened&) = default;
  };
  // 14: the pause menu closed back into the field.
  struct MenuClosed {
    friend bool operator==(const MenuClosed&, const MenuClosed&) = default;
  };
  // 15: the switches of an Enhanced game changed.
  struct ModeChanged {
    Enhancements enhancements;
    friend bool operator==(const ModeChanged&, const ModeChanged&) = default;
  };
  // 16: an event command opened a shop or event menu.
  struct EventMenuOpened {
    std::uint8_t shop_kind = 0;
    std::uint8_t shop_number = 0;
    friend bool operator==(const EventMenuOpened&, const EventMenuOpened&) = default;
  };
  // 17: that menu closed back into the field.
  struct EventMenuClosed {
    friend bool operator==(const EventMenuClosed&, const EventMenuClosed&) = default;
  };
  // 18: a touch battle started.
  struct BattleStarted {
    std::uint64_t object = 0;  // index of the touched object
    friend bool operator==(const BattleStarted&, const BattleStarted&) = default;
  };
  // 19: a battle ended and was dropped.
  struct BattleEnded {
    BattleOutcome outcome = BattleOutcome::Undecided;
    friend bool operator==(const BattleEnded&, const BattleEnded&) = default;
  };
  // 20: a save into a slot file begins.
  struct SaveStarted {
    friend bool operator==(const SaveStarted&, const SaveStarted&) = default;
  };
  // 21: a continue from the title begins.
  struct ContinueStarted {
    friend bool operator==(const ContinueStarted&, const ContinueStarted&) = default;
  };
  // 22: the save writer finished a job without error.
  struct SaveWritten {
    std::uint64_t job = 0;
    friend bool operator==(const SaveWritten&, const SaveWritten&) = default;
  };
  // 23: reading or writing a save or achievements file failed.
  struct SaveReport {
    std::string text;
    friend bool operator==(const SaveReport&, const SaveReport&) = default;
  };
  // 24: an achievement was unlocked.
  struct Achievement {
    std::string text;
    friend bool operator==(const Achievement&, const Achievement&) = default;
  };

  using Kind = std::variant<Frame, TitleShown, HeroNamed, MapEntered, ExitTaken, TalkStarted, ScriptStarted,
                            ScriptFinished, MessageStarted, WindowOpened, WindowClosed, SongStarted, FlagChanged,
                            MenuOpened, MenuClosed, ModeChanged, EventMenuOpened, EventMenuClosed, BattleStarted,
                            BattleEnded, SaveStarted, ContinueStarted, SaveWritten, SaveReport, Achievement>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> GameEvent(Case c) : kind(std::move(c)) {}

  // The event's number, 0 to 24.
  std::size_t number() const noexcept { return kind.index(); }

  Kind kind;
  friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

inline constexpr std::size_t kGameEventCount = 25;

namespace detail {
template <typename T, typename V>
struct EventNumber;
template <typename T, typename... Ts>
struct EventNumber<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr bool matches[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
      if (matches[i]) return i;
    return sizeof...(Ts);
  }();
};
}  // namespace detail

// The number of an event type, known at compile time.
template <typename T>
inline constexpr std::size_t event_number = detail::EventNumber<T, GameEvent::Kind>::value;

static_assert(std::variant_size_v<GameEvent::Kind> == kGameEventCount);
static_assert(event_number<GameEvent::Frame> == 0 && event_number<GameEvent::TitleShown> == 1 &&
              event_number<GameEvent::HeroNamed> == 2 && event_number<GameEvent::MapEntered> == 3 &&
              event_number<GameEvent::ExitTaken> == 4 && event_number<GameEvent::TalkStarted> == 5 &&
              event_number<GameEvent::ScriptStarted> == 6 && event_number<GameEvent::ScriptFinished> == 7 &&
              event_number<GameEvent::MessageStarted> == 8 && event_number<GameEvent::WindowOpened> == 9 &&
              event_number<GameEvent::WindowClosed> == 10 && event_number<GameEvent::SongStarted> == 11 &&
              event_number<GameEvent::FlagChanged> == 12 && event_number<GameEvent::MenuOpened> == 13 &&
              event_number<GameEvent::MenuClosed> == 14 && event_number<GameEvent::ModeChanged> == 15 &&
              event_number<GameEvent::EventMenuOpened> == 16 && event_number<GameEvent::EventMenuClosed> == 17 &&
              event_number<GameEvent::BattleStarted> == 18 && event_number<GameEvent::BattleEnded> == 19 &&
              event_number<GameEvent::SaveStarted> == 20 && event_number<GameEvent::ContinueStarted> == 21 &&
              event_number<GameEvent::SaveWritten> == 22 && event_number<GameEvent::SaveReport> == 23 &&
              event_number<GameEvent::Achievement> == 24);

}  // namespace game
