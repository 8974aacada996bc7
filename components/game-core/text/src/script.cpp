/*
 * Interprets the ROM's script bytecode for one text table, one frame per step. ScriptRunner keeps
 * a call stack of frames (string number, start, position, in-message flag), eight 16-bit registers
 * and a wait state, all reset by start(). Each step() turns newly pressed buttons into cartridge
 * key bits, advances any wait, then runs instructions and message tokens until something waits,
 * the unit budget is spent or the stack empties. When Windows supplies a replacement text for a
 * message, its tokens are served from a reversed pending stack while the ROM message is skipped.
 * Results of key waits and choices go to registers 0 and 1.
 */
#include "game-core/text/script.hpp"

#include <algorithm>
#include <limits>

#include "formats/tokens.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

namespace key {
// One bit per cartridge key. kCartridgeKey, key_wait_result and the wait handlers all test these
// bits.
constexpr std::uint16_t kA = 0x001;
constexpr std::uint16_t kB = 0x002;
constexpr std::uint16_t kSelect = 0x004;
constexpr std::uint16_t kStart = 0x008;
constexpr std::uint16_t kRight = 0x010;
constexpr std::uint16_t kLeft = 0x020;
constexpr std::uint16_t kUp = 0x040;
constexpr std::uint16_t kDown = 0x080;
constexpr std::uint16_t kR = 0x100;
constexpr std::uint16_t kL = 0x200;
}  // namespace key

// The cartridge's key bit of each of the game's ten buttons, by button number.
constexpr std::array<std::uint16_t, 10> kCartridgeKey{
    key::kUp, key::kDown, key::kLeft, key::kRight, key::kA, key::kB, key::kStart, key::kSelect, key::kL, key::kR,
};

// Full-width digits are consecutive code points, so adding a digit value to this zero gives that
// digit.
constexpr char32_t kFullWidthZero = U'\uFF10';
constexpr char32_t kPaddingSpace = U'\u3000';

// Number text of a translated {varA:B}: plain digits, right-aligned with spaces to max(B, 1).
std::u32string plain_number(std::uint16_t value, std::uint8_t width) {
  std::u32string digits;
  do {
    digits.insert(digits.begin(), static_cast<char32_t>(U'0' + value % 10));
    value = static_cast<std::uint16_t>(value / 10);
  } while (value != 0);
  const std::size_t least = std::max<std::size_t>(width, 1);
  if (digits.size() < least) digits.insert(0, least - digits.size(), U' ');
  return digits;
}

std::u32string number_text(std::uint16_t value, std::uint8_t width, std::uint8_t style) {
  constexpr std::uint8_t kPlain = 255;  // only translated texts carry it
  return style == kPlain ? plain_number(value, width) : format_script_number(value, width, style);
}

ScriptError decode_error(formats::ScriptDecodeError e) { return ScriptError{ScriptError::Decode{std::move(e)}}; }

// A register operand is masked with 7, so any register byte picks one of the eight registers.
std::uint16_t operand_value(const formats::ScriptOperand& operand, const std::array<std::uint16_t, 8>& registers) {
  if (const auto* immediate = std::get_if<formats::Immediate>(&operand)) return immediate->value;
  return registers[std::get<formats::RegisterNumber>(operand).number & 7u];
}

// Op 0 adds, 1 subtracts, 2 multiplies, and any other op divides. Results wrap to 16 bits, e.g. 3
// - 5 = 65534, and division by zero gives 0.
std::uint16_t arithmetic(std::uint8_t op, std::uint16_t a, std::uint16_t b) {
  switch (op) {
    case 0:
      return static_cast<std::uint16_t>(a + b);
    case 1:
      return static_cast<std::uint16_t>(a - b);
    case 2:
      return static_cast<std::uint16_t>(std::uint32_t{a} * b);
    default:
      return b == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(a / b);
  }
}

