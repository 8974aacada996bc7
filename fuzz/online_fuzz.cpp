#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/utf8.hpp"
#include "launcher/online/release_check.hpp"
#include "launcher/online/translations.hpp"

// The language index, the tag list and version texts as the services could send them: nothing
// throws, every kept language is safe, and a parsed version prints back as the text it came from.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string index = base::utf8_lossy(std::span(data, size));
  if (const auto kept = launcher::parse_language_index(index)) {
    for (const launcher::Language& language : *kept) {
      if (!launcher::keep_language(language)) __builtin_trap();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto check = launcher::latest_release_tag(text, launcher::Version{0, 8, 0})) {
    if (check->newer && !check->newest) __builtin_trap();
  }
  if (const auto version = launcher::parse_version(text)) {
    const std::string back =
        std::to_string(version->major) + "." + std::to_string(version->minor) + "." + std::to_string(version->patch);
    if (back != text) __builtin_trap();
  }
  return 0;
}
