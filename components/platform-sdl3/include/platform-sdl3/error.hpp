/*
 * One error type for the SDL3 backend: a variant whose only case, Backend, carries the tag "sdl3"
 * and a message. It compares by value and prints through to_string.
 */
#pragma once

// Every failure of the backend.

#include <string>
#include <string_view>
#include <variant>

#include "base/format.hpp"

namespace platform_sdl3 {

struct PlatformError {
  struct Backend {
    std::string_view backend = "sdl3";
    std::string message;
    friend bool operator==(const Backend&, const Backend&) = default;
  };
  using Kind = std::variant<Backend>;

  // Implicit on purpose, so functions can return a Backend value where a PlatformError is
  // expected.
  template <typename Case>
  requires std::constructible_from<Kind, Case> PlatformError(Case c) : kind(std::move(c)) {}

  static PlatformError backend(std::string message) { return Backend{"sdl3", std::move(message)}; }
  const std::string& message() const { return std::get<Backend>(kind).message; }

  Kind kind;
  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};
// "sdl3: <message>"
std::string to_string(const PlatformError& e);
std::string debug_string(const PlatformError& e);

}  // namespace platform_sdl3

BASE_FORMAT_WITH_TO_STRING(platform_sdl3::PlatformError);
