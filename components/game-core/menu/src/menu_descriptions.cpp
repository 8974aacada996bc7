// The description writers of parts and Vorak kinds: a weapon's stat block, an effect part's line
// chosen by its flag bits, a slot's summary, a part name brought to a fixed column, and a Vorak
// kind's build requirements. Labels and phrases are numbered "pause-menu" messages; the numbers go
// through Windows::put_number.

#include <algorithm>
#include <array>
#include <limits>

#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

// put_number's styles: right-aligned with spaces, left-aligned, zero-padded.

constexpr std::uint64_t kCompactGap = 43;
// Builds each description from numbered messages, with numbers put straight into the window
// between them. write_slot_summary labels a slot and hands over to write_part_summary. That writes
// the part's name, then the weapon stat block when flag bit 0 is set, or the effect line
// otherwise. write_part_effect has a compact layout, which tabs and pads to columns, and a stacked
// one, which breaks lines and indents with spacers. part_values unpacks the packed params field
// that all of these read.
constexpr std::uint64_t kPercentSign = 39;
constexpr std::uint64_t kSlotSeparator = 41;
// Printed when a weapon has none of the four attribute bits.
constexpr std::uint64_t kNoAttribute = 207;
constexpr std::uint64_t kNoSlot = 212;
constexpr std::uint64_t kEmptySlot = 213;
constexpr std::uint64_t kOtherSlotKind = 218;
// Label bases: the part's two label bytes are added to them, so a label byte of 2 prints message
// 166 or 172.
constexpr std::uint64_t kFirstLabels = 164;
constexpr std::uint64_t kSecondLabels = 170;
constexpr std::uint8_t kNameWindow = 2;
// Core id meaning no core in that position.
constexpr std::uint8_t kCoreNone = 255;
// Cap that keeps power and the second number within three digits.
constexpr std::int32_t kPowerLimit = 999;
// Width handed to fit_line_with when the name was not drawn in the 8-pixel font.
constexpr std::uint64_t kNameFit = 64;

constexpr std::uint32_t bit(unsigned n) { return 1u << n; }

}  // namespace

// params packs three fields: its low 16 bits, the byte above them and the top byte. 0x0A050064
// gives 100, 5 and 10.
PartValues part_values(const extraction::PartInfo& part) noexcept {
  return PartValues{part.flags,
                    static_cast<std::int32_t>(part.amount),
                    part.word,
                    static_cast<std::uint16_t>(part.params & 0xFFFF),
                    static_cast<std::uint8_t>((part.params >> 16) & 0xFF),
                    static_cast<std::uint8_t>(part.params >> 24),
                    part.extra};
}

// Item names print through the "item" runner and are not counted in pending frames;
// write_vorak_requirements uses it for core names.
base::Expected<void, ScriptError> Menu::run_item_message(formats::RomImage rom, std::uint64_t n, std::uint8_t window,
                                                         Windows& windows) {
  item_texts.set_current_window(window);
  item_texts.set_text_window(window);
  if (auto started = item_texts.start(n); !started) return started;
  return step_to_wait(rom, item_texts, windows, false);
}

base::Expected<void, ScriptError> Menu::write_part_summary(formats::RomImage rom, std::uint8_t window,
                                                           const extraction::LoadoutSlot& slot, Windows& windows) {
  // An empty slot prints only the empty-slot message, with no name or stats.
  if (!slot.part) return run_script_in(rom, kEmptySlot, window, windows);
  if (auto named = write_part_name(rom, slot.part->id, window, windows); !named) return named;
  windows.line_break(window);
  const PartValues part = part_values(*slot.part);
  if ((part.flags & 1) != 0) return write_weapon_stats(rom, window, part, windows);
  return write_part_effect(rom, window, part, false, windows);
}

