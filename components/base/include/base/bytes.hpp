#pragma once

// Bounds-checked little-endian reads over borrowed bytes. A read that would pass the end gives
// nothing; offset arithmetic never wraps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace base {

using Bytes = std::span<const std::uint8_t>;

constexpr std::optional<std::size_t> checked_add(std::size_t a, std::size_t b) noexcept {
  if (a > std::numeric_limits<std::size_t>::max() - b) return std::nullopt;
  return a + b;
}

constexpr std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) noexcept {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return std::nullopt;
  return a * b;
}

class ByteReader {
 public:
  constexpr ByteReader() noexcept = default;
  constexpr explicit ByteReader(Bytes bytes) noexcept : bytes_(bytes) {}

  constexpr std::size_t size() const noexcept { return bytes_.size(); }
  constexpr Bytes bytes() const noexcept { return bytes_; }

  // True when `length` bytes starting at `offset` lie inside.
  constexpr bool contains(std::size_t offset, std::size_t length) const noexcept {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  constexpr std::optional<std::uint8_t> u8(std::size_t offset) const noexcept {
    if (!contains(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  constexpr std::optional<std::uint16_t> u16(std::size_t offset) const noexcept {
    if (!contains(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  constexpr std::optional<std::uint32_t> u32(std::size_t offset) const noexcept {
    if (!contains(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  }
  constexpr std::optional<std::int8_t> i8(std::size_t offset) const noexcept {
    const auto v = u8(offset);
    if (!v) return std::nullopt;
    return static_cast<std::int8_t>(*v);
  }
  constexpr std::optional<std::int16_t> i16(std::size_t offset) const noexcept {
    const auto v = u16(offset);
    if (!v) return std::nullopt;
    return static_cast<std::int16_t>(*v);
  }
  constexpr std::optional<std::int32_t> i32(std::size_t offset) const noexcept {
    const auto v = u32(offset);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }

  // `length` bytes from `offset`, or nothing when they do not all lie inside.
  constexpr std::optional<Bytes> slice(std::size_t offset, std::size_t length) const noexcept {
    if (!contains(offset, length)) return std::nullopt;
    return bytes_.subspan(offset, length);
  }

  // Everything from `offset` to the end; empty (never invalid) for an offset past the end.
  constexpr Bytes tail(std::size_t offset) const noexcept {
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(offset);
  }

 private:
  Bytes bytes_;
};

}  // namespace base
