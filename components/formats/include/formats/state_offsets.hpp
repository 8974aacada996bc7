#pragma once

// Every offset of the game-state image, named once. The image is the 16,144 bytes the cartridge keeps
// in its save block; all numbers in it are little-endian. Code that touches the image uses these
// names and nothing else.
//
//   offset   bytes   content
//   0        2       status word: bit 0 the player may enter deep water; the end of a battle writes
//                    bits 12-15
//   2        1       area (chapter) number, 1 to 11
//   3        1       return point number
//   4        2       map of the player's position
//   6        2       player's cell column
//   8        2       player's cell row
//   10       2       state counter
//   12       66      story flags: 33 words, flag n is bit 15 - (n mod 16) of word n / 16
//   80       3,200   200 map-state records of 16 bytes
//   3280     2       end of the map-state list when all 200 records are used; the same two bytes
//                    hold the companion slots (companion numbers, 255 empty)
//   3282     1       party level, 1 to 99
//   3284     4       party experience
//   3288     64      member records of members 0 to 3, 16 bytes each
//   3352     16      hero name: 8 Shift_JIS code units, lead byte high
//   3368     4       money
//   3372     9,688   173 unit records of 56 bytes
//   13060    1       number of units held
//   13061    7       item counts, item ids 0 to 6
//   13068    64      core stock, core index 0 to 63
//   13132    150     part stock, part id 0 to 149
//   13282    153     Xolth data, one byte per data item (not 0: held)
//   13435    33      marks: byte n not 0 when mark n is set (the battle reads byte k as deck command
//                    k learned)
//   13468    6       deck command of formation slot s, 255 none (a new game stores them as one
//                    u32 and one u16 of all ones)
//   13476    348     87 character entries of 4 bytes
//   13824    24      6 formation slots of 4 bytes
//   13848    1       progress byte, stored as the value minus 1
//   16142    2       progress word (the field keeps the current song here)
//
// Where other descriptions of the image disagree, these hold: byte 2 is the area, not the party
// level (that is 3282); the seven bytes from 13061 are the item counts and the core stock starts
// at 13068; the column and row of a map-state record are its bytes 2 and 3.

#include <cstddef>
#include <cstdint>

