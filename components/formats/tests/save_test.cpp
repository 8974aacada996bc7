/*
 * Checks how save layouts are read from the ROM and how save blocks move in and out of save
 * memory. read_save_descriptor takes a copy size, then a header pointer and length, then block
 * sizes from a descriptor at a revision-dependent offset, producing a SaveLayout. The layout
 * derives each block's offset in each copy, the total size needed and the spare area after it.
 * read_save_block and write_save_block go through those offsets, keeping a 32-bit byte sum after
 * each block. Hand-made images check exact bytes, romkit-built images check agreement with the
 * fixture, and failing calls must leave memory untouched.
 */
#include "formats/save.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/party.hpp"

namespace {

using formats::SaveDataError;
using formats::SaveLayout;
using formats::SaveLayoutError;

// Revision 0 keeps the same descriptor 0x1A4 bytes lower, at 0x666CB0.
constexpr std::size_t kDescriptor = 0x666E54;  // revision 1
constexpr std::size_t kHeaderAt = 0x1000;      // where the hand-made images keep the header

// Stores the value little-endian. at() throws on a write past the image instead of growing it.
void put32(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) rom.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A revision-1 image holding only a descriptor written by hand: the copy size, then (pointer, size)
// pairs; the header bytes 0xA0, 0xA1, ... at 0x1000.
std::vector<std::uint8_t> descriptor_rom(std::uint32_t copy_size,
                                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries,
                                         std::size_t extra = 64) {
  // Sized for the descriptor (four bytes of copy size plus eight per entry) and then extra
  // trailing bytes. Zeroed trailing bytes read as an end entry with pointer 0.
  std::vector<std::uint8_t> rom(kDescriptor + 4 + 8 * entries.size() + extra, 0);
  for (std::size_t i = 0; i < 16; ++i) rom[kHeaderAt + i] = static_cast<std::uint8_t>(0xA0 + i);
  put32(rom, kDescriptor, copy_size);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(rom, kDescriptor + 4 + 8 * i, entries[i].first);
    put32(rom, kDescriptor + 8 + 8 * i, entries[i].second);
  }
  return rom;
}

// Cartridge address 0x08000000 maps to file offset 0, so this pointer names kHeaderAt.
constexpr std::uint32_t kHeaderPointer = 0x08000000 + kHeaderAt;

// The header bytes match what descriptor_rom places at kHeaderAt, so a descriptor with the same
// header length compares equal to this layout.
SaveLayout one_block_layout(std::size_t header_length = 8) {
  SaveLayout layout;
  for (std::size_t i = 0; i < header_length; ++i) layout.header.push_back(static_cast<std::uint8_t>(0xA0 + i));
  layout.blocks = {16144};
  return layout;
}

TEST(SaveDescriptor, ReadsTheWorkedExampleByHand) {
  // One block of 16,144 bytes after an 8-byte header: each copy is 16,148 bytes.
  const auto rom = descriptor_rom(16148, {{kHeaderPointer, 8}, {0x0E000000, 16144}});
  const auto layout = formats::read_save_descriptor(rom);
  ASSERT_TRUE(layout) << formats::to_string(layout.error());
  EXPECT_EQ(*layout, one_block_layout());
  EXPECT_EQ(layout->copy_size(), 16148u);
  // Copies follow the header back to back, each holding its blocks with a four-byte sum after
  // every block. Copy 1 therefore starts at 8 + 16148, and the two copies need 8 + 2 × 16148 =
  // 32304 bytes.
  EXPECT_EQ(layout->block_offset(0, 0), 8u);
  EXPECT_EQ(layout->block_offset(1, 0), 8u + 16148u);
  EXPECT_EQ(layout->needed_size(), 8u + 32296u);
  // Only two copies of one block exist, so copy 2 and block 1 are out of range.
  EXPECT_EQ(layout->block_offset(2, 0), std::nullopt);
  EXPECT_EQ(layout->block_offset(0, 1), std::nullopt);

  const std::vector<std::uint8_t> memory(32768, 0x5A);
  // The spare area is whatever lies after the needed size: 32768 − 32304 = 464 bytes, starting at
  // 32304 in the same buffer.
  EXPECT_EQ(layout->spare_area(memory).size(), 32768u - 32304u);
  EXPECT_EQ(layout->spare_area(memory).data(), memory.data() + 32304);
}

