/*
 * Runs the end of a battle as a state machine keyed on ending_step, doing one step per call to
 * run_ending_step and leaving cues, sounds and writes to state_image behind. A win pays money,
 * waits for draw_reward to pick a reward, pays experience, announces each level gained, lets the
 * player spend stat points through take_stat_point and rescales level values. A loss shows one
 * box, and any other outcome shows a retreat message and waits for it to finish. Every path ends
 * in write_back_units. ending_kind and ending_value pass data between steps: first the reward kind
 * and index, then the old level and the count of levels still to announce.
 */
#include "game-core/battle/ending.hpp"

#include <algorithm>
#include <limits>

#include "base/bytes.hpp"
#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/commands.hpp"
#include "game-core/battle/numbers.hpp"

namespace game {
namespace {

namespace st = formats::state;

// Ending steps.
constexpr std::uint8_t kBegin = 1;
// A win runs 2, then 3 or 4 as set by draw_reward, then 4, 5 (once per level), 6 and 10. A loss
// runs 11, other outcomes run 12 and 13, and all paths end at 14. Steps 2, 6 and the stat prompt
// set the step to 0, which the switch ignores until another method sets it.
constexpr std::uint8_t kPayMoney = 2;
constexpr std::uint8_t kGiveReward = 3;
constexpr std::uint8_t kPayExperience = 4;
constexpr std::uint8_t kAnnounceLevel = 5;
constexpr std::uint8_t kStatScreen = 6;
constexpr std::uint8_t kScaleValues = 10;
constexpr std::uint8_t kLostBox = 11;
constexpr std::uint8_t kRetreatMessage = 12;
constexpr std::uint8_t kRetreatWait = 13;
constexpr std::uint8_t kWriteBack = 14;

constexpr std::uint16_t kWonJingle = 51;
constexpr std::uint16_t kLevelJingle = 52;
constexpr std::uint16_t kRewardSound = 53;
constexpr std::uint16_t kRetreatJingle = 83;

// Two tables of 20 reward codes, 20 bytes apart. draw_reward reads one byte, from the second table
// when the state's area byte equals kRewardArea.
constexpr std::size_t kRewardCodes = 0x66BB10;  // revision 1, 20 bytes
constexpr std::size_t kRewardCodesArea10 = 0x66BB24;
// Fifteen u16 bases that scale_level_values multiplies by the party level.
constexpr std::size_t kLevelScaled = 0x66BB38;  // revision 1, 15 u16
constexpr std::uint8_t kRewardArea = 10;
// Base k goes to row k / 5 at column k % 5. For example, base 7 lands at 3324 + 4, and each row
// holds five u16 values.
constexpr std::array<std::size_t, 3> kLevelScaledRows{3308, 3324, 3340};
constexpr std::uint8_t kMaxLevel = 99;
constexpr std::uint16_t kStatCap = 200;
constexpr std::uint8_t kGradeCap = 100;
// Bit of UnitSlot::flags; write_back_units treats a slot with this bit set like an absent unit.
constexpr std::uint16_t kDestroyed = 0x0800;
constexpr std::uint8_t kNone = 255;

// Unit record fields.
constexpr std::size_t kWreckedByte = 1;
constexpr std::uint8_t kWreckedBit = 0x08;
// Use word of a unit record. The leader fallback after a loss looks for a unit whose word has
// kOwned set and kInFormation clear.
constexpr std::size_t kUseWord = 2;
constexpr std::uint16_t kOwned = 0x1;
constexpr std::uint16_t kInFormation = 0x2;
// Offsets inside a unit record: HP and EP as u32, their full values as u32 at 40 and 44, and the
// grade as a u8.
constexpr std::size_t kHp = 8;
constexpr std::size_t kEp = 12;
constexpr std::size_t kFullHp = 40;
constexpr std::size_t kFullEp = 44;
constexpr std::size_t kGrade = 52;
// Character entry fields.
constexpr std::uint8_t kCharacterInFormation = 0x10;
// Byte of a character entry that holds its unit index, or kNone.
constexpr std::size_t kCharacterUnit = 2;

// A reward kind: its stock in the image, the count of its entries and the cap of a stock.
struct RewardKind {
  std::size_t stock;
  std::size_t entries;
  std::uint8_t cap;
};
// Indexed by reward code minus one. Item and core stocks stop at 99 and part stock at 9. The
// fourth kind is only ever set to 1.
constexpr std::array<RewardKind, 4> kRewardKinds{{{st::kItemCounts, st::kItemKinds, 99},
                                                  {st::kCoreStock, st::kCoreKinds, 99},
                                                  {st::kPartStock, st::kPartKinds, 9},
                                                  {st::kXolthData, st::kXolthDataCount, 1}}};

// Message part with selector 1 and the given script number, used for every fixed line of the
// ending.
MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

// Saturates instead of wrapping. For example, 0x7FFFFFFF gives 0xFFFFFFFE, while 0x80000000 and
// above give 0xFFFFFFFF.
std::uint32_t doubled(std::uint32_t amount) {
  return amount >= 0x80000000u ? std::numeric_limits<std::uint32_t>::max() : amount * 2;
}

// Adds to the purse-like u32 at `offset`: saturating, then capped. The new value.
std::uint32_t pay_into(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t amount) {
  // An unreadable purse counts as 0.
  const std::uint32_t before = base::ByteReader(image).u32(offset).value_or(0);
  // Saturating add. For example, a before of 0xFFFFFFF0 with an amount of 0x20 gives 0xFFFFFFFF,
  // and the result is then clamped to kPurseCap.
  const std::uint32_t sum = before > std::numeric_limits<std::uint32_t>::max() - amount
                                ? std::numeric_limits<std::uint32_t>::max()
                                : before + amount;
  // The capped value is both stored and returned, so pay_experience compares levels against the
  // stored total.
  const std::uint32_t capped = std::min(sum, kPurseCap);
  base::ByteWriter(image).u32(offset, capped);
  return capped;
}

// The amount as shown: 7 digits, leading zeros left out.
std::vector<MessagePart> amount_parts(std::uint32_t amount) {
  // Clamps to 0x7FFFFFFF so the cast to int32 never turns negative.
  return number_parts(static_cast<std::int32_t>(std::min<std::uint32_t>(amount, 0x7FFFFFFFu)), 7, 0x1);
}

// Maps the revision-1 offset onto the loaded ROM before reading. The result is empty when the byte
// can't be read.
std::optional<std::uint8_t> rom_byte(formats::RomImage rom, std::size_t revision1_offset) {
  return base::ByteReader(rom).u8(formats::rom_offset_for_revision(rom, revision1_offset));
}

// Read-modify-write of the given bits; nothing is written when the offset can't be read.
void set_bits8(std::span<std::uint8_t> image, std::size_t offset, std::uint8_t bits, bool on) {
  const base::ByteReader in(image);
  if (const auto v = in.u8(offset)) {
    base::ByteWriter(image).u8(offset, static_cast<std::uint8_t>(on ? (*v | bits) : (*v & ~bits)));
  }
}

// The same as set_bits8 for a u16 word.
void set_bits16(std::span<std::uint8_t> image, std::size_t offset, std::uint16_t bits, bool on) {
  const base::ByteReader in(image);
  if (const auto v = in.u16(offset)) {
    base::ByteWriter(image).u16(offset, static_cast<std::uint16_t>(on ? (*v | bits) : (*v & ~bits)));
  }
}

// Rejects kNone and any index at or past kUnitSlots, so callers only receive indices that have a
// unit record.
std::optional<std::uint8_t> unit_of_character(std::span<const std::uint8_t> image, std::uint8_t character) {
  const auto u = base::ByteReader(image).u8(st::character_at(character) + kCharacterUnit);
  if (!u || *u == kNone || *u >= st::kUnitSlots) return std::nullopt;
  return u;
}

// One message cue per part; a list stops at a part whose selector is 0xFF.
void push_parts(CueQueue& cues, std::span<const MessagePart> parts) {
  for (const MessagePart& part : parts) {
    // Parts after the first 0xFF selector are dropped.
    if (part.selector == 0xFF) return;
    cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
  }
}

}  // namespace

// Slot indices of the entry whose enemy index is not kNone, in slot order. For example, slots 0
// and 2 filled give {0, 2}.
std::vector<std::size_t> present_encounter_entries(const extraction::EncounterEntry& entry) {
  std::vector<std::size_t> out;
  for (std::size_t s = 0; s < extraction::kEnemySlots; ++s) {
    if (entry.enemy_index(s) != kNone) out.push_back(s);
  }
  return out;
}

// Wraps the parts in four fixed message cues, (0,6) and (0,7) before and (0,5) and (0,20) after.
// Unlike push_parts, it doesn't stop at a 0xFF selector.
void Battle::queue_message_box(std::span<const MessagePart> parts) {
  cues.push_back(BattleCue::message(0, 6));
  cues.push_back(BattleCue::message(0, 7));
  for (const MessagePart& part : parts) cues.push_back(BattleCue{.kind = CueKind::Message, .part = part});
  cues.push_back(BattleCue::message(0, 5));
  cues.push_back(BattleCue::message(0, 20));
}

// One row per stat screen stat: a label (selector 6, script 143 + i), the stats_before value and
// the current value, each in three digits. stats_before must have been filled by open_stat_screen
// first.
void Battle::queue_ability_table(bool extra_wait) {
  constexpr MessagePart kBlank{1, 0, 106};
  constexpr MessagePart kArrow{1, 0, 45};
  constexpr MessagePart kLineBreak{1, 0, 0};
  cues.push_back(BattleCue::message(0, 14));
  cues.push_back(BattleCue::message(0, 12));
  cues.push_back(BattleCue::of(CueKind::TextWindow, 3));
  const std::array<std::int16_t, 5> now = read_stat_words(state_image, kStatScreenOffsets);
  for (std::size_t i = 0; i < kStatScreenOffsets.size(); ++i) {
    const std::array<MessagePart, 3> head{kBlank, MessagePart{6, 0, static_cast<std::uint16_t>(143 + i)}, kBlank};
    push_parts(cues, head);
    push_parts(cues, number_parts(stats_before[i], 3, 0));
    const std::array<MessagePart, 1> arrow{kArrow};
    push_parts(cues, arrow);
    push_parts(cues, number_parts(static_cast<std::uint16_t>(now[i]), 3, 0));
    // No line break after the last row.
    if (i + 1 < kStatScreenOffsets.size()) cues.push_back(BattleCue{.kind = CueKind::Message, .part = kLineBreak});
    // A one-frame wait after the second and fourth rows.
    if (i == 1 || i == 3) cues.push_back(BattleCue::of(CueKind::WaitFrames, 1));
  }
  cues.push_back(BattleCue::of(CueKind::TextWindow, 1));
  cues.push_back(BattleCue::message(0, 10));
  if (extra_wait) cues.push_back(BattleCue::of(CueKind::WaitFrames, 1));
}

// Shows the table and then a box with the remaining stat_points before the StatPoint cue prompts
// for a choice.
void Battle::queue_stat_points(bool extra_wait) {
  queue_ability_table(extra_wait);
  cues.push_back(BattleCue::message(0, 6));
  cues.push_back(BattleCue::message(0, 7));
  cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(47)});
  push_parts(cues, number_parts(stat_points, 7, 0x1));
  cues.push_back(BattleCue{.kind = CueKind::Message, .part = text(48)});
  cues.push_back(BattleCue::message(0, 5));
  cues.push_back(BattleCue::message(0, 15));
  cues.push_back(BattleCue::of(CueKind::StatPoint));
  // Step 0 idles run_ending_step until take_stat_point picks the next step.
  ending_step = 0;
}