namespace formats::state {

inline constexpr std::size_t kSize = 16144;

inline constexpr std::size_t kStatusWord = 0;
inline constexpr std::size_t kArea = 2;
inline constexpr std::size_t kReturnPoint = 3;
inline constexpr std::size_t kMap = 4;
inline constexpr std::size_t kX = 6;
inline constexpr std::size_t kY = 8;
inline constexpr std::size_t kStateCounter = 10;

inline constexpr std::size_t kStoryFlags = 12;
inline constexpr std::size_t kStoryFlagBytes = 66;
inline constexpr std::size_t kStoryFlagCount = 528;

inline constexpr std::size_t kMapStates = 80;
inline constexpr std::size_t kMapStateSize = 16;
inline constexpr std::size_t kMapStateSlots = 200;
inline constexpr std::size_t kMapStateListEnd = 3280;
inline constexpr std::uint16_t kMapStateEndWord = 0xFFFF;
inline constexpr std::size_t kCompanionSlots = 3280;
inline constexpr std::size_t kCompanionSlotCount = 2;

inline constexpr std::size_t kPartyLevel = 3282;
inline constexpr std::size_t kExperience = 3284;

inline constexpr std::size_t kMemberRecords = 3288;
inline constexpr std::size_t kMemberRecordSize = 16;
inline constexpr std::size_t kMemberCount = 4;

inline constexpr std::size_t kName = 3352;
inline constexpr std::size_t kNameUnits = 8;
inline constexpr std::size_t kMoney = 3368;

inline constexpr std::size_t kUnits = 3372;
inline constexpr std::size_t kUnitRecordSize = 56;
inline constexpr std::size_t kUnitSlots = 173;
inline constexpr std::size_t kOwnUnitPool = 153;  // units 153 to 172: characters' own units
inline constexpr std::size_t kUnitCount = 13060;

inline constexpr std::size_t kItemCounts = 13061;
inline constexpr std::size_t kItemKinds = 7;
inline constexpr std::size_t kCoreStock = 13068;
inline constexpr std::size_t kCoreKinds = 64;
inline constexpr std::size_t kPartStock = 13132;
inline constexpr std::size_t kPartKinds = 150;
inline constexpr std::size_t kXolthData = 13282;
inline constexpr std::size_t kXolthDataCount = 153;
inline constexpr std::size_t kMarks = 13435;
inline constexpr std::size_t kMarkCount = 33;
inline constexpr std::size_t kSlotCommands = 13468;
inline constexpr std::size_t kSlotCommandCount = 6;

inline constexpr std::size_t kCharacters = 13476;
inline constexpr std::size_t kCharacterEntrySize = 4;
inline constexpr std::size_t kCharacterCount = 87;

inline constexpr std::size_t kFormation = 13824;
inline constexpr std::size_t kFormationSlotSize = 4;
inline constexpr std::size_t kFormationSlots = 6;

inline constexpr std::size_t kProgressByte = 13848;
inline constexpr std::size_t kProgressWord = 16142;

constexpr std::size_t map_state_at(std::size_t slot) { return kMapStates + kMapStateSize * slot; }
constexpr std::size_t member_at(std::size_t member) { return kMemberRecords + kMemberRecordSize * member; }
constexpr std::size_t unit_at(std::size_t unit) { return kUnits + kUnitRecordSize * unit; }
constexpr std::size_t character_at(std::size_t character) { return kCharacters + kCharacterEntrySize * character; }
constexpr std::size_t formation_at(std::size_t slot) { return kFormation + kFormationSlotSize * slot; }

// A map-state record (16 bytes, the last two unused).
namespace map_state {
inline constexpr std::size_t kMapWord = 0;  // bits 0-14 map, bit 15 flag; 0xFFFF ends the list
inline constexpr std::size_t kColumn = 2;
inline constexpr std::size_t kRow = 3;
inline constexpr std::size_t kWord4 = 4;
inline constexpr std::size_t kWord6 = 6;
inline constexpr std::size_t kWord8 = 8;
inline constexpr std::size_t kByte10 = 10;
inline constexpr std::size_t kByte11 = 11;
inline constexpr std::size_t kWord12 = 12;
// What the roaming-enemy records keep in them: present is bit 15 of the map word; bytes 11 to 13
// stay 0.
inline constexpr std::uint16_t kPresentBit = 0x8000;
inline constexpr std::size_t kSprite = kWord4;     // the enemy's sprite kind, or the object's sprite
inline constexpr std::size_t kEncounter = kWord6;  // the enemy's entry in the area's rolled list
inline constexpr std::size_t kValue = kWord8;      // the object record's value after its behaviour code
inline constexpr std::size_t kBehaviour = kByte10; // the object record's behaviour code
}  // namespace map_state

// A member record (16 bytes; bonuses are signed percentages).
namespace member {
inline constexpr std::size_t kAlias = 2;
inline constexpr std::size_t kHpBonus = 4;
inline constexpr std::size_t kStatABonus = 6;
inline constexpr std::size_t kStatBBonus = 8;
inline constexpr std::size_t kAmountBonus = 10;
inline constexpr std::size_t kWordBonus = 12;
}  // namespace member

// A unit record (56 bytes).
namespace unit {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kUseFlags = 2;
inline constexpr std::size_t kIndex = 4;
inline constexpr std::size_t kKind = 6;  // 0: a free record
inline constexpr std::size_t kHp = 8;
inline constexpr std::size_t kEp = 12;
inline constexpr std::size_t kSlots = 16;  // six of 4 bytes: u16 slot flags, u16 part id
inline constexpr std::size_t kSlotSize = 4;
inline constexpr std::size_t kSlotCount = 6;
inline constexpr std::size_t kSlotFlags = 0;  // bits 0-1: the slot kind
inline constexpr std::size_t kSlotPart = 2;
inline constexpr std::size_t kMaxHp = 40;
inline constexpr std::size_t kMaxEp = 44;
inline constexpr std::size_t kStatA = 48;
inline constexpr std::size_t kStatB = 50;
inline constexpr std::size_t kGrade = 52;
inline constexpr std::size_t kSize = 53;

// Bits of kFlags.
inline constexpr std::uint16_t kWrecked = 1u << 11;
inline constexpr std::uint16_t kStatusCondition = 1u << 14;
// Bits of kUseFlags.
inline constexpr std::uint16_t kInUse = 1u << 0;
inline constexpr std::uint16_t kInFormation = 1u << 1;
inline constexpr std::uint16_t kAssigned = 1u << 2;
inline constexpr std::uint16_t kOwnUnit = 1u << 3;

inline constexpr std::uint16_t kNoPart = 0xFFFF;
inline constexpr std::uint8_t kLarge = 2;  // size class
}  // namespace unit

// A character entry (4 bytes).
namespace character {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kUnit = 2;

// Bits of kFlags.
inline constexpr std::uint16_t kKnown = 1u << 0;
inline constexpr std::uint16_t kInParty = 1u << 1;
inline constexpr std::uint16_t kJoinsWithOwnUnit = 1u << 2;
inline constexpr std::uint16_t kBoundUnit = 1u << 3;
inline constexpr std::uint16_t kInFormation = 1u << 4;
inline constexpr std::uint16_t kGroupMark = 1u << 5;

inline constexpr std::uint8_t kNoUnit = 255;
}  // namespace character

// A formation slot (4 bytes, the last two unused). Slots 0-2 are row 0, 3-5 row 1; 1 and 4 are the
// middle slots.
namespace formation {
inline constexpr std::size_t kUnit = 0;
inline constexpr std::size_t kCharacter = 1;
inline constexpr std::uint8_t kEmpty = 255;
}  // namespace formation

}  // namespace formats::state
