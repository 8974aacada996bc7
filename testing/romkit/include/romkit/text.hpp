#pragma once

// Game text for synthetic cartridges: Shift_JIS codes for a small repertoire, an assembler for the
// message-script byte code (every instruction, message piece and switch table), and the pointer
// tables of the game's text tables at their revision-1 offsets, moved position by position for
// revision 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

// The Shift_JIS code (lead × 256 + trail) of a full-width character: ideographic space and a few
// punctuation marks, full-width digits and Latin letters, hiragana, katakana and the ideograph U+6F22.
// Any other character stops the program.
std::uint16_t sjis_code(char32_t c);

// Assembles a string of the game-text byte code. Positions are byte offsets from the string's start.
class ScriptWriter {
 public:
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t position() const { return bytes_.size(); }

  // Any opcode with its operand bytes as given.
  ScriptWriter& op(std::uint8_t code, std::initializer_list<std::uint8_t> operands = {});
  ScriptWriter& u8(std::uint8_t value);
  ScriptWriter& u16(std::uint16_t value);
  void patch_u16(std::size_t at, std::uint16_t value);

  ScriptWriter& end() { return op(34); }
  ScriptWriter& nop() { return op(0); }
  ScriptWriter& open_window(std::uint8_t window, std::uint8_t kind, std::uint8_t extra, std::uint8_t x, std::uint8_t y,
                            std::uint8_t width, std::uint8_t height) {
    return op(1, {window, kind, extra, x, y, width, height});
  }
  ScriptWriter& suspend(std::uint8_t value) { return op(2, {value}); }
  ScriptWriter& close_window(std::uint8_t window) { return op(3, {window}); }  // 0xFF: all
  ScriptWriter& show_window(std::uint8_t window) { return op(4, {window}); }
  ScriptWriter& wait_input(std::uint8_t mask, bool flag) { return op(5, {nibbles(mask, flag)}); }
  ScriptWriter& choice(std::uint8_t value) { return op(6, {value}); }
  // Opcode 54 or 60.
  ScriptWriter& choice_with_flag(std::uint8_t opcode, std::uint8_t mask, bool flag) {
    return op(opcode, {nibbles(mask, flag)});
  }
  // Opcode 7 with the offsets as given (from the opcode's position).
  ScriptWriter& switch_table(std::uint8_t register_byte, std::initializer_list<std::uint16_t> offsets);
  // Opcode 7 with `count` entries to be filled by patch_switch_entry; returns the opcode's position.
  std::size_t switch_table(std::uint8_t register_byte, std::size_t count);
  void patch_switch_entry(std::size_t switch_position, std::size_t entry, std::size_t target);
  // Jumps and compares take the target as an offset from the instruction's own position.
  ScriptWriter& jump(std::uint16_t target) { return op(8).u16(target); }
  // A jump to a position of this string, before or after this one (a negative offset wraps).
  ScriptWriter& jump_to(std::size_t target) { return jump(offset_from(position(), target)); }
  // The 16-bit offset of `to` seen from `from`.
  static std::uint16_t offset_from(std::size_t from, std::size_t to) { return static_cast<std::uint16_t>(to - from); }
  ScriptWriter& set_register(std::uint8_t r, std::uint16_t value) { return op(9, {r}).u16(value); }
  ScriptWriter& copy_register(std::uint8_t r, std::uint8_t source) { return op(10, {r, source}); }
  ScriptWriter& save_registers() { return op(11); }
  ScriptWriter& restore_registers() { return op(12); }
  ScriptWriter& select_window(std::uint8_t window) { return op(13, {window}); }
  ScriptWriter& clear_window(std::uint8_t window) { return op(14, {window}); }
  ScriptWriter& show_picture(std::uint8_t window, std::uint8_t a, std::uint8_t b) { return op(15, {window, a, b}); }
  // relation 0 equal (16), 1 greater (17), 2 less (18).
  ScriptWriter& compare_immediate(std::uint8_t relation, std::uint8_t r, std::uint16_t value, std::uint16_t target) {
    return op(static_cast<std::uint8_t>(16 + relation), {r}).u16(value).u16(target);
  }
  // relation 0 equal (19), 1 greater (20).
  ScriptWriter& compare_registers(std::uint8_t relation, std::uint8_t r, std::uint8_t other, std::uint16_t target) {
    return op(static_cast<std::uint8_t>(19 + relation), {r, other}).u16(target);
  }
  // op 0 add, 1 subtract, 2 multiply, 3 divide.
  ScriptWriter& arithmetic_immediate(std::uint8_t arith, std::uint8_t r, std::uint16_t value) {
    return op(static_cast<std::uint8_t>(21 + arith), {r}).u16(value);
  }
  ScriptWriter& arithmetic_register(std::uint8_t arith, std::uint8_t r, std::uint8_t other) {
    return op(static_cast<std::uint8_t>(25 + arith), {r, other});
  }
  ScriptWriter& call(std::uint16_t string) { return op(33).u16(string); }
  ScriptWriter& set_flag_register(std::uint8_t r, bool set) {
    return op(50, {r, set ? std::uint8_t{1} : std::uint8_t{0}});
  }
  ScriptWriter& set_flag(std::uint16_t flag, bool set) { return op(51).u16(flag).u8(set ? 1 : 0); }
  ScriptWriter& test_flag_register(std::uint8_t r, std::uint8_t flag_register) { return op(52, {r, flag_register}); }
  ScriptWriter& test_flag(std::uint8_t r, std::uint16_t flag) { return op(53, {r}).u16(flag); }
  ScriptWriter& show_picture_from_registers(std::uint8_t window, std::uint8_t a, std::uint8_t b) {
    return op(55, {window, a, b});
  }
  ScriptWriter& set_register_byte(std::uint8_t r, std::uint8_t value) { return op(57, {r, value, 0}); }
  // The stored byte is sound − 60.
  ScriptWriter& play_sound(std::uint8_t sound) { return op(58, {static_cast<std::uint8_t>(sound - 60)}); }
  ScriptWriter& skip(std::uint8_t value) { return op(59, {value}); }
  ScriptWriter& wait(std::uint8_t frames) { return op(61, {frames}); }