void Battle::run_ending_step(formats::RomImage rom) {
  switch (ending_step) {
    case kBegin:
      // Any outcome other than Won or Lost takes the retreat path.
      if (outcome == BattleOutcome::Won) {
        sounds.push_back(kWonJingle);
        ending_step = kPayMoney;
      } else if (outcome == BattleOutcome::Lost) {
        ending_step = kLostBox;
      } else {
        sounds.push_back(kRetreatJingle);
        ending_step = kRetreatMessage;
      }
      break;
    case kPayMoney: {
      // round_rules bit 0x2 doubles the money, bit 0x4 doubles the experience and bit 0x1 fixes
      // the reward index at 0.
      const std::uint32_t amount = (round_rules & 0x2) != 0 ? doubled(money_won) : money_won;
      pay_into(state_image, st::kMoney, amount);
      // Records the amount paid, not the capped purse.
      stats.money_won = amount;
      const std::array<MessagePart, 1> won{text(11)};
      queue_message_box(won);
      std::vector<MessagePart> parts = amount_parts(amount);
      parts.push_back(text(10));
      queue_message_box(parts);
      // The RewardDraw cue is followed by step 0, which idles until draw_reward sets step 3 or 4.
      cues.push_back(BattleCue::of(CueKind::RewardDraw));
      ending_step = 0;
      break;
    }
    case kGiveReward:
      give_reward();
      ending_step = kPayExperience;
      break;
    case kPayExperience:
      // pay_experience, announce_level and open_stat_screen set the next step themselves.
      pay_experience();
      break;
    case kAnnounceLevel:
      announce_level();
      break;
    case kStatScreen:
      open_stat_screen();
      break;
    case kScaleValues:
      scale_level_values(rom);
      ending_step = kWriteBack;
      break;
    case kLostBox: {
      const std::array<MessagePart, 2> lost{text(51), text(12)};
      queue_message_box(lost);
      ending_step = kWriteBack;
      break;
    }
    case kRetreatMessage: {
      const std::array<MessagePart, 1> retreat{text(13)};
      queue_message(retreat, std::nullopt);
      ending_step = kRetreatWait;
      break;
    }
    case kRetreatWait:
      // Until the message wait reaches state 4, each call does nothing and the step stays at 13.
      // The state is reset to 0 so a later wait starts fresh.
      if (message_wait.state == 4) {
        message_wait.state = 0;
        ending_step = kWriteBack;
      }
      break;
    case kWriteBack:
      write_back_units(rom);
      ending_step = kEndingFinished;
      break;
    // Step 0 and kEndingFinished fall here and do nothing.
    default:
      break;
  }
}

