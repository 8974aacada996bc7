#pragma once

// The launcher's two watchers of a running game: one puts the save and achievement reports on the
// console, the other writes a change of the Enhanced switches back to the settings file.

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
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
// the play mode line of the file stays as it was. A failed write only says so on the error stream
// ("Settings:   cannot write {path}: {reason}"), as does a settings file that is another file of the
// run (which is never written); each line once.
class ModeKeeper final : public game::GameHook {
 public:
  // The per-user settings file; warnings on standard error.
  ModeKeeper() : ModeKeeper(user_settings_locator(), std::cerr) {}
  // `kept`: the run's files (run_files), of which the settings file may be only itself
  // (check_settings_write).
  ModeKeeper(SettingsLocator locate, std::ostream& err, std::vector<NamedFile> kept = {})
      : locate_(std::move(locate)), err_(err), kept_(std::move(kept)) {}

  std::string_view name() const override { return "launcher-mode-keeper"; }
  void on_event(const game::GameEvent& event) override;

 private:
  SettingsLocator locate_;
  std::ostream& err_;
  std::vector<NamedFile> kept_;
  std::set<std::string> told_;
};

}  // namespace launcher
