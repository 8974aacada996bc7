// The compiled-in scripts' lookups and the check of their trees.

#include "game-core/game/event_scripts.hpp"

#include <fmt/format.h>

namespace game {

// Finds a map's script list by binary search over kMapScripts, which the comparator needs sorted
// ascending by map. A map outside kFirstScriptedMap..kLastScriptedMap is turned away before the
// search is run.
std::optional<CommandList> map_event_scripts(std::uint64_t map) {
  if (map < kFirstScriptedMap || map > kLastScriptedMap) return std::nullopt;
  // lower_bound yields the first entry whose map is not below the one asked for. That entry may
  // belong to a larger map, so the next line also checks that the maps are equal.
  const auto* found = std::lower_bound(kMapScripts.begin(), kMapScripts.end(), map,
                                       [](const MapScriptKey& k, std::uint64_t m) { return k.map < m; });
  if (found == kMapScripts.end() || found->map != map) return std::nullopt;
  return found->list;
}

// Uses the same search over kAddressScripts, keyed by ROM address and sorted ascending by address.
// There is no range check first, so any address not present as an exact key gives nullopt.
std::optional<CommandList> script_at_rom_address(std::uint32_t address) {
  const auto* found = std::lower_bound(kAddressScripts.begin(), kAddressScripts.end(), address,
                                       [](const AddressScriptKey& k, std::uint32_t a) { return k.address < a; });
  if (found == kAddressScripts.end() || found->address != address) return std::nullopt;
  return found->list;
}

namespace {

// The lists a command opens, and the thread it names.
struct Opened {
  // The child lists the command opens; check_list checks each of them one level deeper.
  std::vector<CommandList> lists;
  // Set only for StartThread and StopThread, so that its index can be tested against
  // EventRunner::kThreads.
  std::optional<std::uint64_t> thread;
  // True only for a Loop whose body is empty.
  bool empty_loop = false;
};

// Matches any command type with both then_list and else_list, so every two-way command opens both
// lists without each type being named.
template <typename T>
concept Branch = requires(const T& t) {
  t.then_list;
  t.else_list;
};

// Command kinds not matched below open no list and name no thread, so they leave Opened at its
// defaults.
Opened opened_by(const EventCommand& command) {
  Opened o;
  std::visit(
      [&o](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (Branch<T>) {
          // Both branches are walked, even when one of them is empty.
          o.lists = {c.then_list, c.else_list};
        } else if constexpr (std::is_same_v<T, cmd::StartThread>) {
          o.lists = {c.list};
          o.thread = c.thread;
        } else if constexpr (std::is_same_v<T, cmd::StopThread>) {
          o.thread = c.thread;
        } else if constexpr (std::is_same_v<T, cmd::Block> || std::is_same_v<T, cmd::Repeat> ||
                             std::is_same_v<T, cmd::JoinChosenCompanion>) {
          o.lists = {c.list};
        } else if constexpr (std::is_same_v<T, cmd::Loop>) {
          o.lists = {c.list};
          o.empty_loop = c.list.empty();
        }
      },
      command.kind);
  return o;
}

// Walks depth-first and collects every message instead of stopping at the first one. The root is
// depth 0. A list at depth kMaxScriptDepth is still checked, but the lists it opens give one
// message each and go no deeper, which also bounds the recursion.
void check_list(CommandList list, std::size_t depth, std::vector<std::string>& problems) {
  if (depth > kMaxScriptDepth) {
    problems.push_back(fmt::format("lists nest deeper than {}", kMaxScriptDepth));
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Opened o = opened_by(list[i]);
    if (o.thread && *o.thread >= EventRunner::kThreads) {
      // The index in the message is the command's place within its own list, not a path from the
      // root.
      problems.push_back(fmt::format("command {} at depth {} names thread {}", i, depth, *o.thread));
    }
    if (o.empty_loop) problems.push_back(fmt::format("command {} at depth {} loops over an empty list", i, depth));
    // Children are checked right after their command's own checks, so the messages follow the
    // script order.
    for (const CommandList inner : o.lists) check_list(inner, depth + 1, problems);
  }
}

}  // namespace

// An empty result means the whole tree passed.
std::vector<std::string> check_script_tree(CommandList root) {
  std::vector<std::string> problems;
  check_list(root, 0, problems);
  return problems;
}

}  // namespace game
