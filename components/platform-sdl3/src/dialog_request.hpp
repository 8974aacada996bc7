#pragma once

// What a file dialog's callback owns: the sending end of its channel and the filters SDL reads
// until it calls back.

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "platform-sdl3/files.hpp"

namespace platform_sdl3 {

struct DialogRequest {
  base::Sender<DialogResult> sender;
  std::vector<DialogFilter> filter_texts;
  std::vector<SDL_DialogFileFilter> filters;
  std::string location;
};

// The dialog's callback, possibly on another thread: sends exactly once the first chosen path,
// nothing when the list is empty or its first name is (cancelled), or, without a list, the failure
// with SDL's text, read on the callback's own thread; then frees the request. A receiver that is
// gone is ignored.
void SDLCALL send_dialog_result(void* request, const char* const* filelist, int filter);

}  // namespace platform_sdl3
