// Menu::update: the fades, the boxed formation screen, the script timing, one step of the menu's
// script and the screen that answers it.

#include <algorithm>
#include <array>

#include "extraction/tellan_party.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

// Advances the menu by one frame. Menu::update checks its fades and sub-screens in a fixed order:
// the closing fade, a shop's opening fade, the opening fade, the formation screen, the return
// fade, an open guide, then the fade back to the guide list. The first active one owns the frame,
// and only the opening fade's last count falls through to the rest. Otherwise update_ordinary
// steps the script runner, or the screens that bypass it, and on_script_result dispatches the
// finished script's registers by the current state. After every frame update_reach_plate
// recomputes the reach plate, whose reach_kind gates the Select toggle on the next frame.
constexpr std::uint32_t kClosingFrames = 34;
constexpr std::uint32_t kClosingFramesShop2 = 53;
constexpr std::uint32_t kClosingFramesShop = 50;
constexpr std::uint32_t kOpenFadeEnds = 43;
constexpr std::uint32_t kReturnFadeEnds = 38;
constexpr std::uint16_t kSelect = 0x80;
constexpr std::uint8_t kGoBackMainList = 0;
constexpr std::uint8_t kGoBackUnitList = 5;
constexpr std::uint32_t kGuideFadeEnds = 45;
constexpr std::uint64_t kScriptGuideList = 116;
constexpr std::uint8_t kGuideListWindow = 5;
constexpr std::uint32_t kShopFadeEnds = 42;
constexpr std::uint8_t kQuantityStep = 4;

// Every script-side failure in this file reaches the caller wrapped this way as GameError::Script;
// guide failures use GameError::Guide instead.
GameError script_error(ScriptError e) { return GameError(GameError::Script{std::move(e)}); }

}  // namespace