TEST(SaveDescriptor, ReadsSixteenEntriesAndNeverASeventeenth) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries{{kHeaderPointer, 4}};
  for (std::uint32_t i = 1; i < 16; ++i) entries.emplace_back(0x02000000u + i, 100 * i);
  // With no extra bytes this 17th entry is the last thing in the image, so any attempt to read it
  // would show up.
  entries.emplace_back(0xFFFFFFFF, 0xFFFFFFFF);  // a 17th entry: never looked at
  std::uint32_t copy = 0;
  // Each of the 15 blocks adds its size plus a four-byte sum: 100 × 120 + 15 × 4 = 12060.
  for (std::uint32_t i = 1; i < 16; ++i) copy += 100 * i + 4;
  const auto rom = descriptor_rom(copy, entries, 0);
  const auto layout = formats::read_save_descriptor(rom);
  ASSERT_TRUE(layout) << formats::to_string(layout.error());
  ASSERT_EQ(layout->blocks.size(), 15u);
  EXPECT_EQ(layout->blocks.back(), 1500u);
  EXPECT_EQ(layout->header, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));

  // The same through romkit, on an image of its own.
  romkit::RomBuilder builder(romkit::Revision::R0, 0x667000);
  builder.write_header();
  romkit::place_save_descriptor(
      builder, {.header = {1, 2, 3}, .blocks = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}});
  const auto r0 = formats::read_save_descriptor(builder.bytes());
  ASSERT_TRUE(r0) << formats::to_string(r0.error());
  EXPECT_EQ(r0->blocks.size(), 15u);
  EXPECT_EQ(r0->header, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(SaveDescriptor, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rom;
    SaveDataError error;
  };
  auto cut = [](std::vector<std::uint8_t> rom, std::size_t length) {
    rom.resize(length);
    return rom;
  };
  const auto good = descriptor_rom(16148, {{kHeaderPointer, 8}, {1, 16144}});
  const auto too_short = [](std::size_t len, const char* what) { return SaveDataError::TooShort{len, what}; };
  const auto descriptor = [](const char* reason) { return SaveDataError::Descriptor{reason}; };
  // A first pointer of 0 ends the entry list at once. A header pointer below 0x08000000 is outside
  // ROM. TooShort reports the image's own length, not the length the header would need:
  // kDescriptor + 24 and kDescriptor + 84 are the sizes of those two images. The copy size must
  // equal the sum of blocks plus four bytes each (16147 ≠ 16148). Two copies of 16388 after an
  // 8-byte header need 32784, more than 32768. The cut images end inside the copy size, inside the
  // second entry's pointer or size, or just before the zero entry that ends the list.
  const Case cases[] = {
      {"first pointer 0", descriptor_rom(0, {{0, 8}}), descriptor("no entries")},
      {"header below the ROM", descriptor_rom(4, {{0x07FFFFFF, 8}, {1, 0}}), descriptor("the header is not in ROM")},
      {"header past the end", descriptor_rom(4, {{0x08000000 + 0x666E00, 0x100}, {1, 0}}, 4),
       too_short(kDescriptor + 24, "save header")},
      {"header size overflows", descriptor_rom(4, {{0x08000000 + 0x1000, 0xFFFFFFFF}, {1, 0}}),
       too_short(kDescriptor + 84, "save header")},
      {"copy size differs", descriptor_rom(16147, {{kHeaderPointer, 8}, {1, 16144}}),
       descriptor("the copy size does not match")},
      {"copies overflow", descriptor_rom(16388, {{kHeaderPointer, 8}, {1, 16384}}),
       descriptor("the copies overflow the memory")},
      {"ROM ends before the copy size", cut(good, kDescriptor + 3), too_short(kDescriptor + 3, "save descriptor")},
      {"ROM ends in a pointer", cut(good, kDescriptor + 4 + 8 + 3), too_short(kDescriptor + 15, "save descriptor")},
      {"ROM ends in a size", cut(good, kDescriptor + 4 + 8 + 4 + 3), too_short(kDescriptor + 19, "save descriptor")},
      {"ROM ends before the end entry", cut(good, kDescriptor + 4 + 16),
       too_short(kDescriptor + 20, "save descriptor")},
      {"empty ROM", {}, too_short(0, "save descriptor")},
  };
  for (const auto& c : cases) {
    const auto layout = formats::read_save_descriptor(c.rom);
    ASSERT_FALSE(layout) << c.name;
    EXPECT_EQ(layout.error(), c.error) << c.name << ": " << formats::to_string(layout.error());
  }
  // Exactly 32,768 bytes is allowed.
  const auto fits = descriptor_rom(16380, {{kHeaderPointer, 8}, {1, 16376}});
  ASSERT_TRUE(formats::read_save_descriptor(fits));
  EXPECT_EQ(formats::read_save_descriptor(fits)->needed_size(), 32768u);
}

