/*
 * Names the files beside a save and turns save errors into readable text. The autosave and the
 * numbered slots are built from the save's file name and kept in its directory.
 */
#include "platform/storage.hpp"

#include <fmt/format.h>

namespace platform {
namespace {

struct NameParts {
  std::string stem;
  std::optional<std::string> extension;
};

// Splits at the last dot; a name whose only dot is its first character has no extension.
NameParts split_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
  // Example: "a.b.sav" splits into "a.b" and "sav". "game." gives an empty extension, so its
  // trailing dot is kept in derived names.
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::filesystem::path with_name(const std::filesystem::path& save, const std::string& name) {
  return save.parent_path() / name;
}

}  // namespace

std::string to_string(const SaveError& e) {
  return std::visit(base::Overloaded{
                        [](const SaveError::Read& c) { return fmt::format("cannot read the save: {}", c.message); },
                        [](const SaveError::Write& c) { return fmt::format("cannot write the save: {}", c.message); },
                    },
                    e.kind);
}

std::filesystem::path autosave_path(const std::filesystem::path& save) {
  const NameParts parts = split_name(save.filename().string());
  std::string name = parts.stem + ".auto";
  if (parts.extension) name += "." + *parts.extension;
  return with_name(save, name);
}

std::filesystem::path slot_path(const std::filesystem::path& save, std::size_t index) {
  // Slot 0 is the save file itself, so numbered names start at 2.
  if (index == 0) return save;
  const NameParts parts = split_name(save.filename().string());
  // Example: "game" with index 2 becomes "game.3".
  std::string name = fmt::format("{}.{}", parts.stem, index + 1);
  if (parts.extension) name += "." + *parts.extension;
  return with_name(save, name);
}

}  // namespace platform
