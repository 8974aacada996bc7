/*
 * Converts the fixed-size game state image to and from a Progress value, and edits parts of it in
 * place: a list of map-state records closed by an end word, one record's column and row, a 16-bit
 * counter and a status nibble. read_progress and write_progress accept only an image of exactly
 * state::kSize bytes. The record, cell and counter helpers take an image of any length. Player
 * names are held as two-byte Shift_JIS units. decode_name turns them into UTF-8, and encode_name
 * goes the other way through shift_jis_code, which also passes the script decoder's private-use
 * glyph characters through as their raw codes.
 */
#include "formats/progress.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "formats/sjis.hpp"

namespace formats {
namespace {

namespace ms = state::map_state;

constexpr std::uint16_t kIdeographicSpaceCode = 0x8140;
constexpr std::uint16_t kFullWidthQuestionCode = 0x8148;
constexpr char32_t kIdeographicSpace = U'\u3000';

}  // namespace

// Flag n is bit 15 - n % 16 of the little-endian word n / 16, so flag 0 is the top bit of the
// word's second byte. For n = 17 the word is flags[2..3] and the bit is 14, which is bit 6 of
// flags[3]. An out-of-range n reads as false.
bool Progress::flag(std::size_t n) const noexcept {
  if (n >= state::kStoryFlagCount) return false;
  const std::size_t word = n / 16;
  const auto value = static_cast<unsigned>(flags[2 * word] | flags[2 * word + 1] << 8);
  return (value >> (15 - n % 16) & 1u) != 0;
}

void Progress::set_flag(std::size_t n, bool on) noexcept {
  if (n >= state::kStoryFlagCount) return;
  // Bit 15 - b of a little-endian word lies in its second byte for b < 8.
  const std::size_t bit = 15 - n % 16;
  // For n = 17 the bit is 14, so the byte is flags[2 + 1] and the mask is 1 << 6, the same bit
  // flag() reads. An out-of-range n changes nothing.
  const std::size_t index = 2 * (n / 16) + bit / 8;
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  flags[index] = static_cast<std::uint8_t>(on ? flags[index] | mask : flags[index] & ~mask);
}

std::string to_string(const StateLengthError& e) {
  return fmt::format("the game state is {} bytes, not {}", e.len, state::kSize);
}

base::Expected<Progress, StateLengthError> read_progress(std::span<const std::uint8_t> image) {
  // Any other length is rejected before any field is read, and the error carries the actual
  // length.
  if (image.size() != state::kSize) return base::unexpected(StateLengthError{image.size()});
  const base::ByteReader r(image);
  Progress p;
  for (std::size_t i = 0; i < state::kNameUnits; ++i) p.name[i] = *r.u16(state::kName + 2 * i);
  p.experience = *r.u32(state::kExperience);
  p.money = *r.u32(state::kMoney);
  p.map = *r.u16(state::kMap);
  p.x = *r.u16(state::kX);
  p.y = *r.u16(state::kY);
  std::copy_n(image.begin() + state::kStoryFlags, state::kStoryFlagBytes, p.flags.begin());
  p.progress_word = *r.u16(state::kProgressWord);
  p.area = image[state::kArea];
  p.party_level = image[state::kPartyLevel];
  const std::uint8_t stored = image[state::kProgressByte];
  // progress_byte is one more than the stored byte: a stored 3 reads as 4. A stored 255 stays 255
  // instead of wrapping to 0.
  p.progress_byte = stored == 255 ? stored : static_cast<std::uint8_t>(stored + 1);
  return p;
}

base::Expected<void, StateLengthError> write_progress(const Progress& p, std::span<std::uint8_t> image) {
  if (image.size() != state::kSize) return base::unexpected(StateLengthError{image.size()});
  const base::ByteWriter w(image);
  for (std::size_t i = 0; i < state::kNameUnits; ++i) w.u16(state::kName + 2 * i, p.name[i]);
  w.u32(state::kExperience, p.experience);
  w.u32(state::kMoney, p.money);
  w.u16(state::kMap, p.map);
  w.u16(state::kX, p.x);
  w.u16(state::kY, p.y);
  std::copy(p.flags.begin(), p.flags.end(), image.begin() + state::kStoryFlags);
  w.u16(state::kProgressWord, p.progress_word);
  w.u8(state::kArea, p.area);
  w.u8(state::kPartyLevel, p.party_level);
  // Undoes the +1 in read_progress: a progress_byte of 4 is stored as 3, and 0 is stored as 0
  // instead of wrapping to 255.
  w.u8(state::kProgressByte, p.progress_byte == 0 ? 0 : static_cast<std::uint8_t>(p.progress_byte - 1));
  return {};
}

std::vector<MapStateRecord> read_map_state_records(std::span<const std::uint8_t> image) {
  const base::ByteReader r(image);
  std::vector<MapStateRecord> records;
  // Slots are read in order. The list stops at the first slot that does not fit wholly in image,
  // or whose map word equals kMapStateEndWord, so a short image yields only the whole records it
  // holds.
  for (std::size_t slot = 0; slot < state::kMapStateSlots; ++slot) {
    const std::size_t at = state::map_state_at(slot);
    if (!r.contains(at, state::kMapStateSize)) break;
    const std::uint16_t word = *r.u16(at + ms::kMapWord);
    if (word == state::kMapStateEndWord) break;
    // The map word keeps the map number in its low 15 bits and a flag in its top bit: 0x8012 gives
    // map 0x12 with the flag set.
    records.push_back(MapStateRecord{
        .map = static_cast<std::uint16_t>(word & 0x7FFF),
        .flag = (word & 0x8000) != 0,
        .column = *r.u8(at + ms::kColumn),
        .row = *r.u8(at + ms::kRow),
        .word4 = *r.u16(at + ms::kWord4),
        .word6 = *r.u16(at + ms::kWord6),
        .word8 = *r.u16(at + ms::kWord8),
        .byte10 = *r.u8(at + ms::kByte10),
        .byte11 = *r.u8(at + ms::kByte11),
        .word12 = *r.u16(at + ms::kWord12),
    });
  }
  return records;
}

std::size_t write_map_state_records(std::span<std::uint8_t> image, std::span<const MapStateRecord> records) {
  const base::ByteWriter w(image);
  // At most kMapStateSlots records are written and any extra ones are dropped. The loop also stops
  // at the first slot that does not fit in image.
  const std::size_t count = std::min(records.size(), state::kMapStateSlots);
  std::size_t written = 0;  // slots lie one after another, so the ones that fit come first
  for (; written < count && w.contains(state::map_state_at(written), state::kMapStateSize); ++written) {
    const std::size_t at = state::map_state_at(written);
    const MapStateRecord& record = records[written];
    // Reverses the packing in read_map_state_records. A map value above 0x7FFF also sets the flag
    // bit.
    w.u16(at + ms::kMapWord, static_cast<std::uint16_t>(record.map | (record.flag ? 0x8000 : 0)));
    w.u8(at + ms::kColumn, record.column);
    w.u8(at + ms::kRow, record.row);
    w.u16(at + ms::kWord4, record.word4);
    w.u16(at + ms::kWord6, record.word6);
    w.u16(at + ms::kWord8, record.word8);
    w.u8(at + ms::kByte10, record.byte10);
    w.u8(at + ms::kByte11, record.byte11);
    w.u16(at + ms::kWord12, record.word12);
  }
  // The end word goes right after the last record written, so read_map_state_records stops there.
  // The return value is kMapStateSize times the number of records asked for, capped at
  // kMapStateSlots.
  w.u16(state::map_state_at(written), state::kMapStateEndWord);
  return state::kMapStateSize * count;
}

void store_map_record_cell(std::span<std::uint8_t> image, std::size_t slot, std::uint8_t column, std::uint8_t row) {
  // The byte offset kMapStates + slot * kMapStateSize + kColumn is built with checked arithmetic.
  // If that would overflow std::size_t, or the two bytes lie past the end of image, the call does
  // nothing.
  const auto record = base::checked_mul(slot, state::kMapStateSize);
  const auto at = record ? base::checked_add(*record, state::kMapStates + ms::kColumn) : std::nullopt;
  const base::ByteWriter w(image);
  if (!at || !w.contains(*at, 2)) return;
  // Column and row are adjacent bytes, column first, and both are covered by the 2-byte bounds
  // check above.
  w.u8(*at, column);
  w.u8(*at + 1, row);
}

std::uint16_t state_counter(std::span<const std::uint8_t> image) noexcept {
  // An image too short to hold the counter reads as 0.
  return base::ByteReader(image).u16(state::kStateCounter).value_or(0);
}

void bump_state_counter(std::span<std::uint8_t> image) noexcept {
  const base::ByteWriter w(image);
  if (const auto counter = w.reader().u16(state::kStateCounter)) {
    // The cast wraps 0xFFFF around to 0. Nothing is written when the counter lies outside image.
    w.u16(state::kStateCounter, static_cast<std::uint16_t>(*counter + 1));
  }
}

void set_state_nibble(std::span<std::uint8_t> image, std::uint8_t value) noexcept {
  const base::ByteWriter w(image);
  if (const auto word = w.reader().u16(state::kStatusWord)) {
    w.u16(state::kStatusWord, static_cast<std::uint16_t>((*word & ~0x1000u) | (value & 0x0Fu) << 12));
  }
}

// Each unit is split high byte first, so 0x8140 becomes the bytes 0x81 0x40, and a zero unit ends
// the name. Bytes that cannot be decoded become U+FFFD, and trailing ideographic spaces are
// trimmed.
std::string decode_name(const NameUnits& units) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t unit : units) {
    if (unit == 0) break;
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    bytes.push_back(static_cast<std::uint8_t>(unit));
  }
  std::u32string text = sjis_decode_lossy(bytes);
  while (!text.empty() && text.back() == kIdeographicSpace) text.pop_back();
  return base::utf8_encode(text);
}

