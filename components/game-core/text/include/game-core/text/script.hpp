#pragma once

// The message-script runner: executes one script of a text table a frame at a time against the
// window manager and the buttons. It opens and fills windows, lets text appear one character a
// frame in message windows, waits for keys, runs list choices, keeps eight 16-bit registers and
// lets the hooks replace a ROM message with a text of their own.
//
// The owner calls `start`, then `step` once per game step until it reports that the script has
// finished, and reads the registers.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/rom.hpp"
#include "formats/script.hpp"
#include "platform/buttons.hpp"

namespace game {

class Windows;

struct ScriptError {
  // The bytes of an instruction or a message did not decode.
  struct Decode {
    formats::ScriptDecodeError source;
    friend bool operator==(const Decode&, const Decode&) = default;
  };
  // A string number the script asked for that its table does not have (or that is empty).
  struct NoSuchString {
    std::uint64_t index = 0;
    friend bool operator==(const NoSuchString&, const NoSuchString&) = default;
  };
  using Kind = std::variant<Decode, NoSuchString>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> ScriptError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const ScriptError&, const ScriptError&) = default;
};
std::string to_string(const ScriptError& e);

enum class ScriptWait : std::uint8_t {
  Run = 0,        // executes instructions and tokens until something waits
  Delay = 1,      // counts `counter` down to 1, then runs
  Countdown = 2,  // as Delay, emptying every window slot (quietly) when the counter passes 2
  KeyWait = 3,    // parameters: mask, cancel flag
  Choice = 4,     // parameters: cancel flag, coded, mask; the cursor
  PageWait = 5,   // a character did not fit the text window's page: `counter`, the kept character
  Done = 6,       // reports finished without running
};

struct CallFrame {
  std::uint64_t script = 0;    // index in the runner's table
  std::uint64_t start = 0;     // the string's ROM position
  std::uint64_t position = 0;  // of the next unit to decode
  bool in_message = false;
  friend bool operator==(const CallFrame&, const CallFrame&) = default;
};

// Sound numbers the runner plays through the window manager.
inline constexpr std::uint8_t kSoundCursor = 0x40;   // a choice's cursor moved
inline constexpr std::uint8_t kSoundNext = 0x41;     // A continued a page or a plain key wait
inline constexpr std::uint8_t kSoundConfirm = 0x47;  // A in a choice or masked key wait; Start in masked waits

// Pressed keys as the cartridge's scripts see them: 1 A, 2 B, 4 Select, 8 Start, 0x10 right,
// 0x20 left, 0x40 up, 0x80 down, 0x100 R, 0x200 L.
std::uint16_t cartridge_keys(platform::ButtonSet pressed) noexcept;

// The masked rules of a key wait from Select down to L (without the A and Start-with-mask-1 rules and
// without sounds): the value r0 takes for these pressed keys (cartridge order), or nothing.
std::optional<std::uint16_t> key_wait_result(std::uint8_t mask, std::uint16_t keys) noexcept;

// A register value as the number of a message (`Code31` styles 0 to 3): its last `width` of five
// decimal positions (width 1 to 5, else an empty text) in full-width digits. Style 0 leaves leading
// zeros out (the ones digit always stays), 1 writes them as "０", 2 leaves them out and pads the end
// with U+3000 to `width` characters, 3 writes them as U+3000. Any other style gives an empty text.
std::u32string format_script_number(std::uint16_t value, std::uint8_t width, std::uint8_t style);

class ScriptRunner {
 public:
  // Units one step executes at most: an instruction or message token is one, and the work one does
  // beyond that counts too (each entry of a switch table read, each line a frozen window copies,
  // each token of a replacement text, each token of the ROM message it passes over). Far more than
  // a script runs between two waits, so only one that loops without waiting meets it, and it then
  // goes on at the next step instead of hanging this one.
  static constexpr std::uint32_t kStepBudget = 16'384;
  // Call frames at most. A deeper Call is not made: the step ends there and the script goes on
  // after the Call at the next step.
  static constexpr std::size_t kCallDepthLimit = 64;

  // A runner over the strings of one text table; done, with no script, the Suspend countdown 3,
  // slow close on and quick close off, as the screens build theirs.
  ScriptRunner(std::string table, extraction::StringPositions strings);

