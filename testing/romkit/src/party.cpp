/*
 * Builds the party fixture and writes it into a RomBuilder image as little-endian records.
 * party_fixture() only fills plain structs. add_party_fixture() serialises the save descriptor,
 * new-game members, character groups, vorak and part records, member pointer table, party lists
 * and companions, each at its party_offsets location. Variable-length blobs go in through
 * builder.add, and pointers to them are stored as kRomBase plus the returned offset.
 * vorak_record_bytes and part_record_bytes fix the 76- and 24-byte record layouts, which the menu
 * and party-rules fixtures also place.
 */
#include "romkit/party.hpp"

#include <algorithm>
#include <string_view>

#include "romkit/world.hpp"

namespace romkit {
namespace {

// Fixed-size, zero-filled buffer written little-endian at absolute offsets; every writer returns
// *this so calls chain, and u16 and u32 reduce to u8. at() throws std::out_of_range past the
// constructed size, so a layout that overruns its record fails instead of growing the buffer, and
// bytes never written stay 0.
class Bytes {
 public:
  explicit Bytes(std::size_t size) : bytes_(size, 0) {}
  Bytes& u8(std::size_t offset, std::uint8_t v) {
    bytes_.at(offset) = v;
    return *this;
  }
  Bytes& u16(std::size_t offset, std::uint16_t v) {
    // Low byte at offset, high byte at offset + 1: 0x1234 is written 34 12.
    return u8(offset, static_cast<std::uint8_t>(v)).u8(offset + 1, static_cast<std::uint8_t>(v >> 8));
  }
  Bytes& u32(std::size_t offset, std::uint32_t v) {
    return u16(offset, static_cast<std::uint16_t>(v)).u16(offset + 2, static_cast<std::uint16_t>(v >> 16));
  }
  const std::vector<std::uint8_t>& get() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Copies the first N bytes; the vector must hold at least N, which the callers meet by sizing
// Bytes to exactly N.
template <std::size_t N>
std::array<std::uint8_t, N> to_array(const std::vector<std::uint8_t>& bytes) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(bytes.begin(), N, out.begin());
  return out;
}

// Byte i is seed + 7i modulo 256, so records built from different seeds differ at every byte; seed
// 0x40 starts 0x40, 0x47, 0x4E.
MemberBytes member_bytes(std::uint8_t seed) {
  MemberBytes m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return m;
}

}  // namespace

PartyFixture party_fixture() {
  PartyFixture f;
  constexpr std::string_view kHeader = "TELLAN SAVE 0001";
  f.save.header.assign(kHeader.begin(), kHeader.end());
  // Unless save.copy_size is set, place_save_descriptor derives the copy size from these blocks:
  // (16144 + 4) + (64 + 4) = 16216.
  f.save.blocks = {16144, 64};

  // Member m: byte i is 1 + 16m + i, so member m's alias (+2) is 3 + 16m.
  for (std::size_t i = 0; i < f.new_game_members.size(); ++i) {
    f.new_game_members[i] = static_cast<std::uint8_t>(1 + i);
  }

  // Two filled lists, an empty one that is still written as a lone 0xFF terminator, and a missing
  // one that place_character_groups leaves as a zero pointer.
  f.groups = {std::vector<std::uint8_t>{1, 2, 3}, std::vector<std::uint8_t>{5, 2, 4}, std::vector<std::uint8_t>{},
              std::nullopt};

  f.voraks[1] = VorakSpec{.flags = 0x0002,
                          .size = 0,
                          .slot_flags = {1, 2, 1, 0, 0, 3},
                          .parts = {1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 3},
                          .cost = 1200,
                          .value = 3000,
                          .sprite = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                          .base_hp = 500,
                          .base_ep = 80,
                          .stat_a = 30,
                          .stat_b = 20};
  f.voraks[2] = VorakSpec{.flags = 0x0100,
                          .size = 2,
                          .cost = 56000,
                          .value = 90000,
                          .material_rule = 1,
                          .first_core = 4,
                          .base_hp = 2400,
                          .base_ep = 150,
                          .stat_a = 9999,
                          .stat_b = 999};
  // Kind 3 fills its fields with extremes: flags and cost are all ones for their widths, and
  // base_hp -1 is stored by vorak_record_bytes as 0xFFFFFFFF.
  f.voraks[3] = VorakSpec{.flags = 0xFFFF,
                          .size = 1,
                          .cost = 0xFFFFFFFF,
                          .material_rule = 250,
                          .first_core = 0,
                          .second_core = 63,
                          .base_hp = -1,
                          .base_ep = 0x7FFFFFFF,
                          .stat_a = 0x8000,
                          .stat_b = 1};
  f.voraks[15] = VorakSpec{.flags = 0x0001,
                           .slot_flags = {1, 1, 2, 0, 0, 0},
                           .parts = {1, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF},
                           .cost = 800,
                           .value = 1500,
                           .base_hp = 420,
                           .base_ep = 60,
                           .stat_a = 24,
                           .stat_b = 18};
  f.voraks[57] = VorakSpec{.flags = 0x0003,
                           .slot_flags = {2, 2, 0, 0, 0, 0},
                           .parts = {2, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                           .cost = 950,
                           .value = 1800,
                           .material_rule = 15,
                           .base_hp = 380,
                           .base_ep = 90,
                           .stat_a = 28,
                           .stat_b = 15};
  f.voraks[92] = VorakSpec{.flags = 0x0001,
                           .size = 2,
                           .slot_flags = {3, 0, 0, 0, 0, 0},
                           .parts = {149, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                           .cost = 4000,
                           .value = 7200,
                           .material_rule = 255,
                           .first_core = 12,
                           .second_core = 13,
                           .base_hp = 1100,
                           .base_ep = 40,
                           .stat_a = 12,
                           .stat_b = 40};

  // Parts are keyed by id, and id n is placed at kPartRecords + 24n, so part 149 lands 3576 bytes
  // in.
  f.parts[1] =
      PartSpec{.flags = 0x20000001, .price = 300, .word = 12, .amount = 0x00010005, .params = 0x04030201, .extra = 9};
  f.parts[2] = PartSpec{.flags = 0x21830000, .price = 1250, .word = 0xFFFF, .amount = 40, .extra = 255};
  f.parts[3] = PartSpec{.flags = 0x00000006, .price = 0, .word = 7, .amount = 0xFFFFFFFF, .params = 0x00FF00FF};
  f.parts[149] = PartSpec{.flags = 0x00000004, .price = 99999, .word = 1, .amount = 250, .params = 5, .extra = 3};

  // Character 4 has a record for every area row, character 5 one for row 0 only; character 6's row 0
  // pointer is refused.
  for (std::size_t row = 0; row < 10; ++row)
    f.member_table[40 + row] = member_bytes(static_cast<std::uint8_t>(0x40 + row));
  // Under the 10c + row numbering, entry 50 is character 5's row 0; entries 51 to 59 get no record
  // and stay zero pointers, and add_party_fixture gives entry 60 a constant.
  f.member_table[50] = member_bytes(0x50);

  // Entries are {flags, character, kind}; list 1 is empty, and list 2 is marked refused, which
  // add_party_fixture writes as its pointer minus 0x01000000.
  f.party_lists = {
      {{{0x0003, 1, 15}, {0x000F, 2, 57}, {0x0001, 3, 0}}},
      {},
      {{{0x0003, 7, 15}}, true},
      {{{0x0007, 6, 92}}},
  };

  // Entry n: character 18 + n, kinds 15, 57 and 92 in turn, presence test n % 5 (4 is no test);
  // entries 5 and 17 are switched off by their second byte.
  for (std::size_t n = 0; n < f.companions.size(); ++n) {
    static constexpr std::uint16_t kKinds[] = {15, 57, 92};
    // Entry 7, for example, is character 25 with kind 57 (7 % 3 = 1), test 2 and gate 0.
    f.companions[n] = CompanionSpec{.character = static_cast<std::uint8_t>(18 + n),
                                    .gate = static_cast<std::uint8_t>(n == 5 || n == 17 ? 1 : 0),
                                    .kind = kKinds[n % 3],
                                    .test = static_cast<std::uint16_t>(n % 5)};
  }
  return f;
}

// The 76-byte record holds flags at 0, size at 4, and six 4-byte slots from 8 (slot flag, then
// part). Cost and value sit at 36 and 40, the material rule and cores at 44 to 46, sprite bytes
// from 48, HP and EP at 64 and 68, and the stats at 72 and 74. Bytes 2-3, 5-7, 32-35 and 47 stay
// zero.
std::array<std::uint8_t, 76> vorak_record_bytes(const VorakSpec& s) {
  Bytes b(76);
  b.u16(0, s.flags).u8(4, s.size);
  for (std::size_t i = 0; i < 6; ++i) b.u16(8 + 4 * i, s.slot_flags[i]).u16(10 + 4 * i, s.parts[i]);
  b.u32(36, s.cost).u32(40, s.value).u8(44, s.material_rule).u8(45, s.first_core).u8(46, s.second_core);
  for (std::size_t i = 0; i < s.sprite.size(); ++i) b.u8(48 + i, s.sprite[i]);
  // Signed HP and EP are stored as their two's-complement bit pattern, so -1 becomes FF FF FF FF.
  b.u32(64, static_cast<std::uint32_t>(s.base_hp)).u32(68, static_cast<std::uint32_t>(s.base_ep));
  b.u16(72, s.stat_a).u16(74, s.stat_b);
  return to_array<76>(b.get());
}

// The 24-byte record holds flags at 0, price at 4, a 16-bit word at 8, amount at 12, params at 16
// and extra at 20; bytes 10-11 and 21-23 stay zero.
std::array<std::uint8_t, 24> part_record_bytes(const PartSpec& s) {
  Bytes b(24);
  b.u32(0, s.flags).u32(4, s.price).u16(8, s.word).u32(12, s.amount).u32(16, s.params).u8(20, s.extra);
  return to_array<24>(b.get());
}

// Writes the copy size, then 8-byte {pointer, size} entries: the header string first, then each
// block, all blocks sharing spec.block_pointer. The fixture's two blocks give 3 entries, 4 + 24
// bytes, plus the 4 zero bytes added below 16 entries: 32 bytes.
void place_save_descriptor(RomBuilder& builder, const SaveDescriptorSpec& spec) {
  const std::size_t entries = 1 + spec.blocks.size();
  Bytes b(4 + 8 * entries + (entries < 16 ? 4 : 0));
  std::uint32_t copy_size = 0;
  for (const std::uint32_t size : spec.blocks) copy_size += size + 4;
  b.u32(0, spec.copy_size.value_or(copy_size));
  const std::size_t header = builder.add(spec.header, 1);
  b.u32(4, static_cast<std::uint32_t>(kRomBase + header)).u32(8, static_cast<std::uint32_t>(spec.header.size()));
  for (std::size_t i = 0; i < spec.blocks.size(); ++i) {
    b.u32(12 + 8 * i, spec.block_pointer).u32(16 + 8 * i, spec.blocks[i]);
  }
  builder.place(party_offsets::kSaveDescriptor, b.get());
}

// Writes one 4-byte pointer per group to a copy of its list with 0xFF appended; a missing group
// keeps a zero pointer.
void place_character_groups(RomBuilder& builder, std::span<const std::optional<std::vector<std::uint8_t>>> groups) {
  Bytes table(4 * groups.size());
  for (std::size_t n = 0; n < groups.size(); ++n) {
    if (!groups[n]) continue;
    std::vector<std::uint8_t> list = *groups[n];
    list.push_back(0xFF);
    table.u32(4 * n, static_cast<std::uint32_t>(kRomBase + builder.add(list, 1)));
  }
  builder.place(party_offsets::kCharacterGroups, table.get());
}

void add_party_fixture(RomBuilder& builder) {
  const PartyFixture f = party_fixture();
  place_save_descriptor(builder, f.save);
  builder.place(party_offsets::kNewGameMembers, f.new_game_members);
  place_character_groups(builder, f.groups);

  // Each kind's sprite bytes are swapped for what record_sheet_entry returns before the record is
  // written; the structured binding copies the spec, so f is left unchanged.
  const auto sheets = record_vorak_sheets();
  for (auto [kind, spec] : f.voraks) {
    spec.sprite = record_sheet_entry(builder, sheets, kind, spec.sprite);
    builder.place(party_offsets::kVorakRecords + 76u * kind, vorak_record_bytes(spec));
  }
  for (const auto& [id, spec] : f.parts) builder.place(party_offsets::kPartRecords + 24u * id, part_record_bytes(spec));

  // Writes the pointer table as one run from the first key (40) through entry 60, which is 21
  // pointers; keys with no record stay zero. Any key outside that range makes Bytes::u32 throw.
  const std::size_t first_entry = f.member_table.begin()->first;
  const std::size_t refused_entry = 60;
  Bytes member_pointers(4 * (refused_entry + 1 - first_entry));
  for (const auto& [entry, record] : f.member_table) {
    member_pointers.u32(4 * (entry - first_entry), static_cast<std::uint32_t>(kRomBase + builder.add(record, 1)));
  }
  // Entry 60 (character 6, row 0) gets a fixed value rather than an address built from kRomBase.
  member_pointers.u32(4 * (refused_entry - first_entry), 0x07000000);
  builder.place(party_offsets::kMemberTable + 4 * first_entry, member_pointers.get());

  Bytes list_pointers(4 * f.party_lists.size());
  for (std::size_t n = 0; n < f.party_lists.size(); ++n) {
    const auto& entries = f.party_lists[n].entries;
    // One extra 4-byte entry ends each list: its character byte is 255 and its other bytes are
    // zero. These lists use builder.add's default alignment, not 1.
    Bytes list(4 * (entries.size() + 1));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      list.u16(4 * i, entries[i].flags).u8(4 * i + 2, entries[i].character).u8(4 * i + 3, entries[i].kind);
    }
    list.u8(4 * entries.size() + 2, 255);
    const auto pointer = static_cast<std::uint32_t>(kRomBase + builder.add(list.get()));
    list_pointers.u32(4 * n, f.party_lists[n].refused ? pointer - 0x01000000 : pointer);
  }
  builder.place(party_offsets::kPartyLists, list_pointers.get());

  // 8-byte entries: character, gate, 16-bit kind, 16-bit test, then a filler word.
  Bytes companions(8 * f.companions.size());
  for (std::size_t n = 0; n < f.companions.size(); ++n) {
    const CompanionSpec& c = f.companions[n];
    companions.u8(8 * n, c.character).u8(8 * n + 1, c.gate).u16(8 * n + 2, c.kind).u16(8 * n + 4, c.test);
    companions.u16(8 * n + 6, 0xBEEF);  // never read
  }
  builder.place(party_offsets::kCompanions, companions.get());
}

}  // namespace romkit
