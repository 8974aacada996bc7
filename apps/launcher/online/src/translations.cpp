/*
 * Fetches the language index and single .po translation files from the configured raw base
 * address, validates them, and writes an accepted translation into a settings folder. The index
 * path goes through http_get_text, a lossy UTF-8 decode and parse_language_index, which reads each
 * entry with read_language and keeps only those passing keep_language. The translation path
 * downloads language.file, then check_downloaded_translation validates the bytes completely before
 * the folder is touched. The start_ functions run either path on services.jobs and pass
 * languages_failed or translation_failed along, so failures come back as the same message kinds.
 */
#include "launcher/online/translations.hpp"

#include <array>
#include <system_error>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "game-core/text/po.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/online/strict_json.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexPath = "po/languages.json";
// An index is read with invalid bytes replaced, each by up to three bytes.
constexpr std::size_t kIndexTextFactor = 3;

// Accepts the ASCII tab to carriage return range, space, and a fixed set of Unicode space,
// separator and ideographic-space code points.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes lossily, so an invalid byte becomes a non-space character and makes the text non-blank.
// Empty text counts as blank.
bool blank(std::string_view text) {
  for (const char32_t c :
       base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) {
    if (!white_space(c)) return false;
  }
  return true;
}

// Both the object form and the array form give the fields in the order code, name, file. Each must
// be a string.
base::Expected<Language, std::string> read_language(const Json& value) {
  static constexpr std::array<std::string_view, 3> kNames = {"code", "name", "file"};
  auto members = record_members(value, kNames);
  if (!members) return base::Unexpected(std::move(members).error());
  std::array<std::string, 3> texts;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    auto text = string_member(*(*members)[i], kNames[i]);
    if (!text) return base::Unexpected(std::move(text).error());
    texts[i] = std::move(*text);
  }
  return Language{.code = std::move(texts[0]), .name = std::move(texts[1]), .file = std::move(texts[2])};
}

DownloadMessage languages_failed(std::string text) {
  return DownloadMessage{DownloadMessage::Languages{base::Unexpected(std::move(text))}};
}

DownloadMessage translation_failed(std::string text) {
  return DownloadMessage{DownloadMessage::Translation{base::Unexpected(std::move(text))}};
}

}  // namespace

// The path is appended to raw_base as is, so raw_base must supply the separating slash. An empty
// base fails without any request.
HttpsBody http_get_text(const OnlineServices& services, std::string_view path, std::size_t limit) {
  if (services.config.raw_base.empty()) {
    return base::Unexpected(std::string("this build names no translation service"));
  }
  return services.fetch(HttpsRequest{.address = services.config.raw_base + std::string(path),
                                     .headers = {},
                                     .byte_limit = limit,
                                     .time_limit = services.config.download_time});
}

DownloadMessage fetch_languages(const OnlineServices& services) {
  auto body = http_get_text(services, kIndexPath, services.config.index_limit);
  if (!body) return languages_failed(std::move(body).error());
  // Invalid bytes in the index are replaced instead of failing it, so one bad name does not hide
  // every language.
  return DownloadMessage{DownloadMessage::Languages{parse_language_index(base::utf8_lossy(*body))}};
}

base::Expected<std::vector<Language>, std::string> parse_language_index(std::string_view text) {
  // The bound comes from the default config rather than from services. It is 65536 × 3 = 196608
  // bytes, because the lossy decode can grow each invalid byte to up to three.
  auto parsed = parse_strict_json(text, OnlineConfig{}.index_limit * kIndexTextFactor);
  if (!parsed) return base::Unexpected(std::move(parsed).error());
  static constexpr std::array<std::string_view, 1> kIndex = {"languages"};
  auto members = record_members(*parsed, kIndex);
  if (!members) return base::Unexpected(std::move(members).error());
  const Json& list = *(*members)[0];
  if (!list.is_array()) return base::Unexpected(std::string("member \"languages\" is not an array"));
  std::vector<Language> kept;
  // A structurally bad entry fails the whole index, while an entry that is well formed but unsafe
  // is only dropped.
  for (const Json& entry : list) {
    auto language = read_language(entry);
    if (!language) return base::Unexpected(std::move(language).error());
    if (keep_language(*language)) kept.push_back(std::move(*language));
  }
  return kept;
}

