#pragma once

// One save location (a slot or the autosave), and the names of slot and autosave files.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace platform {

struct SaveError {
  struct Read {
    std::string message;
    friend bool operator==(const Read&, const Read&) = default;
  };
  struct Write {
    std::string message;
    friend bool operator==(const Write&, const Write&) = default;
  };
  using Kind = std::variant<Read, Write>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SaveError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SaveError&, const SaveError&) = default;
};
std::string to_string(const SaveError& e);

// The most bytes a save, achievements or import file is read with: a save may hold bytes past its
// layout, but nothing near this.
inline constexpr std::uint64_t kMaxSaveFileBytes = 1u << 20;

// Callers never learn where a save lives.
class SaveStorage {
 public:
  virtual ~SaveStorage() = default;
  // The stored bytes, or nothing when no save exists.
  [[nodiscard]] virtual base::Expected<std::optional<std::vector<std::uint8_t>>, SaveError> read() = 0;
  // Stores the bytes as the whole save.
  [[nodiscard]] virtual base::Expected<void, SaveError> write(std::span<const std::uint8_t> bytes) = 0;
  // When the save was last written, or nothing when that cannot be told.
  virtual std::optional<std::filesystem::file_time_type> modified() = 0;
};

// game.sav -> game.auto.sav; game -> game.auto; .sav -> .sav.auto (a leading dot is no extension).
std::filesystem::path autosave_path(const std::filesystem::path& save);
// Index 0 is the path itself; index n gives stem.(n + 1)[.ext]: game.sav, 1 -> game.2.sav.
std::filesystem::path slot_path(const std::filesystem::path& save, std::size_t index);

}  // namespace platform

BASE_FORMAT_WITH_TO_STRING(platform::SaveError);
