/*
 * Wraps borrowed bytes in ByteReader, whose little-endian reads return an empty optional when the
 * bytes are not all inside, and in ByteWriter, whose writes return false in that case and leave
 * the span untouched. The writer checks bounds through a reader over the same span, so both follow
 * one rule. Signed reads reuse the unsigned ones and reinterpret the bits. checked_add and
 * checked_mul return nothing where size_t would wrap, so callers can build offsets and lengths
 * before handing them to a read.
 */
#pragma once

// Bounds-checked little-endian reads and writes over borrowed bytes. A read that would pass the end
// gives nothing, a write that would pass it changes nothing; offset arithmetic never wraps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace base {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

constexpr std::optional<std::size_t> checked_add(std::size_t a, std::size_t b) noexcept {
  // Comparing against max minus b avoids computing the sum itself; for example a = max - 1 and b =
  // 2 gives nothing.
  if (a > std::numeric_limits<std::size_t>::max() - b) return std::nullopt;
  return a + b;
}

constexpr std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) noexcept {
  // The a != 0 test keeps the division defined; with a 64-bit size_t, a = 2 and b = 2^63 gives
  // nothing.
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return std::nullopt;
  return a * b;
}

class ByteReader {
 public:
  // A default reader holds an empty span: every read gives nothing and tail gives an empty span.
  constexpr ByteReader() noexcept = default;
  constexpr explicit ByteReader(Bytes bytes) noexcept : bytes_(bytes) {}

  constexpr std::size_t size() const noexcept { return bytes_.size(); }
  constexpr Bytes bytes() const noexcept { return bytes_; }

  // True when `length` bytes starting at `offset` lie inside.
  constexpr bool contains(std::size_t offset, std::size_t length) const noexcept {
    // Testing offset first keeps size - offset from wrapping. With size 10: offset 8 and length 2
    // is inside, length 3 is not, offset 11 fails before the subtraction, and length 0 at offset
    // 10 is inside.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  constexpr std::optional<std::uint8_t> u8(std::size_t offset) const noexcept {
    if (!contains(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  constexpr std::optional<std::uint16_t> u16(std::size_t offset) const noexcept {
    if (!contains(offset, 2)) return std::nullopt;
    // Low byte first: bytes 0x34 then 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  constexpr std::optional<std::uint32_t> u32(std::size_t offset) const noexcept {
    if (!contains(offset, 4)) return std::nullopt;
    // Each byte is widened to uint32 before its shift, so byte 3 shifted by 24 stays unsigned.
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
    // The unsigned bits are reinterpreted, so 0xFFFE reads as -2.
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
    // An offset equal to the size also gives an empty span.
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(offset);
  }

 private:
  Bytes bytes_;
};

class ByteWriter {
 public:
  constexpr explicit ByteWriter(MutableBytes bytes) noexcept : bytes_(bytes) {}

  constexpr std::size_t size() const noexcept { return bytes_.size(); }
  // The returned reader sees the same bytes, so written values can be read back.
  constexpr ByteReader reader() const noexcept { return ByteReader(bytes_); }
  constexpr bool contains(std::size_t offset, std::size_t length) const noexcept {
    return reader().contains(offset, length);
  }

  // Each write reports whether it fitted.
  constexpr bool u8(std::size_t offset, std::uint8_t value) const noexcept {
    if (!contains(offset, 1)) return false;
    // The method is const because only the span's view is const; the bytes it refers to are still
    // written.
    bytes_[offset] = value;
    return true;
  }
  constexpr bool u16(std::size_t offset, std::uint16_t value) const noexcept {
    if (!contains(offset, 2)) return false;
    bytes_[offset] = static_cast<std::uint8_t>(value);
    // Same low-byte-first order as ByteReader::u16, so writing 0x1234 and then reading it back
    // gives 0x1234.
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return true;
  }
  constexpr bool u32(std::size_t offset, std::uint32_t value) const noexcept {
    if (!contains(offset, 4)) return false;
    for (std::size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }

 private:
  MutableBytes bytes_;
};

}  // namespace base