// Builds up to four candidates, one per reward kind. Candidates 0 and 1 come from the request, and
// candidates 2 and 3 come from one randomly picked enemy of the encounter.
void Battle::draw_reward(formats::RomImage rom) {
  std::array<std::optional<std::uint8_t>, 4> candidates{};
  std::optional<extraction::EnemyRecord> enemy;
  extraction::EncounterEntry entry;
  // Byte 0 of the request marks an event battle; the encounter entry starts at byte 1.
  std::copy_n(request.bytes.begin() + 1, entry.bytes.size(), entry.bytes.begin());
  const bool event = request.bytes[0] == 1;
  const std::vector<std::size_t> listed = event ? std::vector<std::size_t>{} : present_encounter_entries(entry);

  // Three draws whatever is used of them.
  const std::size_t divisor = listed.size() >= 0xFFFF ? 1 : listed.size() + 1;
  const std::size_t k = draw_random() % divisor;
  // j picks one of three 4-byte drop entries at offsets 4, 8 and 12 of the enemy record.
  const std::size_t j = draw_random() % 3;
  const std::uint16_t code_draw = draw_random();

  if (!event) {
    if (request.song_byte() != kNone) candidates[0] = request.song_byte();
    if (request.option_byte() != kNone) candidates[1] = request.option_byte();
    if (k != 0) enemy = extraction::read_encounter_enemy(rom, entry, 1, listed[k - 1]);
    if (enemy) {
      const auto& b = enemy->bytes;
      const std::size_t at = 4 + 4 * j;
      // Little-endian id from the last two bytes of the drop entry. An entry whose first two bytes
      // are zero, or whose id is 0xFFFF, gives no candidate.
      const auto id = static_cast<std::uint16_t>(b[at + 2] | b[at + 3] << 8);
      // Only the low byte of the id is kept.
      if ((b[at] != 0 || b[at + 1] != 0) && id != 0xFFFF) candidates[2] = static_cast<std::uint8_t>(id);
      if (enemy->kind() != kNone) candidates[3] = enemy->kind();
    }
  }

  // code_draw % 20 indexes one of the 20 codes.
  const std::size_t index = (round_rules & 0x1) != 0 ? 0 : code_draw % 20;
  const bool area10 = base::ByteReader(state_image).u8(st::kArea) == kRewardArea;
  const auto code = rom_byte(rom, (area10 ? kRewardCodesArea10 : kRewardCodes) + index);
  // Set before the checks, so every failed draw skips straight to the experience payout.
  ending_step = kPayExperience;
  // Codes 1 to 4 select a kind. For example, code 3 gives kind 2, the enemy's drop.
  if (!code || *code < 1 || *code > 4) return;
  const std::size_t kind = *code - 1u;
  // A candidate past its kind's entries would write into the next field of the image.
  if (!candidates[kind] || *candidates[kind] >= kRewardKinds[kind].entries) return;
  sounds.push_back(kRewardSound);
  // Carried to give_reward through ending_kind and ending_value.
  ending_kind = static_cast<std::uint8_t>(kind);
  ending_value = *candidates[kind];
  ending_step = kGiveReward;
}

