// The guide's state machine: opening fade, index menu, fades around each page, the page menu.

#include "game-core/menu/guide_screen.hpp"

#include <algorithm>
#include <utility>

#include "extraction/tellan_text.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

// Runs the in-game guide one frame per update call, as a state machine. State 0 times the opening
// fade and state 1 steps the system script's index menu. States 2 to 4 fade out, load a page
// through load_page and fade in again. States 5 to 7 time the page's reveal, and states 8 and 9
// read the page menu and step its script. The fields counter, sub_state, base and entry carry
// across states; in states 2 to 4, sub_state says whether the fade leads to a page, back to the
// index, or to closing. In the character guide, only pages of characters whose known bit is set
// are listed or shown, and the index flags it overwrites are saved once and restored on close.
constexpr extraction::TextTable kCharacterNames{"characters", 0x706664, 87};
// Cap on the steps run_to_end takes in one call; the units budget checked there can end the loop
// sooner.
constexpr std::uint32_t kScriptSteps = 10'000;
// Start of the per-character records in the work copy: 4 bytes each, with kKnownBit tested in the
// first byte. Character 3 is read at 13476 + 12 = 13488.
constexpr std::size_t kKnownCharacters = 13476;
constexpr std::uint8_t kKnownBit = 0x20;
// Start of one byte per research kind in the work copy; load_page treats a nonzero byte as that
// kind being known.
constexpr std::size_t kResearch = 13282;
// Sprite number of the first portrait; character h's portrait is sprite kPortraits + h.
constexpr std::size_t kPortraits = 152;
// Value a script leaves in its saved slot when the player backs out of its menu.
constexpr std::uint16_t kCancelled = 255;

// Group g's header flag and the range of its sub-group flags.
struct FlagGroup {
  std::uint16_t header;
  std::uint16_t first;
  std::uint16_t last;
};
// Five index groups over flags 0 to 29. Each header flag is followed by its sub flags: group 3 has
// header 15 and subs 16 to 24, so nine chapters. open_index sets a header only when at least one
// of its subs is set.
constexpr std::array<FlagGroup, 5> kGroups{{{0, 1, 4}, {5, 6, 9}, {10, 11, 14}, {15, 16, 24}, {25, 26, 29}}};
// Flags 0 to 29 that open_index clears and rebuilds, and that are restored from saved_flags when
// the guide closes.
constexpr std::uint16_t kIndexFlags = 30;

enum Code : std::uint8_t { kA = 0, kR = 1, kL = 2, kB = 3, kNone = 255 };

// Reports a button only on the frame it goes down, checked in the order A, R, L, B. Pressing A and
// R together yields kA, and a button held since the last frame yields kNone.
Code new_press(std::uint16_t held, std::uint16_t before) {
  const auto pressed = [&](platform::Button b) {
    const auto bit = static_cast<std::uint16_t>(1u << b.value);
    return (held & bit) != 0 && (before & bit) == 0;
  };
  if (pressed(platform::buttons::a)) return kA;
  if (pressed(platform::buttons::r)) return kR;
  if (pressed(platform::buttons::l)) return kL;
  if (pressed(platform::buttons::b)) return kB;
  return kNone;
}

// First script number of a chapter, with each chapter spanning kGuidePages numbers.
// Character-guide chapters come 10 per group from base 3; the other guide's come 20 per group from
// base 4. Group 1, sub 2 in the character guide gives 3 + 12 * kGuidePages.
std::uint64_t chapter_base(bool character_guide, std::uint64_t group, std::uint64_t sub) {
  return character_guide ? 3 + (10 * group + sub) * kGuidePages : 4 + (20 * group + sub) * kGuidePages;
}

}  // namespace

GuideScreen::GuideScreen(ScriptRunner system, ScriptRunner guide)
    : system_runner(std::move(system)), guide_runner(std::move(guide)) {}

base::Expected<GuideScreen, GuideError> GuideScreen::create(formats::RomImage rom, bool character_guide,
                                                            std::vector<std::uint8_t> work,
                                                            std::unique_ptr<GuideBackdrop> previous) {
  const std::string_view key = character_guide ? "character-guide" : "vorak-guide";
  const auto table = [&](std::string_view k) -> base::Expected<extraction::StringPositions, GuideError> {
    auto strings = extraction::load_text_table(rom, k);
    if (!strings) return base::unexpected(GuideError(std::move(strings.error())));
    // A load failure is an error, but a table that is simply absent becomes an empty runner.
    return strings->value_or(extraction::StringPositions{});
  };
  auto system = table("system");
  if (!system) return base::unexpected(std::move(system.error()));
  auto pages = table(key);
  if (!pages) return base::unexpected(std::move(pages.error()));
  auto names = extraction::read_text_table_offsets(kCharacterNames, rom);
  if (!names) return base::unexpected(GuideError(std::move(names.error())));

  GuideScreen guide(ScriptRunner("system", std::move(*system)), ScriptRunner(std::string(key), std::move(*pages)));
  guide.characters.assign(names->begin(), names->end());
  guide.work = std::move(work);
  guide.character_guide = character_guide;
  // A null previous backdrop means the guide was opened from the menu; this picks the opening and
  // closing fade lengths in update.
  guide.from_menu = previous == nullptr;
  // fade_length caps counter while the index script runs in state 1.
  guide.fade_length = previous ? 33 : 37;
  guide.previous = std::move(previous);
  return guide;
}