// exact stays true only when no character is cut off and every character is stored as itself.
EncodedName encode_name(std::string_view name) {
  const std::u32string characters =
      base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  EncodedName out;
  out.exact = characters.size() <= state::kNameUnits;
  const std::size_t count = std::min(characters.size(), state::kNameUnits);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t c = characters[i];
    std::optional<std::uint16_t> code;
    // An ASCII space becomes the ideographic space, and printable ASCII becomes its full-width
    // form in U+FF01 to U+FF5E, so 'A' (0x41) becomes U+FF21. Both are needed because
    // shift_jis_code rejects single-byte codes.
    if (c == U' ') {
      code = kIdeographicSpaceCode;
      out.exact = false;
    } else if (c >= 0x21 && c <= 0x7E) {
      code = shift_jis_code(c + 0xFEE0);
      out.exact = false;
    } else {
      code = shift_jis_code(c);
    }
    // A character with no two-byte code is stored as the full-width question mark code.
    if (!code) {
      code = kFullWidthQuestionCode;
      out.exact = false;
    }
    out.units[i] = *code;
  }
  return out;
}

std::optional<std::uint16_t> shift_jis_code(char32_t c) noexcept {
  // Code points U+F0000 to U+FFFFF pass their low 16 bits through unchanged. This undoes the
  // script decoder's mapping of font-page glyphs to 0xF8700 + byte: U+F8741 gives 0x8741.
  // Single-byte results are rejected, so a caller only ever gets a two-byte code.
  if (c >= 0xF0000 && c <= 0xFFFFF) return static_cast<std::uint16_t>(c & 0xFFFF);
  const auto code = sjis_encode_char(c);
  if (!code || *code < 0x100) return std::nullopt;
  return code;
}

}  // namespace formats