base::Expected<void, ScriptError> Menu::write_slot_summary(formats::RomImage rom, std::uint8_t window,
                                                           const extraction::LoadoutSlot& slot, Windows& windows) {
  // Kind 0 with no default part prints a separator and the no-slot message. Kinds 1 to 3 use
  // labels 214 to 216, and any other kind uses 218; kind 2 gives 215.
  if (slot.kind == 0 && !slot.default_has_part) {
    if (auto ran = run_script_in(rom, kSlotSeparator, window, windows); !ran) return ran;
    return run_script_in(rom, kNoSlot, window, windows);
  }
  const std::uint64_t label = slot.kind >= 1 && slot.kind <= 3 ? kEmptySlot + slot.kind : kOtherSlotKind;
  if (auto ran = run_script_in(rom, label, window, windows); !ran) return ran;
  if (auto ran = run_script_in(rom, kSlotSeparator, window, windows); !ran) return ran;
  return write_part_summary(rom, window, slot, windows);
}

base::Expected<void, ScriptError> Menu::write_weapon_stats(formats::RomImage rom, std::uint8_t window,
                                                           const PartValues& part, Windows& windows) {
  const auto message = [&](std::uint64_t n) { return run_script_in(rom, n, window, windows); };
  const auto flags = static_cast<std::uint16_t>(part.flags);

  // The whole part, rounded up from one half; every negative power shows as the limit.
  std::int32_t power = part.value / 65536 + ((part.value & 0x8000) != 0 ? 1 : 0);
  if (power < 0 || power >= kPowerLimit) power = kPowerLimit;
  if (auto ran = message(94); !ran) return ran;
  windows.put_number(window, power, 3, kRightAligned);
  if (auto ran = message(95); !ran) return ran;
  windows.put_number(window, std::min<std::int32_t>(part.second_number, kPowerLimit), 3, kRightAligned);
  if (auto ran = message(kPercentSign); !ran) return ran;
  if (auto ran = message(kSpacer); !ran) return ran;

  // At most two attributes on the first line; the rest close the second.
  std::size_t written = 0;
  std::size_t stopped = 0;
  // Stops after two attributes. stopped keeps the index of the second one so the closing loop
  // resumes after it.
  for (std::size_t i = 0; i < 4 && written < 2; ++i) {
    auto wrote = write_attribute(rom, flags, i, window, windows);
    if (!wrote) return base::unexpected(std::move(wrote.error()));
    if (!*wrote) continue;
    ++written;
    stopped = i;
    // The spacer sits between the first and second attributes only.
    if (written == 1) {
      if (auto ran = message(kSpacer); !ran) return ran;
    }
  }
  if (written == 0) {
    if (auto ran = message(kNoAttribute); !ran) return ran;
  }

  windows.line_break(window);
  if (auto ran = message(96); !ran) return ran;
  windows.put_number(window, as_signed(part.third_number), 3, kRightAligned);
  if (auto ran = message(97); !ran) return ran;
  if (auto ran = message(kFirstLabels + part.first_label); !ran) return ran;
  if (auto ran = message(kSecondLabels + part.second_label); !ran) return ran;

  // Only when two were printed can more remain: each later index adds a spacer whether or not it
  // prints. With attributes 0, 1 and 3 set, the first line ends with 0 and 1 and the second with
  // 3.
  if (written == 2) {
    for (std::size_t k = stopped + 1; k < 4; ++k) {
      if (auto ran = message(kSpacer); !ran) return ran;
      auto wrote = write_attribute(rom, flags, k, window, windows);
      if (!wrote) return base::unexpected(std::move(wrote.error()));
      if (*wrote) {
        if (auto ran = message(kSpacer); !ran) return ran;
      }
    }
  }
  return {};
}