bool GuideScreen::page_exists(std::uint64_t index) const { return guide_runner.entry(index).has_value(); }

// Finds the character whose name string starts at the same text offset as the page; that
// character's index in characters is the number returned.
std::optional<std::uint8_t> GuideScreen::page_character(std::uint64_t index) const {
  const auto offset = guide_runner.entry(index);
  // A null page would match a null name: only real strings belong to someone.
  if (!offset || *offset == 0) return std::nullopt;
  for (std::size_t h = 0; h < characters.size(); ++h) {
    if (characters[h] == *offset) return static_cast<std::uint8_t>(h);
  }
  return std::nullopt;
}

bool GuideScreen::character_known(std::uint8_t h) const {
  const std::size_t at = kKnownCharacters + 4u * h;
  // A record beyond the end of the work copy counts as not known.
  return at < work.size() && (work[at] & kKnownBit) != 0;
}

// Forward moves to the next page if it exists in the chapter, otherwise wraps to 0. Backward from
// 0 wraps to the highest existing entry between kGuidePages - 1 and 1, or stays at 0 if there is
// none. With entries 0 to 2 present, back from 0 gives 2 and forward from 2 gives 0.
std::uint64_t GuideScreen::step_entry(std::uint64_t from, bool forward) const {
  if (forward) return from + 1 < kGuidePages && page_exists(base + from + 1) ? from + 1 : 0;
  if (from > 0) return from - 1;
  for (std::uint64_t e = kGuidePages - 1; e >= 1; --e) {
    if (page_exists(base + e)) return e;
  }
  return 0;
}

void GuideScreen::seek_known_character(bool forward) {
  // At most kGuidePages steps, so in a chapter with no known character this stops on wherever the
  // last step landed instead of looping forever.
  for (std::size_t i = 0; i < kGuidePages; ++i) {
    const auto h = page_character(base + entry);
    if (h && character_known(*h)) return;
    entry = step_entry(entry, forward);
  }
}

base::Expected<void, GuideError> GuideScreen::open_index(Windows& windows) {
  windows.close(false, 0);
  // In the character guide the index shows only chapters holding a known character's page. The
  // system script then starts at 4 for this guide and at 2 for the other.
  if (character_guide) {
    // Only the first opening records the flags, so returning to the index from a page does not
    // save the guide's own flags over the player's.
    if (!saved_flags) {
      std::array<bool, kIndexFlags> kept{};
      for (std::uint16_t f = 0; f < kIndexFlags; ++f) kept[f] = windows.has_flag(f);
      saved_flags = kept;
    }
    for (std::uint16_t f = 0; f < kIndexFlags; ++f) windows.set_flag(f, false);
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
      bool any = false;
      for (std::uint16_t flag = kGroups[g].first; flag <= kGroups[g].last; ++flag) {
        // flag - first is the sub index inside group g: flag 17 in group 3 is sub 1.
        const std::uint64_t first = chapter_base(true, g, flag - kGroups[g].first);
        bool known = false;
        for (std::uint64_t e = 0; e < kGuidePages && !known; ++e) {
          const auto h = page_character(first + e);
          known = h && character_known(*h);
        }
        if (!known) continue;
        windows.set_flag(flag, true);
        any = true;
      }
      if (any) windows.set_flag(kGroups[g].header, true);
    }
  }
  if (auto started = system_runner.start(character_guide ? 4 : 2); !started) {
    return base::unexpected(GuideError(std::move(started.error())));
  }
  return {};
}

base::Expected<void, GuideError> GuideScreen::run_to_end(formats::RomImage rom, ScriptRunner& r, Windows& windows) {
  // The step count lets a page's waits run out with no button held; the work is held to one step's
  // budget, so a script that loops without waiting is left where it is instead of stalling the frame
  // for ten thousand budgets.
  std::uint64_t units = 0;
  for (std::uint32_t i = 0; i < kScriptSteps; ++i) {
    auto finished = r.step(rom, {}, windows);
    if (!finished) return base::unexpected(GuideError(std::move(finished.error())));
    // A finished script ends the loop at once; its units are not added to the budget.
    if (*finished) break;
    units += r.last_step_units();
    if (units >= ScriptRunner::kStepBudget) break;
  }
  return {};
}

