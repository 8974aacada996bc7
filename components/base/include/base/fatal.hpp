#pragma once

#include <string_view>

namespace base {

// Stops the program with a message on standard error. Only for broken invariants that cannot be
// reported as an error value.
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace base