// Relation 0 tests equality, 1 tests greater, and any other value tests less.
bool holds(std::uint8_t relation, std::uint16_t value, std::uint16_t other) {
  switch (relation) {
    case 0:
      return value == other;
    case 1:
      return value > other;
    default:
      return value < other;
  }
}

}  // namespace

std::string to_string(const ScriptError& e) {
  return std::visit(base::Overloaded{
                        [](const ScriptError::Decode& d) { return formats::to_string(d.source); },
                        [](const ScriptError::NoSuchString& n) { return fmt::format("no script string {}", n.index); },
                    },
                    e.kind);
}

// Button number b maps to kCartridgeKey[b]; for example button 0 sets the Up bit.
std::uint16_t cartridge_keys(platform::ButtonSet pressed) noexcept {
  std::uint16_t keys = 0;
  for (std::uint8_t b = 0; b < kCartridgeKey.size(); ++b) {
    if (pressed.contains(platform::Button{b})) keys = static_cast<std::uint16_t>(keys | kCartridgeKey[b]);
  }
  return keys;
}

// The mask decides which keys count, and the order of the checks sets priority. With mask 6:
// Select gives 0, Start 128, Right 16, Left 8, R 4, L 2. With mask 5 and both L and R pressed, R
// wins with 4. Masks 0 and 1 never produce a result here.
std::optional<std::uint16_t> key_wait_result(std::uint8_t mask, std::uint16_t keys) noexcept {
  const auto pressed = [keys](std::uint16_t k) { return (keys & k) != 0; };
  const bool m6 = mask == 6;
  if (pressed(key::kSelect) && m6) return 0;
  if (pressed(key::kStart) && m6) return 128;
  if (pressed(key::kRight) && m6) return 16;
  if (pressed(key::kLeft) && (mask == 5 || m6)) return 8;
  if (pressed(key::kR) && (mask == 2 || mask == 4 || mask == 5 || m6)) return 4;
  if (pressed(key::kL) && (mask == 2 || mask == 3 || mask == 5 || m6)) return 2;
  return std::nullopt;
}

// Example: 42 with width 4 splits into digits 0,0,0,4,2 and reads the last four. Style 0 gives
// "４２", style 1 "０４２", style 3 an ideographic space then "４２", and style 2 "４２" followed by two
// ideographic spaces. The ones digit always shows, so 0 prints "０". A width narrower than the
// number drops high digits: 123 with width 2 gives "２３". A width above 5 or a style above 3 gives
// empty text.
std::u32string format_script_number(std::uint16_t value, std::uint8_t width, std::uint8_t style) {
  constexpr std::size_t kPositions = 5;  // ten-thousands to ones: every u16 fits
  if (width < 1 || width > kPositions || style > 3) return {};
  std::array<unsigned, kPositions> digits{};
  unsigned rest = value;
  for (std::size_t i = kPositions; i-- > 0;) {
    digits[i] = rest % 10;
    rest /= 10;
  }
  std::u32string text;
  bool leading = true;
  for (std::size_t i = kPositions - width; i < kPositions; ++i) {
    if (leading && digits[i] == 0 && i + 1 < kPositions) {
      if (style == 1) text.push_back(kFullWidthZero);
      if (style == 3) text.push_back(kPaddingSpace);
      continue;
    }
    leading = false;
    text.push_back(kFullWidthZero + digits[i]);
  }
  if (style == 2) text.append(width - text.size(), kPaddingSpace);
  return text;
}

ScriptRunner::ScriptRunner(std::string table, extraction::StringPositions strings)
    : table_(std::move(table)), strings_(std::move(strings)) {}

// A zero position marks a table slot with no string.
std::optional<std::uint64_t> ScriptRunner::entry(std::uint64_t n) const noexcept {
  if (n >= strings_.size() || strings_[n] == 0) return std::nullopt;
  return strings_[n];
}

