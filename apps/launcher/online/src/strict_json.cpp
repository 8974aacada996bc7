/*
 * Parses JSON under three limits and reports every failure as text instead of an exception: a byte
 * size, a nesting depth, and no member name repeated within one object. A parser callback keeps a
 * stack with one key set per open object or array, and throws Refused to abort as soon as a limit
 * is broken. The two helpers then read a record that may come either as an object with named
 * members or as an array holding those values in order.
 */
#include "launcher/online/strict_json.hpp"

#include <set>

#include <fmt/format.h>

namespace launcher {
namespace {

// Thrown from the parser's callback, the only way to stop it there.
struct Refused {
  std::string text;
};

}  // namespace

base::Expected<Json, std::string> parse_strict_json(std::string_view text, std::size_t max_bytes,
                                                    std::size_t max_depth) {
  if (text.size() > max_bytes) return base::Unexpected(fmt::format("JSON text larger than {} bytes", max_bytes));
  // Arrays get a set as well, so each end event pops exactly what its start pushed; their sets
  // simply stay empty.
  std::vector<std::set<std::string, std::less<>>> keys;  // one set per open object or array
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // With max_depth 32, the 33rd opening bracket sees 32 sets already on the stack and is
        // refused before it is pushed.
        if (keys.size() >= max_depth) throw Refused{fmt::format("JSON nested deeper than {} levels", max_depth)};
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // The guard keeps a stray end event from popping an empty stack.
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key: {
        const auto* key = parsed.get_ptr<const std::string*>();
        if (key != nullptr && !keys.empty() && !keys.back().insert(*key).second) {
          throw Refused{fmt::format("JSON member \"{}\" is repeated", *key)};
        }
        break;
      }
      case Json::parse_event_t::value:
        break;
    }
    // Returning true keeps every value; the callback only vetoes, by throwing.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), check);
  } catch (const Refused& refused) {
    return base::Unexpected(refused.text);
  } catch (const std::exception& e) {
    // Syntax errors and truncated text are thrown by the parser itself and land here.
    return base::Unexpected(std::string(e.what()));
  } catch (...) {
    return base::Unexpected(std::string("the JSON text could not be read"));
  }
}

// Returns pointers into value, so value must outlive the result. An array must have exactly one
// element per name, taken by position. An object may hold extra members, which are ignored, but
// each name must be present.
base::Expected<std::vector<const Json*>, std::string> record_members(const Json& value,
                                                                     std::span<const std::string_view> names) {
  std::vector<const Json*> members;
  if (value.is_array()) {
    if (value.size() != names.size()) {
      return base::Unexpected(fmt::format("expected an array of {} values, not {}", names.size(), value.size()));
    }
    for (const Json& element : value) members.push_back(&element);
    return members;
  }
  if (!value.is_object()) return base::Unexpected(std::string("expected an object or an array"));
  for (const std::string_view name : names) {
    const auto found = value.find(name);
    if (found == value.end()) return base::Unexpected(fmt::format("member \"{}\" is missing", name));
    members.push_back(&*found);
  }
  return members;
}

// The name is used only in the error message.
base::Expected<std::string, std::string> string_member(const Json& value, std::string_view name) {
  const auto* text = value.get_ptr<const std::string*>();
  if (text == nullptr) return base::Unexpected(fmt::format("member \"{}\" is not a string", name));
  return *text;
}

}  // namespace launcher
