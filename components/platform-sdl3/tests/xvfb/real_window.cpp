// Runs under a virtual X server: a real window shows a presented frame, and a screenshot of that
// window taken by an outside tool shows the same pixels.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform-sdl3/sdl_platform.hpp"

namespace {

using platform::Frame;
using platform::Rgb;

// A binary PPM from a command's output.
Frame read_ppm_from(const std::string& command) {
  // popen runs the command through the shell and reads its standard output; if the command cannot
  // start, an empty Frame is returned.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::size_t w = 0, h = 0;
  int max = 0;
  Frame out;
  // Only an 8-bit P6 header is accepted. fgetc consumes the single whitespace byte between the
  // header and the pixel data.
  if (std::fscanf(pipe, "P6 %zu %zu %d", &w, &h, &max) == 3 && max == 255 && std::fgetc(pipe) != EOF) {
    out = Frame(w, h, Rgb{});
    // The w * h pixels of 3 bytes each are read straight into out.pixels, and a short read leaves
    // an empty Frame.
    if (std::fread(out.pixels.data(), 3, w * h, pipe) != w * h) out = Frame();
  }
  pclose(pipe);
  return out;
}

TEST(RealWindow, AScreenshotShowsThePresentedFrame) {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  auto p = platform_sdl3::SdlPlatform::create("window test", 240, 160, 2);
  ASSERT_TRUE(p) << platform_sdl3::to_string(p.error());

  const std::vector<std::uint8_t> icon(128 * 128 * 4, 0xC0);
  const auto accepted = p->set_icon(icon, 128);
  EXPECT_TRUE(accepted) << platform_sdl3::to_string(accepted.error());

  Frame frame(240, 160, Rgb{});
  for (std::size_t y = 0; y < 160; ++y) {
    for (std::size_t x = 0; x < 240; ++x) {
      frame.at(x, y) = Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y + 40),
                           static_cast<std::uint8_t>((x ^ y) & 0xFF)};
    }
  }
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  ASSERT_EQ(count, 1);
  SDL_Window* window = windows[0];
  SDL_free(windows);
  SDL_SyncWindow(window);
  // Five rounds of polling and presenting, 50 ms apart, give the X server time to map and draw the
  // window before the screenshot.
  for (int i = 0; i < 5; ++i) {
    (void)p->poll_events();
    ASSERT_TRUE(p->present(frame));
    SDL_Delay(50);
  }
  // The X11 window number names the window for the screenshot tool.
  const auto xid = SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  ASSERT_NE(xid, 0);

  const Frame shot = read_ppm_from("import -window " + std::to_string(xid) + " -depth 8 ppm:- 2>/dev/null");
  // At scale 2 the 240 x 160 frame fills a 480 x 320 window, and each output pixel must equal
  // source (x / 2, y / 2).
  ASSERT_EQ(shot.width, 480u);
  ASSERT_EQ(shot.height, 320u);
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < 320; ++y) {
    for (std::size_t x = 0; x < 480; ++x) {
      if (shot.at(x, y) != frame.at(x / 2, y / 2)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