// Sets up one frame at the string start. pending_start_ makes the next step report ScriptStarted.
base::Expected<void, ScriptError> ScriptRunner::start(std::uint64_t n) {
  const auto position = entry(n);
  if (!position) return base::unexpected(ScriptError{ScriptError::NoSuchString{n}});
  stack_.assign(1, CallFrame{n, *position, *position, false});
  registers_.fill(0);
  pending_tokens_.clear();
  translated_ = false;
  skipping_ = false;
  pending_start_ = n;
  wait_ = ScriptWait::Run;
  return {};
}

// Stores the held buttons, so a button already down is not taken as a new press at the next step.
void ScriptRunner::set_previous_buttons(platform::ButtonSet buttons) noexcept {
  previous_buttons_ = static_cast<std::uint16_t>(buttons.bits & platform::ButtonSet::kGameMask);
}

// Returns true only once the script is Done, and from then on every call returns true.
base::Expected<bool, ScriptError> ScriptRunner::step(formats::RomImage rom, platform::ButtonSet buttons,
                                                     Windows& windows) {
  const auto held = static_cast<std::uint16_t>(buttons.bits & platform::ButtonSet::kGameMask);
  // Only buttons pressed since the last step count; holding a key does not repeat it.
  const std::uint16_t keys = cartridge_keys(platform::ButtonSet{static_cast<std::uint32_t>(held & ~previous_buttons_)});
  previous_buttons_ = held;
  last_step_units_ = 0;

  if (pending_start_) {
    running_ = std::exchange(pending_start_, std::nullopt);
    windows.notify(GameEvent::ScriptStarted{table_, *running_});
  }

  switch (wait_) {
    // Example: wait_frames(3) makes two steps return false (3 to 2, then 2 to 1); the third step
    // runs the script. With wait_frames(1) the script runs at the very next step.
    case ScriptWait::Delay:
      if (counter_ > 1) {
        --counter_;
        return false;
      }
      wait_ = ScriptWait::Run;
      break;
    case ScriptWait::Countdown:
      if (counter_ > 1) {
        // The windows close quietly one step before the countdown lets the script run again.
        if (counter_ == 2) windows.close_all_quietly();
        --counter_;
        return false;
      }
      wait_ = ScriptWait::Run;
      break;
    // These handlers either leave the wait as it is or end it with wait_frames(1) or Run. Only Run
    // goes on to run the script in this same step.
    case ScriptWait::KeyWait:
      key_wait(keys, windows);
      break;
    case ScriptWait::Choice:
      choice(keys, windows);
      break;
    case ScriptWait::PageWait:
      page_wait(keys, windows);
      break;
    case ScriptWait::Run:
    case ScriptWait::Done:
      break;
  }

  if (wait_ == ScriptWait::Run) {
    if (auto ran = run(rom, windows); !ran) return base::unexpected(std::move(ran.error()));
  }
  if (wait_ != ScriptWait::Done) return false;
  // running_ is cleared here, so ScriptFinished is reported once per start.
  if (running_) {
    const std::uint64_t n = *std::exchange(running_, std::nullopt);
    windows.notify(GameEvent::ScriptFinished{table_, n});
  }
  return true;
}