// Adds the drawn reward to the stock at kind.stock + ending_value and queues its box.
void Battle::give_reward() {
  // Guards against a stale ending_kind from another step.
  if (ending_kind >= kRewardKinds.size()) return;
  const RewardKind& kind = kRewardKinds[ending_kind];
  const std::uint8_t v = ending_value;
  const std::size_t at = kind.stock + v;
  const std::uint8_t stock = base::ByteReader(state_image).u8(at).value_or(0);
  switch (ending_kind) {
    case 0:
    case 1:
    case 2: {
      // At the cap the stock stays as it is, but the box still shows.
      if (stock < kind.cap) base::ByteWriter(state_image).u8(at, static_cast<std::uint8_t>(stock + 1));
      static constexpr std::array<std::uint16_t, 3> kHeads{39, 40, 41};
      // Kind 0 names the reward with selector 5 and script v + 241, kind 1 with selector 6 and
      // kind 2 with selector 7, both with script v.
      const MessagePart name = ending_kind == 0   ? MessagePart{5, 0, static_cast<std::uint16_t>(v + 241)}
                               : ending_kind == 1 ? MessagePart{6, 0, v}
                                                  : MessagePart{7, 0, v};
      const std::array<MessagePart, 3> box{text(kHeads[ending_kind]), name, text(9)};
      queue_message_box(box);
      break;
    }
    default: {
      // The fourth kind is only set from 0 to 1. When it is already owned, a second box (script
      // 44) follows.
      if (stock == 0) base::ByteWriter(state_image).u8(at, 1);
      const std::array<MessagePart, 3> box{text(42), MessagePart{5, 0, static_cast<std::uint16_t>(v + 1)}, text(43)};
      queue_message_box(box);
      if (stock != 0) {
        const std::array<MessagePart, 1> owned{text(44)};
        queue_message_box(owned);
      }
      break;
    }
  }
}

