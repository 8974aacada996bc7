/*
 * Tests the text-table layer over the fixture ROM in both revisions. It covers looking up the five
 * general tables by name, loading the string positions of fourteen keyed tables, decoding each
 * general table's strings with ids and offsets, lining up message offsets across revisions, and
 * the errors for tables or pointers outside the image. load_text_table answers in two layers: an
 * error when a table does not fit, and an empty optional for an unknown key.
 * read_text_table_offsets and read_text_table_strings share pointer errors, and the latter adds
 * decoding causes.
 */
#include "extraction/tellan_text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "formats/rom.hpp"
#include "formats/script.hpp"
#include "formats/text.hpp"
#include "romkit/fixture.hpp"
#include "romkit/text.hpp"

namespace {

using extraction::TableError;
using formats::MessagePiece;
using formats::TextElement;

constexpr romkit::Revision kRevisions[] = {romkit::Revision::R1, romkit::Revision::R0};

const char* name(romkit::Revision r) { return r == romkit::Revision::R1 ? "revision 1" : "revision 0"; }

// Entry counts of every key load_text_table knows; "title" holds a single position.
const std::map<std::string, std::size_t> kKeyCounts{
    {"title", 1},
    {"name", 248},
    {"item", 148},
    {"battle", 222},
    {"dialogue", 1017},
    {"part", 594},
    {"system", 30},
    {"name-entry", 5},
    {"pause-menu", 698},
    {"battle-menu", 28},
    {"battle-text", 134},
    {"battle-label", 33},
    {"character-guide", 1003},
    {"vorak-guide", 1604},
};

// "battle-menu" as full-width capitals with a long-vowel mark for the hyphen.
std::string full_width(std::string_view key) {
  std::u32string out;
  // Each lowercase letter becomes the full-width capital U+FF21 + (c − 'a'), so 'b' gives U+FF22;
  // only lowercase letters and '-' map correctly, which every key here satisfies.
  for (char c : key) out += c == '-' ? U'\u30FC' : static_cast<char32_t>(0xFF21 + static_cast<unsigned>(c - 'a'));
  return base::utf8_encode(out);
}

// Positions where a message begins, stepping the string as the message engine does.
std::vector<std::size_t> message_starts(formats::RomImage rom, std::size_t string_offset) {
  std::vector<std::size_t> starts;
  std::size_t at = string_offset;
  while (true) {
    const auto instruction = formats::decode_script_instruction(rom, at);
    EXPECT_TRUE(instruction);
    // A decoding failure is reported through EXPECT_TRUE but still stops the walk.
    if (!instruction || std::holds_alternative<formats::ScriptInstruction::End>(instruction->value.kind)) break;
    at = instruction->next;
    if (!std::holds_alternative<formats::ScriptInstruction::MessageStart>(instruction->value.kind)) continue;
    // The MessageStart opcode is taken as the single byte before at, so each start is that byte's
    // offset relative to the string.
    starts.push_back(at - 1 - string_offset);
    // The message's tokens are skipped up to its End so the next instruction decodes from the
    // right place; a token error ends the scan with the starts found so far.
    while (true) {
      const auto token = formats::decode_message_token(rom, at);
      EXPECT_TRUE(token);
      if (!token) return starts;
      at = token->next;
      if (std::holds_alternative<formats::MessageToken::End>(token->value.kind)) break;
    }
  }
  return starts;
}

TEST(TextTableByName, KnowsExactlyTheFiveGeneralTables) {
  EXPECT_EQ(extraction::text_table_by_name("battle"), (extraction::TextTable{"battle", 0x755D30, 222}));
  EXPECT_EQ(extraction::text_table_by_name("menu"), (extraction::TextTable{"menu", 0x75B388, 156}));
  for (const char* key : {"name", "item", "dialogue"}) EXPECT_TRUE(extraction::text_table_by_name(key)) << key;
  // Lookup is exact: case, trailing spaces and the keyed-only tables such as "title" and "part"
  // all miss.
  for (const char* key : {"Battle", "battle ", "", "title", "part", "pause-menu"}) {
    EXPECT_EQ(extraction::text_table_by_name(key), std::nullopt) << key;
  }
  // Ids zero-pad the index to five digits.
  EXPECT_EQ(extraction::table_string_id("item", 5), "item_00005");
  EXPECT_EQ(extraction::table_string_id("dialogue", 1016), "dialogue_01016");
}

TEST(LoadTextTable, AnswersTheFourteenKeysOnTheFixtureInBothRevisions) {
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& [key, count] : kKeyCounts) {
      const auto positions = extraction::load_text_table(rom, key);
      // The outer expected fails only for a table that does not fit; the inner optional is empty
      // for an unknown key.
      ASSERT_TRUE(positions) << name(revision) << ' ' << key << ": " << extraction::to_string(positions.error());
      ASSERT_TRUE(positions->has_value()) << key;
      ASSERT_EQ((*positions)->size(), count) << key;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = (**positions)[i];
        // A position of 0 marks an absent string and is not decoded.
        if (at == 0) continue;
        const auto text = formats::decode_game_text(formats::RomImage(rom).subspan(at));
        if (key == romkit::kFixtureTruncatedScript.table && i == romkit::kFixtureTruncatedScript.index) {
          // Its last instruction runs into the image's end.
          ASSERT_FALSE(text) << name(revision);
          // UnexpectedEnd carries the bytes left from the string's start to the image's end.
          EXPECT_EQ(text.error(), formats::TextError(formats::TextError::UnexpectedEnd{rom.size() - at}));
          continue;
        }
        ASSERT_TRUE(text) << name(revision) << ' ' << key << ' ' << i << ": " << formats::to_string(text.error());
      }
    }
    // Each table's last string spells its key: a table read at the wrong place or length shows.
    for (const auto& [key, count] : kKeyCounts) {
      // "title" is skipped here because its one position is a fixed offset, checked below.
      if (key == "title") continue;
      const auto last = (**extraction::load_text_table(rom, key)).back();
      EXPECT_EQ(formats::decode_game_text(formats::RomImage(rom).subspan(last))->elements,
                (std::vector<TextElement>{TextElement::Message{{MessagePiece::Text{full_width(key)}}}}))
          << name(revision) << ' ' << key;
    }
    // The pause menu's table holds the menu's words, so revision 0 lacks one of its strings too.
    const std::size_t menu48 = (0x75B448 - 0x75B1BC) / 4;
    // The pause-menu table starts at 0x75B1BC and covers the menu table at 0x75B388: (0x75B448 −
    // 0x75B1BC) / 4 = 163 is the same pointer as menu entry (0x75B448 − 0x75B388) / 4 = 48.
    EXPECT_EQ((**extraction::load_text_table(rom, "pause-menu"))[menu48] == 0, revision == romkit::Revision::R0);
    const auto title = extraction::load_text_table(rom, "title");
    // The title position comes from no table: rom_offset_for_revision moves a fixed address, which
    // the tiny image below shows as 424 bytes lower in revision 0.
    EXPECT_EQ(**title, extraction::StringPositions{formats::rom_offset_for_revision(rom, 0x6C04FE)});
    EXPECT_EQ((**extraction::load_text_table(rom, "dialogue"))[romkit::kFixtureDialogueAbsent], 0u);
    // "menu" is a general table but not one of load_text_table's keys, so it answers an empty
    // optional, as do the near-miss spellings.
    for (const char* key : {"menu", "Title", "dialogue ", "", "battle_menu"}) {
      const auto none = extraction::load_text_table(rom, key);
      ASSERT_TRUE(none) << key;
      EXPECT_EQ(*none, std::nullopt) << key;
    }
  }
}

