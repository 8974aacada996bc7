#pragma once

// An error with the context it passed through on its way up: the outermost message first, the
// underlying error last. Shown as the messages joined by ": ", for example
// "cannot read ROM x.gba: No such file or directory".

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace base {

class ErrorChain {
 public:
  // The underlying error, by its display text.
  explicit ErrorChain(std::string message) { messages_.push_back(std::move(message)); }

  // Any error with a display text `to_string` (found by argument-dependent lookup); an error that
  // names the error underneath it with `cause()` brings that one's text along as the last message,
  // and one that tells where it was met with `where()` ("cannot read the title tiles at 0x3b9428")
  // puts that in front of its text.
  template <typename E>
  static ErrorChain from(const E& error) {
    using std::to_string;
    ErrorChain chain(to_string(error));
    if constexpr (requires { error.cause(); }) {
      if (const auto* cause = error.cause()) chain.messages_.push_back(to_string(*cause));
    }
    if constexpr (requires { error.where(); }) {
      if (std::string where = error.where(); !where.empty()) chain.context(std::move(where));
    }
    return chain;
  }

  // Puts a context message in front of what is there.
  ErrorChain& context(std::string message) & {
    // Appended and rotated to the front: gcc 12 at -O3 takes vector::insert at begin() for a null
    // dereference where this is inlined.
    messages_.push_back(std::move(message));
    std::rotate(messages_.begin(), messages_.end() - 1, messages_.end());
    return *this;
  }
  ErrorChain&& context(std::string message) && { return std::move(context(std::move(message))); }

  // Outermost first; never empty.
  const std::vector<std::string>& messages() const { return messages_; }

  friend bool operator==(const ErrorChain&, const ErrorChain&) = default;

 private:
  std::vector<std::string> messages_;
};

std::string to_string(const ErrorChain& e);

// The error of a failed result as a chain under one more context message; a success passes through.
template <typename T, typename E>
[[nodiscard]] Expected<T, ErrorChain> with_context(Expected<T, E> result, std::string message) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  if constexpr (std::is_same_v<E, ErrorChain>) {
    return Unexpected(std::move(result.error()).context(std::move(message)));
  } else {
    return Unexpected(ErrorChain::from(result.error()).context(std::move(message)));
  }
}

}  // namespace base

BASE_FORMAT_WITH_TO_STRING(base::ErrorChain);