  // Message pieces, between message_start and message_end.
  ScriptWriter& message_start() { return op(32); }
  ScriptWriter& text(std::u32string_view characters);
  // Raw bytes of one pair in cartridge order: trail byte first.
  ScriptWriter& pair(std::uint8_t first, std::uint8_t second) { return u8(first).u8(second); }
  // A ROM-font glyph of the private page 0x87.
  ScriptWriter& glyph(std::uint8_t index) { return pair(index, 0x87); }
  // An ASCII character (such as a quote or a backslash): a pair whose lead byte is the character.
  // As a Shift_JIS sequence it reads as that character and U+0080, of which a message token keeps
  // the first.
  ScriptWriter& ascii(char c) { return pair(0x80, static_cast<std::uint8_t>(c)); }
  ScriptWriter& new_line() { return u8(13); }
  ScriptWriter& window(std::uint8_t value) { return u8(28).u8(value); }
  ScriptWriter& hero_name() { return u8(30); }
  ScriptWriter& number(std::uint8_t first, std::uint8_t second) { return u8(31).u8(first).u8(second); }
  ScriptWriter& message_code(std::uint8_t code) { return u8(code); }
  ScriptWriter& message_end() { return u8(29); }
  // message_start, text, message_end.
  ScriptWriter& message(std::u32string_view characters) { return message_start().text(characters).message_end(); }

 private:
  static std::uint8_t nibbles(std::uint8_t mask, bool flag) {
    return static_cast<std::uint8_t>((mask & 0x0F) | (flag ? 0x10 : 0x00));
  }
  std::vector<std::uint8_t> bytes_;
};

struct TextTableLayout {
  std::string_view key;
  std::size_t offset;  // revision-1 offset of the pointer table
  std::size_t count;
};

