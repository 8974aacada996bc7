#pragma once

// What the background jobs of the front screen send back: the translation catalogue's languages,
// a saved translation file, or the release check's finding.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"

namespace launcher {

// One entry of the translation catalogue.
struct Language {
  std::string code;
  std::string name;
  std::string file;
  friend bool operator==(const Language&, const Language&) = default;
};

// A release's version, compared number by number.
struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

struct ReleaseCheck {
  bool newer = false;
  std::optional<Version> newest;  // none when no release carries a version
  friend bool operator==(const ReleaseCheck&, const ReleaseCheck&) = default;
};
// The release check's one message: its finding or an error text.
using ReleaseResult = base::Expected<ReleaseCheck, std::string>;

// The language list as received, or the error text of its download.
using LanguageList = base::Expected<std::vector<Language>, std::string>;

// The one message of a background translation job.
struct DownloadMessage {
  struct Languages {
    LanguageList list;
  };
  // The saved file, or the error text.
  struct Translation {
    base::Expected<std::filesystem::path, std::string> file;
  };
  std::variant<Languages, Translation> kind;
};

}  // namespace launcher
