#pragma once

// The translation catalogue: a JSON index of languages and one PO file per language under the
// translation service's base address. A downloaded file must be UTF-8, parse and hold messages
// before it is written into the settings folder as "<code>.po" (under a temporary name first).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/expected.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/online/jobs.hpp"
#include "launcher/online/online_types.hpp"

namespace launcher {

// A GET of the base address followed by `path`, with the download time limit.
[[nodiscard]] HttpsBody http_get_text(const OnlineServices& services, std::string_view path, std::size_t limit);

// The language list job's message.
DownloadMessage fetch_languages(const OnlineServices& services);

// The kept languages of an index, in its order.
[[nodiscard]] base::Expected<std::vector<Language>, std::string> parse_language_index(std::string_view text);

// Letters, digits, '_' and '-' only, not empty: such a code can name a file and nothing else.
bool safe_language_code(std::string_view code);
// Whether the front screen offers the language: a safe code, the file "po/<code>.po" and a name
// that is not blank.
bool keep_language(const Language& language);

// A file job's message.
DownloadMessage download_translation(const OnlineServices& services, const Language& language,
                                     const std::filesystem::path& folder, std::span<const NamedFile> files = {});

// Checks the bytes and saves them as "<code>.po" in the folder, replacing an older file only once
// the new one is whole on disk. "<code>.po" may be none of the run's other `files` (check_write: it
// may be the translation chosen to play, which it refreshes). Every failure leaves no temporary file
// and the older file as it was.
[[nodiscard]] base::Expected<std::filesystem::path, std::string> check_downloaded_translation(
    std::span<const std::uint8_t> bytes, std::string_view code, const std::filesystem::path& folder,
    std::span<const NamedFile> files = {});

base::Receiver<DownloadMessage> start_fetch_languages(const OnlineServices& services);
// `files`: the run's files when the job starts (check_downloaded_translation).
base::Receiver<DownloadMessage> start_download_translation(const OnlineServices& services, const Language& language,
                                                           const std::filesystem::path& folder,
                                                           std::vector<NamedFile> files = {});

}  // namespace launcher
