#pragma once

// What the online tests share: a temporary folder, the test authority's file, and services over
// the real client against a loopback server or over a fake fetch.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../../tests/temp_dir.hpp"
#include "launcher/online/https_client.hpp"
#include "launcher/online/jobs.hpp"

namespace online_test {

// The launcher tests' temporary folder and whole-file reader and writer.
using TempDir = launcher_test::TempDir;
inline std::string read_text(const std::filesystem::path& path) { return launcher_test::read_file(path); }
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  launcher_test::write_file(path, text);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// No request may leave for a proxy.
inline void unset_proxies() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY"}) {
    ::unsetenv(name);
  }
}

// A PO file with one message.
inline constexpr std::string_view kPo =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgctxt \"port/launcher/translation\"\nmsgid \"Translation\"\nmsgstr \"Traduction\"\n";

}  // namespace online_test