base::Expected<void, GuideError> GuideScreen::run_guide_script(formats::RomImage rom, std::uint64_t n,
                                                               Windows& windows) {
  if (auto started = guide_runner.start(n); !started) return base::unexpected(GuideError(std::move(started.error())));
  return run_to_end(rom, guide_runner, windows);
}

std::uint64_t GuideScreen::choose_chapter(std::uint16_t line, std::uint16_t sub_line, const Windows& windows) const {
  if (!character_guide) {
    const std::uint64_t g = std::min<std::uint16_t>(line, 3);
    const std::uint64_t s = std::min<std::uint16_t>(sub_line, 19);
    return static_cast<std::uint16_t>(4 + (20 * g + s) * kGuidePages);
  }
  std::size_t group = 0;
  if (line != 0) {
    std::uint16_t headers = 0;
    for (std::size_t k = 1; k < kGroups.size(); ++k) {
      if (windows.has_flag(kGroups[k - 1].header)) ++headers;
      if (line == headers) {
        group = k;
        break;
      }
    }
  }
  std::uint64_t sub = 0;
  std::uint16_t skipped = 0;
  for (std::uint16_t flag = kGroups[group].first; flag <= kGroups[group].last; ++flag) {
    if (!windows.has_flag(flag)) continue;
    if (skipped++ < sub_line) continue;
    sub = std::min<std::uint64_t>(flag - kGroups[group].first, 9);
    break;
  }
  return chapter_base(true, group, sub);
}

void GuideScreen::turn_page(bool forward) {
  // sub_state 0 sends the fade through load_page into the page-turn fade-in length.
  entry = step_entry(entry, forward);
  if (character_guide) seek_known_character(forward);
  state = 2;
  sub_state = 0;
}

base::Expected<void, GuideError> GuideScreen::load_page(formats::RomImage rom, Windows& windows) {
  windows.close(false, 0);
  // sub_state 2 (back to the index) and 3 (closing) fade out with no page to load.
  if (sub_state >= 2) return {};
  // Moves entry forward to a known character's page first, so a chapter opened at entry 0 skips
  // unknown characters.
  if (character_guide) seek_known_character(true);
  if (auto ran = run_guide_script(rom, 0, windows); !ran) return ran;
  if (auto ran = run_guide_script(rom, 1, windows); !ran) return ran;
  // A chapter without this page runs only the common scripts.
  if (page_exists(base + entry)) {
    if (auto ran = run_guide_script(rom, base + entry, windows); !ran) return ran;
  }
  if (character_guide) {
    portrait.reset();
    if (const auto h = page_character(base + entry)) {
      auto sheet = extraction::read_sprite(rom, kPortraits + *h);
      if (!sheet) return base::unexpected(GuideError(std::move(sheet.error())));
      portrait = std::move(*sheet);
    }
    return {};
  }
  // The page script leaves its research kind in saved slot 5, and that kind picks both the work
  // byte and the picture. An unknown kind reruns script 1, then runs script 3, before the picture
  // is built with known false.
  const std::uint16_t kind = guide_runner.saved()[5];
  const bool known = kResearch + kind < work.size() && work[kResearch + kind] != 0;
  if (!known) {
    if (auto ran = run_guide_script(rom, 1, windows); !ran) return ran;
    if (auto ran = run_guide_script(rom, 3, windows); !ran) return ran;
  }
  auto built = build_guide_picture(rom, kind, known);
  if (!built) return base::unexpected(GuideError(std::move(built.error())));
  picture = std::move(*built);
  return {};
}