  // The ROM position of string n: nothing outside the table or for an empty entry.
  std::optional<std::uint64_t> entry(std::uint64_t n) const noexcept;
  // Makes string n the script to run from the next step: one call frame, r0 to r7 cleared (the
  // saved set stays), pending tokens dropped. A missing string changes nothing.
  [[nodiscard]] base::Expected<void, ScriptError> start(std::uint64_t n);
  // One frame of the script: true once it has finished. `rom` is the image the positions point into.
  // A jump, switch or compare whose target lies outside the image is a decode error (UnexpectedEnd
  // at the instruction), never a wrapped position. An error leaves the runner where it stopped.
  [[nodiscard]] base::Expected<bool, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                       Windows& windows);

  // Puts the characters of a UTF-8 text before whatever message text is pending.
  void push_text(std::string_view text);
  // Starts a choice on the current window.
  void choose(bool cancel, bool coded, std::uint8_t mask, Windows& windows);
  // Starts a coded choice on window n without a script: the stack and pending tokens are dropped.
  void choose_in(std::uint8_t window, bool cancel, std::uint8_t mask, Windows& windows);

  std::string_view table() const noexcept { return table_; }
  const extraction::StringPositions& strings() const noexcept { return strings_; }
  std::optional<std::uint64_t> pending_start() const noexcept { return pending_start_; }
  std::optional<std::uint64_t> running() const noexcept { return running_; }
  const std::vector<CallFrame>& stack() const noexcept { return stack_; }
  // Next token last.
  const std::vector<formats::MessageToken>& pending_tokens() const noexcept { return pending_tokens_; }

  ScriptWait wait() const noexcept { return wait_; }
  bool finished() const noexcept { return wait_ == ScriptWait::Done; }
  // The wait's parameter bytes: key wait (mask, cancel flag), choice (cancel flag, coded, mask).
  const std::array<std::uint8_t, 3>& wait_parameters() const noexcept { return parameters_; }
  std::uint32_t counter() const noexcept { return counter_; }
  std::uint64_t cursor() const noexcept { return cursor_; }
  // The character a page wait holds back.
  char32_t kept_character() const noexcept { return kept_; }

  std::array<std::uint16_t, 8>& registers() noexcept { return registers_; }
  const std::array<std::uint16_t, 8>& registers() const noexcept { return registers_; }
  std::array<std::uint16_t, 8>& saved() noexcept { return saved_; }
  const std::array<std::uint16_t, 8>& saved() const noexcept { return saved_; }

  std::uint32_t suspend_frames() const noexcept { return suspend_frames_; }
  void set_suspend_frames(std::uint32_t frames) noexcept { suspend_frames_ = frames; }
  std::uint16_t previous_buttons() const noexcept { return previous_buttons_; }
  void set_previous_buttons(platform::ButtonSet buttons) noexcept;
  bool translated() const noexcept { return translated_; }
  void set_translated(bool on) noexcept { translated_ = on; }
  bool slow_close() const noexcept { return slow_close_; }
  void set_slow_close(bool on) noexcept { slow_close_ = on; }
  bool quick_close() const noexcept { return quick_close_; }
  void set_quick_close(bool on) noexcept { quick_close_ = on; }
  // Frames a CloseWindow waits; unset, 2 with slow close on (quick close off) while a window is
  // still open, else 1.
  std::optional<std::uint32_t> close_wait() const noexcept { return close_wait_; }
  void set_close_wait(std::optional<std::uint32_t> frames) noexcept { close_wait_ = frames; }
  std::uint8_t current_window() const noexcept { return current_window_; }
  void set_current_window(std::uint8_t n) noexcept { current_window_ = n; }
  std::uint8_t text_window() const noexcept { return text_window_; }
  void set_text_window(std::uint8_t n) noexcept { text_window_ = n; }

  // Units one step may execute; kStepBudget unless lowered (the fuzz target runs with less).
  void set_step_budget(std::uint32_t units) noexcept { budget_ = units; }
  // Units the last step executed (0 for a step that only counted a wait down).
  std::uint32_t last_step_units() const noexcept { return last_step_units_; }

 private:
  // Executes units while the state is run, at most the budget.
  base::Expected<void, ScriptError> run(formats::RomImage rom, Windows& windows);
  // The units the instruction cost beyond its own.
  base::Expected<std::uint64_t, ScriptError> execute(const formats::ScriptInstruction& instruction,
                                                     std::uint64_t position, formats::RomImage rom, Windows& windows,
                                                     bool& deferred);
  void handle_token(const formats::MessageToken& token, Windows& windows);
  // Moves the top frame to the instruction's position plus a signed offset.
  base::Expected<void, ScriptError> jump(const formats::ScriptInstruction& instruction, std::uint64_t position,
                                         formats::RomImage rom);
  // Plays `text` instead of the ROM message, which the next units pass over (its leading window
  // choices still count). The tokens made, as units.
  std::uint64_t replace_message(std::string_view text);

  void key_wait(std::uint16_t keys, Windows& windows);
  void choice(std::uint16_t keys, Windows& windows);
  void page_wait(std::uint16_t keys, Windows& windows);
  void wait_frames(std::uint32_t frames) noexcept;
  void blink_more_marker(std::uint8_t window, Windows& windows);

  std::string table_;
  extraction::StringPositions strings_;
  std::optional<std::uint64_t> pending_start_;
  std::optional<std::uint64_t> running_;
  std::vector<CallFrame> stack_;
  std::vector<formats::MessageToken> pending_tokens_;
  ScriptWait wait_ = ScriptWait::Done;
  std::array<std::uint8_t, 3> parameters_{};
  char32_t kept_ = 0;
  std::uint32_t counter_ = 0;
  std::uint64_t cursor_ = 0;
  std::array<std::uint16_t, 8> registers_{};
  std::array<std::uint16_t, 8> saved_{};
  std::uint32_t suspend_frames_ = 3;
  std::uint16_t previous_buttons_ = 0;
  bool translated_ = false;
  bool skipping_ = false;      // the ROM message under a replacement is still being passed over
  bool skip_leading_ = false;  // no token but window choices passed over yet
  bool slow_close_ = true;
  bool quick_close_ = false;
  std::uint8_t current_window_ = 0;
  std::uint8_t text_window_ = 0;
  std::optional<std::uint32_t> close_wait_;
  std::uint32_t budget_ = kStepBudget;
  std::uint32_t last_step_units_ = 0;
};

}  // namespace game

BASE_FORMAT_WITH_TO_STRING(game::ScriptError);
