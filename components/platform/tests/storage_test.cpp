/*
 * Tests how slot and autosave paths are derived from a save path, and the text a `SaveError`
 * formats to.
 */
#include "platform/storage.hpp"

#include <gtest/gtest.h>

namespace {

using platform::autosave_path;
using platform::slot_path;

TEST(SavePaths, SlotsAndAutosaveKeepFolderAndExtension) {
  struct Case {
    const char* save;
    std::size_t index;
    const char* slot;
  };
  // Slot 0 is the save itself; slot n puts n + 1 before the last extension, or appends it when
  // there is none; ".sav" alone counts as a name without an extension.
  const Case slots[] = {
      {"game.sav", 0, "game.sav"},       {"game.sav", 1, "game.2.sav"},     {"game.sav", 8, "game.9.sav"},
      {"saves/game", 2, "saves/game.3"}, {"saves/.sav", 1, "saves/.sav.2"}, {"a.b.sav", 1, "a.b.2.sav"},
  };
  for (const Case& c : slots) EXPECT_EQ(slot_path(c.save, c.index), std::filesystem::path(c.slot)) << c.save;
  // "auto" goes before the extension in the same way; the dot in "dir.d" belongs to the folder and
  // is ignored.
  const std::pair<const char*, const char*> autos[] = {
      {"game.sav", "game.auto.sav"},
      {"game", "game.auto"},
      {"saves/.sav", "saves/.sav.auto"},
      {"dir.d/game", "dir.d/game.auto"},
  };
  for (const auto& [save, expected] : autos) EXPECT_EQ(autosave_path(save), std::filesystem::path(expected));
}

TEST(SaveError, DisplayTexts) {
  // Each error kind adds its own prefix before the carried message.
  EXPECT_EQ(fmt::format("{}", platform::SaveError(platform::SaveError::Read{"x: gone"})),
            "cannot read the save: x: gone");
  EXPECT_EQ(fmt::format("{}", platform::SaveError(platform::SaveError::Write{"y"})), "cannot write the save: y");
}

}  // namespace
