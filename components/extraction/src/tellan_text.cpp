/*
 * Locates and decodes text tables, each given as a key, a ROM offset and a count of 32-bit pointer
 * words. read_pointer_words reads every word first; read_text_table_offsets turns non-zero words
 * into image offsets, and read_text_table_strings also decodes each string. A zero word yields an
 * empty entry with offset 0, so indices stay aligned with the table. load_text_table maps a screen
 * key to a table, a single title position or nothing. Errors carry the table key or the string id.
 */
#include "extraction/tellan_text.hpp"

#include <array>

#include "base/bytes.hpp"

namespace extraction {
namespace {

// Each entry holds a key, the offset of its pointer words and its word count.
constexpr std::array<TextTable, 5> kGeneralTables{{
    {"name", 0x67601C, 248},
    {"item", 0x6763FC, 148},
    {"dialogue", 0x74FC54, 1017},
    {"battle", 0x755D30, 222},
    {"menu", 0x75B388, 156},
}};

// Tables of message scripts known only by the screens that run them.
constexpr std::array<TextTable, 9> kScriptTables{{
    {"part", 0x6664F0, 594},
    {"system", 0x6D0880, 30},
    {"name-entry", 0x6D08F8, 5},
    {"pause-menu", 0x75B1BC, 698},
    {"battle-menu", 0x675D94, 28},
    {"battle-text", 0x675E04, 134},
    {"battle-label", 0x675D10, 33},
    {"character-guide", 0x7056B8, 1003},
    {"vorak-guide", 0x70081C, 1604},
}};

// The general tables the screens load by key ("menu" is read through the pause menu's table).
constexpr std::array<std::string_view, 4> kScreenGeneralKeys{"name", "item", "battle", "dialogue"};
constexpr std::string_view kTitleKey = "title";
constexpr std::size_t kTitleScript = 0x6C04FE;
// In revision 0 the pointer word at this position is taken as 0 rather than read. It is entry 48
// of the "menu" table: 0x75B388 + 4 * 48 = 0x75B448.
constexpr std::size_t kRevision0MissingPointer = 0x75B448;

// Every pointer word of the table, read before any string is looked at.
base::Expected<std::vector<std::uint32_t>, TableError> read_pointer_words(const TextTable& table,
                                                                          formats::RomImage rom) {
  const bool revision0 = formats::rom_revision(rom) == formats::RomRevision::Revision0;
  const base::ByteReader in(rom);
  std::vector<std::uint32_t> words;
  words.reserve(table.count);
  for (std::size_t i = 0; i < table.count; ++i) {
    // An overflow in offset + 4 * i leaves no position and is reported as the table not fitting.
    const auto step = base::checked_mul(4, i);
    const auto position = step ? base::checked_add(table.offset, *step) : std::nullopt;
    // The position is compared before it is mapped by revision, so the constant is a revision-1
    // offset.
    if (revision0 && position == kRevision0MissingPointer) {
      words.push_back(0);
      continue;
    }
    const auto word = position ? in.u32(formats::rom_offset_for_revision(rom, *position)) : std::nullopt;
    if (!word) {
      return base::unexpected(
          TableError{TableError::TableOutOfBounds{std::string(table.key), table.offset, table.count}});
    }
    words.push_back(*word);
  }
  return words;
}

// The offset of a non-zero pointer word that lies inside the image.
std::optional<std::size_t> string_offset(std::uint32_t word, formats::RomImage rom) {
  // A word that does not convert, or converts to a place past the image end, gives nothing.
  const auto offset = formats::rom_offset_of_pointer(word);
  if (!offset || *offset >= rom.size()) return std::nullopt;
  return offset;
}

}  // namespace

// Only a Decode error has an underlying text error; every other kind returns null.
const formats::TextError* TableError::cause() const {
  const auto* decode = std::get_if<Decode>(&kind);
  return decode != nullptr ? &decode->source : nullptr;
}

std::string to_string(const TableError& e) {
  return std::visit(base::Overloaded{
                        [](const TableError::TableOutOfBounds& c) {
                          return fmt::format("table {} at {:#x} with {} entries does not fit in the ROM", c.name,
                                             c.offset, c.count);
                        },
                        [](const TableError::PointerOutOfBounds& c) {
                          return fmt::format("{} points to {:#010x}, outside the ROM", c.id, c.pointer);
                        },
                        [](const TableError::Decode& c) { return fmt::format("{}: {}", c.id, c.source); },
                    },
                    e.kind);
}

// Searches only the general tables, not the script tables.
std::optional<TextTable> text_table_by_name(std::string_view key) {
  for (const auto& table : kGeneralTables) {
    if (table.key == key) return table;
  }
  return std::nullopt;
}

// Pads the index to five digits, so item 7 becomes "item_00007".
std::string table_string_id(std::string_view key, std::size_t index) { return fmt::format("{}_{:05}", key, index); }

base::Expected<std::vector<std::size_t>, TableError> read_text_table_offsets(const TextTable& table,
                                                                             formats::RomImage rom) {
  const auto words = read_pointer_words(table, rom);
  if (!words) return base::unexpected(words.error());
  std::vector<std::size_t> offsets;
  offsets.reserve(words->size());
  for (std::size_t i = 0; i < words->size(); ++i) {
    const std::uint32_t word = (*words)[i];
    if (word == 0) {
      offsets.push_back(0);
      continue;
    }
    const auto offset = string_offset(word, rom);
    if (!offset) {
      return base::unexpected(TableError{TableError::PointerOutOfBounds{table_string_id(table.key, i), word}});
    }
    offsets.push_back(*offset);
  }
  return offsets;
}

base::Expected<std::vector<TableString>, TableError> read_text_table_strings(const TextTable& table,
                                                                             formats::RomImage rom) {
  const auto words = read_pointer_words(table, rom);
  if (!words) return base::unexpected(words.error());
  std::vector<TableString> strings;
  strings.reserve(words->size());
  for (std::size_t i = 0; i < words->size(); ++i) {
    const std::uint32_t word = (*words)[i];
    std::string id = table_string_id(table.key, i);
    if (word == 0) {
      strings.push_back(TableString{std::move(id), {}, 0});
      continue;
    }
    const auto offset = string_offset(word, rom);
    if (!offset) return base::unexpected(TableError{TableError::PointerOutOfBounds{std::move(id), word}});
    // Decoding starts at the offset and may run to the image end; the decoder finds where the
    // string stops.
    auto text = formats::decode_game_text(rom.subspan(*offset));
    if (!text) return base::unexpected(TableError{TableError::Decode{std::move(id), std::move(text).error()}});
    strings.push_back(TableString{std::move(id), std::move(text->elements), *offset});
  }
  return strings;
}

base::Expected<std::optional<StringPositions>, TableError> load_text_table(formats::RomImage rom,
                                                                           std::string_view key) {
  // The title gives a single revision-mapped position, and no pointer table is read.
  if (key == kTitleKey) {
    return std::optional<StringPositions>(StringPositions{formats::rom_offset_for_revision(rom, kTitleScript)});
  }
  std::optional<TextTable> table;
  // "menu" is not among these keys, so it is never loaded here under its own name.
  for (std::string_view general : kScreenGeneralKeys) {
    if (general == key) table = text_table_by_name(key);
  }
  // This loop runs after the general one, so a key present in both would take the script table.
  for (const auto& own : kScriptTables) {
    if (own.key == key) table = own;
  }
  // An unknown key is not an error; it yields an empty optional.
  if (!table) return std::optional<StringPositions>();
  const auto offsets = read_text_table_offsets(*table, rom);
  if (!offsets) return base::unexpected(offsets.error());
  return std::optional<StringPositions>(StringPositions(offsets->begin(), offsets->end()));
}

}  // namespace extraction