// Runs units until the wait state leaves Run, the stack empties or the budget is reached.
base::Expected<void, ScriptError> ScriptRunner::run(formats::RomImage rom, Windows& windows) {
  // A unit is one instruction or token, plus what it costs beyond that: the entries of a switch
  // table read, the lines a frozen window copies, the tokens a replacement text makes. The count is
  // kept for the owner however the step ends.
  struct Counted {
    // The budget is checked before each unit, but switch entries and execute's extra units are
    // added after it. A step can therefore end above budget_.
    std::uint64_t units = 0;
    std::uint32_t& last;
    ~Counted() {
      last = static_cast<std::uint32_t>(std::min<std::uint64_t>(units, std::numeric_limits<std::uint32_t>::max()));
    }
  } counted{0, last_step_units_};
  std::uint64_t& units = counted.units;
  while (wait_ == ScriptWait::Run) {
    if (stack_.empty()) {
      wait_ = ScriptWait::Done;
      break;
    }
    if (units >= budget_) return {};  // the script goes on at the next step
    ++units;
    CallFrame& top = stack_.back();
    // Order of sources inside a message: first skip the ROM message, then serve pending tokens,
    // then close a translated message, else decode the next ROM token.
    if (top.in_message) {
      if (skipping_) {
        // The ROM message under a replacement, passed over a token a unit; only the window choices
        // before its first other token count.
        const auto token = formats::decode_message_token(rom, static_cast<std::size_t>(top.position));
        if (!token) return base::unexpected(decode_error(token.error()));
        top.position = token->next;
        if (const auto* window = std::get_if<formats::MessageToken::Code28>(&token->value.kind)) {
          // Only window choices before any other token change text_window_, matching the rule in
          // the template export that drops a leading window code.
          if (skip_leading_) text_window_ = window->value;
        } else {
          skip_leading_ = false;
          if (std::holds_alternative<formats::MessageToken::End>(token->value.kind)) skipping_ = false;
        }
      } else if (!pending_tokens_.empty()) {
        // pending_tokens_ is kept reversed, so back() is the next token to show.
        const formats::MessageToken token = std::move(pending_tokens_.back());
        pending_tokens_.pop_back();
        handle_token(token, windows);
      } else if (translated_) {
        // The ROM message's end was passed when the replacement was taken.
        translated_ = false;
        top.in_message = false;
      } else {
        const auto token = formats::decode_message_token(rom, static_cast<std::size_t>(top.position));
        if (!token) return base::unexpected(decode_error(token.error()));
        top.position = token->next;
        handle_token(token->value, windows);
      }
      continue;
    }
    const std::uint64_t position = top.position;
    const auto instruction = formats::decode_script_instruction(rom, static_cast<std::size_t>(position));
    if (!instruction) return base::unexpected(decode_error(instruction.error()));
    top.position = instruction->next;
    if (const auto* table = std::get_if<formats::ScriptInstruction::Switch>(&instruction->value.kind)) {
      // Each switch table entry costs one more unit.
      units += table->offsets.size();
    }
    bool step_ends = false;
    auto done = execute(instruction->value, position, rom, windows, step_ends);
    if (!done) return base::unexpected(std::move(done.error()));
    units += *done;
    // step_ends is set by a Call at the depth limit. The step returns with the wait state
    // unchanged.
    if (step_ends) return {};
  }
  return {};
}

void ScriptRunner::wait_frames(std::uint32_t frames) noexcept {
  wait_ = ScriptWait::Delay;
  counter_ = frames;
}

// Characters are pushed last first, on top of any pending tokens, so the whole text shows before
// what was already pending. Example: "ab" pushes 'b' then 'a', and 'a' comes out first.
void ScriptRunner::push_text(std::string_view text) {
  std::u32string chars;
  detail::for_each_char(text, [&chars](char32_t c) { chars.push_back(c); });
  for (auto it = chars.rbegin(); it != chars.rend(); ++it)
    pending_tokens_.emplace_back(formats::MessageToken::Char{*it});
}

void ScriptRunner::handle_token(const formats::MessageToken& token, Windows& windows) {
  using Token = formats::MessageToken;
  std::visit(base::Overloaded{
                 [&](const Token::Char& t) {
                   const std::uint8_t w = text_window_;
                   // When the page is full, the character is held in kept_ and shown by page_wait
                   // after the page turns.
                   if (windows.page_full(w, t.c)) {
                     wait_ = ScriptWait::PageWait;
                     counter_ = 0;
                     kept_ = t.c;
                     return;
                   }
                   windows.put_char(w, t.c);
                   const Window* slot = windows.slot(w);
                   if (slot != nullptr && slot->is_message_window()) {
                     // Message text appears one character a frame.
                     windows.unfreeze(w);
                     wait_frames(1);
                   }
                 },
                 [&](const Token::NewLine&) { windows.line_break(text_window_); },
                 [&](const Token::Code28& t) { text_window_ = t.value; },
                 [&](const Token::Code30&) { push_text(windows.hero_name()); },
                 [&](const Token::Code31& t) {
                   // A translated text may name any register byte; the ROM's operands are masked the same way.
                   const std::u32string text = number_text(registers_[t.a & 7u], t.b, t.c);
                   for (auto it = text.rbegin(); it != text.rend(); ++it)
                     pending_tokens_.emplace_back(Token::Char{*it});
                 },
                 [&](const Token::End&) { stack_.back().in_message = false; },
                 [](const Token::Other&) {},
             },
             token.kind);
}

