#include <memory>
#include <optional>
#include <string>

#include "dialog_request.hpp"
#include "platform_impl.hpp"

namespace platform_sdl3 {
namespace {

// SDL takes extensions of letters, digits, '-', '_' and '.', separated by ';', or "*" alone.
bool valid_pattern(const std::string& pattern) {
  if (pattern == "*") return true;
  if (pattern.empty()) return false;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    const std::size_t end = std::min(pattern.find(';', start), pattern.size());
    if (end == start) return false;
    for (std::size_t i = start; i < end; ++i) {
      const char c = pattern[i];
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

enum class DialogKind { Open, Save };

base::Expected<DialogReceiver, PlatformError> show_dialog(SDL_Window* window, DialogKind kind,
                                                          std::span<const DialogFilter> filters,
                                                          const std::optional<std::filesystem::path>& location) {
  for (const DialogFilter& f : filters) {
    if (f.name.find('\0') != std::string::npos || !valid_pattern(f.pattern)) {
      return failure(fmt::format("the file filter \"{}\" ({}) is not a list of extensions", f.name, f.pattern));
    }
  }
  if (filters.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return failure("too many file filters");
  }
  std::string where = location ? location->string() : std::string();
  if (where.find('\0') != std::string::npos) return failure(fmt::format("the location \"{}\" is not a path", where));

  auto [sender, receiver] = base::Channel<DialogResult>::make();
  auto request = std::make_unique<DialogRequest>(DialogRequest{std::move(sender), {}, {}, std::move(where)});
  request->filter_texts.assign(filters.begin(), filters.end());
  for (const DialogFilter& f : request->filter_texts) request->filters.push_back({f.name.c_str(), f.pattern.c_str()});
  const SDL_DialogFileFilter* list = request->filters.empty() ? nullptr : request->filters.data();
  const int count = static_cast<int>(request->filters.size());
  const char* default_location = location ? request->location.c_str() : nullptr;
  // From here the callback owns the request.
  DialogRequest* owned = request.release();
  // A dialog that fails at once answers with SDL's error text on this thread: never an older one.
  SDL_ClearError();
  if (kind == DialogKind::Open) {
    SDL_ShowOpenFileDialog(send_dialog_result, owned, window, list, count, default_location, false);
  } else {
    SDL_ShowSaveFileDialog(send_dialog_result, owned, window, list, count, default_location);
  }
  return std::move(receiver);
}

}  // namespace

void SDLCALL send_dialog_result(void* request, const char* const* filelist, int /*filter*/) {
  std::unique_ptr<DialogRequest> owned(static_cast<DialogRequest*>(request));
  DialogResult result = std::optional<std::filesystem::path>();
  if (filelist == nullptr) {
    // A failure is not a cancel: without a dialog driver every choice would vanish unexplained.
    // SDL keeps its error text per thread, and this may be the dialog's own thread: copy it now.
    std::string reason = SDL_GetError();
    if (reason.empty()) reason = "the file dialog failed without a reason";
    result = failure(std::move(reason));
  } else if (filelist[0] != nullptr && filelist[0][0] != '\0') {
    // A cancelled dialog may also report one empty name (the zenity driver does).
    result = std::optional<std::filesystem::path>(filelist[0]);
  }
  (void)owned->sender.send(std::move(result));
}

base::Expected<DialogReceiver, PlatformError> SdlPlatform::open_file_dialog(
    std::span<const DialogFilter> filters, const std::optional<std::filesystem::path>& default_location) {
  return show_dialog(impl_->window.get(), DialogKind::Open, filters, default_location);
}

base::Expected<DialogReceiver, PlatformError> SdlPlatform::save_file_dialog(
    std::span<const DialogFilter> filters, const std::optional<std::filesystem::path>& default_location) {
  return show_dialog(impl_->window.get(), DialogKind::Save, filters, default_location);
}

}  // namespace platform_sdl3
