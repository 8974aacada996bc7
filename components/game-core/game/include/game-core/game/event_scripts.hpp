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

inline constexpr std::array<MapScriptKey, 0> kMapScripts{};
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
