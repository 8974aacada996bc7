#include "launcher/slot_files.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>

#include "base/file_io.hpp"
#include "base/shown_text.hpp"
#include "base/utf8.hpp"
#include "formats/rom.hpp"
#include "formats/save.hpp"
#include "launcher/file_guard.hpp"
#include "launcher/run_files.hpp"
#include "platform/storage.hpp"

namespace launcher {
namespace {

constexpr std::uint32_t kFramesPerMinute = 60 * 60;
constexpr std::uint32_t kFramesPerHour = 60 * kFramesPerMinute;

std::filesystem::path with_extension(std::filesystem::path path, std::string_view extension) {
  return path.replace_extension(extension);
}

base::Expected<std::vector<std::uint8_t>, std::string> read_rom_file(const std::filesystem::path& path) {
  auto bytes = base::read_whole_file(path, formats::kMaxRomBytes);
  if (!bytes) return base::unexpected(to_string(bytes.error()));
  return std::move(*bytes);
}

}  // namespace

std::string system_reason(base::FileWriteError error) {
  error.old_file_kept = false;
  return to_string(error);
}

std::filesystem::path backup_path(const std::filesystem::path& save, const std::filesystem::path& slot) {
  if (save.has_extension()) return with_extension(slot, "bak");
  std::filesystem::path backup = slot;
  backup += ".bak";
  return backup;
}

std::string_view export_extension(ExportFormat format) noexcept {
  return format == ExportFormat::EmulatorSrm ? "srm" : "sav";
}

std::filesystem::path slot_path_for_rom(const std::filesystem::path& rom, std::size_t index) {
  return platform::slot_path(with_extension(rom, "sav"), index);
}

std::filesystem::path autosave_path_for_rom(const std::filesystem::path& rom) {
  return platform::autosave_path(with_extension(rom, "sav"));
}

PlayTime play_time_of(std::uint32_t frames) noexcept {
  return {frames / kFramesPerHour, static_cast<std::uint8_t>(frames / kFramesPerMinute % 60)};
}

std::optional<SlotListing> read_slot_summary(formats::RomImage rom, std::span<const std::uint8_t> slot) {
  const auto layout = formats::read_save_descriptor(rom);
  if (!layout) return std::nullopt;
  const game::SaveSummary save = game::summarize_save(*layout, slot);
  game::SlotSummary summary = game::slot_summary_from_record(save);
  if (std::holds_alternative<game::SlotSummary::Empty>(summary.kind)) return std::nullopt;
  SlotListing listing{std::move(summary), std::nullopt};
  if (const game::SlotRecord* record = save.record(); record != nullptr && record->stats.play_frames != 0) {
    listing.play_time = play_time_of(record->stats.play_frames);
  }
  return listing;
}

std::vector<std::uint8_t> prepare_save_export(ExportFormat format, formats::RomImage rom,
                                              std::span<const std::uint8_t> slot) {
  if (format == ExportFormat::Strict) {
    if (const auto layout = formats::read_save_descriptor(rom)) return game::strip_port_records(*layout, slot);
  }
  return {slot.begin(), slot.end()};
}

std::string default_export_name(const std::filesystem::path& rom, ExportFormat format) {
  const std::string native = rom.stem().string();
  std::string stem =
      native.empty() ? std::string(kFallbackExportStem)
                     : base::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(native.data()), native.size()));
  return stem + "." + std::string(export_extension(format));
}

base::Expected<void, ImportError> import_save_file(const std::filesystem::path& rom, const NamedFile& slot,
                                                   const NamedFile& backup_file, std::span<const std::uint8_t> bytes,
                                                   std::span<const NamedFile> kept) {
  // `reason`: the system's own words, without the file's name.
  const auto failed = [](std::string message, std::string reason) {
    return base::unexpected(ImportError{ImportError::Kind::Failed, std::move(message), std::move(reason)});
  };
  if (bytes.size() > platform::kMaxSaveFileBytes) {
    const std::string reason = fmt::format("the file holds more than {} bytes", platform::kMaxSaveFileBytes);
    return failed(reason, reason);
  }
  const auto image = read_rom_file(rom);
  if (!image) return failed(image.error(), image.error());
  const auto layout = formats::read_save_descriptor(*image);
  if (!layout || game::summarize_save(*layout, bytes).record() == nullptr) {
    return base::unexpected(ImportError{ImportError::Kind::NotASave, std::string(kNotASave), std::string(kNotASave)});
  }

  // Neither the slot nor its backup may take the place of another file of the run (a link to the
  // translation, another slot or the settings), nor the backup the slot's own file. The entries that
  // are the written name itself, however it is spelt (the ROM's slot and the --save slot may be one
  // name, one path relative and the other absolute), are the file being written.
  const std::filesystem::path& target = slot.path;
  const std::filesystem::path& backup = backup_file.path;
  std::vector<NamedFile> files(kept.begin(), kept.end());
  // The pair is checked against each other also where the caller's list lacks them.
  for (const NamedFile* written : {&slot, &backup_file}) {
    if (std::none_of(files.begin(), files.end(), [&](const NamedFile& f) { return f.is(*written); })) {
      files.push_back(*written);
    }
  }
  const NamedFile writer[] = {slot, backup_file};
  for (auto checked : {check_write(slot, files, writer), check_write(backup_file, files, writer)}) {
    if (!checked) {
      std::string message = std::move(checked).error();
      return base::unexpected(ImportError{ImportError::Kind::Refused, message, message});
    }
  }

  // A slot its owner made read-only is refused before its backup changes, as its write would be.
  if (struct stat info{};
      ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
    const std::string reason = to_string(base::FileWriteError{base::FileWriteError::ReadOnly{}});
    return failed(reason, reason);
  }
  // The old slot is kept whole as the backup; a slot or backup that is a pipe or a device (also
  // through a link) is refused before anything changes.
  const auto old = base::read_whole_file(target, platform::kMaxSaveFileBytes);
  if (old) {
    if (auto kept_old = base::replace_file(backup, *old); !kept_old) {
      return failed(fmt::format("cannot write {}: {}", base::shown_path(backup), kept_old.error()),
                    system_reason(kept_old.error()));
    }
  } else if (old.error().system_error() != ENOENT) {
    return failed(fmt::format("cannot read {}: {}", base::shown_path(target), old.error()), to_string(old.error()));
  }

  if (auto put = base::replace_file(target, bytes); !put) {
    return failed(fmt::format("cannot write {}: {}", base::shown_path(target), put.error()),
                  system_reason(put.error()));
  }
  return {};
}

base::Expected<void, std::string> import_save(const std::filesystem::path& rom, std::size_t index,
                                              std::span<const std::uint8_t> bytes) {
  // A ROM named like one of these files would be overwritten by its own save.
  const NamedFile kept{"the ROM", rom, FileRole::Rom};
  const std::filesystem::path save = with_extension(rom, "sav");
  const NamedFile slot = slot_file(save, static_cast<std::uint32_t>(index), false);
  auto imported = import_save_file(rom, slot, backup_file(save, slot), bytes, std::span(&kept, 1));
  if (!imported) return base::unexpected(std::move(imported).error().message);
  return {};
}

}  // namespace launcher
