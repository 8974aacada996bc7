/*
 * Encodes text scripts for the test ROM: characters become two-byte codes through sjis_code,
 * ScriptWriter appends opcodes and patches 16-bit fields once forward targets are known, and
 * TextTableWriter maps table pointer slots to string offsets. add_text_fixture fills the tables in
 * a fixed order: its own sample strings, the game, menu and guide scripts, key-spelling strings
 * and translations, then a shared string for each slot still empty apart from those it skips.
 * After that it writes all pointer slots at once. Any inconsistency aborts the process with a
 * message instead of producing an image.
 */
#include "romkit/text.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "romkit/menu.hpp"
#include "romkit/translation.hpp"
#include "text_scripts.hpp"

namespace romkit {
namespace {

// Prints the message with the value in hex to stderr and aborts; being noreturn lets callers end a
// value-returning function with it.
[[noreturn]] void fail_text(const char* what, unsigned long long value) {
  std::fprintf(stderr, "romkit: %s (%#llx)\n", what, value);
  std::abort();
}

// Pointer slots are 4 bytes each from the table's offset: index 3 of a table at 0x100 is at 0x10C.
std::size_t pointer_position(const TextTableLayout& layout, std::size_t index) {
  if (index >= layout.count) fail_text("text table index out of range", index);
  return layout.offset + 4 * index;
}

}  // namespace

std::uint16_t sjis_code(char32_t c) {
  struct Fixed {
    char32_t c;
    std::uint16_t code;
  };
  static constexpr Fixed kPunctuation[] = {
      {U'\u3000', 0x8140}, {U'\u3001', 0x8141}, {U'\u3002', 0x8142}, {U'\u30FB', 0x8145}, {U'\uFF1F', 0x8148},
      {U'\uFF01', 0x8149}, {U'\u30FC', 0x815B}, {U'\u300C', 0x8175}, {U'\u300D', 0x8176}, {U'\u6F22', 0x8ABF},
  };
  // The fixed entries are checked before the ranges, so an entry here wins over any range.
  for (const auto& p : kPunctuation) {
    if (p.c == c) return p.code;
  }
  const auto at = [](std::uint16_t base, char32_t offset) { return static_cast<std::uint16_t>(base + offset); };
  // Each range maps by distance from its first code point: U+FF15 gives 0x824F + 5 = 0x8254.
  if (c >= U'\uFF10' && c <= U'\uFF19') return at(0x824F, c - U'\uFF10');
  if (c >= U'\uFF21' && c <= U'\uFF3A') return at(0x8260, c - U'\uFF21');
  if (c >= U'\uFF41' && c <= U'\uFF5A') return at(0x8281, c - U'\uFF41');
  if (c >= U'\u3041' && c <= U'\u3093') return at(0x829F, c - U'\u3041');
  // Katakana: the trail byte skips 0x7F.
  if (c >= U'\u30A1' && c <= U'\u30DF') return at(0x8340, c - U'\u30A1');
  // The second range restarts at 0x8380: U+30DF ends the first at 0x837E and U+30E0 maps to
  // 0x8380.
  if (c >= U'\u30E0' && c <= U'\u30F6') return at(0x8380, c - U'\u30E0');
  fail_text("character outside the romkit repertoire", c);
}

ScriptWriter& ScriptWriter::op(std::uint8_t code, std::initializer_list<std::uint8_t> operands) {
  bytes_.push_back(code);
  bytes_.insert(bytes_.end(), operands.begin(), operands.end());
  return *this;
}

ScriptWriter& ScriptWriter::u8(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ScriptWriter& ScriptWriter::u16(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value));
  // Low byte first.
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  return *this;
}

void ScriptWriter::patch_u16(std::size_t at, std::uint16_t value) {
  // Both bytes must already exist; patching never grows the script.
  if (at + 2 > bytes_.size()) fail_text("patch outside the script", at);
  bytes_[at] = static_cast<std::uint8_t>(value);
  bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

ScriptWriter& ScriptWriter::switch_table(std::uint8_t register_byte, std::initializer_list<std::uint16_t> offsets) {
  // Layout: opcode 7, the register byte, then one 16-bit offset per case.
  op(7, {register_byte});
  for (std::uint16_t o : offsets) u16(o);
  return *this;
}

std::size_t ScriptWriter::switch_table(std::uint8_t register_byte, std::size_t count) {
  // Returns the opcode's position, which patch_switch_entry measures targets from; the entries
  // start as zeros.
  const std::size_t at = position();
  op(7, {register_byte});
  for (std::size_t i = 0; i < count; ++i) u16(0);
  return at;
}

void ScriptWriter::patch_switch_entry(std::size_t switch_position, std::size_t entry, std::size_t target) {
  // Targets must lie after the switch and within 0x7FFF bytes of it.
  if (target <= switch_position || target - switch_position > 0x7FFF) fail_text("switch target out of reach", target);
  // Entry fields start 2 bytes in, after the opcode and register byte: a switch at 10 with target
  // 30 stores 20 at byte 12 for entry 0.
  patch_u16(switch_position + 2 + 2 * entry, static_cast<std::uint16_t>(target - switch_position));
}

ScriptWriter& ScriptWriter::text(std::u32string_view characters) {
  for (char32_t c : characters) {
    // Each character becomes its two-byte code, passed to pair low byte first.
    const std::uint16_t code = sjis_code(c);
    pair(static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8));
  }
  return *this;
}