TEST(SaveDescriptor, RevisionZeroKeepsItLower) {
  // A revision-0 image by hand (game code at 0xAC, version byte 0xBC = 0): the descriptor at
  // 0x666CB0; a decoy at the revision-1 offset must not be read.
  std::vector<std::uint8_t> rom(0x667000, 0);
  const std::uint8_t code[] = {'K', 'Q', 'V', 'J'};
  std::copy(std::begin(code), std::end(code), rom.begin() + 0xAC);
  for (std::size_t i = 0; i < 4; ++i) rom[kHeaderAt + i] = static_cast<std::uint8_t>(0xA0 + i);
  // The copy size 104 is one block of 100 plus its four-byte sum. The 0xDEADBEEF decoy would fail
  // the copy-size check if the revision-1 offset were read.
  put32(rom, 0x666CB0, 104);
  put32(rom, 0x666CB4, kHeaderPointer);
  put32(rom, 0x666CB8, 4);
  put32(rom, 0x666CBC, 0x0E000000);
  put32(rom, 0x666CC0, 100);
  put32(rom, kDescriptor, 0xDEADBEEF);
  const auto layout = formats::read_save_descriptor(rom);
  ASSERT_TRUE(layout) << formats::to_string(layout.error());
  EXPECT_EQ(layout->header, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(layout->blocks, std::vector<std::size_t>{100});

  // Cut inside the moved descriptor: too short for it, with the image's length.
  rom.resize(0x666CC2);
  EXPECT_EQ(formats::read_save_descriptor(rom).error(), (SaveDataError::TooShort{0x666CC2, "save descriptor"}));
}

TEST(SaveDescriptor, ReadsTheFixtureInBothRevisions) {
  const auto f = romkit::party_fixture();
  for (const auto revision : {romkit::Revision::R0, romkit::Revision::R1}) {
    const auto rom = romkit::make_fixture_rom(revision);
    const auto layout = formats::read_save_descriptor(rom);
    ASSERT_TRUE(layout) << formats::to_string(layout.error());
    EXPECT_EQ(layout->header, f.save.header);
    EXPECT_EQ(layout->blocks, (std::vector<std::size_t>{16144, 64}));
    EXPECT_EQ(layout->copies, 2u);
    EXPECT_EQ(layout->memory_size, 32768u);
    // The fixture's spare area after both copies must hold at least 117 bytes.
    EXPECT_GE(32768 - layout->needed_size(), 117u);  // room for the port's records
  }
}

TEST(SaveErrors, ShowTheirTexts) {
  EXPECT_EQ(fmt::format("{}", SaveDataError{SaveDataError::TooShort{100, "save header"}}),
            "ROM of 100 bytes is too short for the save header");
  EXPECT_EQ(fmt::format("{}", SaveDataError{SaveDataError::Descriptor{"no entries"}}),
            "the save descriptor is not understood: no entries");
  EXPECT_EQ(formats::debug_string(SaveDataError::TooShort{5, "game state"}),
            R"(TooShort { len: 5, what: "game state" })");
  EXPECT_EQ(fmt::format("{}", SaveLayoutError{SaveLayoutError::MemoryTooSmall{10, 32304}}),
            "the save memory is 10 bytes, the layout needs 32304");
  EXPECT_EQ(fmt::format("{}", SaveLayoutError{SaveLayoutError::NoSuchBlock{1, 3}}),
            "the save layout has no block 3 in copy 1");
  EXPECT_EQ(fmt::format("{}", SaveLayoutError{SaveLayoutError::WrongBlockSize{0, 16144, 100}}),
            "block 0 holds 16144 bytes, not 100");
  EXPECT_EQ(formats::debug_string(SaveLayoutError::NoSuchBlock{1, 3}), "NoSuchBlock { copy: 1, block: 3 }");
}

// Varies byte values with the index so that a misplaced read, or a read from the other copy, would
// not compare equal.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
  return bytes;
}

