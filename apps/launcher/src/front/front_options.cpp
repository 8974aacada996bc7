// The settings pages: options, display and controls, and the key or pad button the controls page
// captures.

#include <algorithm>

#include "front_edges.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/front/front_options.hpp"
#include "platform-sdl3/bindings.hpp"

namespace launcher {
namespace {

namespace b = platform::buttons;
namespace sf = screen_filters;
using front_edges::pressed;
using Kind = FrontPage::Kind;
using platform::DisplayFilter;

// Builds a Controls page for one device. `waiting` is 1 only after A on a button row, while the
// page captures a key or pad button; `cursor` is the row it returns to.
FrontPage controls_at(std::uint8_t device, std::uint8_t waiting, std::uint64_t cursor) {
  return FrontPage{.kind = Kind::Controls, .cursor = cursor, .device = device, .waiting = waiting};
}

// The writable twin of `device_bindings`: any device other than kKeyboard selects the pad list.
std::vector<platform::Binding>& device_bindings_of(FrontState& state, std::uint8_t device) {
  return device == kKeyboard ? state.key_bindings : state.pad_bindings;
}

// A step of ten kept within low and high; `up` says which way.
std::uint8_t stepped(std::uint8_t value, bool up, std::uint8_t low, std::uint8_t high) {
  // The arithmetic is done in int so a uint8 never wraps. For example, 95 up gives 105, clamped to
  // 100; 5 down gives max(0, -5) = 0, which the clamp then raises to `low` (20 for touch opacity).
  const int next = up ? value + 10 : std::max(0, value - 10);
  return static_cast<std::uint8_t>(std::clamp(next, int{low}, int{high}));
}

// Up, or else Down, on a cursor from 0 to last.
std::uint64_t up_else_down(std::uint64_t cursor, Edges edges, std::uint64_t last) {
  // A cursor past `last` is clamped first. Up is tested before Down, so when both are pressed Up
  // wins. Neither direction wraps: Up at 0 and Down at `last` leave the cursor where it is.
  cursor = std::min(cursor, last);
  if (pressed(edges, b::up)) return cursor > 0 ? cursor - 1 : 0;
  if (pressed(edges, b::down) && cursor < last) return cursor + 1;
  return cursor;
}

}  // namespace

// The order of this table is the cycle order of the preset row in `change_option`.
// `display_preset` recognises an entry only by its four display fields, and no two entries share
// all four. The string is the preset's label key.
const std::array<DisplayPreset, 8> kDisplayPresets = {{
    {sf::Upscale::None, sf::Trail::Fade, sf::ColorMode::Gba, DisplayFilter::Lcd, "port/launcher/preset-gba"},
    {sf::Upscale::None, sf::Trail::Mix, sf::ColorMode::GbaSpFrontlit, DisplayFilter::LcdSoft,
     "port/launcher/preset-gba-sp-frontlit"},
    {sf::Upscale::None, sf::Trail::Mix, sf::ColorMode::GbaSp, DisplayFilter::LcdSoft, "port/launcher/preset-gba-sp"},
    {sf::Upscale::None, sf::Trail::Off, sf::ColorMode::Micro, DisplayFilter::LcdFine, "port/launcher/preset-micro"},
    {sf::Upscale::None, sf::Trail::Off, sf::ColorMode::Ds, DisplayFilter::PixelArt, "port/launcher/preset-ds"},
    {sf::Upscale::None, sf::Trail::Off, sf::ColorMode::Original, DisplayFilter::Scanlines,
     "port/launcher/preset-player"},
    {sf::Upscale::None, sf::Trail::Off, sf::ColorMode::Original, DisplayFilter::PixelArt,
     "port/launcher/preset-modern"},
    {sf::Upscale::Scale3x, sf::Trail::Off, sf::ColorMode::Original, DisplayFilter::PixelArt,
     "port/launcher/preset-smooth-pixel-art"},
}};

// The position in this list is the option id that `change_option` switches on, from 0 for the
// keyboard to 14 for back. Any id past the 15 keys gets an empty view.
std::string_view option_label_key(std::uint8_t id) {
  constexpr std::string_view kKeys[] = {
      "port/launcher/keyboard",      "port/launcher/gamepad", "port/launcher/window", "port/launcher/fullscreen",
      "port/launcher/display",       "port/launcher/preset",  "port/launcher/filter", "port/launcher/upscaler",
      "port/launcher/colors",        "port/launcher/trail",   "port/launcher/volume", "port/launcher/touch-size",
      "port/launcher/touch-opacity", "port/launcher/saves",   "port/launcher/back"};
  return id < std::size(kKeys) ? kKeys[id] : std::string_view();
}

// Returns the index of the first preset whose upscale, trail, colour and filter all equal the
// state's. A hand-made combination that matches no preset gives nullopt.
std::optional<std::size_t> display_preset(const FrontState& state) {
  for (std::size_t i = 0; i < kDisplayPresets.size(); ++i) {
    const DisplayPreset& p = kDisplayPresets[i];
    if (p.upscale == state.upscale && p.trail == state.trail && p.color == state.color && p.filter == state.filter) {
      return i;
    }
  }
  return std::nullopt;
}

const std::vector<platform::Binding>& device_bindings(const FrontState& state, std::uint8_t device) {
  return device == kKeyboard ? state.key_bindings : state.pad_bindings;
}

// Builds a fresh default list from the platform layer. The Defaults row of the controls page
// replaces the whole device list with it.
std::vector<platform::Binding> default_bindings(std::uint8_t device) {
  return device == kKeyboard ? platform_sdl3::default_key_bindings() : platform_sdl3::default_pad_bindings();
}

// Values 0 to 3 are directions and go through the state's translation. Values 4 to 11 use fixed,
// untranslated labels; for example, value 6 gives kFixed[2], "START". Anything from 12 up gets an
// empty string.
std::string button_label(const FrontState& state, platform::Button button) {
  constexpr std::string_view kDirections[] = {"port/launcher/up", "port/launcher/down", "port/launcher/left",
                                              "port/launcher/right"};
  constexpr std::string_view kFixed[] = {"A", "B", "START", "SELECT", "L", "R", ">>", "MUTE"};
  if (button.value < 4) return state.text(kDirections[button.value]);
  if (button.value < 12) return std::string(kFixed[button.value - 4]);
  return {};
}

platform::Button button_at(const FrontState& state, std::uint8_t device, std::uint64_t position) {
  const auto& list = device_bindings(state, device);
  // A position past the list yields the mute button instead of reading out of range.
  return position < list.size() ? list[position].button : b::mute;
}

// Only the Left, Right and A edges count. `forward` is false only when Left is pressed, so A moves
// forward, and Left wins when Left and Right come together.
void FrontState::change_option(std::uint8_t id, std::uint32_t edges) {
  const bool left = pressed(edges, b::left);
  const bool right = pressed(edges, b::right);
  const bool confirm = pressed(edges, b::a);
  if (!left && !right && !confirm) return;
  const bool forward = !left;
  switch (id) {
    case 0:
    case 1:
      // The row id is passed as the device number. `controls_page` later returns to the Options
      // row of that same number.
      if (confirm) page = controls_at(id, 0, 0);
      break;
    case 2:
      // Scale stays within 1 to 6 without wrapping. A changes nothing on this row.
      if (left) {
        if (scale > 1) --scale;
      } else if (right && scale < 6) {
        ++scale;
      }
      break;
    case 3:
      // Left, Right and A all toggle it.
      fullscreen = fullscreen != 0 ? 0 : 1;
      break;
    case 4:
      if (confirm) page = FrontPage::at(Kind::Display, 0);
      break;
    case 5: {
      // When the state matches a preset, this steps to its neighbour with a wrap: with n = 8,
      // forward from 7 gives 0, and back from 0 gives (0 + 8 - 1) % 8 = 7. With no match, forward
      // starts at 0 and back at 7. Scale and fullscreen are left untouched.
      const std::optional<std::size_t> now = display_preset(*this);
      const std::size_t n = kDisplayPresets.size();
      std::size_t next = forward ? 0 : n - 1;
      if (now) next = forward ? (*now + 1) % n : (*now + n - 1) % n;
      const DisplayPreset& p = kDisplayPresets[next];
      upscale = p.upscale;
      trail = p.trail;
      color = p.color;
      filter = p.filter;
      break;
    }
    case 6:
      filter = platform::cycle_filter(filter, forward);
      break;
    case 7: {
      // None, Scale2x, Scale3x: the same three-step wrap as the trail.
      const auto stepped_value = sf::cycle_trail(static_cast<sf::Trail>(upscale), forward);
      upscale = static_cast<sf::Upscale>(stepped_value);
      break;
    }
    case 8:
      color = sf::cycle_color_mode(color, forward);
      break;
    case 9:
      trail = sf::cycle_trail(trail, forward);
      break;
    case 10:
      // Left wins here, Right on the pad's rows.
      if (left || right) volume = stepped(volume, !left, 0, 100);
      break;
    case 11:
      // The range is 60 to 140 in steps of ten. A value of 135 loaded from settings goes to 145 on
      // Right, which is clamped to 140.
      if (left || right) touch_size = stepped(touch_size, right, 60, 140);
      break;
    case 12:
      if (left || right) touch_opacity = stepped(touch_opacity, right, 20, 100);
      break;
    case 13:
      if (confirm) {
        // The status is cleared before the saves page opens, so that page starts without a
        // message.
        clear_status();
        page = FrontPage::at(Kind::Saves, 0);
      }
      break;
    case 14:
      if (confirm) page = FrontPage::main();
      break;
    default:
      break;
  }
}

void FrontState::assign_binding(std::uint8_t device, std::uint64_t cursor, const std::optional<std::string>& name) {
  std::vector<platform::Binding>& list = device_bindings_of(*this, device);
  if (name && !name->empty() && cursor < list.size()) {
    // A key stands on one button only: the button that had it takes this one's old key.
    std::string old = std::exchange(list[cursor].name, *name);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i != cursor && list[i].name == *name) list[i].name = old;
    }
  }
  // This runs whether or not a binding changed: an empty or missing name, or a cursor past the
  // list, still ends the capture and returns to the same row.
  skip_input = 1;
  page = controls_at(device, 0, cursor);
}

