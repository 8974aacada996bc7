#pragma once

// A strict reader of the JSON records that the online services send: a member repeated at any
// depth, nesting past a limit or text past a size is refused, where the plain reader would keep
// the last member or go on. Records are read by member name (others ignored) or, in their array
// form, as exactly their values in order. Nothing here throws.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace launcher {

using Json = nlohmann::json;

inline constexpr std::size_t kJsonDepthLimit = 32;

// The parsed value, or a readable text of the first fault.
[[nodiscard]] base::Expected<Json, std::string> parse_strict_json(std::string_view text, std::size_t max_bytes,
                                                                  std::size_t max_depth = kJsonDepthLimit);

// A record's members in the order of `names`: an object's named members, or the elements of an
// array of exactly that many. A missing member fails.
[[nodiscard]] base::Expected<std::vector<const Json*>, std::string> record_members(
    const Json& value, std::span<const std::string_view> names);

// The text of a member that must be a string.
[[nodiscard]] base::Expected<std::string, std::string> string_member(const Json& value, std::string_view name);

}  // namespace launcher