TEST(SaveBlocks, BlankImageHoldsTheHeaderAndZeroBlocks) {
  SaveLayout layout = one_block_layout();
  layout.blocks.push_back(64);
  const auto memory = formats::blank_save_image(layout);
  ASSERT_EQ(memory.size(), 32768u);
  // 8 header bytes, then two copies of (16144 + 4) + (64 + 4). That is 32440 bytes, all zero, with
  // 0xFF filling the rest of the 32768.
  const std::size_t needed = 8 + 2 * (16148 + 68);
  for (std::size_t i = 0; i < memory.size(); ++i) {
    const std::uint8_t expected = i < 8 ? static_cast<std::uint8_t>(0xA0 + i) : i < needed ? 0 : 0xFF;
    ASSERT_EQ(memory[i], expected) << i;
  }
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t block = 0; block < 2; ++block) {
      const auto read = formats::read_save_block(memory, layout, copy, block);
      // Zero blocks have a sum of 0, so the stored zeros already pass and each blank block reads
      // back. The outer result holds layout errors and the inner optional holds a failed sum.
      ASSERT_TRUE(read && *read) << copy << block;
      EXPECT_EQ((*read)->size(), layout.blocks[block]);
    }
  }
  // A layout that needs more than 32 KiB gets all it needs.
  SaveLayout big = one_block_layout();
  big.blocks = {20000};
  // The image is exactly the needed 40016 bytes, not padded to 32768.
  EXPECT_EQ(formats::blank_save_image(big).size(), 8u + 2 * 20004);
}

TEST(SaveBlocks, WrittenBlocksReadBackAndABrokenCopyReadsAsNothing) {
  SaveLayout layout = one_block_layout();
  layout.blocks.push_back(64);
  auto memory = formats::blank_save_image(layout);
  const auto state = pattern(16144, 3);
  for (std::size_t copy = 0; copy < 2; ++copy) ASSERT_TRUE(formats::write_save_block(memory, layout, copy, 0, state));

  // The sum is stored after the block, little-endian, by hand: Σ bytes mod 2^32.
  std::uint32_t sum = 0;
  for (const auto b : state) sum += b;
  // The sum follows block 0 of copy 0 directly: 8 header bytes + 16144 block bytes.
  const std::size_t sum_at = 8 + 16144;
  EXPECT_EQ(memory[sum_at] | memory[sum_at + 1] << 8 | memory[sum_at + 2] << 16 | memory[sum_at + 3] << 24,
            static_cast<int>(sum));
  EXPECT_EQ(formats::save_checksum(state), sum);

  for (std::size_t copy = 0; copy < 2; ++copy) {
    const auto read = formats::read_save_block(memory, layout, copy, 0);
    ASSERT_TRUE(read && *read);
    EXPECT_TRUE(std::equal((*read)->begin(), (*read)->end(), state.begin(), state.end()));
  }
  // Block 1 of each copy is still the blank's.
  EXPECT_TRUE(*formats::read_save_block(memory, layout, 1, 1));

  for (const std::size_t broken : {std::size_t{0}, std::size_t{1}}) {
    auto flipped = memory;
    // A single bit flip inside one copy's block must make only that copy read as nullopt, while
    // the other copy still returns the data written.
    const std::size_t at = *layout.block_offset(broken, 0) + 777;
    flipped[at] ^= 0x01;
    EXPECT_EQ(*formats::read_save_block(flipped, layout, broken, 0), std::nullopt) << broken;
    const auto other = formats::read_save_block(flipped, layout, 1 - broken, 0);
    ASSERT_TRUE(other && *other) << broken;
    EXPECT_TRUE(std::equal((*other)->begin(), (*other)->end(), state.begin(), state.end()));
  }
  // A wrong sum alone is enough.
  auto bad_sum = memory;
  // Flipping the sum's top byte with the block intact is also caught.
  bad_sum[sum_at + 3] ^= 0x80;
  EXPECT_EQ(*formats::read_save_block(bad_sum, layout, 0, 0), std::nullopt);
}