base::Expected<MenuOutcome, GameError> Menu::update(formats::RomImage rom, platform::ButtonSet now,
                                                    Windows& windows) {
  // Wrapping the branches in a lambda lets each one return early while update_reach_plate still
  // runs afterwards, on errors as well.
  auto outcome = [&]() -> base::Expected<MenuOutcome, GameError> {
    // 1. The closing fade; a shop's lasts longer.
    if (state.is(MenuTag::Closing)) {
      // The payload holds the previous count. Without a shop, a payload of 33 gives a count of 34,
      // which reaches the limit, closes the windows and reports Closed.
      const auto count = static_cast<std::uint32_t>(state.payload + 1);
      ++anim;
      // Shops of kind 2 fade for 53 counts, other shops for 50, and the plain menu for 34.
      const std::uint32_t limit = !shop ? kClosingFrames : shop->kind == 2 ? kClosingFramesShop2 : kClosingFramesShop;
      if (count >= limit) {
        windows.close(false, 0);
        state = MenuState::of(MenuTag::Closed);
        return MenuOutcome::Closed;
      }
      state = MenuState::closing(count);
      return MenuOutcome::Stay;
    }
    // 2. A shop's opening fade, then its main question.
    if (fade_shop.active) {
      const std::uint32_t count = fade_shop.count;
      const std::uint32_t n = count + 1;
      // Shops whose kind is not 1 get one extra fade count and one step less of darkness at the
      // end.
      const std::uint32_t s = shop && shop->kind != 1 ? 1 : 0;
      // anim stays 0 for the first five counts and then rises with the count. From count 41 on, s
      // is subtracted: with s = 1 and count 41 this gives 36 - 1 = 35.
      const std::int64_t dark = std::max<std::int64_t>(std::int64_t{count} - 5, 0) -
                                std::min<std::int64_t>(s, std::max<std::int64_t>(std::int64_t{count} - 40, 0));
      anim = static_cast<std::uint32_t>(std::max<std::int64_t>(dark, 0));
      // The fade ends on the update where n reaches 42 + s.
      if (n < kShopFadeEnds + s) {
        fade_shop.count = n;
        return MenuOutcome::Stay;
      }
      fade_shop = {};
      if (!shop) {
        pending_frames = 0;
        return MenuOutcome::Stay;
      }
      static constexpr std::array<std::uint64_t, 3> kOpened{224, 243, 258};
      static constexpr std::array<std::uint64_t, 3> kQuestion{225, 244, 259};
      // Any kind above 2 uses the kind-2 scripts.
      const std::size_t k = std::min<std::size_t>(shop->kind, 2);
      // The opening script runs to completion here. The question script is only started, then
      // stepped once with the buttons stored by the last ordinary update rather than with now.
      if (auto ran = run_script(rom, kOpened[k], windows); !ran)
        return base::unexpected(script_error(std::move(ran.error())));
      if (auto started = runner.start(kQuestion[k]); !started) {
        return base::unexpected(script_error(std::move(started.error())));
      }
      state = MenuState::shop(0);
      if (auto stepped = runner.step(rom, platform::ButtonSet{buttons}, windows); !stepped) {
        return base::unexpected(script_error(std::move(stepped.error())));
      }
      // Clearing pending_frames lets update_ordinary take input again from the next frame.
      pending_frames = 0;
      return MenuOutcome::Stay;
    }
    // 3. The opening fade; on its last count the step goes on as usual.
    if (fade_open.active) {
      const std::uint32_t n = fade_open.count + 1;
      if (n >= kOpenFadeEnds) {
        // On count 43 the fade is cleared and there is no return, so the same update goes on to
        // the checks below.
        fade_open = {};
      } else {
        fade_open.count = n;
        // anim is 0 through count 5, then 1 to 5 for counts 6 to 10, holds at 5 for counts 11 and
        // 12, then becomes n - 7 (count 13 gives 6).
        anim = n < 6 ? 0 : n <= 10 ? n - 5 : std::max<std::uint32_t>(n, 12) - 7;
        return MenuOutcome::Stay;
      }
    }
    // 4. The formation screen owns the frame while it is open.
    if (formation) {
      // The formation screen works directly on work, so the party can change while it is open.
      if (auto stepped = formation->step(rom, now, windows, work); !stepped) {
        return base::unexpected(script_error(std::move(stepped.error())));
      }
      if (formation->state() == kFormationDone) {
        formation.reset();
        // Teams are reread from work after the formation screen closes. The main screen is then
        // rebuilt before the return fade starts.
        teams = read_party_teams(rom, work);
        if (auto rebuilt = build_main_screen(rom, windows); !rebuilt) {
          return base::unexpected(script_error(std::move(rebuilt.error())));
        }
        windows.show(false, 0);
        anim = 0;
        pending_frames = 0;
        fade_return.start();
      }
      return MenuOutcome::Stay;
    }
    // 5. The return from the formation screen.
    if (fade_return.active) {
      const std::uint32_t n = fade_return.count + 1;
      if (n >= kReturnFadeEnds) {
        fade_return = {};
        // At count 38 the fade ends and go_back returns to the main list.
        if (auto back = go_back(rom, kGoBackMainList, windows); !back) {
          return base::unexpected(script_error(std::move(back.error())));
        }
      } else {
        fade_return.count = n;
        // Counts 1 to 5 give anim 1 to 5, counts 6 and 7 hold at 5, and from count 8 on anim is n
        // - 2.
        anim = n < 6 ? n : n < 8 ? 5 : n - 2;
      }
      return MenuOutcome::Stay;
    }
    // 6. A boxed guide owns the step until it closes; 7. then the fade back to the guide list.
    if (guide) {
      if (auto stepped = guide->update(rom, now, windows); !stepped) {
        return base::unexpected(GameError(GameError::Guide{std::move(stepped.error())}));
      }
      if (guide->state == kGuideClosed) {
        // Once the guide reports closed, it is dropped and after_guide runs in the same frame.
        guide.reset();
        if (auto back = after_guide(rom, windows); !back)
          return base::unexpected(script_error(std::move(back.error())));
      }
      return MenuOutcome::Stay;
    }
    if (fade_guide.active) {
      ++anim;
      const std::uint32_t n = fade_guide.count + 1;
      if (n >= kGuideFadeEnds) {
        fade_guide = {};
        // After 45 counts, window 0 is cleared and the guide list script is started. The runner is
        // not stepped until the next frame's update_ordinary.
        windows.clear(0);
        if (auto started = runner.start(kScriptGuideList); !started) {
          return base::unexpected(script_error(std::move(started.error())));
        }
        state = MenuState::of(MenuTag::GuideList);
      } else {
        fade_guide.count = n;
      }
      return MenuOutcome::Stay;
    }
    return update_ordinary(rom, now, windows);
  }();
  update_reach_plate(rom);
  return outcome;
}

