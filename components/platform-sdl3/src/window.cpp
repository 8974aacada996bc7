// Construction, display settings and the presentation of frames.

#include <atomic>
#include <cmath>

#include "platform_impl.hpp"
#include "screen-filters/upscale.hpp"

namespace platform_sdl3 {
namespace {

// SDL's event queue is process-wide, so only one backend may read it.
std::atomic<bool> event_pump_taken{false};

SDL_RendererLogicalPresentation presentation_mode(const SdlPlatform::Impl& impl) {
  if (impl.touch) return SDL_LOGICAL_PRESENTATION_DISABLED;
  return platform::scales_freely(impl.filter) ? SDL_LOGICAL_PRESENTATION_LETTERBOX
                                              : SDL_LOGICAL_PRESENTATION_INTEGER_SCALE;
}

SDL_ScaleMode texture_scale_mode(platform::DisplayFilter filter, SDL_Texture* texture) {
  switch (filter) {
    case platform::DisplayFilter::PixelArt:
#if SDL_VERSION_ATLEAST(3, 4, 0)
      if (SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_PIXELART)) return SDL_SCALEMODE_PIXELART;
#endif
      // This SDL has no pixel-art mode: the nearest thing it offers is linear.
      (void)texture;
      return SDL_SCALEMODE_LINEAR;
    case platform::DisplayFilter::Smooth:
      return SDL_SCALEMODE_LINEAR;
    default:
      return SDL_SCALEMODE_NEAREST;
  }
}

// Whole output pixels per logical pixel when at least one fits; the exact ratio below that.
float unit_scale(float k) { return k >= 1.0f ? std::floor(k) : k; }

// A renderer shows a picture on whole output pixels only (the software one cuts fractions off), so
// the picture is placed on them, and the overlay lines measured from the same edges meet its cells.
platform::FRect on_whole_pixels(const platform::FRect& r) {
  const float left = std::round(r.x);
  const float top = std::round(r.y);
  return {left, top, std::round(r.x + r.w) - left, std::round(r.y + r.h) - top};
}

}  // namespace

std::string to_string(const PlatformError& e) {
  const auto& b = std::get<PlatformError::Backend>(e.kind);
  return fmt::format("{}: {}", b.backend, b.message);
}

std::string debug_string(const PlatformError& e) {
  const auto& b = std::get<PlatformError::Backend>(e.kind);
  return fmt::format("Backend {{ backend: \"{}\", message: \"{}\" }}", b.backend, b.message);
}

SdlPlatform::Impl::~Impl() {
  touch.reset();
  gamepads.reset();
  frame_texture.reset();
  renderer.reset();
  window.reset();
  if (owns_event_pump) event_pump_taken = false;
}

SdlPlatform::SdlPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlPlatform::SdlPlatform(SdlPlatform&&) noexcept = default;
SdlPlatform& SdlPlatform::operator=(SdlPlatform&&) noexcept = default;
SdlPlatform::~SdlPlatform() = default;

base::Expected<SdlPlatform, PlatformError> SdlPlatform::create(const std::string& title, std::size_t frame_width,
                                                               std::size_t frame_height, std::uint32_t scale) {
  auto impl = std::make_unique<Impl>();
  impl->video = Subsystem(SDL_INIT_VIDEO);
  if (!impl->video.ok()) return sdl_failure();

  const auto lw = checked_dimension(frame_width);
  if (!lw) return base::Unexpected(lw.error());
  const auto lh = checked_dimension(frame_height);
  if (!lh) return base::Unexpected(lh.error());
  const std::int64_t ww = std::int64_t{static_cast<std::uint32_t>(*lw)} * scale;
  const std::int64_t wh = std::int64_t{static_cast<std::uint32_t>(*lh)} * scale;
  if (ww > std::numeric_limits<std::int32_t>::max() || wh > std::numeric_limits<std::int32_t>::max()) {
    return failure(fmt::format("window size {}x{} is out of range", ww, wh));
  }

  const SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, title.c_str());
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, ww);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, wh);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, SDL_WINDOWPOS_CENTERED);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, SDL_WINDOWPOS_CENTERED);
  impl->window.reset(SDL_CreateWindowWithProperties(props));
  SDL_DestroyProperties(props);
  if (!impl->window) return sdl_failure();

  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  impl->renderer.reset(SDL_CreateRenderer(impl->window.get(), nullptr));
  if (!impl->renderer) return sdl_failure();
  if (!SDL_SetRenderLogicalPresentation(impl->renderer.get(), *lw, *lh, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE)) {
    return sdl_failure();
  }

  if (event_pump_taken.exchange(true)) return failure("the event pump is already in use");
  impl->owns_event_pump = true;
  impl->open_gamepads();

  impl->key_map = platform::KeyMap();
  for (const auto& d : platform::kDefaultKeys) impl->key_map.push_back({d.code, d.button.value});
  impl->frame_width = frame_width;
  impl->frame_height = frame_height;
  return SdlPlatform(std::move(impl));
}