// Runs one decoded instruction. It returns the extra units it cost beyond the instruction itself
// and sets step_ends when the step must stop.
base::Expected<std::uint64_t, ScriptError> ScriptRunner::execute(const formats::ScriptInstruction& instruction,
                                                                 std::uint64_t position, formats::RomImage rom,
                                                                 Windows& windows, bool& step_ends) {
  using I = formats::ScriptInstruction;
  using Result = base::Expected<std::uint64_t, ScriptError>;
  const auto jumped = [&]() -> Result {
    if (auto done = jump(instruction, position, rom); !done) return base::unexpected(std::move(done.error()));
    return 0;
  };
  return std::visit(
      base::Overloaded{
          [&](const I::End&) -> Result {
            // Popping returns control to the caller's frame, whose position is already past its
            // Call.
            stack_.pop_back();
            if (stack_.empty()) wait_ = ScriptWait::Done;
            return {};
          },
          [](const I::Nop&) -> Result { return {}; },
          [](const I::Skip&) -> Result { return {}; },
          [](const I::Other&) -> Result { return {}; },
          [&](const I::OpenWindow& i) -> Result {
            const std::uint32_t rect = windows.place(table_, stack_.back().script, i.window, i.kind, i.rect);
            windows.open(i.window, i.kind, rect, i.extra);
            current_window_ = i.window;
            wait_frames(1);
            return {};
          },
          [&](const I::Suspend& i) -> Result {
            // A value below 16 also clears every register before the countdown of suspend_frames_.
            if (i.value < 16) registers_.fill(0);
            wait_ = ScriptWait::Countdown;
            counter_ = suspend_frames_;
            return {};
          },
          [&](const I::CloseWindow& i) -> Result {
            windows.close(i.window.has_value(), i.window.value_or(0xFF));
            const auto& slots = windows.slots();
            const bool any_open = std::any_of(slots.begin(), slots.end(), [](const Window& w) { return w.in_use(); });
            // close_wait_ overrides the choice when set. Otherwise the wait is 2 frames when slow
            // closing is on, quick closing is off and some window is still in use, else 1 frame.
            wait_frames(close_wait_.value_or(slow_close_ && !quick_close_ && any_open ? 2 : 1));
            return {};
          },
          [&](const I::ShowWindow& i) -> Result {
            if (i.window) {
              windows.show(true, *i.window);
              current_window_ = *i.window;
            } else {
              windows.show(false, 0xFF);
              // With no window given, the highest-numbered existing slot becomes current. If none
              // exists, current_window_ is unchanged.
              for (std::uint8_t n = kWindowSlots; n-- > 0;) {
                if (windows.slot(n) != nullptr) {
                  current_window_ = n;
                  break;
                }
              }
            }
            wait_frames(1);
            return {};
          },
          [&](const I::WaitInput& i) -> Result {
            windows.unfreeze(current_window_);
            wait_ = ScriptWait::KeyWait;
            // For a key wait, parameters_ holds the mask, then the cancel flag.
            parameters_ = {i.mask, static_cast<std::uint8_t>(i.flag), 0};
            counter_ = 0;
            return {};
          },
          [&](const I::Choice& i) -> Result {
            // A high nibble of 0x10 allows cancelling with B. This choice returns no key codes.
            choose((i.value & 0xF0) == 0x10, false, 0, windows);
            return {};
          },
          [&](const I::ChoiceWithFlag& i) -> Result {
            choose(i.flag, true, i.mask, windows);
            return {};
          },
          [&](const I::Switch&) -> Result { return jumped(); },
          [&](const I::Jump&) -> Result { return jumped(); },
          [&](const I::CompareImmediate&) -> Result { return jumped(); },
          [&](const I::CompareRegisters&) -> Result { return jumped(); },
          [&](const I::SetRegister& i) -> Result {
            registers_[i.register_ & 7u] = i.value;
            return {};
          },
          [&](const I::SetRegisterByte& i) -> Result {
            registers_[i.register_ & 7u] = i.value;
            return {};
          },
          [&](const I::CopyRegister& i) -> Result {
            registers_[i.register_ & 7u] = registers_[i.source & 7u];
            return {};
          },
          [&](const I::SaveRegisters&) -> Result {
            saved_ = registers_;
            return {};
          },
          [&](const I::RestoreRegisters&) -> Result {
            registers_ = saved_;
            return {};
          },
          [&](const I::Arithmetic& i) -> Result {
            std::uint16_t& r = registers_[i.register_ & 7u];
            r = arithmetic(i.op, r, operand_value(i.operand, registers_));
            return {};
          },
          [&](const I::SelectWindow& i) -> Result {
            windows.freeze(i.window);
            current_window_ = i.window;
            const Window* frozen = windows.slot(i.window);
            return frozen != nullptr ? frozen->lines.size() : 0;  // the lines the freeze copied
          },
          [&](const I::ClearWindow& i) -> Result {
            windows.clear(i.window);
            wait_frames(1);
            return {};
          },
          [&](const I::ShowPicture& i) -> Result {
            windows.show_picture(i.window, i.a, i.b);
            wait_frames(1);
            return {};
          },
          [&](const I::ShowPictureFromRegisters& i) -> Result {
            const auto byte = [this](std::uint8_t r) {
              return static_cast<std::uint8_t>(std::min<std::uint16_t>(registers_[r & 7u], 255));
            };
            windows.show_picture(i.window, byte(i.a), byte(i.b));
            wait_frames(1);
            return {};
          },
          [&](const I::MessageStart&) -> Result {
            CallFrame& top = stack_.back();
            top.in_message = true;
            text_window_ = current_window_;
            // The offset is from the string start to this MessageStart. Together with the table
            // and script number it is the key Windows uses to look up a replacement text.
            const std::uint64_t offset = position - top.start;
            const std::uint64_t script = top.script;
            windows.notify(GameEvent::MessageStarted{table_, script, offset, current_window_});
            // A replacement costs one unit per token it makes.
            if (const auto text = windows.message_text(table_, script, offset)) return replace_message(*text);
            return {};
          },
          [&](const I::Call& i) -> Result {
            const auto start = entry(i.string);
            if (!start) return base::unexpected(ScriptError{ScriptError::NoSuchString{i.string}});
            // At the depth limit no frame is pushed, and the Call has already been passed.
            if (stack_.size() >= kCallDepthLimit) {
              step_ends = true;
              return {};
            }
            stack_.push_back(CallFrame{i.string, *start, *start, false});
            return {};
          },
          [&](const I::SetFlag& i) -> Result {
            windows.set_flag(operand_value(i.flag, registers_), i.set);
            return {};
          },
          [&](const I::TestFlag& i) -> Result {
            registers_[i.register_ & 7u] = windows.has_flag(operand_value(i.flag, registers_)) ? 1 : 0;
            return {};
          },
          [&](const I::PlaySound& i) -> Result {
            windows.play_sound(i.sound);
            return {};
          },
          [&](const I::Wait& i) -> Result {
            // A zero frame count does not wait at all.
            if (i.frames != 0) wait_frames(i.frames);
            return {};
          },
      },
      instruction.kind);
}

