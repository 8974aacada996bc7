#pragma once

// Writing a whole file so that it is on the disk when the call returns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace base {

// Creates or truncates `path`, writes every byte, flushes it to the disk and closes it; 0, or the
// errno value of the first failure. With `permissions` the file gets exactly those bits (a replaced
// file can keep its own); without, a new file gets 0644 under the umask.
[[nodiscard]] int write_all_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                   std::optional<std::filesystem::perms> permissions = std::nullopt);

}  // namespace base
