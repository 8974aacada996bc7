/*
 * Decodes and encodes UTF-8 and prepares text for display. decode_one reads one sequence and
 * checks its second byte against the well-formed ranges. Strict and lossy decoding, shown_text and
 * excerpt_head all advance by the length it returns, so an invalid sequence is always skipped as
 * one maximal subpart. Strict decoding stops at the first bad sequence and reports its offset,
 * while lossy decoding puts U+FFFD in its place. shown_text escapes control characters and invalid
 * bytes as \xNN, and excerpt_head measures width the same way, so a cut never falls inside a
 * character.
 */
#include "base/utf8.hpp"

#include <fmt/format.h>

#include "base/shown_text.hpp"

namespace base {
namespace {

// When valid is false, code_point is U+FFFD and length covers the whole invalid subpart.
struct Step {
  char32_t code_point;
  std::size_t length;  // bytes consumed
  bool valid;
};

// Decodes one sequence at `i`. An invalid sequence consumes its maximal subpart (at least one byte).
Step decode_one(std::span<const std::uint8_t> b, std::size_t i) {
  const std::uint8_t lead = b[i];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  // lo and hi bound only the first continuation byte. E0 and F0 raise lo to refuse overlong forms,
  // ED lowers hi to refuse surrogates, and F4 lowers hi to stay at or below U+10FFFF. So ED A0 80
  // fails at A0.
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes never start a sequence, so each one is a
    // single replacement.
    return {kReplacementCharacter, 1, false};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < need; ++k) {
    const std::size_t at = i + length;
    // The bad byte is not consumed: for E3 81 'a' the length is 2, so 'a' is decoded again on the
    // next step.
    if (at >= b.size() || b[at] < lo || b[at] > hi) return {kReplacementCharacter, length, false};
    cp = (cp << 6) | (b[at] & 0x3Fu);
    // After the first continuation byte, every later one may take the full 80 to BF range.
    lo = 0x80;
    hi = 0xBF;
    ++length;
  }
  return {cp, length, true};
}

}  // namespace

std::string to_string(const Utf8Error& e) { return fmt::format("invalid UTF-8 at byte {}", e.offset); }

Expected<std::u32string, Utf8Error> utf8_decode(std::span<const std::uint8_t> bytes) {
  std::u32string out;
  // One code point per byte is the most the output can hold, since every sequence takes at least
  // one byte.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = decode_one(bytes, i);
    // The offset is where the bad sequence starts: for 'o' 'k' C3 '!' it is 2.
    if (!s.valid) return unexpected(Utf8Error{i});
    out.push_back(s.code_point);
    i += s.length;
  }
  return out;
}

Expected<std::u32string, Utf8Error> utf8_decode(std::string_view text) {
  return utf8_decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::u32string utf8_decode_lossy(std::span<const std::uint8_t> bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step s = decode_one(bytes, i);
    out.push_back(s.code_point);
    i += s.length;
  }
  return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) { return utf8_encode(utf8_decode_lossy(bytes)); }

void utf8_append(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as U+FFFD, which
  // is EF BF BD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  auto put = [&out](char32_t v) { out.push_back(static_cast<char>(static_cast<unsigned char>(v))); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) utf8_append(out, cp);
  return out;
}

}  // namespace base

namespace base {

std::string shown_text(std::string_view text, bool keep_line_feeds) {
  const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < b.size();) {
    const Step s = decode_one(b, i);
    // The C0 controls, DEL and the C1 range count as control characters.
    const bool control = s.code_point < 0x20 || (s.code_point >= 0x7F && s.code_point < 0xA0);
    // Anything else is escaped byte by byte, so a two-byte invalid subpart prints as two escapes.
    if (s.valid && (!control || (keep_line_feeds && s.code_point == U'\n'))) {
      out.append(text.substr(i, s.length));
    } else {
      for (std::size_t k = 0; k < s.length; ++k) out += fmt::format("\\x{:02x}", b[i + k]);
    }
    i += s.length;
  }
  return out;
}

std::string shown_path(const std::filesystem::path& path) { return shown_text(path.native()); }

std::string_view excerpt_head(std::string_view text, std::size_t limit) {
  const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::size_t end = 0;
  std::size_t shown = 0;
  while (end < b.size()) {
    const Step s = decode_one(b, end);
    // Measured as shown_text shows it: a control character or a bad byte takes four ("\x01").
    const bool control = s.code_point < 0x20 || (s.code_point >= 0x7F && s.code_point < 0xA0);
    // Counts the width as shown. For "a\xff\xe3\x81x" with limit 5: 'a' brings the count to 1 and
    // FF to 5, then E3 81 would bring it to 13, which is over 5. The head is "a\xff".
    shown += s.valid && !control ? s.length : 4 * s.length;
    // The loop breaks before the piece that crosses the limit, so a character or invalid subpart
    // is never split.
    if (shown > limit) break;
    end += s.length;
  }
  return text.substr(0, end);
}

std::string excerpt(std::string_view text, std::size_t limit) {
  const std::string_view head = excerpt_head(text, limit);
  if (head.size() == text.size()) return std::string(text);
  // For "abcde" at limit 4 this gives "abcd… (5 bytes)", naming the full length in bytes.
  return fmt::format("{}\u2026 ({} bytes)", head, text.size());
}

}  // namespace base