// B returns to the main menu before any movement. `kOptionsRows` maps a row position to the option
// id. The page is stored before `change_option`, so a page that the option opens replaces it.
void options_page(FrontState& state, std::uint64_t cursor, Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::main();
    return;
  }
  cursor = up_else_down(cursor, edges, kOptionsRows.size() - 1);
  state.page = FrontPage::at(Kind::Options, cursor);
  state.change_option(kOptionsRows[cursor], edges);
}

void display_page(FrontState& state, std::uint64_t cursor, Edges edges) {
  constexpr std::uint64_t kBack = kDisplayRows.size() - 1;
  // The cursor moves first, and the Back test then uses the moved row. A on Back never reaches
  // `change_option`.
  cursor = up_else_down(cursor, edges, kBack);
  if (pressed(edges, b::b) || (cursor == kBack && pressed(edges, b::a))) {
    state.page = FrontPage::at(Kind::Options, kOptionsRowOfDisplay);
    return;
  }
  state.page = FrontPage::at(Kind::Display, cursor);
  state.change_option(kDisplayRows[cursor], edges);
}

// Rows 0 to 5 and 6 to 11 form two columns of buttons, plus a Defaults row and a Back row. B
// returns to the Options row whose number is the device.
void controls_page(FrontState& state, std::uint8_t device, std::uint64_t cursor, Edges edges) {
  if (pressed(edges, b::b)) {
    state.page = FrontPage::at(Kind::Options, device);
    return;
  }
  cursor = std::min(cursor, kControlsBack);
  // Up stops at the top of either column (0 or 6). From Back it goes to 11, the foot of the right
  // column, and from Defaults to 5, the foot of the left column.
  if (pressed(edges, b::up)) {
    if (cursor == kControlsBack) {
      cursor = 11;
    } else if (cursor == kControlsDefaults) {
      cursor = 5;
    } else if (cursor != 0 && cursor != 6) {
      --cursor;
    }
  }
  // Down from 5 reaches Defaults and from 11 reaches Back. Once the cursor is on Defaults or
  // above, Down does nothing.
  if (pressed(edges, b::down) && cursor < kControlsDefaults) {
    if (cursor == 5) {
      cursor = kControlsDefaults;
    } else if (cursor == 11) {
      cursor = kControlsBack;
    } else {
      ++cursor;
    }
  }
  // Left or Right moves across columns on the same level: 2 goes to 8 and 9 goes to 3. On the last
  // two rows it swaps Defaults and Back.
  if (pressed(edges, b::left) || pressed(edges, b::right)) {
    if (cursor >= kControlsDefaults) {
      cursor = cursor == kControlsDefaults ? kControlsBack : kControlsDefaults;
    } else {
      cursor = cursor < 6 ? cursor + 6 : cursor - 6;
    }
  }
  // Every call clears the capture unless A lands on a button row. Defaults resets the list and
  // stays on the page.
  std::uint8_t waiting = 0;
  if (pressed(edges, b::a)) {
    if (cursor == kControlsDefaults) {
      device_bindings_of(state, device) = default_bindings(device);
    } else if (cursor == kControlsBack) {
      state.page = FrontPage::at(Kind::Options, device);
      return;
    } else {
      waiting = 1;
    }
  }
  state.page = controls_at(device, waiting, cursor);
}

}  // namespace launcher