// Moves the top frame to a jump target. When the condition fails, or a switch index is past its
// table, execution simply goes on with the next instruction.
base::Expected<void, ScriptError> ScriptRunner::jump(const formats::ScriptInstruction& instruction,
                                                     std::uint64_t position, formats::RomImage rom) {
  using I = formats::ScriptInstruction;
  std::optional<std::uint16_t> offset =
      std::visit(base::Overloaded{
                     [](const I::Jump& i) -> std::optional<std::uint16_t> { return i.target; },
                     [this](const I::Switch& i) -> std::optional<std::uint16_t> {
                       const std::uint16_t index = registers_[i.register_ & 7u];
                       if (index >= i.offsets.size()) return std::nullopt;
                       return i.offsets[index];
                     },
                     [this](const I::CompareImmediate& i) -> std::optional<std::uint16_t> {
                       if (!holds(i.relation, registers_[i.register_ & 7u], i.value)) return std::nullopt;
                       return i.target;
                     },
                     [this](const I::CompareRegisters& i) -> std::optional<std::uint16_t> {
                       if (!holds(i.relation, registers_[i.register_ & 7u], registers_[i.other & 7u]))
                         return std::nullopt;
                       return i.target;
                     },
                     [](const auto&) -> std::optional<std::uint16_t> { return std::nullopt; },
                 },
                 instruction.kind);
  if (!offset || stack_.empty()) return {};
  // The offset is signed: a target outside the image is a broken jump, never a wrapped position.
  const std::int64_t target = static_cast<std::int64_t>(position) + static_cast<std::int16_t>(*offset);
  if (target < 0 || static_cast<std::uint64_t>(target) >= rom.size()) {
    stack_.back().position = position;  // stopped at the jump
    return base::unexpected(
        decode_error(formats::ScriptDecodeError::UnexpectedEnd{static_cast<std::size_t>(position)}));
  }
  stack_.back().position = static_cast<std::uint64_t>(target);
  return {};
}