// Pays experience, then raises the party level as far as the new total allows.
void Battle::pay_experience() {
  const std::uint32_t amount = (round_rules & 0x4) != 0 ? doubled(experience_won) : experience_won;
  const std::uint32_t experience = pay_into(state_image, st::kExperience, amount);
  std::vector<MessagePart> parts = amount_parts(amount);
  parts.push_back(text(7));
  queue_message_box(parts);

  const auto level = base::ByteReader(state_image).u8(st::kPartyLevel);
  // An unreadable level skips the level-up and stat steps entirely.
  if (!level) {
    levels_gained = 0;
    ending_step = kWriteBack;
    return;
  }
  std::uint8_t l = *level;
  std::uint8_t gained = 0;
  // level_table[l] is the total that lifts level l to l + 1. For example, at level 5 with table[5]
  // = 1000, table[6] = 1500 and a total of 1200, the level becomes 6 and gained becomes 1. The
  // loop stops at 99 or at the table's end.
  while (l < kMaxLevel && l < level_table.size() && level_table[l] <= experience) {
    ++l;
    ++gained;
    // The level is written on every pass, so the stored level always matches l.
    base::ByteWriter(state_image).u8(st::kPartyLevel, l);
  }
  levels_gained = gained;
  // The old level and the number of levels still to announce, as read by announce_level.
  ending_kind = *level;
  ending_value = gained;
  ending_step = gained == 0 ? kWriteBack : kAnnounceLevel;
}

