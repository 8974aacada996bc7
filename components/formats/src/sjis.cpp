/*
 * Converts between Shift_JIS bytes and Unicode using the tables in sjis_tables. Decoding steps
 * through the bytes with sjis_step, which handles single-byte codes itself and looks up two-byte
 * codes in kDecode by a pointer built from lead and trail. The strict decoder fails at the first
 * bad sequence, and the lossy one puts U+FFFD in its place. Encoding searches kEncode, which must
 * be sorted by code point, first narrowed to the code point's 256-wide block through
 * kEncodeBlocks.
 */
#include "formats/sjis.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/utf8.hpp"
#include "sjis_tables.hpp"

namespace formats {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

constexpr bool is_lead(std::uint8_t b) noexcept { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Where each block of 256 code points starts in the encode table, so that a lookup searches only its
// own block (the text drawer encodes every character of every frame).
constexpr auto kEncodeBlocks = [] {
  // blocks[k] is the index of the first entry whose code point is at least k * 256, and
  // blocks[256] is the table size, so block k runs from blocks[k] to blocks[k + 1].
  std::array<std::uint16_t, 257> blocks{};
  std::size_t i = 0;
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    while (i < sjis_tables::kEncode.size() &&
           static_cast<std::size_t>(sjis_tables::kEncode[i].code_point >> 8) < block) {
      ++i;
    }
    blocks[block] = static_cast<std::uint16_t>(i);
  }
  return blocks;
}();
// Indices up to the table size must fit the uint16_t entries of kEncodeBlocks.
static_assert(sjis_tables::kEncode.size() <= UINT16_MAX);

}  // namespace

std::string to_string(const SjisError& e) { return fmt::format("invalid Shift_JIS sequence at byte {}", e.offset); }

std::string to_string(const SjisEncodeError& e) {
  return fmt::format("character U+{:04X} at {} has no Shift_JIS code", static_cast<std::uint32_t>(e.code_point),
                     e.index);
}

SjisStep sjis_step(std::span<const std::uint8_t> bytes, std::size_t position) noexcept {
  // position must be inside bytes, because it is read without a check.
  const std::uint8_t b = bytes[position];
  // Bytes up to 0x80 map to the same code point, and 0xA1 to 0xDF are half-width katakana starting
  // at U+FF61.
  if (b <= 0x80) return {b, 1};
  if (b >= 0xA1 && b <= 0xDF) return {static_cast<char32_t>(0xFF61 + (b - 0xA1)), 1};
  if (!is_lead(b) || position + 1 >= bytes.size()) return {std::nullopt, 1};
  const std::uint8_t t = bytes[position + 1];
  if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
    // Each lead byte owns 188 trail values, 0x40 to 0x7E and 0x80 to 0xFC, with 0x7F skipped. Lead
    // 0x82 with trail 0x41 gives (0x82 - 0x81) * 188 + 1 = 189. A zero table entry means no
    // character.
    const unsigned pointer = static_cast<unsigned>(b - (b < 0xA0 ? 0x81 : 0xC1)) * 188u +
                             static_cast<unsigned>(t - (t < 0x7F ? 0x40 : 0x41));
    const char16_t cp = sjis_tables::kDecode[pointer];
    if (cp != 0) return {cp, 2};
  }
  // A bad trail below 0x80 is not consumed, so an ASCII byte after a bad lead is read again as its
  // own character.
  return {std::nullopt, t < 0x80 ? std::size_t{1} : std::size_t{2}};
}

base::Expected<std::u32string, SjisError> sjis_decode(std::span<const std::uint8_t> bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const SjisStep s = sjis_step(bytes, i);
    // The error gives the byte offset of the first bad sequence.
    if (!s.code_point) return base::unexpected(SjisError{i});
    out.push_back(*s.code_point);
    i += s.length;
  }
  return out;
}

std::u32string sjis_decode_lossy(std::span<const std::uint8_t> bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const SjisStep s = sjis_step(bytes, i);
    out.push_back(s.code_point.value_or(kReplacement));
    i += s.length;
  }
  return out;
}

std::string sjis_to_utf8_lossy(std::span<const std::uint8_t> bytes) {
  return base::utf8_encode(sjis_decode_lossy(bytes));
}

std::optional<std::uint16_t> sjis_encode_char(char32_t cp) noexcept {
  // Besides the identity range, U+00A5 and U+203E take the single-byte codes 0x5C and 0x7E, and
  // U+2212 is encoded as U+FF0D.
  if (cp <= 0x80) return static_cast<std::uint16_t>(cp);
  if (cp == 0xA5) return 0x5C;
  if (cp == 0x203E) return 0x7E;
  if (cp >= 0xFF61 && cp <= 0xFF9F) return static_cast<std::uint16_t>(cp - 0xFF61 + 0xA1);
  if (cp == 0x2212) cp = 0xFF0D;
  if (cp > 0xFFFF) return std::nullopt;
  const auto& table = sjis_tables::kEncode;
  const auto first = table.begin() + kEncodeBlocks[cp >> 8];
  const auto last = table.begin() + kEncodeBlocks[(cp >> 8) + 1];
  const auto it =
      std::lower_bound(first, last, cp, [](const auto& entry, char32_t key) { return entry.code_point < key; });
  if (it == last || it->code_point != cp) return std::nullopt;
  // This reverses the pointer in sjis_step: pointer 189 gives lead 1 and trail 1, which is 0x82
  // 0x41.
  const unsigned lead = it->pointer / 188u;
  const unsigned trail = it->pointer % 188u;
  return static_cast<std::uint16_t>((lead + (lead < 0x1F ? 0x81u : 0xC1u)) << 8 |
                                    (trail + (trail < 0x3F ? 0x40u : 0x41u)));
}

base::Expected<std::vector<std::uint8_t>, SjisEncodeError> sjis_encode(std::u32string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = sjis_encode_char(text[i]);
    if (!code) return base::unexpected(SjisEncodeError{i, text[i]});
    // Codes below 0x100 become single bytes. Other codes are written lead byte first, then trail.
    if (*code >= 0x100) out.push_back(static_cast<std::uint8_t>(*code >> 8));
    out.push_back(static_cast<std::uint8_t>(*code));
  }
  return out;
}

}  // namespace formats
