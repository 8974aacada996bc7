#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game-core/text/po.hpp"
#include "launcher/front/front_state.hpp"

// The PO catalogue reader over any text. What it keeps must hold together: the help line and the
// pages are taken out of the messages, a page has at most five rows, and an error names a line of
// the text. The language code a picked file is named by holds only letters, digits, '_' and '-' and
// comes from the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string code = launcher::po_language_code(text);
  if (!code.empty() && text.find(code) == std::string_view::npos) std::abort();
  for (const char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) std::abort();
  }
  const auto catalogue = game::parse_po(text);
  if (!catalogue) {
    const auto* syntax = std::get_if<game::TranslationError::Syntax>(&catalogue.error().kind);
    if (syntax == nullptr || syntax->line == 0 || syntax->line > size || syntax->text.size() > size) std::abort();
    return 0;
  }
  for (const auto& [context, translation] : catalogue->messages) {
    if (context.empty() || translation.empty()) std::abort();
    if (context == game::kHelpContext || context.starts_with(game::kAlphabetContext)) std::abort();
  }
  for (const auto& page : catalogue->pages) {
    if (page.rows.size() > 5) std::abort();
  }
  if (!catalogue->window_sizes.empty()) std::abort();
  return 0;
}
