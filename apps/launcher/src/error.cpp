#include "launcher/error.hpp"

namespace launcher {

std::string error_report(const Error& e) { return "Error: " + to_string(e); }

}  // namespace launcher
