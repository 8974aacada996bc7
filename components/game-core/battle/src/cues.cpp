/*
 * A growable ring buffer of battle cues that can be pushed and popped at both ends. head_ is the
 * storage index of the first cue and length_ counts the cues, so a cue's slot is (head_ +
 * position) % storage size. Both pushes grow a full buffer before writing, and popping an empty
 * queue ends the program through base::fatal.
 */
#include "game-core/battle/cues.hpp"

#include <algorithm>

#include "base/fatal.hpp"

namespace game {

void CueQueue::grow() {
  // Doubles the capacity, with 8 as the floor for an empty buffer. Copying the length_ cues by
  // queue position into indices 0 onward lets head_ restart at 0.
  std::vector<BattleCue> wider(std::max<std::size_t>(8, 2 * storage_.size()));
  for (std::size_t i = 0; i < length_; ++i) wider[i] = (*this)[i];
  storage_ = std::move(wider);
  head_ = 0;
}

void CueQueue::push_back(const BattleCue& cue) {
  if (length_ == storage_.size()) grow();
  storage_[(head_ + length_) % storage_.size()] = cue;
  ++length_;
}

void CueQueue::push_front(const BattleCue& cue) {
  if (length_ == storage_.size()) grow();
  // Adding the size before the modulo keeps the unsigned head_ from wrapping below zero; with size
  // 8, head 0 becomes (0 + 8 - 1) % 8 = 7.
  head_ = (head_ + storage_.size() - 1) % storage_.size();
  storage_[head_] = cue;
  ++length_;
}

BattleCue CueQueue::pop_front() {
  if (length_ == 0) base::fatal("a cue was taken from an empty queue");
  const BattleCue cue = storage_[head_];
  head_ = (head_ + 1) % storage_.size();
  --length_;
  return cue;
}

BattleCue CueQueue::pop_back() {
  if (length_ == 0) base::fatal("a cue was taken from an empty queue");
  --length_;
  return storage_[(head_ + length_) % storage_.size()];
}

bool CueQueue::contains(CueKind kind) const noexcept {
  for (std::size_t i = 0; i < length_; ++i) {
    if ((*this)[i].kind == kind) return true;
  }
  return false;
}

bool operator==(const CueQueue& a, const CueQueue& b) {
  // Equality compares only the cues in queue order, so capacity and head_ may differ.
  if (a.length_ != b.length_) return false;
  for (std::size_t i = 0; i < a.length_; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace game
