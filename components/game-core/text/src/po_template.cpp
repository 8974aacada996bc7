/*
 * Builds a gettext PO template from the ROM. The output is a fixed header, then entries for
 * messages found in the chosen text tables, the name-entry help line and alphabet pages, and the
 * port's own texts. export_po_template walks the specs in order. For each table it decodes script
 * instructions from every string start, and source_text renders each MessageStart's tokens into
 * text with {window:}, {name} and {varA:B} placeholders. Every entry goes through one
 * TemplateWriter, which appends to the shared output string and skips any entry whose context was
 * already written, so the first entry for a key wins.
 */
#include "game-core/text/po_template.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>
#include <variant>

#include "base/format.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/script.hpp"
#include "game-core/text/po.hpp"
#include "game-core/text/port_text.hpp"

namespace game {
namespace {

using formats::MessageToken;
using formats::ScriptInstruction;

// The header entry has an empty msgid, as PO files require; its Language field is left empty.
constexpr std::string_view kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: re-voraks-tellan\\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"Language: \\n\"\n"
    "\"X-Source-Language: ja\\n\"\n"
    "\n";

constexpr std::string_view kHelpText = "ＳＴＡＲＴ：終了\u3000ＳＥＬＥＣＴ：文字変更";
constexpr std::array<std::string_view, 5> kPageLabels{"カタカナ", "ひらがな", "英数文字", "特殊文字", "記号文字"};
// Read limit for the string with the highest start, which has no later start to bound it.
constexpr std::uint64_t kTemplateLastStringSpan = 4096;
// Bytes read of any one string at most. Strings that share a start would otherwise each read up to
// the next different start, however far that is; a longer text could not be installed anyway.
constexpr std::uint64_t kMaxStringSpan = 65536;

// Appends PO entries to a caller-owned string and remembers every context it has written.
class TemplateWriter {
 public:
  explicit TemplateWriter(std::string& out) : out_(out) {}

  // "#: " for ROM messages, "#. " for the others.
  void entry(std::string_view mark, std::string_view comment, std::string_view context, std::string_view source) {
    // emplace reports false when the context is already present, so a repeated key is dropped
    // without any error. This happens when a table is listed twice in the specs or a port key
    // repeats.
    if (!written_.emplace(context).second) return;
    fmt::format_to(std::back_inserter(out_), "{} {}\nmsgctxt {}\nmsgid {}\nmsgstr \"\"\n\n", mark, comment,
                   quote_po_string(context), quote_po_string(source));
  }

 private:
  std::string& out_;
  std::set<std::string, std::less<>> written_;
};

// The message after a MessageStart at `q` as template text; `next` becomes where instructions go on.
std::string source_text(formats::RomImage rom, std::size_t q, std::size_t limit, std::size_t& next) {
  std::string text;
  // The MessageStart itself is taken as one byte. If the loop never runs, `next` still moves past
  // it.
  next = q + 1;
  // A message ends with its string at the latest: crafted bytes without an end mark would otherwise
  // be read to the end of the image, once for every string before it.
  while (next < limit) {
    const auto token = formats::decode_message_token(rom, next);
    // A token that fails to decode ends the text quietly. `next` stays at that token, so the
    // caller resumes decoding instructions from there.
    if (!token) break;
    next = token->next;
    const auto& kind = token->value.kind;
    // The end mark adds nothing to the text, but `next` has already moved past it.
    if (std::holds_alternative<MessageToken::End>(kind)) break;
    std::visit(
        base::Overloaded{
            [&](const MessageToken::Char& c) { base::utf8_append(text, c.c); },
            [&](const MessageToken::NewLine&) { text.push_back('\n'); },
            [&](const MessageToken::Code28& w) {
              // A window chosen before the first character is the message's own window.
              if (!text.empty()) fmt::format_to(std::back_inserter(text), "{{window:{}}}", w.value);
            },
            [&](const MessageToken::Code30&) { text += "{name}"; },
            [&](const MessageToken::Code31& n) { fmt::format_to(std::back_inserter(text), "{{var{}:{}}}", n.a, n.b); },
            [](const auto&) {},
        },
        kind);
  }
  // The text can be empty, for example when a message holds only leading window choices; the
  // caller skips such messages.
  return text;
}

// Scans each selected string of one table as script. Every non-empty message found becomes an
// entry whose reference is "table+0xoffset" and whose context comes from format_message_key.
base::Expected<void, TranslationError> write_table(formats::RomImage rom, const TableSpec& spec,
                                                   TemplateWriter& writer) {
  auto loaded = extraction::load_text_table(rom, spec.name);
  if (!loaded) return base::unexpected(TranslationError::Rom{to_string(loaded.error())});
  if (!*loaded) return base::unexpected(TranslationError::NoSuchTable{spec.name});
  const extraction::StringPositions& positions = **loaded;
  // The nonzero starts, sorted, are used to find where each string ends: at the next larger start.
  std::vector<std::uint64_t> sorted;
  for (const std::uint64_t p : positions) {
    if (p != 0) sorted.push_back(p);
  }
  std::sort(sorted.begin(), sorted.end());
  const bool revision_1 = formats::rom_revision(rom) == formats::RomRevision::Revision1;

  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    // The range is inclusive: "dialogue:30-41" keeps indices 30 through 41. A range whose first is
    // above its last keeps none.
    if (spec.has_range && (i < spec.first || i > spec.last)) continue;
    const std::uint64_t p = positions[i];
    if (p == 0) continue;
    // upper_bound finds the first start strictly greater than p, so strings that share a start all
    // stop at the same next different start.
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), p);
    // Example: p = 0x1000 with the next start at 0x1200 gives a limit of 0x1200. For the highest
    // start the limit is 0x1000 + 4096 = 0x2000, and any limit is capped at p + 65536 and at the
    // image size.
    const std::uint64_t limit = std::min<std::uint64_t>(
        {next == sorted.end() ? p + kTemplateLastStringSpan : *next, p + kMaxStringSpan, rom.size()});
    std::size_t at = p;
    while (at < limit) {
      const auto decoded = formats::decode_script_instruction(rom, at);
      if (!decoded) break;
      const std::size_t q = at;
      at = decoded->next;
      // Instructions other than MessageStart are passed over; only their length matters.
      if (!std::holds_alternative<ScriptInstruction::MessageStart>(decoded->value.kind)) continue;
      // source_text moves `at` past the message, so the scan continues with the instructions after
      // it.
      const std::string text = source_text(rom, q, static_cast<std::size_t>(limit), at);
      if (text.empty()) continue;
      // The offset of the MessageStart from the string start, q - p, goes through
      // correct_text_offset together with the revision flag and the table and string number.
      const std::uint64_t offset = formats::correct_text_offset(revision_1, spec.name, i, q - p);
      writer.entry("#:", fmt::format("{}+0x{:x}", spec.name, offset), format_message_key(spec.name, i, offset), text);
    }
  }
  return {};
}

