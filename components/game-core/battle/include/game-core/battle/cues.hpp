#pragma once

// The battle's cue queue: everything the battle says, plays or shows in sequence, taken from the
// front once a step until a message script is still running.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace game {

enum class CueKind : std::uint8_t {
  Message = 0,       // start a message script (part)
  WaitStart = 1,     // the message wait begins
  RewardDraw = 2,    // draw the battle's reward
  StatPoint = 3,     // one choice of the level-up screen
  TextWindow = 4,    // arg: the window message scripts write to
  WaitFrames = 5,    // arg: steps before the queue is read again (stops the queue this step)
  Fade = 6,          // arg & 1: 0 fade in, 1 fade out
  Sound = 7,         // word: appended to the sounds
  Song = 8,          // word: the song request
  OpenWindow = 9,    // window 0 for a name, and the name runners write there
  Capture = 10,      // value: the panel entry that takes window 0's current line as its label
  PanelValues = 11,  // value: the player slot whose panel row is refreshed and lit
  PadLine = 12,      // value: width in characters; word: the script that pads
  ItemAnswer = 13,   // the item menu's answer
  OrderAnswer = 14,  // the command list's answer
};

// Which runner and script a message cue starts: selector 0 "battle-menu", 1 "battle-text",
// 2 "name" (script + 1), 3 "battle-label", 4 "name" (154 + extra), 5 "name", 6 "item", 7 "part".
struct MessagePart {
  std::uint8_t selector = 0;
  std::uint8_t extra = 0;
  std::uint16_t script = 0;

  // selector | extra << 8 | script << 16
  constexpr std::uint32_t pack() const noexcept {
    return static_cast<std::uint32_t>(selector) | static_cast<std::uint32_t>(extra) << 8 |
           static_cast<std::uint32_t>(script) << 16;
  }
  static constexpr MessagePart unpack(std::uint32_t packed) noexcept {
    return MessagePart{static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                       static_cast<std::uint16_t>(packed >> 16)};
  }
  friend bool operator==(const MessagePart&, const MessagePart&) = default;
};

struct BattleCue {
  CueKind kind = CueKind::Message;  // values above 14 are taken and ignored
  std::uint8_t arg = 0;
  std::uint16_t word = 0;
  std::uint64_t value = 0;
  MessagePart part;

  static BattleCue message(std::uint8_t selector, std::uint16_t script, std::uint8_t extra = 0) {
    return BattleCue{.kind = CueKind::Message, .part = MessagePart{selector, extra, script}};
  }
  static BattleCue of(CueKind kind, std::uint8_t arg = 0, std::uint16_t word = 0, std::uint64_t value = 0) {
    return BattleCue{.kind = kind, .arg = arg, .word = word, .value = value};
  }
  friend bool operator==(const BattleCue&, const BattleCue&) = default;
};

// A ring of cues that grows when full: taking from the front and inserting there shift nothing.
class CueQueue {
 public:
  bool empty() const noexcept { return length_ == 0; }
  std::size_t size() const noexcept { return length_; }
  // Cue i counted from the front.
  const BattleCue& operator[](std::size_t i) const { return storage_[(head_ + i) % storage_.size()]; }

  void push_back(const BattleCue& cue);
  void push_front(const BattleCue& cue);
  BattleCue pop_front();
  BattleCue pop_back();
  bool contains(CueKind kind) const noexcept;
  void clear() noexcept {
    head_ = 0;
    length_ = 0;
  }

  friend bool operator==(const CueQueue& a, const CueQueue& b);

 private:
  void grow();

  std::vector<BattleCue> storage_;
  std::size_t head_ = 0;
  std::size_t length_ = 0;
};

}  // namespace game
