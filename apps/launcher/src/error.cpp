#include "launcher/error.hpp"

#include "base/shown_text.hpp"

namespace launcher {

// Messages carry names the user gave (paths, string ids, keys of a catalogue): none of their bytes
// reaches the terminal as a control code. Line feeds are the messages' own line breaks.
std::string error_report(const Error& e) { return "Error: " + base::shown_text(to_string(e), true); }

}  // namespace launcher