// Announces one level per call. Starting from level 5 with 2 levels gained, the first call shows 6
// and keeps step 5, and the second shows 7 and moves to step 6.
void Battle::announce_level() {
  // Level 255 stays 255 instead of wrapping to 0.
  const std::uint8_t l = ending_kind == 255 ? 255 : static_cast<std::uint8_t>(ending_kind + 1);
  const std::uint8_t r = ending_value;
  sounds.push_back(kLevelJingle);
  std::vector<MessagePart> parts{text(51), text(8)};
  const auto digits = number_parts(l, 7, 0x1);
  parts.insert(parts.end(), digits.begin(), digits.end());
  parts.push_back(text(46));
  queue_message_box(parts);
  ending_kind = l;
  ending_value = static_cast<std::uint8_t>(r - 1);
  // r is the count before this call, so r of 1 means this was the last level.
  ending_step = r < 2 ? kStatScreen : kAnnounceLevel;
}

void Battle::open_stat_screen() {
  // Ten points per level gained; for example, two levels give 20.
  stat_points = static_cast<std::uint16_t>(10 * levels_gained);
  // Snapshot shown as the before column of every later table.
  const std::array<std::int16_t, 5> before = read_stat_words(state_image, kStatScreenOffsets);
  for (std::size_t i = 0; i < before.size(); ++i) stats_before[i] = static_cast<std::uint16_t>(before[i]);
  cues.push_back(BattleCue::message(0, 22));
  cues.push_back(BattleCue::message(0, 23));
  cues.push_back(BattleCue::of(CueKind::WaitFrames, 1));
  queue_stat_points(true);
}

// Handles one stat-point choice. r[0] of 1 with a row r[1] below the stat count raises that stat
// by one, up to kStatCap.
void Battle::take_stat_point() {
  const auto& r = runners[0].registers();
  const base::ByteReader image(state_image);
  bool spent = false;
  if (r[0] == 1 && r[1] < kStatScreenOffsets.size()) {
    const std::size_t at = kStatScreenOffsets[r[1]];
    const std::uint16_t value = image.u16(at).value_or(0);
    if (value < kStatCap) {
      base::ByteWriter(state_image).u16(at, static_cast<std::uint16_t>(value + 1));
      // Guarded so the count never wraps below zero.
      if (stat_points != 0) --stat_points;
      spent = true;
    }
  }
  // A stat above the cap can never be raised, so it counts as full too.
  const bool all_full = std::all_of(kStatScreenOffsets.begin(), kStatScreenOffsets.end(), [&](std::size_t at) {
    const auto v = image.u16(at);
    return v && *v >= kStatCap;
  });
  // Finishing shows the final table and message 49, then moves to step 10.
  if (all_full || stat_points == 0) {
    queue_ability_table(false);
    const std::array<MessagePart, 1> done{text(49)};
    queue_message_box(done);
    ending_step = kScaleValues;
  } else if (spent) {
    queue_stat_points(false);
  } else {
    // Nothing was raised, so only the prompt is re-queued, without the table.
    cues.push_back(BattleCue::message(0, 15));
    cues.push_back(BattleCue::of(CueKind::StatPoint));
  }
}

void Battle::scale_level_values(formats::RomImage rom) {
  // An unreadable level counts as 0, which writes zero into every scaled value.
  const std::uint8_t level = base::ByteReader(state_image).u8(st::kPartyLevel).value_or(0);
  const base::ByteReader cart(rom);
  for (std::size_t k = 0; k < 15; ++k) {
    const std::uint16_t base = cart.u16(formats::rom_offset_for_revision(rom, kLevelScaled + 2 * k)).value_or(0);
    // Truncated to 16 bits. For example, a base of 30 at level 12 gives 360.
    base::ByteWriter(state_image).u16(kLevelScaledRows[k / 5] + 2 * (k % 5), static_cast<std::uint16_t>(base * level));
  }
  for (std::uint8_t c = 0; c < st::kMemberCount; ++c) {
    // Every party member with a unit gets its stats recalculated from the new values.
    if (const auto u = unit_of_character(state_image, c)) extraction::recalculate_unit_stats(rom, state_image, c, *u);
  }
}

