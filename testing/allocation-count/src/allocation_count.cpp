/*
 * The global new and delete operators are replaced so every plain new goes through
 * counted_allocation, which counts while counting is on and allocates with malloc. A Counter
 * resets the count and turns counting on when built, and turns it off when destroyed. The flag and
 * the count are process-wide, so overlapping Counters share one count.
 */
#include "allocation-count/allocation_count.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocations{0};

void* counted_allocation(std::size_t size) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the throwing new would take as failure, so a zero-size
  // request asks malloc for one byte.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace allocation_count {

Counter::Counter() {
  // The count is reset before counting is switched on, so nothing left over from earlier
  // allocations is included.
  g_allocations = 0;
  g_counting = true;
}

Counter::~Counter() { g_counting = false; }

std::size_t Counter::count() const { return g_allocations.load(); }

}  // namespace allocation_count

void* operator new(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