// Only ASCII letters, digits, '_' and '-' are allowed, so a code cannot contain '.', '/' or a path
// separator, and cannot leave the folder once ".po" is appended.
bool safe_language_code(std::string_view code) {
  if (code.empty()) return false;
  for (const char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool keep_language(const Language& language) {
  // The file must be exactly "po/<code>.po". For example, code "de" with file "po/../x.po" or
  // "po/fr.po" is dropped, which ties the downloaded path to the checked code.
  return safe_language_code(language.code) && language.file == "po/" + language.code + ".po" && !blank(language.name);
}

DownloadMessage download_translation(const OnlineServices& services, const Language& language, const fs::path& folder,
                                     std::span<const NamedFile> files) {
  // For an index entry kept by keep_language, the path is "po/<code>.po" under the raw base.
  auto body = http_get_text(services, language.file, services.config.po_limit);
  if (!body) return translation_failed(std::move(body).error());
  return DownloadMessage{
      DownloadMessage::Translation{check_downloaded_translation(*body, language.code, folder, files)}};
}

// Every check on the bytes runs before create_directories, so a refused download leaves the folder
// as it was. An existing file is replaced only on full success.
base::Expected<fs::path, std::string> check_downloaded_translation(std::span<const std::uint8_t> bytes,
                                                                   std::string_view code, const fs::path& folder,
                                                                   std::span<const NamedFile> files) {
  if (!safe_language_code(code)) return base::Unexpected(std::string("the language code cannot name a file"));
  // Unlike the index, a translation must be strictly valid UTF-8. A single bad byte refuses it.
  if (auto decoded = base::utf8_decode(bytes); !decoded) return base::Unexpected(to_string(decoded.error()));
  auto catalogue = game::parse_po(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!catalogue) return base::Unexpected(to_string(catalogue.error()));
  // A file that parses but holds only comments is refused, so it cannot replace a working
  // translation.
  if (catalogue->message_count() == 0) return base::Unexpected(std::string("the file has no translated messages"));

  std::error_code error;
  // Creates any missing parent folders. An existing folder is not an error.
  fs::create_directories(folder, error);
  if (error) return base::Unexpected(error.message());
  const fs::path target = folder / (std::string(code) + ".po");
  // The file it refreshes may be the translation chosen to play, but no other file of the run (a
  // "<code>.po" that links to the ROM or a save).
  if (auto checked = check_write({"the downloaded translation", target, FileRole::Translation}, files); !checked) {
    return base::Unexpected(std::move(checked).error());
  }
  // Written whole or not at all, and the folder flushed, so a power loss never brings back a half file.
  if (auto written = base::replace_file(target, bytes); !written) return base::Unexpected(to_string(written.error()));
  // The caller receives the path that was written.
  return target;
}

// The lambda captures services by value, so the job keeps its own copy after this call returns.
base::Receiver<DownloadMessage> start_fetch_languages(const OnlineServices& services) {
  return start_job<DownloadMessage>(
      services.jobs, [services] { return fetch_languages(services); }, languages_failed);
}

// language and folder are copied and files is moved into the job, so none of them refer to the
// caller's objects.
base::Receiver<DownloadMessage> start_download_translation(const OnlineServices& services, const Language& language,
                                                           const fs::path& folder, std::vector<NamedFile> files) {
  return start_job<DownloadMessage>(
      services.jobs,
      [services, language, folder, files = std::move(files)] {
        return download_translation(services, language, folder, files);
      },
      translation_failed);
}

}  // namespace launcher