TEST(ReadTextTableStrings, DecodesTheGeneralTablesOfTheFixture) {
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (const char* key : {"name", "item", "dialogue", "battle", "menu"}) {
      const auto table = *extraction::text_table_by_name(key);
      const auto strings = extraction::read_text_table_strings(table, rom);
      ASSERT_TRUE(strings) << name(revision) << ' ' << key << ": " << extraction::to_string(strings.error());
      // There is one string per entry, with ids from table_string_id and offsets equal to
      // read_text_table_offsets.
      ASSERT_EQ(strings->size(), table.count);
      const auto offsets = extraction::read_text_table_offsets(table, rom);
      ASSERT_TRUE(offsets);
      for (std::size_t i = 0; i < table.count; ++i) {
        EXPECT_EQ((*strings)[i].id, extraction::table_string_id(key, i));
        EXPECT_EQ((*strings)[i].offset, (*offsets)[i]);
      }
    }
    const auto dialogue = *extraction::read_text_table_strings(*extraction::text_table_by_name("dialogue"), rom);
    const std::vector<TextElement> greeting{
        TextElement::Control{1, {0, 1, 0, 1, 14, 28, 6}},
        TextElement::Message{{MessagePiece::Text{"\u3088\u3046\u3053\u305D"}, MessagePiece::NewLine{},
                              MessagePiece::Code30{}, MessagePiece::Text{"\u3055\u3093"}, MessagePiece::Code{28, 1},
                              MessagePiece::Code31{0x350A}, MessagePiece::Text{"\u2461"},
                              MessagePiece::Code{5, std::nullopt}}},
        TextElement::Control{5, {0x13}},
        TextElement::Message{{MessagePiece::Text{"\u30B2\u30FC\u30E0\uFF01"}}},
        TextElement::Control{58, {1}},
        TextElement::Control{3, {0xFF}},
    };
    // Both revisions must decode dialogue 0 to the same elements.
    EXPECT_EQ(dialogue[0].elements, greeting) << name(revision);
    ASSERT_FALSE(dialogue[1].elements.empty());
    EXPECT_EQ(dialogue[1].elements[1], (TextElement{TextElement::Switch{2, {6, 15}}})) << name(revision);
    // An absent string keeps its id but has no elements and offset 0.
    EXPECT_EQ(
        dialogue[romkit::kFixtureDialogueAbsent],
        (extraction::TableString{extraction::table_string_id("dialogue", romkit::kFixtureDialogueAbsent), {}, 0}));

    const auto menu = *extraction::read_text_table_strings(*extraction::text_table_by_name("menu"), rom);
    // Menu entry 48 exists only in revision 1; in revision 0 it reads as absent while its
    // neighbours 47 and 49 are present.
    if (revision == romkit::Revision::R1) {
      EXPECT_EQ(menu[48].elements,
                (std::vector<TextElement>{TextElement::Message{{MessagePiece::Text{"\u3081\u306B\u3085\u30FC"}}}}));
    } else {
      EXPECT_EQ(menu[48], (extraction::TableString{"menu_00048", {}, 0}));
    }
    EXPECT_NE(menu[47].offset, 0u);
    EXPECT_NE(menu[49].offset, 0u);
  }
}