// The pointer tables: the thirteen keyed tables and "menu", which lies inside "pause-menu".
inline constexpr std::array<TextTableLayout, 14> kTextTableLayouts{{
    {"name", 0x67601C, 248},
    {"item", 0x6763FC, 148},
    {"dialogue", 0x74FC54, 1017},
    {"battle", 0x755D30, 222},
    {"menu", 0x75B388, 156},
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
// The title screen's script stands alone at this revision-1 offset; the fixture keeps room there
// for a longer variant.
inline constexpr std::size_t kTitleScriptOffset = 0x6C04FE;
inline constexpr std::size_t kTitleScriptRoom = 160;
// The pointer of "menu" string 48, which revision 0 does not have.
inline constexpr std::size_t kRevision0MissingPointer = 0x75B448;

const TextTableLayout& text_table_layout(std::string_view key);

// Collects string targets per table entry and writes every pointer word of every table (0 for an
// entry without a string). Entries of "menu" and "pause-menu" that share a word must agree.
class TextTableWriter {
 public:
  // `target` is the string's image offset.
  void set(std::string_view key, std::size_t index, std::size_t target);
  // True when the entry's word already has a string (through either table that shares it).
  bool has(std::string_view key, std::size_t index) const;
  void write(RomBuilder& builder) const;

 private:
  std::map<std::size_t, std::size_t> targets_;  // revision-1 pointer position -> image offset
};

// The fixture's strings: a shared short string for most entries, multi-message strings, a switch,
// a long "dialogue" 301 that differs between the revisions as the cartridge's does, absent entries,
// the message scripts the game runs (below) and the title script.
void add_text_fixture(RomBuilder& builder);

// The fixture's title menu: NEW GAME, CONTINUE and the two guides in a list; the saved r1 the title
// acts on is the chosen row for the first two, 4 and 5 for the guides.
std::vector<std::uint8_t> title_script();
// The same menu leaving `saved_r1` in saved r1 whatever row is chosen, so that every title action
// (and a value that names none) can be reached through the menu.
std::vector<std::uint8_t> title_script_yielding(std::uint16_t saved_r1);

// A script whose last instruction runs into the end of the image. It must be the image's last
// bytes, so build_fixture adds it after everything else.
void add_truncated_script(RomBuilder& builder);

// Fixture facts the tests check against.
inline constexpr std::size_t kFixtureDialogueAbsent = 6;
inline constexpr std::size_t kFixtureLongDialogue = 301;

struct FixtureScript {
  std::string_view table;
  std::size_t index;
};

// The message scripts of the fixture, as the game and the runner's tests use them. The same bytes
// stand in both revisions (none of these strings has a revision-0 offset correction).
namespace fixture_scripts {
inline constexpr std::size_t kGreeting = 0;    // a message with every token kind, a masked key wait, a sound
inline constexpr std::size_t kSwitch = 1;      // a switch over r2 and forward jumps, no window
inline constexpr std::size_t kCallChain = 2;   // calls 3, which calls 4; a page wait on return
inline constexpr std::size_t kCallMiddle = 3;  // calls 4
inline constexpr std::size_t kCallLast = 4;    // sets r3 = 4
inline constexpr std::size_t kTwoWindows = 5;  // a question window and a list open together, a plain choice
// The continue messages: no save, a save loaded, the backup copy used.
inline constexpr std::size_t kNoSave = 10;
inline constexpr std::size_t kLoaded = 11;
inline constexpr std::size_t kBackupCopy = 12;
inline constexpr std::size_t kPortrait = 30;     // a portrait window beside the message, the hero's name
inline constexpr std::size_t kQuotes = 31;       // a message holding '"', '\' and a new line
inline constexpr std::size_t kWindowFirst = 32;  // a message that begins by choosing window 1
inline constexpr std::size_t kNumbers = 33;      // register numbers in the four styles, no message flag
inline constexpr std::size_t kFlags = 34;        // the four flag instructions; closes windows 0 and 1
inline constexpr std::size_t kArithmetic = 35;   // the eight arithmetic opcodes, compares and a loop
inline constexpr std::size_t kWaits = 36;        // Wait and Suspend
inline constexpr std::size_t kCodedChoice = 37;  // coded choices (opcodes 54 and 60)
inline constexpr std::size_t kPages = 38;        // five lines (one wrapped) in a two-line window
inline constexpr std::size_t kTour = 39;         // every other instruction and token
inline constexpr std::size_t kWakeUp = 40;       // the opening scene; a portrait at its window's corner
inline constexpr std::size_t kAnswer = 41;       // two lines and a key wait
// "system": the battle's part information.
inline constexpr std::size_t kSystemCloseInfo = 16;  // opens window 2 (0, 0, 12 x 8) and closes it
inline constexpr std::size_t kSystemPartInfo = 17;   // numbers from r6, r2, r3, r4 into window 2
inline constexpr std::size_t kSystemNoEnergy = 21;
// The attack scenes: "system" 11 begins a pass, 18 pauses before the announcement; "battle" holds
// the pilots' announcements (their message bytes), reactions (86 + pilot) and the special
// announcements from 216; each is a window-1 message by r3 (4 missed, 3 special, else usual).
inline constexpr std::size_t kSystemScenePass = 11;
inline constexpr std::size_t kSystemSceneAnnounce = 18;
inline constexpr std::array<std::size_t, 8> kScenePilots{48, 49, 50, 70, 71, 72, 73, 74};
inline constexpr std::size_t kSceneReactionBase = 86;
inline constexpr std::size_t kSceneSpecialBase = 216;
// "battle" 172 and 173: the text cut-scenes' messages, written into the window the scene opened.
inline constexpr std::array<std::size_t, 2> kCutsceneMessages{172, 173};
// "system": the aiming mode's prompts and refusals.
inline constexpr std::size_t kSystemChoosePart = 12;
inline constexpr std::size_t kSystemConfirmPart = 14;
inline constexpr std::size_t kSystemOutOfReach = 19;
inline constexpr std::size_t kSystemNoEnergyLeft = 20;
// "name-entry": message 1 is the question whose r0 is 0 for yes; 0, 2 and 3 are messages in window 2,
// 4 (the table's last) spells its key.
inline constexpr std::size_t kNameEntryQuestion = 1;
// "battle-menu": the battle's lists in window 2, each ending on A or B with the row in r1 (a cursor
// move waits again): the intro menu (0, and 24 with its scripted-battle variant), five rows; the
// round menu (3, 25), four rows (fight, commands, retreat, status); the command prompt (4, 26),
// three rows; the stat menu (15), five rows, which also sets r0 to 1. The window scripts: 1 closes every window, 2 closes the message window 1, 5 waits
// four frames, 6 opens the message window 1, 7 clears it; 20, which ends every message box
// of the battle's ending (won, money, reward, experience, level, lost), waits for a key.
inline constexpr std::size_t kBattleIntroMenu = 0;
inline constexpr std::size_t kBattleCloseAll = 1;
inline constexpr std::size_t kBattleCloseMessage = 2;
inline constexpr std::size_t kBattleRoundMenu = 3;
inline constexpr std::size_t kBattleCommandPrompt = 4;
inline constexpr std::size_t kBattleBoxEnd = 5;
inline constexpr std::size_t kBattleBoxOpen = 6;
inline constexpr std::size_t kBattleBoxClear = 7;
inline constexpr std::size_t kBattleBoxKeyWait = 20;
inline constexpr std::size_t kBattleStatMenu = 15;
// The intro's and the rounds' screens: windows, list fills, the two list choices (coded, mask 6,
// ending on cursor moves, A, B, L, R, left and Start).
inline constexpr std::size_t kBattleFormationWindows = 8;
inline constexpr std::size_t kBattleShowList = 9;
inline constexpr std::size_t kBattleShowSecond = 10;
inline constexpr std::size_t kBattleClearList = 11;
inline constexpr std::size_t kBattleClearSecond = 12;
inline constexpr std::size_t kBattleReturn = 13;
inline constexpr std::size_t kBattleCursorMoved = 14;
inline constexpr std::size_t kBattleListChoice = 15;
inline constexpr std::size_t kBattleListWindow = 16;
inline constexpr std::size_t kBattleSecondWindows = 17;
inline constexpr std::size_t kBattleSecondChoice = 18;
inline constexpr std::size_t kBattleRowBreak = 0;
inline constexpr std::size_t kBattleStatQuestion = 47;
inline constexpr std::size_t kBattleScriptedIntroMenu = 24;
inline constexpr std::size_t kBattleScriptedRoundMenu = 25;
inline constexpr std::size_t kBattleScriptedCommandPrompt = 26;
inline constexpr std::size_t kBattleRoundMenuRows = 4;
// "battle-text" 59: the round menu's question, written into the window the runner is given.
inline constexpr std::size_t kBattleWhatNow = 59;
}  // namespace fixture_scripts

inline constexpr FixtureScript kFixtureTruncatedScript{"system", 22};

}  // namespace romkit
