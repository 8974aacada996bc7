#pragma once

// Counts the allocations made while a Counter lives. A program that uses it has every plain form of
// the global new and delete replaced (by malloc and free), so memory always goes back the way it
// came; counting is on only while a Counter lives.

#include <cstddef>

namespace allocation_count {

class Counter {
 public:
  Counter();
  ~Counter();
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  // Allocations since this counter started.
  std::size_t count() const;
};

}  // namespace allocation_count
