#pragma once

// The launcher's error: a chain of context messages over the underlying error.

#include <string>

#include "base/error_chain.hpp"

namespace launcher {

using Error = base::ErrorChain;

// What the process writes to standard error when it fails: "Error: " and the chain.
std::string error_report(const Error& e);

}  // namespace launcher
