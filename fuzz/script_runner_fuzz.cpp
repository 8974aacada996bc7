#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/tellan_text.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

// The message-script runner over random script bytes: the input's script region is appended to the
// fixture cartridge (built once) and becomes strings 0 to 3 of its "dialogue" table, whose other
// strings stay the fixture's, so calls reach real scripts too. The runner steps a few times with
// buttons from the input and a lowered budget; a hook may replace every message with a text from
// the input. A step may only ever fail with a decode error or a missing string, and a missing string
// must really be missing.
//
//   byte 0      bit 0 auto text, bit 1 replace messages, bit 2 quick close, bits 3-7 steps - 1
//   byte 1      length of the replacement text (taken from the input's end)
//   bytes 2-7   where strings 1 to 3 start in the region (two bytes each, modulo its length)
//   bytes 8-15  the buttons of the steps, in turn (bits 0-9)
//   the rest    the script region

namespace {

constexpr std::size_t kHeader = 16;
constexpr std::uint32_t kBudget = 512;

std::vector<std::uint8_t>& image() {
  static std::vector<std::uint8_t> rom = [] {
    auto bytes = romkit::make_fixture_rom();
    bytes.reserve(bytes.size() + (std::size_t{1} << 16));  // room for the script region
    return bytes;
  }();
  return rom;
}

const extraction::StringPositions& dialogue() {
  static const extraction::StringPositions strings = **extraction::load_text_table(image(), "dialogue");
  return strings;
}

const game::LatinFont& latin() {
  static const game::LatinFont font;
  return font;
}

class Replacer : public game::GameHook {
 public:
  explicit Replacer(std::string text) : text_(std::move(text)) {}
  std::string_view name() const override { return "translation"; }
  std::optional<std::string> message_text(std::string_view, std::uint64_t, std::uint64_t) const override {
    return text_;
  }

 private:
  std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= kHeader) return 0;
  std::vector<std::uint8_t>& rom = image();
  const extraction::StringPositions& fixture_strings = dialogue();
  const std::size_t base = rom.size();
  const std::size_t text_length = std::min<std::size_t>(data[1], size - kHeader);
  const std::string text(reinterpret_cast<const char*>(data + size - text_length), text_length);
  const std::size_t region = size - kHeader;
  rom.insert(rom.end(), data + kHeader, data + size);

  extraction::StringPositions strings = fixture_strings;
  strings[0] = base;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = static_cast<std::size_t>(data[2 + 2 * k] | data[3 + 2 * k] << 8) % region;
    strings[1 + k] = base + at;
  }

  {
    game::Windows windows(rom, "\u30C6\u30E9");
    windows.set_font(latin());
    windows.set_auto_text((data[0] & 1) != 0);
    if ((data[0] & 2) != 0) game::install_hook(windows.hooks(), std::make_unique<Replacer>(text));
    game::ScriptRunner runner("dialogue", strings);
    runner.set_step_budget(kBudget);
    runner.set_quick_close((data[0] & 4) != 0);
    if (!runner.start(0)) std::abort();
    const std::size_t steps = 1 + (data[0] >> 3);
    for (std::size_t n = 0; n < steps; ++n) {
      const platform::ButtonSet buttons{static_cast<std::uint32_t>(data[8 + n % 8]) << (n % 3)};
      const auto result = runner.step(rom, buttons, windows);
      if (runner.stack().size() > game::ScriptRunner::kCallDepthLimit) std::abort();
      windows.take_queued_sounds();
      if (result) {
        if (*result) break;
        continue;
      }
      // A decode error, or a string that is really missing.
      if (const auto* missing = std::get_if<game::ScriptError::NoSuchString>(&result.error().kind)) {
        if (runner.entry(missing->index)) std::abort();
      }
      break;
    }
  }

  rom.resize(base);
  return 0;
}
