/*
 * Joins a chain's messages, outermost first, with ": " between each pair.
 */
#include "base/error_chain.hpp"

namespace base {

std::string to_string(const ErrorChain& e) {
  std::string out;
  for (const std::string& message : e.messages()) {
    if (!out.empty()) out += ": ";
    out += message;
  }
  return out;
}

}  // namespace base
