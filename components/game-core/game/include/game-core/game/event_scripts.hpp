#pragma once

// The compiled-in event scripts and how the game finds them: a map's room list by map number, an
// object's script by the cartridge address the object names. The story's lists are not included
// yet, so both key tables are empty; keys are sorted and distinct, checked when compiled.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game-core/game/event.hpp"
#include "game-core/game/event_makers.hpp"

namespace game {

struct MapScriptKey {
  std::uint16_t map = 0;
  CommandList list;
};

struct AddressScriptKey {
  std::uint32_t address = 0;
  CommandList list;
};

inline constexpr std::uint64_t kFirstScriptedMap = 1;
inline constexpr std::uint64_t kLastScriptedMap = 340;

namespace scripts {

inline constexpr std::int32_t kWalkSpeed = ev::fixed(1.0);
inline constexpr std::uint16_t kMarkerGoes = 111;
inline constexpr std::uint16_t kMarkerShut = 68;
inline constexpr std::uint16_t kMarkerOpens = 73;
inline constexpr std::int64_t kOffMap = 255;

// Front events: the player steps into the marker, which takes them away; or straight to the exit's
// end, where a marker there lets them out again.
inline constexpr EventCommand kMarkerTakesPlayer[] = {
    ev::walk_to(kMarkerCell, kMarkerCell, 0, kWalkSpeed, 1, 1),
    ev::play_animation_once(kMarkerObject, 1),
    ev::play_sound(kMarkerGoes),
    ev::wait_object_frame(kMarkerObject, 8),
    ev::place_at(kOffMap, kOffMap, 0),
    ev::wait_object_frame(kMarkerObject, 41),
    ev::play_sound(kMarkerShut),
    ev::wait_animation_end(kMarkerObject),
    ev::play_animation(kMarkerObject, 0),
};
inline constexpr EventCommand kPlayerAtExitEnd[] = {ev::place_at(kFrontEventCell, kFrontEventCell, 0)};
inline constexpr EventCommand kMarkerLetsPlayerOut[] = {
    ev::play_animation_once(kMarkerObject, 2),
    ev::play_sound(kMarkerGoes),
    ev::wait_object_frame(kMarkerObject, 32),
    ev::show(0),
    ev::place_at(kMarkerCell, kMarkerCell, 0),
    ev::walk_to(kBelowMarkerCell, kBelowMarkerCell, 0, kWalkSpeed, 1, 0),
    ev::play_sound(kMarkerOpens),
    ev::wait_animation_end(kMarkerObject),
    ev::play_animation(kMarkerObject, 0),
};

// Flag objects: what each kind of reward shows and gives.
inline constexpr std::string_view kMenuTable = "battle-menu";
inline constexpr std::string_view kTextTable = "battle-text";
template <std::uint16_t Text>
inline constexpr EventCommand kStockReward[] = {
    ev::grant_reward(),
    ev::show_table_message(kMenuTable, 6),
    ev::show_table_message(kMenuTable, 7),
    ev::show_table_message(kTextTable, Text),
    ev::show_reward_name(),
    ev::show_table_message(kTextTable, 9),
    ev::show_table_message(kMenuTable, 5),
};
inline constexpr EventCommand kNameAlreadyKnown[] = {
    ev::grant_reward(),
    ev::show_table_message(kMenuTable, 20),
    ev::show_table_message(kMenuTable, 6),
    ev::show_table_message(kMenuTable, 7),
    ev::show_table_message(kTextTable, 44),
    ev::show_table_message(kMenuTable, 5),
};
inline constexpr EventCommand kNameNew[] = {ev::grant_reward()};
inline constexpr EventCommand kNameReward[] = {
    ev::show_table_message(kMenuTable, 6),
    ev::show_table_message(kMenuTable, 7),
    ev::show_table_message(kTextTable, 42),
    ev::show_reward_name(),
    ev::show_table_message(kTextTable, 43),
    ev::show_table_message(kMenuTable, 5),
    ev::if_reward_name_known(kNameAlreadyKnown, kNameNew),
};
inline constexpr EventCommand kMoneyReward[] = {
    ev::show_table_message(kMenuTable, 6),
    ev::show_table_message(kMenuTable, 7),
    ev::grant_reward(),
    ev::show_table_message(kTextTable, 10),
    ev::show_table_message(kMenuTable, 5),
};

// The first room (map 4) on a new game: the clerk greets the hero and the opening scene plays.
inline constexpr std::uint16_t kOpeningDone = 287;
inline constexpr std::uint16_t kOpeningFlags[] = {kOpeningDone};
inline constexpr std::int32_t kStroll = ev::fixed(0.5);
inline constexpr std::uint16_t kOpeningSong = 7;
inline constexpr EventCommand kClerkLooksAround[] = {
    ev::face(1, 2), ev::sleep(20), ev::face(1, 3), ev::sleep(20), ev::face(1, 1), ev::end_thread(),
};
inline constexpr EventCommand kHeroLooksUp[] = {ev::sleep(10), ev::face(0, 0), ev::end_thread()};
inline constexpr EventCommand kOpeningScene[] = {
    ev::sleep(30),
    ev::wait_object_idle(1),
    ev::face(1, 0),
    ev::sleep(20),
    ev::start_thread(kHeroLooksUp, 4),
    ev::show_message(40),
    ev::sleep(10),
    ev::start_thread(kClerkLooksAround, 4),
    ev::sleep(60),
    ev::walk_to(4, 3, 1, kStroll, 1, 1),
    ev::wait_object_idle(1),
    ev::face(1, 1),
    ev::nudge(0, 0, -2),
    ev::sleep(8),
    ev::nudge(0, 0, 2),
    ev::show_message(41),
    ev::sleep(20),
    ev::hide(1),
    ev::place_at(5, 2, 0),
    ev::face(0, 1),
    ev::set_player_control(1),
    ev::play_music(kOpeningSong),
    ev::end_thread(),
};
inline constexpr EventCommand kOpening[] = {
    ev::add_character_group(0),
    ev::set_flag(kOpeningDone, 1),
    // The cartridge loads the opening's cast from a list of its own here; this room's own objects
    // play it, with the hero placed as that list would.
    ev::place_at(6, 2, 0),
    ev::start_thread(kOpeningScene, 3),
    ev::walk_to(3, 4, 1, kStroll, 1, 1),
};
inline constexpr EventCommand kFirstRoom[] = {ev::if_flags({}, kOpeningFlags, kOpening, {})};

}  // namespace scripts

// Started on thread 10 when the player meets a front event.
inline constexpr EventCommand kFrontEventList[] = {
    ev::if_marker_shown(scripts::kMarkerTakesPlayer, {}),
    ev::sleep(60),
    ev::play_exit_sound(),
    ev::fade_out_then_resume(),
    ev::warp_through_exit(),
    ev::set_player_control(0),
    ev::place_at(scripts::kOffMap, scripts::kOffMap, 0),
    ev::if_marker_shown({}, scripts::kPlayerAtExitEnd),
    ev::start_fade_in(),
    ev::sleep(60),
    ev::if_marker_shown(scripts::kMarkerLetsPlayerOut, {}),
    ev::set_player_control(1),
    ev::end_thread(),
};

// Run as room scripts a step after the player reaches a flag object; the objects stand meanwhile.
inline constexpr EventCommand kFlagObjectList[] = {
    ev::open_flag_object(),
    ev::sleep(30),
    ev::mark_flag_object_taken(),
    ev::show_message(31),
    ev::if_reward_kind(scripts::kStockReward<40>, {}, 0),
    ev::if_reward_kind(scripts::kNameReward, {}, 1),
    ev::if_reward_kind(scripts::kStockReward<41>, {}, 2),
    ev::if_reward_kind(scripts::kStockReward<39>, {}, 3),
    ev::if_reward_kind(scripts::kMoneyReward, {}, 4),
    ev::show_message(34),
};
// Run as room scripts when the player and a map object touch: a fade out into the battle and a fade
// in out of it.
inline constexpr std::uint16_t kTouchSound = 82;
inline constexpr EventCommand kTouchList[] = {
    ev::pause_all(1),
    ev::play_sound(kTouchSound),
    ev::fade_out_after(1),
    ev::start_touch_battle(),
    ev::pause_all(14),
    ev::start_fade_in(),
    ev::finish_touch_battle(),
};
static_assert(std::size(kFrontEventList) == 13 && std::size(kFlagObjectList) == 10 && std::size(kTouchList) == 7);

inline constexpr std::array<MapScriptKey, 1> kMapScripts{{{4, scripts::kFirstRoom}}};
inline constexpr std::array<AddressScriptKey, 0> kAddressScripts{};

template <typename Keys, typename Key>
constexpr bool keys_sorted_and_distinct(const Keys& keys, Key key) {
  return std::adjacent_find(keys.begin(), keys.end(), [key](const auto& a, const auto& b) {
           return key(a) >= key(b);
         }) == keys.end();
}
static_assert(keys_sorted_and_distinct(kMapScripts, [](const MapScriptKey& k) { return k.map; }));
static_assert(keys_sorted_and_distinct(kAddressScripts, [](const AddressScriptKey& k) { return k.address; }));
static_assert(std::all_of(kMapScripts.begin(), kMapScripts.end(), [](const MapScriptKey& k) {
  return k.map >= kFirstScriptedMap && k.map <= kLastScriptedMap;
}));

// The room list of maps 1 to 340, or nothing.
std::optional<CommandList> map_event_scripts(std::uint64_t map);
// The list standing for the cartridge script at that exact address, or nothing. One key serves
// both revisions: every key lies below the first table the older revision moves.
std::optional<CommandList> script_at_rom_address(std::uint32_t address);

// How deep lists may nest below a root.
inline constexpr std::size_t kMaxScriptDepth = 32;

// What is wrong with a script tree: threads past 16, nesting past the bound, a Loop over an empty
// list. Empty when sound.
std::vector<std::string> check_script_tree(CommandList root);

}  // namespace game