// Copies each formation slot's battle result into the unit records. After a loss, it also puts the
// leader (character 0) back into slot 1 with a full unit.
void Battle::write_back_units(formats::RomImage rom) {
  const base::ByteWriter out(state_image);
  const extraction::FormationView formation = extraction::read_formation(state_image);
  for (std::size_t s = 0; s < formation.size(); ++s) {
    if (!formation[s]) continue;
    const std::uint8_t u = formation[s]->unit;
    const std::uint8_t c = formation[s]->character;
    // A unit past the records (a damaged save) has no record to write: its offsets would land in
    // the fields that follow the records.
    const bool has_record = u < st::kUnitSlots;
    const std::size_t record = st::unit_at(u);
    const UnitSlot* slot = nullptr;
    // The battle unit is found by pilot on side 0. When no unit has this character as pilot, the
    // slot is handled like a destroyed one.
    for (const Place& p : units[0]) {
      if (p && p->pilot == c) {
        slot = &*p;
        break;
      }
    }
    if (slot != nullptr && (slot->flags & kDestroyed) == 0) {
      // A survivor without a record is left in its slot unchanged.
      if (!has_record) continue;
      // Negative HP and EP are stored as 0.
      out.u32(record + kHp, static_cast<std::uint32_t>(std::max(slot->hp, 0)));
      out.u32(record + kEp, static_cast<std::uint32_t>(std::max(slot->ep, 0)));
      if (outcome == BattleOutcome::Won) {
        if (const auto grade = base::ByteReader(state_image).u8(record + kGrade)) {
          out.u8(record + kGrade,
                 std::min<std::uint8_t>(static_cast<std::uint8_t>(*grade + (*grade < 255)), kGradeCap));
        }
        // The grade changed, so the unit's stats are recalculated.
        extraction::recalculate_unit_stats(rom, state_image, c, u);
      }
      continue;
    }
    // Absent or destroyed units are emptied, marked wrecked and taken out of the formation, and
    // the character loses its in-formation flag.
    if (has_record) {
      out.u32(record + kHp, 0);
      out.u32(record + kEp, 0);
      set_bits8(state_image, record + kWreckedByte, kWreckedBit, true);
      set_bits16(state_image, record + kUseWord, kInFormation, false);
    }
    // Both bytes of the slot are set to kNone, which empties it.
    out.u8(st::formation_at(s), kNone);
    out.u8(st::formation_at(s) + 1, kNone);
    if (c < st::kCharacterCount) set_bits8(state_image, st::character_at(c), kCharacterInFormation, false);
  }

  if (outcome != BattleOutcome::Lost) return;
  // When the leader has no unit, the first unit that is owned but not in the formation is used
  // instead.
  std::optional<std::uint8_t> leader_unit = unit_of_character(state_image, 0);
  if (!leader_unit) {
    const base::ByteReader image(state_image);
    for (std::uint8_t u = 0; u < st::kUnitSlots; ++u) {
      const auto use = image.u16(st::unit_at(u) + kUseWord);
      if (use && (*use & (kOwned | kInFormation)) == kOwned) {
        leader_unit = u;
        break;
      }
    }
  }
  if (!leader_unit) return;
  const std::uint8_t u = *leader_unit;
  const std::size_t record = st::unit_at(u);
  const base::ByteReader image(state_image);
  // The leader gets the chosen unit at full HP and EP with its wrecked bit cleared, placed in
  // formation slot 1 with 0 in its second byte.
  out.u8(st::character_at(0) + kCharacterUnit, u);
  if (const auto full = image.u32(record + kFullHp)) out.u32(record + kHp, *full);
  if (const auto full = image.u32(record + kFullEp)) out.u32(record + kEp, *full);
  set_bits8(state_image, record + kWreckedByte, kWreckedBit, false);
  out.u8(st::formation_at(1), u);
  out.u8(st::formation_at(1) + 1, 0);
  set_bits16(state_image, record + kUseWord, kInFormation, true);
  set_bits8(state_image, st::character_at(0), kCharacterInFormation, true);
}

}  // namespace game