base::Expected<MenuOutcome, GameError> Menu::update_ordinary(formats::RomImage rom, platform::ButtonSet now,
                                                             Windows& windows) {
  const auto current = static_cast<std::uint16_t>(now.bits);
  // The song countdown runs before the pending_frames check, so it keeps counting through pending
  // frames. A countdown of 3 plays on the third update (3 to 2, 2 to 1, then it plays), and 0 or 1
  // plays at once.
  if (delayed_song.active) {
    if (delayed_song.countdown > 1) {
      --delayed_song.countdown;
    } else {
      windows.play_sound(delayed_song.song);
      delayed_song = {};
    }
  }
  // A pending frame swallows input. buttons is not updated, so the Select edge below compares
  // against the buttons from before the wait. anim only advances inside a shop.
  if (pending_frames != 0) {
    --pending_frames;
    if (shop) {
      shop->previous_buttons = current;
      ++anim;
    }
    return MenuOutcome::Stay;
  }
  ++anim;
  // Select toggles the back row only on a fresh press: the bit must be set now and clear in the
  // stored buttons. reach_kind comes from the previous frame's update_reach_plate, so the toggle
  // works only while a plate was shown.
  if (reach_kind != -1 && (current & kSelect) != 0 && (buttons & kSelect) == 0) {
    reach_back_row = !reach_back_row;
    windows.play_sound(kSongChange);
  }
  buttons = current;

  // Shop step 4 is the quantity selector, which is driven by the buttons directly instead of the
  // runner.
  if (shop && state == MenuState::shop(kQuantityStep)) {
    if (auto stepped = step_quantity_selector(rom, current, windows); !stepped) {
      return base::unexpected(script_error(std::move(stepped.error())));
    }
    return state.is(MenuTag::Closed) ? MenuOutcome::Closed : MenuOutcome::Stay;
  }
  // Request states are reported to the caller on every frame for as long as they are held.
  if (state.is(MenuTag::SaveRequested)) return MenuOutcome::Save;
  if (state.is(MenuTag::QuitConfirmed)) return MenuOutcome::Quit;
  if (state.is(MenuTag::Closed)) return MenuOutcome::Closed;
  // These screens bypass the script runner entirely.
  if (state.is(MenuTag::SlotList) || state.is(MenuTag::Options) || state.is(MenuTag::StatisticsPages) ||
      state.is(MenuTag::AchievementPages)) {
    auto outcome = step_port_screens(rom, now, windows);
    if (!outcome) return base::unexpected(script_error(std::move(outcome.error())));
    return *outcome;
  }

  auto finished = runner.step(rom, now, windows);
  if (!finished) return base::unexpected(script_error(std::move(finished.error())));
  // runner.step reports whether the script has finished, and the menu stays put until it has.
  if (!*finished) return MenuOutcome::Stay;
  const std::uint16_t r0 = runner.registers()[0];
  const std::uint16_t r1 = runner.registers()[1];
  if (auto handled = on_script_result(rom, r0, r1, windows); !handled) {
    return base::unexpected(script_error(std::move(handled.error())));
  }
  // on_script_result stores open_guide's failure and still returns success, so the failure is
  // surfaced here as a Guide error.
  if (guide_error) {
    GuideError failed = std::move(*guide_error);
    guide_error.reset();
    return base::unexpected(GameError(GameError::Guide{std::move(failed)}));
  }
  refresh_unit_preview(rom);
  if (state.is(MenuTag::SaveRequested)) return MenuOutcome::Save;
  return state.is(MenuTag::Closed) ? MenuOutcome::Closed : MenuOutcome::Stay;
}

