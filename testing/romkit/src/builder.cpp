/*
 * Builds a ROM image in memory for tests. The image is a zero-filled byte vector, written either
 * at fixed offsets or appended past a free mark. Each placed or allocated span is recorded in
 * claimed_, so two fixtures cannot take the same bytes. Fixed places are given as revision-1
 * offsets and are moved through revision0_offset when the builder targets revision 0. place,
 * place_pointer and place_shared work at those fixed offsets, while allocate and add append after
 * free_, which starts at the initial size and never moves back. Every bounds, size or overlap
 * failure prints the offset and aborts the process.
 */
#include "romkit/builder.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace romkit {
namespace {

// Prints the message with the offset in hex (the %#zx form adds a 0x prefix), then aborts. Callers
// therefore never see a half-built image.
[[noreturn]] void fail_at(const char* what, std::size_t offset) {
  std::fprintf(stderr, "romkit: %s (offset %#zx)\n", what, offset);
  std::abort();
}

// Revision 0 moves revision-1 offsets at or above each start by its delta.
constexpr std::array<std::pair<std::size_t, long long>, 15> kRevision0Moves{{
    {0x36A30, -148},
    {0x4EAC8, -152},
    {0x52190, -180},
    {0x5534C, -236},
    {0x570E8, -216},
    {0x58D8C, -200},
    {0x59528, -280},
    {0x535E6C, -420},
    {0x675D10, -424},
    {0x6C8BBC, -420},
    {0x6FED54, -416},
    {0x702CE8, -380},
    {0x70852C, -452},
    {0x75A1A0, -516},
    {0x75B44C, -520},
}};

}  // namespace

// The table is walked in ascending start order and every start at or below the offset overwrites
// delta, so the last matching row wins. Offsets below the first start keep a delta of 0. Example:
// 0x50000 is at least 0x4EAC8 but below 0x52190, so delta is -152 and the result is 0x4FF68.
std::size_t revision0_offset(std::size_t revision1_offset) {
  long long delta = 0;
  for (const auto& [start, move] : kRevision0Moves) {
    if (revision1_offset >= start) delta = move;
  }
  return static_cast<std::size_t>(static_cast<long long>(revision1_offset) + delta);
}

// free_ begins at the requested size, so appended data always lands after the fixed-offset area.
RomBuilder::RomBuilder(Revision revision, std::size_t size) : revision_(revision), bytes_(size, 0), free_(size) {
  if (size > kMaxRomSize) fail_at("image larger than 32 MiB", size);
}

// Needs the image to reach 0xC0. Text fields are cut to their width or padded with zeros. The
// complement is the low byte of 0xE7 minus the sum of bytes 0xA0 through 0xBC. That sum includes
// bytes this method does not set, so later writes into that span leave the complement stale.
void RomBuilder::write_header(const HeaderFields& f) {
  if (bytes_.size() < 0xC0) fail_at("image too small for a header", bytes_.size());
  auto put_text = [this](std::size_t at, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) bytes_[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  };
  put_text(0xA0, 12, f.title);
  put_text(0xAC, 4, f.game_code);
  put_text(0xB0, 2, f.maker_code);
  bytes_[0xB2] = f.fixed;
  // Without an explicit version, the byte holds the numeric value of the builder's revision.
  bytes_[0xBC] = f.version.value_or(static_cast<std::uint8_t>(revision_));
  unsigned sum = 0;
  for (std::size_t i = 0xA0; i <= 0xBC; ++i) sum += bytes_[i];
  bytes_[0xBD] = f.complement.value_or(static_cast<std::uint8_t>(0xE7 - sum));
}

