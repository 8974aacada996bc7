#pragma once

// fmt glue: a type with a display text `std::string to_string(const T&)` (found by argument-dependent
// lookup) becomes formattable with `BASE_FORMAT_WITH_TO_STRING(T)` at global scope.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace base {

template <typename T>
struct ToStringFormatter : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const T& value, FormatContext& ctx) const {
    const std::string text = to_string(value);
    return fmt::formatter<std::string_view>::format(std::string_view(text), ctx);
  }
};

// Combines lambdas into one visitor for std::visit.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace base

#define BASE_FORMAT_WITH_TO_STRING(Type) \
  template <>                            \
  struct fmt::formatter<Type> : base::ToStringFormatter<Type> {}