base::Expected<void, PlatformError> SdlPlatform::set_icon(std::span<const std::uint8_t> pixels, std::uint32_t side) {
  const std::uint64_t expected = std::uint64_t{side} * side * 4;
  if (pixels.size() != expected || side > 0x7FFFFFFF / 4) {
    return failure(fmt::format("an icon of {} bytes is not {} by {} RGBA pixels", pixels.size(), side, side));
  }
  const int s = static_cast<int>(side);
  // SDL only reads the pixels while copying the icon.
  SurfacePtr surface(
      SDL_CreateSurfaceFrom(s, s, SDL_PIXELFORMAT_ABGR8888, const_cast<std::uint8_t*>(pixels.data()), s * 4));
  if (!surface) return sdl_failure();
  if (!SDL_SetWindowIcon(impl_->window.get(), surface.get())) return failure("the window refused its icon");
  return {};
}

base::Expected<void, PlatformError> SdlPlatform::set_display(std::uint32_t scale, bool fullscreen,
                                                             platform::DisplayFilter filter) {
  impl_->filter = filter;
  const auto lw = checked_dimension(impl_->frame_width);
  if (!lw) return base::Unexpected(lw.error());
  const auto lh = checked_dimension(impl_->frame_height);
  if (!lh) return base::Unexpected(lh.error());
  if (auto r = update_presentation(); !r) return r;
  if (!SDL_SetWindowFullscreen(impl_->window.get(), fullscreen)) return sdl_failure();
  if (fullscreen) return {};
  const std::int64_t s = scale == 0 ? 1 : scale;
  const std::int64_t w = std::int64_t{static_cast<std::uint32_t>(*lw)} * s;
  const std::int64_t h = std::int64_t{static_cast<std::uint32_t>(*lh)} * s;
  if (w > std::numeric_limits<std::int32_t>::max() || h > std::numeric_limits<std::int32_t>::max()) {
    return failure(fmt::format("window size {}x{} is out of range", w, h));
  }
  if (!SDL_SetWindowSize(impl_->window.get(), static_cast<int>(w), static_cast<int>(h))) return sdl_failure();
  // Centring is a courtesy: some video drivers cannot place windows, and the size is what counts.
  (void)SDL_SetWindowPosition(impl_->window.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return {};
}

base::Expected<void, PlatformError> SdlPlatform::update_presentation() {
  const auto lw = checked_dimension(impl_->frame_width);
  if (!lw) return base::Unexpected(lw.error());
  const auto lh = checked_dimension(impl_->frame_height);
  if (!lh) return base::Unexpected(lh.error());
  if (!SDL_SetRenderLogicalPresentation(impl_->renderer.get(), *lw, *lh, presentation_mode(*impl_))) {
    return sdl_failure();
  }
  return {};
}

std::pair<std::uint32_t, std::uint32_t> SdlPlatform::Impl::output_size() const {
  int w = 0;
  int h = 0;
  if (!SDL_GetRenderOutputSize(renderer.get(), &w, &h)) return {0, 0};
  return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

base::Expected<void, PlatformError> SdlPlatform::draw_frame(const platform::Frame& frame) {
  Impl& s = *impl_;
  const std::size_t lw = s.frame_width;
  const std::size_t lh = s.frame_height;
  const std::size_t fw = frame.width;
  const std::size_t fh = frame.height;
  if (lw == 0 || fw < lw || fw % lw != 0 || fh != lh * (fw / lw)) {
    return failure(fmt::format("frame is {}x{}, display expects {}x{} or a whole multiple", fw, fh, lw, lh));
  }
  const auto tw = checked_dimension(fw);
  if (!tw) return base::Unexpected(tw.error());
  const auto th = checked_dimension(fh);
  if (!th) return base::Unexpected(th.error());

  SDL_Renderer* r = s.renderer.get();
  if (!s.frame_texture || s.texture_width != *tw || s.texture_height != *th) {
    s.frame_texture.reset();
    s.frame_texture.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, *tw, *th));
    if (!s.frame_texture) return sdl_failure();
    s.texture_width = *tw;
    s.texture_height = *th;
  }
  SDL_Texture* texture = s.frame_texture.get();
  must(SDL_SetTextureScaleMode(texture, texture_scale_mode(s.filter, texture)));
  // The pixels are RGB24 bytes already: three packed bytes each, rows without padding.
  if (!SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), *tw * 3)) return sdl_failure();
  if (!SDL_SetRenderDrawColor(r, 0, 0, 0, 255) || !SDL_RenderClear(r)) return sdl_failure();

  const platform::ButtonSet held = held_buttons();
  const auto [out_w, out_h] = s.output_size();
  const bool pad_open = any_gamepad_open();
  const float flw = static_cast<float>(lw);
  const float flh = static_cast<float>(lh);
  const float k_fit = std::min(static_cast<float>(out_w) / flw, static_cast<float>(out_h) / flh);
  const std::optional<platform::OverlayParams> overlay = platform::overlay_params(s.filter);

  if (!s.touch) {
    if (!SDL_RenderTexture(r, texture, nullptr, nullptr)) return sdl_failure();
    if (overlay) return s.draw_overlay_in_output_pixels(*overlay);
    return {};
  }

  platform::FRect picture;
  if (pad_open) {
    const float k = platform::scales_freely(s.filter) ? k_fit : unit_scale(k_fit);
    picture = {(static_cast<float>(out_w) - flw * k) / 2, (static_cast<float>(out_h) - flh * k) / 2, flw * k, flh * k};
  } else {
    s.touch->update_layout(out_w, out_h);
    picture = s.touch->layout.picture;
  }
  picture = on_whole_pixels(picture);
  const SDL_FRect dst{picture.x, picture.y, picture.w, picture.h};
  if (!SDL_RenderTexture(r, texture, nullptr, &dst)) return sdl_failure();
  if (overlay) {
    if (auto d = s.draw_filter_overlay(*overlay, picture, 1.0f); !d) return d;
  }
  if (!pad_open) return s.draw_touch_overlay(held);
  return {};
}