void RomBuilder::write(std::size_t offset, std::span<const std::uint8_t> data) {
  // The first test guarantees offset is at most the size, so the subtraction cannot wrap. That
  // avoids computing offset plus length, which could overflow. Plain writes are not recorded as
  // claimed.
  if (offset > bytes_.size() || data.size() > bytes_.size() - offset) fail_at("write past the image end", offset);
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void RomBuilder::write_u8(std::size_t offset, std::uint8_t value) { write(offset, std::array{value}); }

// Lowest byte first: 0x1234 becomes 34 12.
void RomBuilder::write_u16(std::size_t offset, std::uint16_t value) {
  write(offset, std::array{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void RomBuilder::write_u32(std::size_t offset, std::uint32_t value) {
  write(offset, std::array{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

// target is an image offset and is stored as kRomBase plus that offset. It is not passed through
// offset_for.
void RomBuilder::write_pointer(std::size_t offset, std::size_t target) {
  if (target >= kMaxRomSize) fail_at("pointer target outside the cartridge space", target);
  write_u32(offset, static_cast<std::uint32_t>(kRomBase + target));
}

std::size_t RomBuilder::offset_for(std::size_t revision1_offset) const {
  return revision_ == Revision::R1 ? revision1_offset : revision0_offset(revision1_offset);
}

// claimed_ maps each start to its exclusive end. lower_bound finds the first range starting at or
// after offset. That range overlaps if it starts before end, and the range before it overlaps if
// it ends after offset. Ranges that merely touch pass. Example: with [0x100,0x110) claimed,
// claim(0x10C, 8) fails because 0x110 > 0x10C. A zero length is neither checked nor recorded.
void RomBuilder::claim(std::size_t offset, std::size_t length) {
  if (length == 0) return;
  const std::size_t end = offset + length;
  auto next = claimed_.lower_bound(offset);
  const bool hits_next = next != claimed_.end() && next->first < end;
  const bool hits_previous = next != claimed_.begin() && std::prev(next)->second > offset;
  if (hits_next || hits_previous) fail_at("two fixtures claim the same bytes", offset);
  claimed_.emplace(offset, end);
}

std::size_t RomBuilder::place(std::size_t revision1_offset, std::span<const std::uint8_t> data) {
  const std::size_t at = offset_for(revision1_offset);
  // The claim comes before the write, so an overlap aborts before any bytes change.
  claim(at, data.size());
  write(at, data);
  return at;
}

// Lets several fixtures place one table at the same spot. Bytes already claimed must match, and
// only the unclaimed stretches are claimed and written. Example: with [0x10,0x18) claimed and 8
// bytes at 0x14, bytes 0x14 to 0x17 are compared and the gap [0x18,0x1C) is claimed and copied.
std::size_t RomBuilder::place_shared(std::size_t revision1_offset, std::span<const std::uint8_t> data) {
  const std::size_t at = offset_for(revision1_offset);
  const std::size_t end = at + data.size();
  if (end > bytes_.size()) fail_at("write past the image end", at);
  // Walk the claimed ranges that meet [at, end): their bytes must agree, the gaps between are new.
  std::size_t position = at;
  auto it = claimed_.upper_bound(at);
  // Steps back to a range that starts before at but still covers it, so its bytes are compared
  // too.
  if (it != claimed_.begin() && std::prev(it)->second > at) --it;
  std::vector<std::pair<std::size_t, std::size_t>> gaps;
  for (; it != claimed_.end() && it->first < end; ++it) {
    if (it->first > position) gaps.emplace_back(position, it->first);
    for (std::size_t i = std::max(it->first, at); i < std::min(it->second, end); ++i) {
      if (bytes_[i] != data[i - at]) fail_at("a shared table disagrees with an earlier placement", i);
    }
    position = std::max(position, it->second);
  }
  if (position < end) gaps.emplace_back(position, end);
  // The gaps are claimed only after the walk over the existing ranges has finished.
  for (const auto& [begin, stop] : gaps) {
    claim(begin, stop - begin);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(begin - at),
              data.begin() + static_cast<std::ptrdiff_t>(stop - at),
              bytes_.begin() + static_cast<std::ptrdiff_t>(begin));
  }
  return at;
}

std::size_t RomBuilder::place_pointer(std::size_t revision1_offset, std::size_t target) {
  const std::size_t at = offset_for(revision1_offset);
  claim(at, 4);
  write_pointer(at, target);
  return at;
}

// An align of 0 is treated as 1. The free mark is rounded up to a multiple of align: a free_ of
// 0x1001 with align 4 gives 0x1004. Padding skipped by rounding stays unclaimed. The image grows
// with zeros when needed, and the limit check is written to avoid overflow.
std::size_t RomBuilder::allocate(std::size_t size, std::size_t align) {
  if (align == 0) align = 1;
  const std::size_t at = (free_ + align - 1) / align * align;
  if (at > kMaxRomSize || size > kMaxRomSize - at) fail_at("allocation beyond 32 MiB", at);
  if (at + size > bytes_.size()) bytes_.resize(at + size, 0);
  claim(at, size);
  free_ = at + size;
  return at;
}

std::size_t RomBuilder::add(std::span<const std::uint8_t> data, std::size_t align) {
  const std::size_t at = allocate(data.size(), align);
  write(at, data);
  return at;
}

}  // namespace romkit