base::Expected<void, ScriptError> Menu::on_script_result(formats::RomImage rom, std::uint16_t r0, std::uint16_t r1,
                                                         Windows& windows) {
  // A nonzero r0 counts as a choice. Any shop state is handled by shop_menu before the tag switch.
  const bool chosen = r0 != 0;
  if (state.is_shop()) return shop_menu(rom, r0, r1, windows);
  switch (static_cast<MenuTag>(state.tag)) {
    case MenuTag::MainList:
      return on_main_choice(rom, chosen, r1, windows);
    case MenuTag::SpeedList:
      if (!chosen) return go_back(rom, kGoBackMainList, windows);
      if (r1 >= 5) return not_available(rom, kGoBackMainList, windows);
      // The upper 16 bits are kept and r1 + 1 goes in the low bits. With r1 = 2 and a value of
      // 0x00030001 the result is 0x00030003; an r1 of 5 or more goes to not_available.
      status.message_speed = (status.message_speed & 0xFFFF0000u) | static_cast<std::uint32_t>(r1 + 1);
      return go_back(rom, kGoBackMainList, windows);
    case MenuTag::SaveQuestion:
      // Only a chosen first row means yes. A cancel or any other row starts script 162 under a
      // Message state whose payload leads back to the main list.
      if (chosen && r1 == 0) {
        state = MenuState::of(MenuTag::SaveRequested);
        return {};
      }
      if (auto started = runner.start(162); !started) return started;
      state = MenuState::message(kGoBackMainList);
      return {};
    case MenuTag::QuitQuestion:
      return on_quit_answer(chosen && r1 == 0, windows);
    case MenuTag::Message:
      // A Message state's payload is the go_back target.
      return go_back(rom, static_cast<std::uint8_t>(state.payload), windows);
    case MenuTag::SubList:
      return on_sub_choice(rom, chosen, r1, windows);
    case MenuTag::PartyStatus:
      return back_to_sub_list(rom, windows);
    case MenuTag::UnitList:
      return on_unit_key(rom, r0, r1, windows);
    case MenuTag::UnitPage:
    case MenuTag::UnitPageNext: {
      if (!chosen) {
        windows.play_sound(kSongCancel);
        return go_back(rom, kGoBackUnitList, windows);
      }
      if (state.is(MenuTag::UnitPage)) return show_part_page(rom, 0, windows);
      // For UnitPageNext the payload is the current page: pages 0 to 4 advance to payload + 1, and
      // 5 or above returns to the unit list. UnitPage always shows page 0.
      if (state.payload >= 5) return go_back(rom, kGoBackUnitList, windows);
      return show_part_page(rom, state.payload + 1, windows);
    }
    case MenuTag::GuideList: {
      if (!chosen) {
        windows.close(true, kGuideListWindow);
        // Cancelling closes the guide list window and goes back with target 1.
        return go_back(rom, 1, windows);
      }
      auto opened = open_guide(rom, r1);
      if (!opened) {
        guide_error = std::move(opened.error());
        return {};
      }
      return {};
    }
    case MenuTag::PartList:
      return on_part_list_choice(rom, r0, r1, windows);
    case MenuTag::ResearchList:
      return on_research_list_choice(rom, r0, r1, windows);
    case MenuTag::ItemList:
      return on_item_list_choice(rom, r0, r1, windows);
    case MenuTag::ItemTarget:
      return use_item(rom, r0, r1, windows);
    case MenuTag::EquipUnit:
      return on_member_choice(rom, r0, r1, windows);
    case MenuTag::EquipSlot:
      return on_slot_choice(rom, r0, r1, windows);
    case MenuTag::EquipStock:
      return on_stock_choice(rom, r0, r1, windows);
    case MenuTag::EquipDiscard:
      return on_discard_answer(rom, r0, r1, windows);
    default:
      // The other states act before the script (Closing, the port screens, the requests).
      return {};
  }
}