const TextTableLayout& text_table_layout(std::string_view key) {
  // Linear search by key; an unknown key aborts.
  for (const auto& layout : kTextTableLayouts) {
    if (layout.key == key) return layout;
  }
  fail_text("unknown text table", 0);
}

void TextTableWriter::set(std::string_view key, std::size_t index, std::size_t target) {
  const std::size_t position = pointer_position(text_table_layout(key), index);
  // Slots are keyed by position, so a clash is caught even when another key and index name the
  // same slot. Setting the same target again is accepted; a different one aborts.
  const auto [it, inserted] = targets_.emplace(position, target);
  if (!inserted && it->second != target) fail_text("two strings for one pointer", position);
}

bool TextTableWriter::has(std::string_view key, std::size_t index) const {
  return targets_.contains(pointer_position(text_table_layout(key), index));
}

void TextTableWriter::write(RomBuilder& builder) const {
  // The set orders slots by position and drops duplicates, so each slot is written once.
  std::set<std::size_t> positions;
  for (const auto& layout : kTextTableLayouts) {
    for (std::size_t i = 0; i < layout.count; ++i) positions.insert(pointer_position(layout, i));
  }
  for (std::size_t position : positions) {
    // In revision 0 this slot is skipped entirely, neither pointer nor zeros.
    if (builder.revision() == Revision::R0 && position == kRevision0MissingPointer) continue;
    const auto it = targets_.find(position);
    if (it == targets_.end()) {
      // Slots with no string get four zero bytes.
      builder.place(position, std::array<std::uint8_t, 4>{});
    } else {
      builder.place_pointer(position, it->second);
    }
  }
}

namespace {

// Messages of 40 characters with a key wait after each, long enough to pass both offset corrections
// of this string. Revision 0 carries one more character in the message holding each correction's
// threshold, so its later messages start 2 and then 4 bytes further on.
std::vector<std::uint8_t> long_dialogue(Revision revision) {
  constexpr std::size_t kMessages = 34;
  constexpr std::size_t kFirstThreshold = 1559;  // revision-1 offsets
  constexpr std::size_t kSecondThreshold = 2423;
  // build can record each message's start; the second build passes nullptr because only the
  // revision-1 offsets are compared with the thresholds.
  const auto build = [](const std::set<std::size_t>& longer, std::vector<std::size_t>* starts) {
    ScriptWriter w;
    w.open_window(0, 1, 0, 1, 14, 28, 6);
    for (std::size_t m = 0; m < kMessages; ++m) {
      if (starts != nullptr) starts->push_back(w.position());
      w.message_start();
      // (m + i) % 80 keeps each character between U+3042 and U+3091, inside a range sjis_code
      // accepts.
      for (std::size_t i = 0; i < 40; ++i) w.text(std::u32string(1, static_cast<char32_t>(U'\u3042' + (m + i) % 80)));
      if (longer.contains(m)) w.text(U"\u30FC");
      w.message_end().wait_input(1, false);
    }
    return w.close_window(0xFF).end().bytes();
  };
  std::vector<std::size_t> starts;
  const auto revision1 = build({}, &starts);
  if (revision == Revision::R1) return revision1;
  std::set<std::size_t> longer;
  for (std::size_t threshold : {kFirstThreshold, kSecondThreshold}) {
    std::size_t holder = 0;
    for (std::size_t m = 0; m < starts.size(); ++m) {
      // holder ends as the last message starting before the threshold; if none does, it stays 0.
      if (starts[m] < threshold) holder = m;
    }
    longer.insert(holder);
  }
  return build(longer, nullptr);
}

std::vector<std::uint8_t> greeting() {
  ScriptWriter w;
  w.open_window(0, 1, 0, 1, 14, 28, 6)
      .message_start()
      .text(U"\u3088\u3046\u3053\u305D")
      .new_line()
      .hero_name()
      .text(U"\u3055\u3093")
      .window(1)
      .number(0x0A, 0x35)
      .glyph(0x41)
      .message_code(5)
      .message_end()
      .wait_input(3, true)
      .message(U"\u30B2\u30FC\u30E0\uFF01")
      .play_sound(61)
      .close_window(0xFF)
      .end();
  return w.bytes();
}

// A choice on register 2: each case shows its message and jumps past the other.
std::vector<std::uint8_t> choice() {
  ScriptWriter w;
  w.set_register(2, 1);
  const std::size_t sw = w.switch_table(2, 2);
  std::vector<std::size_t> jumps;
  for (std::size_t entry = 0; entry < 2; ++entry) {
    // Each case's entry points at that case's first byte.
    w.patch_switch_entry(sw, entry, w.position());
    w.message(entry == 0 ? U"\u306F\u3044" : U"\u3044\u3044\u3048");
    jumps.push_back(w.position());
    // Placeholder jump, patched once the end is known.
    w.jump(0);
  }
  const std::size_t done = w.position();
  // The operand follows the opcode and the offset is measured from the jump: a jump at 40 with the
  // end at 52 gets 12.
  for (std::size_t j : jumps) w.patch_u16(j + 1, static_cast<std::uint16_t>(done - j));
  w.end();
  return w.bytes();
}

std::vector<std::uint8_t> battle_line() {
  ScriptWriter w;
  w.compare_immediate(0, 1, 5, 0).compare_registers(1, 1, 2, 0).call(3).message(U"\uFF21\uFF22\uFF23\uFF11").end();
  return w.bytes();
}

}  // namespace