// Tokens are stored reversed so back() is the first one. The ROM message is then skipped, and
// translated_ closes the message once the pending tokens run out.
std::uint64_t ScriptRunner::replace_message(std::string_view text) {
  const std::vector<formats::MessageToken> tokens = formats::parse_translated_text(text);
  pending_tokens_.assign(tokens.rbegin(), tokens.rend());
  translated_ = true;
  // The ROM message is passed over before the first of these tokens shows, a token a unit.
  skipping_ = true;
  skip_leading_ = true;
  return tokens.size();
}

void ScriptRunner::choose(bool cancel, bool coded, std::uint8_t mask, Windows& windows) {
  const std::uint8_t w = current_window_;
  windows.unfreeze(w);
  const std::uint64_t lines = windows.line_count(w);
  // The window's list cursor is clamped to its last line; an empty window gives 0.
  cursor_ = std::min(windows.list_cursor(w), lines > 0 ? lines - 1 : 0);
  windows.set_cursor(w, 1, cursor_);
  wait_ = ScriptWait::Choice;
  // For a choice, parameters_ holds cancel, coded and mask, a different layout from the key
  // wait's.
  parameters_ = {static_cast<std::uint8_t>(cancel), static_cast<std::uint8_t>(coded), mask};
}

void ScriptRunner::choose_in(std::uint8_t window, bool cancel, std::uint8_t mask, Windows& windows) {
  // With the stack cleared, the next run after the choice finishes finds no frame, so the script
  // is Done and the result stays in registers 0 and 1.
  stack_.clear();
  pending_tokens_.clear();
  skipping_ = false;
  current_window_ = window;
  choose(cancel, true, mask, windows);
}

void ScriptRunner::blink_more_marker(std::uint8_t window, Windows& windows) {
  // The marker is off while the counter is 0 to 20, on from 21 to 41, and so on.
  windows.set_more_marker(window, (counter_ / 21) % 2 == 1);
}

