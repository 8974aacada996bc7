/*
 * Reads the font's range table and its two extra tiles out of a ROM image, and reports failures as
 * a FontTablesError that to_string turns into text. read_rom_font slices all three regions at
 * revision-adjusted offsets before it parses anything. A short image therefore fails as TooShort
 * before any range parsing, and a range parse failure is passed on wrapped as Font.
 */
#include "extraction/rom_font.hpp"

#include "base/bytes.hpp"

namespace extraction {

std::string to_string(const FontTablesError& e) {
  return std::visit(base::Overloaded{
                        [](const FontTablesError::Font& c) { return formats::to_string(c.cause); },
                        [](const FontTablesError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for the font tables", c.len);
                        },
                    },
                    e.kind);
}

base::Expected<formats::RomFont, FontTablesError> read_rom_font(formats::RomImage rom) {
  const base::ByteReader reader(rom);
  const auto table =
      reader.slice(formats::rom_offset_for_revision(rom, kFontRangeTable), kFontRangeCount * formats::kFontRangeBytes);
  const auto top = reader.slice(formats::rom_offset_for_revision(rom, kFontExtraTileTop), formats::kTileBytes);
  const auto bottom = reader.slice(formats::rom_offset_for_revision(rom, kFontExtraTileBottom), formats::kTileBytes);
  // The tiles lie before the table in both revisions; checking them too keeps a cut image safe.
  if (!table || !top || !bottom) return base::unexpected(FontTablesError::TooShort{rom.size()});

  auto ranges = formats::parse_font_ranges(*table);
  // The parse error is moved into the Font case, so to_string reports the font format's own text
  // for it.
  if (!ranges) return base::unexpected(FontTablesError::Font{std::move(ranges).error()});
  return formats::RomFont{
      .ranges = std::move(*ranges),
      .extra_tiles = {formats::decode_tile(top->first<formats::kTileBytes>()),
                      formats::decode_tile(bottom->first<formats::kTileBytes>())},
  };
}

}  // namespace extraction