TEST(SaveBlocks, CheckNumbersThenSizes) {
  const SaveLayout layout = one_block_layout();
  auto memory = formats::blank_save_image(layout);
  const auto before = memory;
  const std::vector<std::uint8_t> hundred(100, 1);
  struct Case {
    std::size_t copy;
    std::size_t block;
    std::size_t length;
    SaveLayoutError error;
  };
  // The copy and block numbers are checked before the data length. Copy 2 with a 100-byte block
  // therefore reports NoSuchBlock, not WrongBlockSize. SIZE_MAX for both must not overflow the
  // offset arithmetic.
  const Case cases[] = {
      {0, 0, 100, SaveLayoutError::WrongBlockSize{0, 16144, 100}},
      {2, 0, 100, SaveLayoutError::NoSuchBlock{2, 0}},  // the range before the size
      {0, 1, 16144, SaveLayoutError::NoSuchBlock{0, 1}},
      {SIZE_MAX, SIZE_MAX, 0, SaveLayoutError::NoSuchBlock{SIZE_MAX, SIZE_MAX}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> data(c.length, 1);
    const auto written = formats::write_save_block(memory, layout, c.copy, c.block, data);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error) << formats::to_string(written.error());
    if (std::holds_alternative<SaveLayoutError::NoSuchBlock>(c.error.kind)) {
      const auto read = formats::read_save_block(memory, layout, c.copy, c.block);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }
  // Every case failed, so nothing may have been written.
  EXPECT_EQ(memory, before);
}

// Every length from empty to a whole image, each in a heap block of exactly that size so the
// sanitizer sees any read or write past it.
TEST(SaveBlocks, NeverLeaveMemoryOfAnyLength) {
  SaveLayout layout = one_block_layout(16);
  layout.blocks.push_back(64);
  // A 16-byte header with blocks of 16144 and 64 needs 16 + 2 × (16148 + 68) = 32448 bytes.
  const std::uint64_t needed = layout.needed_size();
  const auto full = formats::blank_save_image(layout);
  const auto state = pattern(16144, 9);
  const auto small = pattern(64, 1);
  // The first length that behaves wrongly, checked once at the end (gtest macros in this loop
  // would dominate its time).
  std::optional<std::size_t> wrong;
  for (std::size_t length = 0; length <= full.size() && !wrong; ++length) {
    // make_unique_for_overwrite allocates exactly length bytes, so the sanitizer can flag any
    // access past them.
    auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::copy_n(full.begin(), length, memory.get());
    const std::span<std::uint8_t> bytes(memory.get(), length);
    const bool fits = length >= needed;
    const std::size_t spare = fits ? length - needed : 0;
    const SaveLayoutError too_small = SaveLayoutError::MemoryTooSmall{length, needed};

    bool ok = static_cast<bool>(layout.check_memory(bytes)) == fits && layout.spare_area(bytes).size() == spare &&
              layout.spare_area_mut(bytes).size() == spare;
    for (std::size_t copy = 0; copy < 3; ++copy) {
      for (std::size_t block = 0; block < 3; ++block) {
        const bool exists = copy < 2 && block < 2;
        const auto read = formats::read_save_block(bytes, layout, copy, block);
        const auto written = formats::write_save_block(bytes, layout, copy, block, block == 0 ? state : small);
        // Below the needed size, every existing block reports MemoryTooSmall for both read and
        // write. Numbers outside two copies of two blocks fail in any memory size.
        if (exists && !fits) {
          ok = ok && !read && read.error() == too_small && !written && written.error() == too_small;
        } else {
          ok = ok && static_cast<bool>(read) == exists && static_cast<bool>(written) == exists;
        }
      }
    }
    // When memory is too small every write failed, so the bytes must still match the blank image.
    if (!fits) ok = ok && std::equal(bytes.begin(), bytes.end(), full.begin());
    if (!ok) wrong = length;
  }
  EXPECT_EQ(wrong, std::nullopt);
}

TEST(SaveBlocks, AbsurdLayoutsSaturateInsteadOfWrapping) {
  SaveLayout layout;
  layout.header = {1};
  // (size_t max − 2) + 4 would wrap, so copy_size and needed_size stop at the uint64 maximum
  // instead.
  layout.blocks = {std::numeric_limits<std::size_t>::max() - 2, 8};
  EXPECT_EQ(layout.copy_size(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(layout.needed_size(), std::numeric_limits<std::uint64_t>::max());
  std::vector<std::uint8_t> memory(64, 0);
  const auto needed = std::numeric_limits<std::uint64_t>::max();
  // Block 1 of copy 1 exists in this layout, so the failure comes from the saturated needed size
  // rather than the block number.
  EXPECT_EQ(formats::read_save_block(memory, layout, 1, 1).error(),
            SaveLayoutError(SaveLayoutError::MemoryTooSmall{64, needed}));
  EXPECT_EQ(formats::write_save_block(memory, layout, 0, 1, std::vector<std::uint8_t>(8)).error(),
            SaveLayoutError(SaveLayoutError::MemoryTooSmall{64, needed}));
  EXPECT_TRUE(layout.spare_area(memory).empty());
  EXPECT_FALSE(layout.check_memory(memory));
}

TEST(SaveChecksum, SumsBytesAndWraps) {
  EXPECT_EQ(formats::save_checksum({}), 0u);
  // 0xFF + 0xFF + 0x02 = 512 = 0x200.
  EXPECT_EQ(formats::save_checksum(std::vector<std::uint8_t>{0xFF, 0xFF, 0x02}), 0x200u);
  // 2^24 + 1 bytes of 0xFF sum to 0xFF × (2^24 + 1) = 0x1_0000_00FF_... wrapped to 32 bits.
  const std::vector<std::uint8_t> many((1u << 24) + 1, 0xFF);
  EXPECT_EQ(formats::save_checksum(many), static_cast<std::uint32_t>(0xFFull * ((1ull << 24) + 1)));
}

}  // namespace
