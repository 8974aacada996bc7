#pragma once

// The launcher's two watchers of a running game: one puts the save and achievement reports on the
// console, the other writes a change of the Enhanced switches back to the settings file.

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "game-core/text/hooks.hpp"
#include "launcher/file_guard.hpp"

namespace launcher {

// "Save:       {}" on the error stream, "Achievement: {}" on the output stream.
class StorageReport final : public game::GameHook {
 public:
  StorageReport();
  StorageReport(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  std::string_view name() const override { return "launcher-storage-report"; }
  void on_event(const game::GameEvent& event) override;

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// Where the settings file is, or nothing without a settings folder.
using SettingsLocator = std::function<std::optional<std::filesystem::path>()>;

// The per-user settings file; without a folder nothing, and nothing is said.
SettingsLocator user_settings_locator();

// On a switch change, reads the settings file again, puts the new switches in and writes it back;
// the play mode line of the file stays as it was. A failed write only says so on the error stream,
// as does a settings file that is the running ROM (which is never written).
class ModeKeeper final : public game::GameHook {
 public:
  // The per-user settings file; warnings on standard error.
  ModeKeeper() : ModeKeeper(user_settings_locator(), std::cerr) {}
  // `kept`: the other files of the run, which the settings file may not be (nor its temporary file).
  ModeKeeper(SettingsLocator locate, std::ostream& err, std::vector<NamedFile> kept = {})
      : locate_(std::move(locate)), err_(err), kept_(std::move(kept)) {}

  std::string_view name() const override { return "launcher-mode-keeper"; }
  void on_event(const game::GameEvent& event) override;

 private:
  SettingsLocator locate_;
  std::ostream& err_;
  std::vector<NamedFile> kept_;
};

}  // namespace launcher
