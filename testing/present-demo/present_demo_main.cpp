// present-demo [--filter NAME] [--color NAME] [--trail NAME] [--upscale NAME] [--scale N]
//              [--frames N] [--touch] [--dump FILE.ppm]
//
// Shows a moving test pattern for the given number of frames (0: until the window is closed or
// Escape is pressed). With --dump the last frame as presented (window pixels, bars and overlay
// lines included) is written as a binary PPM.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dump-support/ppm.hpp"
#include "platform-sdl3/sdl_platform.hpp"
#include "screen-filters/screen_filter.hpp"

namespace {

using platform::Frame;
using platform::Rgb;

// Command-line settings; each default applies when its option is absent.
struct Options {
  platform::DisplayFilter filter = platform::DisplayFilter::Sharp;
  screen_filters::ColorMode color = screen_filters::ColorMode::Original;
  screen_filters::Trail trail = screen_filters::Trail::Off;
  screen_filters::Upscale upscale = screen_filters::Upscale::None;
  std::uint32_t scale = 3;
  // Zero or less runs until the window is closed; only a positive count can end with a dump.
  long frames = 0;
  bool touch = false;
  // Empty means no dump is written.
  std::string dump;
};

const char* const kUsage =
    "usage: present-demo [--filter sharp|pixel-art|smooth|lcd|lcd-soft|lcd-fine|scanlines]\n"
    "                    [--color original|gba|gba-sp-frontlit|gba-sp|micro|ds] [--trail 0|1|fade]\n"
    "                    [--upscale none|scale2x|scale3x] [--scale N] [--frames N] [--touch] [--dump FILE.ppm]\n";

// Walks argv from index 1; --touch stands alone, and every other option takes the next argument,
// so an option with no value left fails the parse. A false return makes main print kUsage and exit
// with status 2.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--touch") {
      o.touch = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--filter") {
      o.filter = platform::display_filter_from_name(value);
      // A value is kept only when the parsed setting maps back to a name; otherwise the whole
      // parse fails.
      if (!platform::display_filter_name(o.filter)) return false;
    } else if (arg == "--color") {
      o.color = screen_filters::color_mode_from_name(value);
      if (!screen_filters::color_mode_name(o.color)) return false;
    } else if (arg == "--trail") {
      o.trail = screen_filters::trail_from_name(value);
      if (!screen_filters::trail_name(o.trail)) return false;
    } else if (arg == "--upscale") {
      o.upscale = screen_filters::upscale_from_name(value);
      if (!screen_filters::upscale_name(o.upscale)) return false;
    } else if (arg == "--scale") {
      // argv[i] is the same text as value but null-terminated, which strtoul needs; text with no
      // leading digits yields 0.
      o.scale = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
    } else if (arg == "--frames") {
      o.frames = std::strtol(argv[i], nullptr, 10);
    } else if (arg == "--dump") {
      o.dump = value;
    } else {
      // Any unknown option fails the whole parse.
      return false;
    }
  }
  return true;
}

// Colour bars, a grey ramp, a checker and a diagonal that moves with the frame number.
Frame test_pattern(long n) {
  constexpr Rgb bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  Frame f(platform::kScreenWidth, platform::kScreenHeight, Rgb{});
  for (std::size_t y = 0; y < f.height; ++y) {
    for (std::size_t x = 0; x < f.width; ++x) {
      Rgb c;
      if (y < 60) {
        // x * 8 / width picks one of eight 30-pixel bars: x = 45 gives 360 / 240 = 1, the yellow
        // bar.
        c = bars[x * 8 / f.width];
      } else if (y < 90) {
        // Dividing by width - 1 makes the ramp run from 0 at x = 0 to exactly 255 at the last
        // column.
        const auto v = static_cast<std::uint8_t>(x * 255 / (f.width - 1));
        c = {v, v, v};
      } else {
        // An 8 x 8 checker chosen by the parity of the sum of the cell coordinates.
        c = ((x / 8 + y / 8) % 2 == 0) ? Rgb{40, 40, 80} : Rgb{200, 200, 160};
      }
      // The diagonal covers pixels where (x + n) mod 240 equals y: at n = 0 it runs from (0, 0) to
      // (159, 159), and each frame shifts it one pixel left, wrapping after 240 frames.
      if ((x + static_cast<std::size_t>(n)) % f.width == y) c = Rgb{255, 64, 0};
      f.at(x, y) = c;
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto created =
      platform_sdl3::SdlPlatform::create("present-demo", platform::kScreenWidth, platform::kScreenHeight, o.scale);
  // Setup failures print the platform's error text and exit with status 1.
  if (!created) {
    std::fprintf(stderr, "Error: %s\n", platform_sdl3::to_string(created.error()).c_str());
    return 1;
  }
  platform_sdl3::SdlPlatform& p = *created;
  if (auto r = p.set_display(o.scale, false, o.filter); !r) {
    std::fprintf(stderr, "Error: %s\n", platform_sdl3::to_string(r.error()).c_str());
    return 1;
  }
  if (o.touch) {
    p.set_enhanced(1);
    if (auto r = p.set_touch_controls(true); !r) {
      std::fprintf(stderr, "Error: %s\n", platform_sdl3::to_string(r.error()).c_str());
      return 1;
    }
  }
  screen_filters::ScreenFilter filter(o.color, o.trail, o.upscale);
  // A non-positive frame count never ends the loop by itself; only a Quit or Back event stops it.
  for (long n = 0; o.frames <= 0 || n < o.frames; ++n) {
    bool quit = false;
    // All pending events are drained before the quit check, and the loop breaks before drawing
    // another frame.
    for (const auto& e : p.poll_events()) {
      if (std::holds_alternative<platform::PlatformEvent::Quit>(e.kind) ||
          std::holds_alternative<platform::PlatformEvent::Back>(e.kind)) {
        quit = true;
      }
    }
    if (quit) break;
    Frame frame = test_pattern(n);
    filter.apply(frame);
    // upscale returns a larger copy or nothing; with nothing, the filtered 240 x 160 frame is
    // shown as it is.
    const std::optional<Frame> big = filter.upscale(frame);
    const Frame& shown = big ? *big : frame;
    // True only on the final frame of a positive count, which is the only frame that can be
    // dumped.
    const bool last = o.frames > 0 && n + 1 == o.frames;
    if (last && !o.dump.empty()) {
      // Drawn, read back, then shown: the dump is exactly what the window gets.
      if (auto r = p.draw_frame(shown); !r) {
        std::fprintf(stderr, "Error: %s\n", platform_sdl3::to_string(r.error()).c_str());
        return 1;
      }
      const auto pixels = p.read_output();
      // A failed read-back and a failed write give the same message and exit status 1.
      if (!pixels || !dump_support::write_ppm(o.dump, *pixels)) {
        std::fprintf(stderr, "Error: cannot write %s\n", o.dump.c_str());
        return 1;
      }
    }
    if (auto r = p.present(shown); !r) {
      std::fprintf(stderr, "Error: %s\n", platform_sdl3::to_string(r.error()).c_str());
      return 1;
    }
  }
  return 0;
}