// Lines must lie on whole output pixels. In logical units a line two thirds of a pixel in would
// reach the renderer as 1.99999 and be drawn a pixel early, so the overlay is drawn over the
// picture's place in the output with the logical presentation set aside.
base::Expected<void, PlatformError> SdlPlatform::Impl::draw_overlay_in_output_pixels(
    const platform::OverlayParams& params) {
  SDL_Renderer* r = renderer.get();
  SDL_FRect shown{};
  int logical_w = 0;
  int logical_h = 0;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
  must(SDL_GetRenderLogicalPresentationRect(r, &shown));
  must(SDL_GetRenderLogicalPresentation(r, &logical_w, &logical_h, &mode));
  if (!SDL_SetRenderLogicalPresentation(r, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED)) return sdl_failure();
  // The software renderer keeps the last viewport it was given, bars included, across a change of
  // presentation: without a fresh one the lines would be shifted by the bars once more.
  must(SDL_SetRenderViewport(r, nullptr));
  // Bars of an odd width put the picture's corner half a pixel in; renderers start it on the pixel
  // that holds the corner, and its cells' edges are counted from there.
  const platform::FRect picture{std::floor(shown.x), std::floor(shown.y), shown.w, shown.h};
  const auto drawn = draw_filter_overlay(params, picture, 1.0f);
  if (!SDL_SetRenderLogicalPresentation(r, logical_w, logical_h, mode)) return sdl_failure();
  must(SDL_SetRenderViewport(r, nullptr));
  return drawn;
}

base::Expected<void, PlatformError> SdlPlatform::Impl::draw_filter_overlay(const platform::OverlayParams& params,
                                                                           const platform::FRect& picture, float unit) {
  const auto lines = screen_filters::overlay_line_rects(params, picture, frame_width, frame_height, unit);
  if (lines.empty()) return {};
  std::vector<SDL_FRect> rects;
  rects.reserve(lines.size());
  for (const auto& l : lines) rects.push_back({l.x, l.y, l.w, l.h});
  SDL_Renderer* r = renderer.get();
  SDL_BlendMode remembered = SDL_BLENDMODE_NONE;
  must(SDL_GetRenderDrawBlendMode(r, &remembered));
  must(SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_MOD));
  must(SDL_SetRenderDrawColor(r, params.shade, params.shade, params.shade, 255));
  const bool filled = SDL_RenderFillRects(r, rects.data(), static_cast<int>(rects.size()));
  const PlatformError error = sdl_error();
  // Restored whether or not filling worked, so a failed frame does not darken the next one.
  must(SDL_SetRenderDrawBlendMode(r, remembered));
  if (!filled) return base::Unexpected(error);
  return {};
}

base::Expected<void, PlatformError> SdlPlatform::present(const platform::Frame& frame) {
  if (auto r = draw_frame(frame); !r) return r;
  SDL_RenderPresent(impl_->renderer.get());
  return {};
}

base::Expected<platform::Frame, PlatformError> SdlPlatform::read_output() {
  SDL_Renderer* r = impl_->renderer.get();
  int lw = 0;
  int lh = 0;
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
  must(SDL_GetRenderLogicalPresentation(r, &lw, &lh, &mode));
  // Read the whole output, bars included, not only the logical area.
  must(SDL_SetRenderLogicalPresentation(r, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED));
  SurfacePtr surface(SDL_RenderReadPixels(r, nullptr));
  must(SDL_SetRenderLogicalPresentation(r, lw, lh, mode));
  if (!surface) return sdl_failure();
  SurfacePtr rgb(SDL_ConvertSurface(surface.get(), SDL_PIXELFORMAT_RGB24));
  if (!rgb) return sdl_failure();
  const auto w = static_cast<std::size_t>(rgb->w);
  const auto h = static_cast<std::size_t>(rgb->h);
  platform::Frame out(w, h, platform::Rgb{});
  const auto* base = static_cast<const std::uint8_t*>(rgb->pixels);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = base + y * static_cast<std::size_t>(rgb->pitch);
    for (std::size_t x = 0; x < w; ++x) out.at(x, y) = platform::Rgb{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
  }
  return out;
}

}  // namespace platform_sdl3