base::Expected<void, ScriptError> Menu::write_part_effect(formats::RomImage rom, std::uint8_t window,
                                                          const PartValues& part, bool stacked, Windows& windows) {
  const auto message = [&](std::uint64_t n) { return run_script_in(rom, n, window, windows); };
  const auto spacers = [&](std::uint64_t count) -> base::Expected<void, ScriptError> {
    for (std::uint64_t i = 0; i < count; ++i) {
      if (auto ran = message(kSpacer); !ran) return ran;
    }
    return {};
  };
  const auto number = [&](std::int32_t value, std::uint8_t digits, std::uint8_t style) {
    windows.put_number(window, value, digits, style);
  };
  const std::uint32_t flags = part.flags;

  // The stacked layout indents every line with a spacer, starting with the first.
  if (stacked) {
    if (auto ran = message(kSpacer); !ran) return ran;
  }
  if (auto ran = message(175); !ran) return ran;

  // The head: the first effect bit that is set.
  const auto amount_with_second = [&](std::uint64_t head, std::uint64_t second_stacked,
                                      std::uint64_t second_compact) -> base::Expected<void, ScriptError> {
    if (auto ran = message(head); !ran) return ran;
    number(part.value, 3, kLeftAligned);
    if (auto ran = message(kPercentSign); !ran) return ran;
    if (stacked) windows.line_break(window);
    if (part.second_number == 0) return {};
    if (auto ran = message(stacked ? second_stacked : second_compact); !ran) return ran;
    number(as_signed(part.second_number), 3, kLeftAligned);
    return message(kPercentSign);
  };
  base::Expected<void, ScriptError> head{};
  // The first set bit from 14 to 24 chooses the head, in that order. With none set, head stays a
  // success and no head is printed.
  if ((flags & bit(14)) != 0) {
    head = amount_with_second(176, 177, 178);
  } else if ((flags & bit(15)) != 0) {
    head = amount_with_second(179, 180, 181);
  } else if ((flags & bit(16)) != 0 || (flags & bit(17)) != 0) {
    head = message((flags & bit(16)) != 0 ? 182 : 183);
    if (head) number(part.value, 4, kLeftAligned);
  } else if ((flags & bit(18)) != 0) {
    head = message(184);
    if (head) number(part.value, 3, kLeftAligned);
    if (head) head = message(kPercentSign);
  } else if ((flags & bit(19)) != 0) {
    head = message(185);
    if (head) number(part.value, 3, kLeftAligned);
    if (head) head = message(186);
  } else if ((flags & bit(20)) != 0) {
    head = message(187);
  } else if ((flags & bit(21)) != 0) {
    // Bit 21 prints 189 for a value of 4 or 190 for 8 before 188; any other value prints only 188.
    if (part.value == 4) head = message(189);
    if (part.value == 8) head = message(190);
    if (head) head = message(188);
  } else if ((flags & bit(22)) != 0) {
    head = message(stacked ? 191 : 192);
  } else if ((flags & (bit(23) | bit(24))) != 0) {
    // Bit 23 prints 193 and a four-digit value; bit 24 prints 194 and a three-digit value. When
    // both are set, the second part is set apart by four spacers when stacked or by kCompactGap
    // when compact.
    const bool both = (flags & bit(23)) != 0;
    if (both) {
      head = message(193);
      if (head) number(part.value, 4, kLeftAligned);
      if (head && stacked) windows.line_break(window);
    }
    if (head && (flags & bit(24)) != 0) {
      if (both) head = stacked ? spacers(4) : message(kCompactGap);
      if (head) head = message(194);
      if (head) number(part.value, 3, kLeftAligned);
      if (head && stacked && !both) windows.line_break(window);
    }
  }
  // A failed head message ends the description with its error before the middle column.
  if (!head) return head;

  // The middle column.
  if (stacked) {
    windows.line_break(window);
    if (auto ran = message(kSpacer); !ran) return ran;
  } else if (Window* w = windows.slot(window)) {
    w->tab_to(22);
  }
  if (auto ran = message(195); !ran) return ran;
  number(as_signed(part.third_number), 3, kRightAligned);
  if (stacked) {
    if (auto ran = spacers(3); !ran) return ran;
  } else {
    windows.line_break(window);
  }

  if (auto ran = message(196); !ran) return ran;
  // Bit 1 wins over bit 2, and with neither set only message 196 prints.
  if ((flags & bit(1)) != 0) {
    if (auto ran = message(197); !ran) return ran;
  } else if ((flags & bit(2)) != 0) {
    if (auto ran = message(198); !ran) return ran;
  }
  if (stacked) windows.line_break(window);
  if (auto ran = message(kSpacer); !ran) return ran;
  if (auto ran = message(199); !ran) return ran;

  // The tail and the column it fills.
  std::uint64_t tail = 200;
  std::uint32_t width = 9;
  if ((flags & bit(19)) != 0) {
    tail = 202;
  } else if ((flags & bit(29)) != 0) {
    tail = 203;
  } else if (part.effect_digit != 0) {
    number(part.effect_digit, 1, kRightAligned);
    tail = 201;
    width = 8;
  }
  if (auto ran = message(tail); !ran) return ran;
  const std::uint64_t last = (flags & bit(31)) != 0 ? 205 : 204;
  if (stacked) {
    windows.line_break(window);
    if (auto ran = message(kSpacer); !ran) return ran;
    return message(last);
  }
  // Pads the tail to width using its character count from the pause-menu entry: a 6-character tail
  // with width 9 gets 3 spacers. A missing entry counts as 0, so it gets the full width of
  // spacers.
  const auto offset = runner.entry(tail);
  const std::uint32_t n = offset ? message_char_count(rom, *offset) : 0;
  if (n < width) {
    if (auto ran = spacers(width - n); !ran) return ran;
  }
  return message(last);
}