TEST(ReadTextTableStrings, LongDialogueMessagesLineUpAcrossRevisionsAfterCorrection) {
  std::vector<std::vector<std::size_t>> raw;
  std::vector<std::vector<std::size_t>> corrected;
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    const auto offsets = *extraction::read_text_table_offsets(*extraction::text_table_by_name("dialogue"), rom);
    const std::size_t string = offsets[romkit::kFixtureLongDialogue];
    std::vector<std::size_t> starts = message_starts(rom, string);
    ASSERT_GT(starts.back(), 2427u);
    raw.push_back(starts);
    for (auto& s : starts) {
      // correct_text_offset takes the revision, table and index and maps a string-relative offset;
      // raw lists that differ but corrected lists that match show the mapping lines the revisions
      // up.
      s = formats::correct_text_offset(revision == romkit::Revision::R1, "dialogue", romkit::kFixtureLongDialogue, s);
    }
    corrected.push_back(starts);
  }
  EXPECT_NE(raw[0], raw[1]);  // the revisions really differ
  EXPECT_EQ(corrected[0], corrected[1]);
}

TEST(TextTableErrors, TextsAndCases) {
  const auto table = [](const char* key) { return *extraction::text_table_by_name(key); };

  // The image is one byte short of even the first 4-byte pointer of the dialogue table, so the
  // whole table is refused with its address and count.
  std::vector<std::uint8_t> short_rom(0x74FC54 + 3, 0);
  const auto cut = extraction::read_text_table_strings(table("dialogue"), short_rom);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), (TableError{TableError::TableOutOfBounds{"dialogue", 0x74FC54, 1017}}));
  EXPECT_EQ(extraction::to_string(cut.error()), "table dialogue at 0x74fc54 with 1017 entries does not fit in the ROM");
  // Now the part table's last pointer, at index 593, lacks one byte, and the error still names all
  // 594 entries.
  short_rom.resize(0x6664F0 + 4 * 593 + 3);
  const auto part = extraction::load_text_table(short_rom, "part");
  ASSERT_FALSE(part);
  EXPECT_EQ(extraction::to_string(part.error()), "table part at 0x6664f0 with 594 entries does not fit in the ROM");

  // "title" reads nothing: even an image too short for it answers, moved for revision 0.
  romkit::RomBuilder tiny(romkit::Revision::R0, 0x200);
  tiny.write_header();
  EXPECT_EQ(**extraction::load_text_table(tiny.bytes(), "title"), extraction::StringPositions{0x6C04FE - 424});

  romkit::RomBuilder builder(romkit::Revision::R1);
  romkit::build_fixture(builder);
  // Appends a string whose expected message is an invalid character at byte 1; add returns where
  // it lands.
  const std::size_t broken = builder.add(std::vector<std::uint8_t>{32, 0xFF, 0xFF, 29, 0}, 1);
  const std::size_t size = builder.size();
  // Address of item table pointer 3, overwritten by each case.
  const std::size_t item3 = 0x6763FC + 4 * 3;
  struct Case {
    const char* name;
    std::uint32_t word;
    std::optional<std::size_t> offset;
    const char* text;
  };
  // Pointer words are cartridge addresses based at 0x08000000. Base plus size is one byte beyond
  // the image and 0x07FFFFFF lies below the base, so both are refused as pointers. The last byte
  // and the broken string are valid offsets whose decoding then fails.
  const Case cases[] = {
      {"just past the image", static_cast<std::uint32_t>(0x08000000 + size), std::nullopt, nullptr},
      {"below the cartridge space", 0x07FFFFFF, std::nullopt, "item_00003 points to 0x07ffffff, outside the ROM"},
      {"last byte", static_cast<std::uint32_t>(0x08000000 + size - 1), size - 1,
       "item_00003: string ends at byte 1 without an end marker"},
      {"broken string", static_cast<std::uint32_t>(0x08000000 + broken), broken,
       "item_00003: invalid Shift-JIS character 0xffff at byte 1"},
  };
  for (const auto& c : cases) {
    builder.write_u32(item3, c.word);
    const auto& rom = builder.bytes();
    const auto offsets = extraction::read_text_table_offsets(table("item"), rom);
    const auto strings = extraction::read_text_table_strings(table("item"), rom);
    ASSERT_FALSE(strings) << c.name;
    // A valid pointer gives offsets and a string error with a decoding cause; an invalid pointer
    // fails offsets too, with the same error and no cause.
    if (c.offset) {
      ASSERT_TRUE(offsets) << c.name;
      EXPECT_EQ((*offsets)[3], *c.offset) << c.name;
      ASSERT_NE(strings.error().cause(), nullptr);
    } else {
      ASSERT_FALSE(offsets) << c.name;
      EXPECT_EQ(offsets.error(), (TableError{TableError::PointerOutOfBounds{"item_00003", c.word}})) << c.name;
      EXPECT_EQ(strings.error(), offsets.error()) << c.name;
      EXPECT_EQ(strings.error().cause(), nullptr);
    }
    // The just-past case has no fixed text; it is checked after the loop against the image's size.
    if (c.text != nullptr) {
      EXPECT_EQ(extraction::to_string(strings.error()), c.text) << c.name;
    }
  }
  builder.write_u32(item3, static_cast<std::uint32_t>(0x08000000 + size));
  // {:#010x} prints 0x and eight zero-padded hex digits, the same form as the 0x07ffffff message.
  EXPECT_EQ(extraction::to_string(extraction::read_text_table_offsets(table("item"), builder.bytes()).error()),
            fmt::format("item_00003 points to {:#010x}, outside the ROM", 0x08000000 + size));
}

}  // namespace