void add_text_fixture(RomBuilder& builder) {
  const auto add = [&builder](const std::vector<std::uint8_t>& bytes) { return builder.add(bytes, 1); };

  TextTableWriter tables;
  tables.set("name", 0, add(ScriptWriter().message(U"\u30C6\u30E9").end().bytes()));
  tables.set("item", 0, add(ScriptWriter().message(U"\u6F22\uFF10").end().bytes()));
  tables.set("dialogue", 0, add(greeting()));
  tables.set("dialogue", 1, add(choice()));
  tables.set("dialogue", kFixtureLongDialogue, add(long_dialogue(builder.revision())));
  tables.set("battle", 0, add(battle_line()));
  tables.set("menu", 48, add(ScriptWriter().message(U"\u3081\u306B\u3085\u30FC").end().bytes()));
  tables.set("system", 0, add(greeting()));
  add_game_scripts(builder, tables);
  add_menu_fixture(builder, tables);
  add_guide_fixture(builder, tables);
  // Every table's last string spells its key in full-width letters.
  for (const auto& layout : kTextTableLayouts) {
    std::u32string spelled;
    for (char c : layout.key) {
      spelled += c == '-' ? U'\u30FC' : static_cast<char32_t>(U'\uFF21' + static_cast<unsigned char>(c) - U'a');
    }
    // Set before the shared fill, so each table's last slot gets this string instead of the shared
    // one.
    tables.set(layout.key, layout.count - 1, add(ScriptWriter().message(spelled).end().bytes()));
  }

  add_translation_strings(builder, tables);
  // The shared string is the last of every table. Readers that go on past its End (up to 4,096
  // bytes, as they do between one string and the next) meet a switch without entries and stop
  // there instead of reading whatever data follows.
  const std::size_t shared = add(ScriptWriter().message(U"\u3042").end().op(7, {0, 0, 0}).bytes());
  for (const auto& layout : kTextTableLayouts) {
    for (std::size_t i = 0; i < layout.count; ++i) {
      // These slots are never given a string here.
      if (layout.key == "dialogue" && i == kFixtureDialogueAbsent) continue;
      if (layout.key == kFixtureTruncatedScript.table && i == kFixtureTruncatedScript.index) continue;
      if (guide_page_absent(layout.key, i)) continue;
      // has() guards set, so slots already filled keep their strings and set never meets a
      // conflicting target.
      if (!tables.has(layout.key, i)) tables.set(layout.key, i, shared);
    }
  }
  // Runs after every string has been added, writing each slot of each table.
  tables.write(builder);

  // The menu with zeros after it up to the room kept for variants.
  std::vector<std::uint8_t> title = title_script();
  if (title.size() > kTitleScriptRoom) fail_text("the title script does not fit its room", title.size());
  // Padded with zeros to exactly kTitleScriptRoom bytes; a larger script aborts.
  title.resize(kTitleScriptRoom, 0);
  builder.place(kTitleScriptOffset, title);
}

void add_truncated_script(RomBuilder& builder) {
  ScriptWriter w;
  w.open_window(1, 0x00, 1, 5, 14, 20, 6).message(U"\u304A\u308F\u308A").wait_input(0, false);
  // An OpenWindow with three of its seven operand bytes: the image ends inside it.
  w.op(1, {2, 0x00, 1});
  const std::size_t at = builder.add(w.bytes(), 1);
  const TextTableLayout& layout = text_table_layout(kFixtureTruncatedScript.table);
  // The pointer goes straight into the slot, at the position offset_for converts, rather than
  // through TextTableWriter; add_text_fixture leaves this slot out of its tables.
  builder.write_pointer(builder.offset_for(layout.offset + 4 * kFixtureTruncatedScript.index), at);
}

}  // namespace romkit
