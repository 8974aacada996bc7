#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.hpp"
#include "launcher/settings.hpp"

// Any UTF-8 text reads; whatever it gives, once written, reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!base::utf8_decode(text)) return 0;
  const launcher::Settings settings = launcher::parse_settings_text(text);
  const auto written = launcher::settings_text(settings);
  if (written && launcher::parse_settings_text(*written) != settings) __builtin_trap();
  return 0;
}