base::Expected<void, TranslationError> write_name_entry(formats::RomImage rom, TemplateWriter& writer) {
  const auto kana = extraction::read_kana_table(rom);
  if (!kana) return base::unexpected(TranslationError::Rom{to_string(kana.error())});
  // The help line's source is the fixed Japanese text, not read from the ROM.
  writer.entry("#.", "The help line of the name entry, 20 cells", kHelpContext, kHelpText);
  for (std::size_t page = 0; page < kPageLabels.size(); ++page) {
    std::string text(kPageLabels[page]);
    // Page k takes kana rows 5k to 5k+4, stopping at the end of the table. With fewer rows, later
    // pages hold only their label. Example: page 1 is its label followed by rows 5 to 9.
    for (std::size_t row = 5 * page; row < 5 * page + 5 && row < kana->size(); ++row) {
      text.push_back('\n');
      // Ideographic spaces in the kana rows become ASCII spaces in the template.
      for (const char32_t c : (*kana)[row]) base::utf8_append(text, c == U'\u3000' ? U' ' : c);
    }
    writer.entry("#.",
                 fmt::format("Page {} of the name entry: a label of up to 7 cells, then up to 5 rows of up to 13 "
                             "characters",
                             page),
                 fmt::format("{}{}", kAlphabetContext, page), text);
  }
  return {};
}

// Writes in-game texts, then each achievement's name followed by its help, then launcher texts.
// Any key already written is dropped by the writer.
void write_port_texts(TemplateWriter& writer) {
  const auto write = [&](const PortText& t) { writer.entry("#.", t.note, t.key, t.default_text); };
  for (const PortText& t : in_game_port_texts()) write(t);
  for (const AchievementText& a : achievement_texts()) {
    write(a.name);
    write(a.help);
  }
  for (const PortText& t : launcher_port_texts()) write(t);
}

}  // namespace

std::string to_string(const TableSpecError& e) { return fmt::format("not a table or table range: `{}`", e.word); }

// "dialogue:30-41" gives name "dialogue" with range 30 to 41, and "title" gives a spec with no
// range. A colon without a dash, such as "x:5", is an error, and so is a part that is not decimal.
base::Expected<TableSpec, TableSpecError> parse_table_spec(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return TableSpec{std::string(word)};
  const std::string_view range = word.substr(colon + 1);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return base::unexpected(TableSpecError{std::string(word)});
  const auto first = base::parse_decimal(range.substr(0, dash));
  const auto last = base::parse_decimal(range.substr(dash + 1));
  if (!first || !last) return base::unexpected(TableSpecError{std::string(word)});
  return TableSpec{std::string(word.substr(0, colon)), true, *first, *last};
}

std::vector<TableSpec> default_table_specs() {
  // Only strings 30 to 41 of the dialogue table are exported by default.
  return {TableSpec{"title"}, TableSpec{"name-entry"}, TableSpec{"dialogue", true, 30, 41}, TableSpec{"port"}};
}

// Only newline, double quote and backslash are escaped; every other byte, including UTF-8
// sequences and tabs, is copied as is. Example: a"b, a newline, then c becomes "a\"b\nc" with the
// quotes around it.
std::string quote_po_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// The first failing table ends the export with its error, and no partial text is returned.
base::Expected<std::string, TranslationError> export_po_template(formats::RomImage rom,
                                                                 std::span<const TableSpec> specs) {
  std::string out(kHeader);
  TemplateWriter writer(out);
  for (const TableSpec& spec : specs) {
    // "port" is not a ROM table: it stands for the port's own texts only.
    if (spec.name == "port") {
      write_port_texts(writer);
      continue;
    }
    if (auto written = write_table(rom, spec, writer); !written) return base::unexpected(std::move(written.error()));
    // The name-entry spec writes its table's messages first, then the kana pages.
    if (spec.name == "name-entry") {
      if (auto written = write_name_entry(rom, writer); !written) return base::unexpected(std::move(written.error()));
    }
  }
  return out;
}

}  // namespace game
