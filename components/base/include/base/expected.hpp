/*
 * Expected holds either a T or an E in one std::variant, index 0 for the value and 1 for the
 * error; with a void T it keeps only an optional error, which is empty on success. Unexpected
 * wraps an error so that a constructor can tell it from a value, and unexpected() builds one from
 * any argument. value() stops the program through fatal when there is an error. operator* and
 * error() go to the alternative directly with std::get, so the caller checks has_value() first.
 */
#pragma once

// A value or an error, with the interface of C++23 std::expected so it can be swapped for it later.

#include <functional>
#include <optional>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/fatal.hpp"

namespace base {

template <typename E>
class Unexpected {
 public:
  constexpr explicit Unexpected(const E& e) : error_(e) {}
  constexpr explicit Unexpected(E&& e) : error_(std::move(e)) {}

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

  friend constexpr bool operator==(const Unexpected&, const Unexpected&) = default;

 private:
  E error_;
};

// Lets Unexpected(std::string("x")) deduce Unexpected<std::string>.
template <typename E>
Unexpected(E) -> Unexpected<E>;

// Shorthand for `return base::unexpected(SomeError{...});`.
template <typename E>
constexpr Unexpected<std::decay_t<E>> unexpected(E&& e) {
  // Decaying turns unexpected("text") into Unexpected<const char*>; an lvalue argument is copied
  // and an rvalue moved.
  return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

template <typename T, typename E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  // A success holding a value-initialized T: Expected<int, E>() holds 0.
  constexpr Expected() requires std::default_initializable<T> : state_(std::in_place_index<0>) {}
  // Expected and Unexpected<E> are excluded here, so copies and errors take their own constructors
  // instead of becoming a value.
  template <typename U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, Expected> &&
             !std::same_as<std::remove_cvref_t<U>, Unexpected<E>>)
  constexpr Expected(U&& v) : state_(std::in_place_index<0>, std::forward<U>(v)) {}
  // The stored error may be converted from another type, as Unexpected<const char*> into
  // Expected<int, std::string>.
  template <typename G>
    requires std::constructible_from<E, const G&>
  constexpr Expected(const Unexpected<G>& u) : state_(std::in_place_index<1>, u.error()) {}
  template <typename G>
    requires std::constructible_from<E, G &&>
  constexpr Expected(Unexpected<G>&& u) : state_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return state_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  constexpr T& value() & { return checked_value(*this); }
  constexpr const T& value() const& { return checked_value(*this); }
  constexpr T&& value() && { return std::move(checked_value(*this)); }

  constexpr T& operator*() & noexcept { return std::get<0>(state_); }
  constexpr const T& operator*() const& noexcept { return std::get<0>(state_); }
  constexpr T&& operator*() && noexcept { return std::get<0>(std::move(state_)); }
  constexpr T* operator->() noexcept { return &std::get<0>(state_); }
  constexpr const T* operator->() const noexcept { return &std::get<0>(state_); }

  constexpr E& error() & noexcept { return std::get<1>(state_); }
  constexpr const E& error() const& noexcept { return std::get<1>(state_); }
  constexpr E&& error() && noexcept { return std::get<1>(std::move(state_)); }

  template <typename U>
  constexpr T value_or(U&& fallback) const& {
    // The fallback is converted to T only when there is no value; either way a copy is returned.
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }

  // f(T) -> Expected<U, E>
  template <typename F>
  constexpr auto and_then(F&& f) const& {
    using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    // On an error the result is R built from a copy of this error, so f must return an Expected
    // with the same E.
    return has_value() ? std::invoke(std::forward<F>(f), **this) : R(Unexpected<E>(error()));
  }
  // f(T) -> U, giving Expected<U, E>
  template <typename F>
  constexpr auto transform(F&& f) const& {
    using U = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
    using R = Expected<U, E>;
    return has_value() ? R(std::invoke(std::forward<F>(f), **this)) : R(Unexpected<E>(error()));
  }
  // f(E) -> G, giving Expected<T, G>
  template <typename F>
  constexpr auto transform_error(F&& f) const& {
    using G = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
    using R = Expected<T, G>;
    // A success copies the value over unchanged; only the error is passed through f.
    return has_value() ? R(**this) : R(Unexpected<G>(std::invoke(std::forward<F>(f), error())));
  }

  // The variants are compared, so a value never equals an error, even when the two hold equal
  // numbers.
  friend constexpr bool operator==(const Expected&, const Expected&) = default;

 private:
  // Self is deduced as const or not, so one body serves both lvalue value() overloads and keeps
  // the constness of the returned reference.
  template <typename Self>
  static constexpr auto& checked_value(Self& self) {
    if (!self.has_value()) fatal("Expected::value() called on an error");
    return std::get<0>(self.state_);
  }

  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // An empty optional, so a default-constructed result is a success.
  constexpr Expected() noexcept = default;
  template <typename G>
    requires std::constructible_from<E, const G&>
  constexpr Expected(const Unexpected<G>& u) : error_(std::in_place, u.error()) {}
  template <typename G>
    requires std::constructible_from<E, G &&>
  constexpr Expected(Unexpected<G>&& u) : error_(std::in_place, std::move(u).error()) {}

  // Success is simply the absence of a stored error.
  constexpr bool has_value() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void value() const {
    if (!has_value()) fatal("Expected::value() called on an error");
  }
  constexpr E& error() & noexcept { return *error_; }
  constexpr const E& error() const& noexcept { return *error_; }
  constexpr E&& error() && noexcept { return std::move(*error_); }

  template <typename F>
  constexpr auto transform_error(F&& f) const& {
    using G = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
    using R = Expected<void, G>;
    return has_value() ? R() : R(Unexpected<G>(std::invoke(std::forward<F>(f), *error_)));
  }

  friend constexpr bool operator==(const Expected&, const Expected&) = default;

 private:
  std::optional<E> error_;
};

}  // namespace base