// If the last entry of window 2's widths equals 8 pixels per character, the name was drawn in the
// 8-pixel font and is padded with spacers to kNameColumns. Otherwise the line is fitted to
// kNameFit with '.' and then tabbed to the same column.
base::Expected<void, ScriptError> Menu::pad_part_name(formats::RomImage rom, std::uint16_t part, Windows& windows) {
  const auto offset = part_texts.entry(part);
  const std::uint32_t n = offset ? message_char_count(rom, *offset) : 0;
  const Window* w = windows.slot(kNameWindow);
  const std::uint64_t width = w != nullptr && !w->widths.empty() ? w->widths.back() : 0;
  if (width == std::uint64_t{8} * n) {
    // The ROM's own 8-pixel font: fill to the column with spacers.
    for (std::uint32_t i = n; i < kNameColumns; ++i) {
      if (auto ran = run_script_in(rom, kSpacer, kNameWindow, windows); !ran) return ran;
    }
    return {};
  }
  windows.fit_line_with(kNameWindow, kNameFit, U'.');
  if (Window* named = windows.slot(kNameWindow)) named->tab_to(kNameColumns);
  return {};
}

base::Expected<void, ScriptError> Menu::write_vorak_requirements(formats::RomImage rom, std::uint8_t kind,
                                                                 std::uint8_t window, Windows& windows) {
  const auto needs = extraction::read_vorak_requirements(rom, kind);
  // A kind with no requirement record prints nothing and is not an error.
  if (!needs) return {};
  const auto message = [&](std::uint64_t n) { return run_script_in(rom, n, window, windows); };
  constexpr std::uint64_t kNothing = 112;

  if (auto ran = message(109); !ran) return ran;
  // Clamped to the int32 maximum so the cast cannot wrap negative; it is printed in up to 7
  // digits.
  const auto cost = static_cast<std::int32_t>(
      std::min<std::uint32_t>(needs->cost, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  windows.put_number(window, cost, 7, kLeftAligned);
  if (auto ran = message(110); !ran) return ran;
  if (auto ran = message(kSpacer); !ran) return ran;

  // Material rule 0 prints nothing-needed, 1 to 249 prints that name entry, and 250 upward prints
  // pause-menu message 219 + (rule - 250), so 252 prints 221.
  const std::uint8_t rule = needs->material_rule;
  base::Expected<void, ScriptError> material = rule == 0    ? message(kNothing)
                                               : rule < 250 ? write_name(rom, rule, window, windows)
                                                            : message(219u + (rule - 250u));
  if (!material) return material;

  windows.line_break(window);
  if (auto ran = message(111); !ran) return ran;
  if (auto ran = message(kSpacer); !ran) return ran;
  // With both cores absent it prints nothing-needed, and with only b it prints b. With a present
  // it prints a and a line break, then a spacer and b if b is present.
  const auto [a, b] = needs->cores;
  if (a == kCoreNone && b == kCoreNone) return message(kNothing);
  if (a == kCoreNone) return run_item_message(rom, b, window, windows);
  if (auto ran = run_item_message(rom, a, window, windows); !ran) return ran;
  windows.line_break(window);
  if (b == kCoreNone) return {};
  if (auto ran = message(kSpacer); !ran) return ran;
  return run_item_message(rom, b, window, windows);
}

}  // namespace game
