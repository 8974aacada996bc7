#pragma once

// What more than one front-screen handler knows of the saves page and the save dialog.

#include <cstdint>

namespace launcher {

inline constexpr std::uint64_t kAutosave = 4;     // the saves page's autosave row
inline constexpr std::uint8_t kImportKind = 255;  // the save dialog's kind while it imports a file

}  // namespace launcher