// Mask 0 accepts A or the window's auto-text delay. Other masks take key_wait_result first, then A
// for masks 2 to 6, and for mask 1 also Start. B gives 0 when cancel is set. Example: with an auto
// delay of 60, the wait passes on the step where counter_ is 59. The result goes to register 0 and
// the script resumes at the next step.
void ScriptRunner::key_wait(std::uint16_t keys, Windows& windows) {
  const std::uint8_t mask = parameters_[0];
  const bool cancel = parameters_[1] != 0;
  const bool a = (keys & key::kA) != 0;
  std::optional<std::uint16_t> result;
  if (mask == 0) {
    if (a) {
      result = 1;
      windows.play_sound(kSoundNext);
    } else if (const auto delay = windows.auto_text_delay(current_window_); delay && counter_ + 1ull >= *delay) {
      result = 1;
    }
  } else {
    result = key_wait_result(mask, keys);
    if (result == 128) windows.play_sound(kSoundConfirm);  // Start with mask 6
    if (a && mask >= 2 && mask <= 6) {
      windows.play_sound(kSoundConfirm);
      if (!result) result = 1;
    }
    if (!result && mask == 1 && (keys & key::kStart) != 0) {
      result = 1;
      windows.play_sound(kSoundConfirm);
    }
  }
  if (!result && cancel && (keys & key::kB) != 0) result = 0;
  if (!result) {
    ++counter_;
    blink_more_marker(current_window_, windows);
    return;
  }
  registers_[0] = *result;
  windows.set_more_marker(current_window_, false);
  wait_frames(1);
}

// Up and Down move the cursor and play a sound, with Up winning when both are pressed. A coded
// choice then ends with 32 for up or 64 for down, and otherwise the cursor just moves. Then coded
// key results apply, then A gives 1 and B with cancel gives 0. Register 1 gets the cursor, capped
// at 65535.
void ScriptRunner::choice(std::uint16_t keys, Windows& windows) {
  const bool cancel = parameters_[0] != 0;
  const bool coded = parameters_[1] != 0;
  const std::uint8_t mask = parameters_[2];
  const std::uint8_t w = current_window_;
  const auto finish = [&](std::uint16_t result) {
    registers_[0] = result;
    registers_[1] = static_cast<std::uint16_t>(std::min<std::uint64_t>(cursor_, 65'535));
    wait_frames(1);
  };

  // At least one line, so Down can never move the cursor in an empty window.
  const std::uint64_t lines = std::max<std::uint64_t>(windows.line_count(w), 1);
  const bool up = (keys & key::kUp) != 0 && cursor_ > 0;
  const bool down = (keys & key::kDown) != 0 && cursor_ + 1 < lines;
  if (up || down) {
    cursor_ = up ? cursor_ - 1 : cursor_ + 1;
    windows.play_sound(kSoundCursor);
    windows.set_cursor(w, 1, cursor_);
    if (coded) finish(up ? 32 : 64);
    return;
  }
  if (coded) {
    if (const auto result = key_wait_result(mask, keys)) {
      finish(*result);
      return;
    }
  }
  if ((keys & key::kA) != 0) {
    finish(1);
    windows.play_sound(kSoundConfirm);
  } else if (cancel && (keys & key::kB) != 0) {
    finish(0);
  }
}

// Waits for A or the auto-text delay, blinking the marker meanwhile. It then turns the page and
// places the held character.
void ScriptRunner::page_wait(std::uint16_t keys, Windows& windows) {
  const std::uint8_t w = text_window_;
  bool go_on = false;
  if ((keys & key::kA) != 0) {
    windows.play_sound(kSoundNext);
    go_on = true;
  } else if (const auto delay = windows.auto_text_delay(w); delay && counter_ + 1ull >= *delay) {
    go_on = true;
  }
  if (!go_on) {
    ++counter_;
    blink_more_marker(w, windows);
    return;
  }
  windows.set_more_marker(w, false);
  // The first line stays (a speaker's name); the held character starts the next line under it.
  windows.keep_first_line(w);
  windows.put_char(w, kept_);
  const Window* slot = windows.slot(w);
  // For a message window the text goes on one character a frame. Otherwise the script runs again
  // in this same step.
  if (slot != nullptr && slot->is_message_window()) {
    windows.unfreeze(w);
    wait_frames(1);
  } else {
    wait_ = ScriptWait::Run;
  }
}

}  // namespace game