base::Expected<void, GuideError> GuideScreen::update(formats::RomImage rom, platform::ButtonSet buttons,
                                                     Windows& windows) {
  // The new-press code is taken from this frame and the previous one, so previous_buttons must be
  // updated on every call, whatever the state.
  const auto held = static_cast<std::uint16_t>(buttons.bits);
  const Code code = new_press(held, previous_buttons);
  previous_buttons = held;
  ++frame_count;
  const std::uint32_t next = counter + 1;
  switch (state) {
    case 0:
      // Sub-state 0 counts up to 18, then drops the previous screen's backdrop. Sub-state 1 then
      // counts to 16 from the menu or to 23 otherwise before the index opens.
      if (sub_state == 0) {
        if (next <= 18) {
          counter = next;
        } else {
          previous.reset();
          sub_state = 1;
          counter = 0;
        }
      } else if (next < (from_menu ? 16u : 23u)) {
        counter = next;
      } else {
        if (auto opened = open_index(windows); !opened) return opened;
        state = 1;
        sub_state = 0;
        counter = 0;
      }
      return {};
    case 1: {
      auto finished = system_runner.step(rom, buttons, windows);
      if (!finished) return base::unexpected(GuideError(std::move(finished.error())));
      if (!*finished) {
        // While the index script runs, counter follows the frames up to fade_length.
        counter = std::min(next, fade_length);
        return {};
      }
      // The index script leaves the chosen line in saved slot 7 and the sub line in slot 6. A
      // cancel fades out with sub_state 3, which closes the guide.
      const std::uint16_t line = system_runner.saved()[7];
      if (line == kCancelled) {
        state = 2;
        sub_state = 3;
        counter = from_menu ? 6 : 7;
        return {};
      }
      base = choose_chapter(line, system_runner.saved()[6], windows);
      entry = 0;
      state = 2;
      sub_state = 1;
      counter = 7;
      return {};
    }
    case 2:
      // Each caller sets counter before entering state 2 (7 from the index, 6 from the page menu,
      // 6 or 7 on cancel), so counter sets the length of the fade-out.
      if (counter == 0) {
        state = 3;
      } else {
        --counter;
      }
      return {};
    case 3:
      // Waits until counter passes 15, then loads the page (or nothing for sub_state 2 and 3) and
      // starts the fade-in from 0.
      if (next <= 15) {
        counter = next;
        return {};
      }
      if (auto loaded = load_page(rom, windows); !loaded) return loaded;
      state = 4;
      counter = 0;
      return {};
    case 4: {
      // Fade-in lengths by sub_state: page turn, chapter opened from the index, return to the
      // index, closing.
      const std::uint32_t limit = sub_state == 0   ? (character_guide ? 37 : 33)
                                  : sub_state == 1 ? (character_guide ? 50 : 48)
                                  : sub_state == 2 ? 22
                                                   : (from_menu ? 18 : 44);
      if (next < limit) {
        counter = next;
        return {};
      }
      if (sub_state <= 1) {
        state = 5;
        sub_state = 0;
        counter = 0;
      } else if (sub_state == 2) {
        // The page art is dropped before the index returns, and later index openings use the
        // 33-frame cap.
        picture.reset();
        portrait.reset();
        fade_length = 33;
        if (auto opened = open_index(windows); !opened) return opened;
        state = 1;
        counter = 0;
      } else {
        state = kGuideClosed;
        // Restores the player's index flags only if open_index saved them, which happens only in
        // the character guide.
        if (saved_flags) {
          for (std::uint16_t f = 0; f < kIndexFlags; ++f) windows.set_flag(f, (*saved_flags)[f]);
        }
      }
      return {};
    }
    case 5:
      if (next <= 7) {
        counter = next;
      } else {
        // The character guide goes straight to the page menu; states 6 and 7 are reached only in
        // the Vorak guide.
        state = character_guide ? 8 : 6;
        counter = 0;
      }
      return {};
    case 6:
      if (next < 13) {
        counter = next;
      } else {
        state = 7;
        counter = 0;
      }
      return {};
    case 7: {
      counter = next;
      // g counts down from 16 to 0 as counter rises. (150 - g) * g is 149 at g = 1 and 0 at g = 0,
      // so the menu opens only once counter reaches 17.
      const std::uint32_t g = next < 17 ? 17 - next : 0;
      if ((150 - g) * g < 18) state = 8;
      return {};
    }
    case 8:
      // Fixed at 6, so a page turn or a B press fades out from 6 in state 2.
      counter = 6;
      switch (code) {
        case kA:
          // A starts guide script 2, the page's own menu, which state 9 then steps with the live
          // buttons.
          if (auto started = guide_runner.start(2); !started) {
            return base::unexpected(GuideError(std::move(started.error())));
          }
          state = 9;
          break;
        case kR:
          turn_page(true);
          break;
        case kL:
          turn_page(false);
          break;
        case kB:
          state = 2;
          sub_state = 2;
          break;
        default:
          break;
      }
      return {};
    case 9: {
      auto finished = guide_runner.step(rom, buttons, windows);
      if (!finished) return base::unexpected(GuideError(std::move(finished.error())));
      if (!*finished) return {};
      // Saved slot 0 holds the choice. Cancel returns to the index, 1 turns forward and 2 turns
      // back, and any other value goes back to the page menu.
      const std::uint16_t choice = guide_runner.saved()[0];
      if (choice == kCancelled) {
        state = 2;
        sub_state = 2;
      } else if (choice == 1 || choice == 2) {
        turn_page(choice == 1);
      } else {
        state = 8;
      }
      counter = 6;
      return {};
    }
    default:
      return {};
  }
}

}  // namespace game
