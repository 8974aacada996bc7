// The on-screen pad: turning it on and off, its style, and drawing it.

#include <algorithm>

#include "platform_impl.hpp"

namespace platform_sdl3 {
namespace {

// Channels are SDL float colour values from 0 to 1.
struct Colour {
  float r, g, b, a;
};

// Fills a polygon as a triangle fan: the centre is vertex 0, then the rim follows in order, and
// fan_indices names the triangles over those vertices; a 16-point rim gives 17 vertices.
base::Expected<void, PlatformError> fill_polygon(SDL_Renderer* r, float cx, float cy,
                                                 const std::vector<platform::TouchPos>& rim, Colour c) {
  std::vector<float> xy;
  xy.reserve((rim.size() + 1) * 2);
  xy.push_back(cx);
  xy.push_back(cy);
  for (const auto& p : rim) {
    xy.push_back(p.x);
    xy.push_back(p.y);
  }
  const SDL_FColor colour{c.r, c.g, c.b, c.a};
  const std::vector<std::uint16_t> indices = platform::fan_indices(rim.size());
  const int vertices = static_cast<int>(rim.size() + 1);
  // One colour for every vertex: a colour stride of 0.
  if (!SDL_RenderGeometryRaw(r, nullptr, xy.data(), 2 * sizeof(float), &colour, 0, nullptr, 0, vertices, indices.data(),
                             static_cast<int>(indices.size()), 2)) {
    return sdl_failure();
  }
  return {};
}

base::Expected<void, PlatformError> fill_rects(SDL_Renderer* r, const std::vector<platform::FRect>& rects, Colour c) {
  // With no rectangles it succeeds without touching the draw colour.
  if (rects.empty()) return {};
  std::vector<SDL_FRect> out;
  out.reserve(rects.size());
  for (const auto& f : rects) out.push_back({f.x, f.y, f.w, f.h});
  if (!SDL_SetRenderDrawColorFloat(r, c.r, c.g, c.b, c.a)) return sdl_failure();
  if (!SDL_RenderFillRects(r, out.data(), static_cast<int>(out.size()))) return sdl_failure();
  return {};
}

}  // namespace

// Only stored: it reaches the overlay the next time touch controls are turned on.
void SdlPlatform::set_enhanced(std::uint8_t enhanced) { impl_->enhanced = enhanced; }

base::Expected<void, PlatformError> SdlPlatform::set_touch_controls(bool on) {
  Impl& s = *impl_;
  if (on) {
    platform::TouchOverlay overlay;
    overlay.frame_w = static_cast<float>(s.frame_width);
    overlay.frame_h = static_cast<float>(s.frame_height);
    // The layout is for an output the size of the frame at scale 1, until drawing updates it for
    // the real output.
    overlay.layout = platform::touch_layout(overlay.frame_w, overlay.frame_h, overlay.frame_w, overlay.frame_h, 1.0f);
    overlay.size = s.touch_size;
    overlay.opacity = std::clamp(s.touch_opacity, 0.0f, 1.0f);
    overlay.enhanced = s.enhanced != 0;
    s.touch = std::move(overlay);
    // The overlay's colours are translucent, so blending is on while it exists and off again
    // after.
    must(SDL_SetRenderDrawBlendMode(s.renderer.get(), SDL_BLENDMODE_BLEND));
  } else {
    s.touch.reset();
    must(SDL_SetRenderDrawBlendMode(s.renderer.get(), SDL_BLENDMODE_NONE));
  }
  // Turning the overlay on or off changes the logical presentation mode, so the presentation is
  // reapplied.
  return update_presentation();
}

void SdlPlatform::set_touch_style(std::uint8_t size, std::uint8_t opacity) {
  Impl& s = *impl_;
  // Both are percentages: 150 gives a size of 1.5, and 40 an opacity of 0.4.
  s.touch_size = static_cast<float>(size) / 100.0f;
  s.touch_opacity = static_cast<float>(opacity) / 100.0f;
  if (s.touch) {
    s.touch->size = s.touch_size;
    // Opacity over 100 percent is capped at 1 for a live overlay, as set_touch_controls clamps it.
    s.touch->opacity = std::min(s.touch_opacity, 1.0f);
    s.touch->output_w = 0;
    s.touch->output_h = 0;
  }
}

base::Expected<void, PlatformError> SdlPlatform::Impl::draw_touch_overlay(platform::ButtonSet held) {
  SDL_Renderer* r = renderer.get();
  const float p = touch->opacity;
  // Every colour's alpha scales with opacity: at 0.5 an idle button has alpha 0.09.
  const Colour idle{1, 1, 1, 0.18f * p};
  const Colour pressed{1, 1, 1, 0.45f * p};
  const Colour label{1, 1, 1, 0.6f * p};
  for (const platform::TouchButton& b : touch->layout.buttons) {
    // A button with no button value is the d-pad: a disc, an idle centre part, and four arms, each
    // lit while its direction is held.
    if (b.button == platform::buttons::none) {
      if (auto d = fill_polygon(r, b.x, b.y, platform::circle_points(b.x, b.y, b.w), idle); !d) return d;
      const auto parts = platform::dpad_rects(b.x, b.y, b.w);
      const platform::Button arms[] = {platform::buttons::up, platform::buttons::down, platform::buttons::left,
                                       platform::buttons::right};
      if (auto d = fill_rects(r, {parts[0]}, idle); !d) return d;
      for (std::size_t i = 0; i < 4; ++i) {
        if (auto d = fill_rects(r, {parts[i + 1]}, held.contains(arms[i]) ? pressed : idle); !d) return d;
      }
      continue;
    }
    const Colour fill = held.contains(b.button) ? pressed : idle;
    float cx = b.x;
    float cy = b.y;
    float label_height = 0;
    // Label height follows the shape: 0.68 of b.w for a circle, 0.476 of b.h for a stadium.
    if (b.shape == platform::TouchShape::Circle) {
      if (auto d = fill_polygon(r, b.x, b.y, platform::circle_points(b.x, b.y, b.w), fill); !d) return d;
      label_height = 0.68f * b.w;
    } else {
      const platform::FRect rect{b.x, b.y, b.w, b.h};
      // Rectangles are stored by corner, but the stadium and its label centre on the middle, so x
      // 10 and w 40 give cx 30.
      cx = b.x + b.w / 2;
      cy = b.y + b.h / 2;
      if (auto d = fill_polygon(r, cx, cy, platform::stadium_points(rect), fill); !d) return d;
      label_height = 0.476f * b.h;
    }
    const auto squares = platform::label_squares(platform::touch_label(b.button), cx, cy, label_height);
    if (auto d = fill_rects(r, squares, label); !d) return d;
  }
  return {};
}

}  // namespace platform_sdl3