void Menu::update_reach_plate(formats::RomImage rom) {
  // Only in Enhanced play with the switch on, over the three lists that name a part.
  reach_kind = -1;
  // reach_kind is reset first, so every early return leaves no plate and disables the Select
  // toggle. Nothing is shown in Classic mode, when bit 0 of mode[4] is clear, or without services.
  if (mode[0] == kClassicModeByte || (mode[4] & 1) == 0 || !services) return;
  std::uint8_t slot = 1;
  const auto part = reach_part(slot);
  if (!part) return;
  std::int64_t kind = 1;
  // The part list uses kind 1 with this plate, shops kind 2, and EquipStock kind 0 with its own
  // plate values.
  ReachPlate plate{1, 129, 74, {}};
  if (state.is_shop()) {
    kind = 2;
    plate = ReachPlate{1, 120, 81, {}};
  } else if (state.is(MenuTag::EquipStock)) {
    kind = 0;
    plate = ReachPlate{0, 4, 4, {}};
  }
  // The back-row toggle moves the slot by three in either direction: 1 becomes 4, 4 becomes 1, and
  // 0 and 3 swap.
  if (reach_back_row) slot = slot >= 3 ? static_cast<std::uint8_t>(slot - 3) : static_cast<std::uint8_t>(slot + 3);
  const auto cells = services->weapon_reach(rom, *part, slot);
  // A first cell of 255 means the part has no reach to show, so the plate stays hidden.
  if (!cells || (*cells)[0] == 255) return;
  reach_kind = kind;
  plate.marks = *cells;
  reach = plate;
  // reach_plate_back follows the final slot, including any back-row toggle.
  reach_plate_back = slot >= 3;
}

// Returns the part under the cursor in the part list, a shop list or the equipment stock. slot is
// 1 unless EquipStock finds the unit's formation position.
std::optional<std::uint16_t> Menu::reach_part(std::uint8_t& slot) const {
  slot = 1;
  if (state.is(MenuTag::PartList)) {
    if (!part_pages.shown || *part_pages.shown >= part_list.size()) return std::nullopt;
    return part_list[*part_pages.shown];
  }
  if (state.is_shop()) {
    // This table is indexed by the shop step (state.tag): steps 2, 3 and 5 to 9 show a plate.
    // Shops of kind 2 never do.
    static constexpr std::array<bool, 10> kListSteps{false, false, true, true, false, true, true, true, true, true};
    if (!shop || shop->kind > 1 || state.tag >= kListSteps.size() || !kListSteps[state.tag] || !shop->shown_entry) {
      return std::nullopt;
    }
    const auto& list = shop->sell_mode == 0 ? shop->buy_list : shop->sell_list;
    if (*shop->shown_entry >= list.size() || !list[*shop->shown_entry].is_part()) return std::nullopt;
    return list[*shop->shown_entry].part_id();
  }
  if (!state.is(MenuTag::EquipStock) || !stock_shown) return std::nullopt;
  const TeamRecord* record = team_at_cursor();
  if (record == nullptr) return std::nullopt;
  std::optional<std::uint16_t> part;
  // A stock_shown of 0 means the part equipped in edit_slot; n > 0 means stock_parts[n - 1].
  if (*stock_shown > 0) {
    if (*stock_shown - 1 < stock_parts.size()) part = stock_parts[*stock_shown - 1];
  } else if (record->loadout && edit_slot < 6 && record->loadout->slots[edit_slot].part) {
    part = record->loadout->slots[edit_slot].part->id;
  }
  if (!part) return std::nullopt;
  const extraction::FormationView slots = extraction::read_formation(work);
  // slot becomes the first formation position holding the record's character, and stays 1 if none
  // does.
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (slots[s] && slots[s]->character == record->character) {
      slot = static_cast<std::uint8_t>(s);
      break;
    }
  }
  return part;
}

}  // namespace game
