#include "launcher/hooks.hpp"

#include <iostream>
#include <sstream>
#include <variant>

#include "base/format.hpp"
#include "base/shown_text.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/run_files.hpp"
#include "launcher/settings.hpp"

namespace launcher {

StorageReport::StorageReport() : StorageReport(std::cout, std::cerr) {}

void StorageReport::on_event(const game::GameEvent& event) {
  if (const auto* save = std::get_if<game::GameEvent::SaveReport>(&event.kind)) {
    // The texts name save files, whose names may hold control bytes.
    err_ << "Save:       " << base::shown_text(save->text) << '\n' << std::flush;
  } else if (const auto* achievement = std::get_if<game::GameEvent::Achievement>(&event.kind)) {
    out_ << "Achievement: " << base::shown_text(achievement->text) << '\n' << std::flush;
  }
}

// The settings folder's warning is not repeated for every change: without a folder nothing is said.
SettingsLocator user_settings_locator() {
  return [] {
    std::ostringstream ignored;
    return settings_path(ignored);
  };
}

void ModeKeeper::on_event(const game::GameEvent& event) {
  const auto* changed = std::get_if<game::GameEvent::ModeChanged>(&event.kind);
  if (changed == nullptr) return;
  const std::optional<std::filesystem::path> path = locate_();
  if (!path) return;
  // Every change writes the file again: a reason already given is not repeated.
  const auto tell = [this](const std::string& line) {
    if (told_.insert(line).second) err_ << "Settings:   " << line << '\n' << std::flush;
  };
  if (auto checked = check_settings_write(*path, kept_); !checked) {
    tell(base::shown_text(checked.error()));
    return;
  }
  // Read again at this moment: the front screen may have written it since the game started.
  Settings settings = parse_settings(*path);
  settings.enhancements = changed->enhancements;
  if (auto written = write_settings(settings, *path); !written) {
    tell(fmt::format("cannot write {}: {}", base::shown_path(*path), written.error()));
  }
}

}  // namespace launcher
