// The settings pages (options, display, controls) and the save pages (saves, one slot, import
// confirmation) as they are drawn.

#include <algorithm>
#include <system_error>

#include "base/format.hpp"
#include "front_draw_parts.hpp"
#include "front_slots.hpp"
#include "launcher/front/front_options.hpp"
#include "launcher/slot_files.hpp"
#include "platform-sdl3/bindings.hpp"

namespace launcher {

namespace c = front_colours;

// With no status set, this returns the page's help text in the plain text colour. Once a status
// key is set, it replaces the help until it is cleared. Only the two keys for a finished export or
// import show in the good colour; any other status key shows in the bad colour.
std::pair<std::string, platform::Rgb> help_or_status(const FrontState& state, std::string_view help_key) {
  if (!state.status_key) return {state.text(help_key), c::kText};
  const bool good = *state.status_key == "port/launcher/exported" || *state.status_key == "port/launcher/imported";
  return {state.text(*state.status_key), good ? c::kGood : c::kBad};
}

namespace front_draw_detail {
namespace {

namespace fs = std::filesystem;

// The mode's underlying value indexes a table of six keys. A value of 6 or more falls back to the
// first key, so an unexpected mode still gets a label.
std::string_view color_key(screen_filters::ColorMode color) {
  constexpr std::string_view kKeys[] = {"port/launcher/color-original",        "port/launcher/color-gba",
                                        "port/launcher/color-gba-sp-frontlit", "port/launcher/color-gba-sp",
                                        "port/launcher/color-micro",           "port/launcher/color-ds"};
  const auto n = static_cast<std::size_t>(color);
  return n < std::size(kKeys) ? kKeys[n] : kKeys[0];
}

// Only Mix and Fade have keys of their own. Every other trail value shares the translated "off"
// label.
std::string_view trail_key(screen_filters::Trail trail) {
  switch (trail) {
    case screen_filters::Trail::Mix:
      return "port/launcher/trail-mix";
    case screen_filters::Trail::Fade:
      return "port/launcher/trail-fade";
    default:
      return "port/launcher/off";
  }
}

// Formats the value followed by a percent sign. The volume and both touch-pad rows use it.
std::string percent(std::uint8_t value) { return fmt::format("{}%", value); }

// The value of an option row, by id; none for the rows that open a page.
std::optional<RowValue> option_value(const FrontState& state, std::uint8_t id, std::uint32_t x) {
  // Computed once because rows 4 and 5 both depend on it. When it holds a preset, both rows show
  // that preset's name instead of the separate filter and colour.
  const std::optional<std::size_t> preset = display_preset(state);
  // Each case is an option id, not a row position. Ids with no case (the rows that open a page)
  // return none, so their row draws only a label.
  switch (id) {
    case 0: {
      // Both the element check and the size check must pass for the keys to count as default. Any
      // difference shows the custom label in the attention colour.
      const bool defaults = bindings_equal(state.key_bindings, platform_sdl3::default_key_bindings()) &&
                            state.key_bindings.size() == platform_sdl3::default_key_bindings().size();
      return defaults ? RowValue{state.text("port/launcher/keys-default"), x, c::kText}
                      : RowValue{state.text("port/launcher/keys-custom"), x, c::kAttention};
    }
    case 1:
      // Only the first listed gamepad's name is shown, in the good colour. With none connected, a
      // translated notice is shown in the plain colour.
      return state.gamepad_names.empty() ? RowValue{state.text("port/launcher/no-gamepad"), x, c::kText}
                                         : RowValue{state.gamepad_names.front(), x, c::kGood};
    case 2:
      // The window scale gets an "x" prefix, so a scale of 3 reads "x3".
      return RowValue{fmt::format("x{}", state.scale), x, c::kSelected};
    case 3:
      return RowValue{state.text(state.fullscreen != 0 ? "port/launcher/on" : "port/launcher/off"), x, c::kSelected};
    case 4:
      if (preset) return RowValue{state.text(kDisplayPresets[*preset].name_key), x, c::kText};
      // Without a matching preset, the display row sums up the two main choices as "filter,
      // colour", each translated.
      return RowValue{fmt::format("{}, {}", state.text(filter_key(state.filter)), state.text(color_key(state.color))),
                      x, c::kText};
    case 5:
      // This row names the matching preset, or the translated "custom" label when the settings
      // match none.
      return RowValue{state.text(preset ? kDisplayPresets[*preset].name_key : "port/launcher/custom"), x, c::kSelected};
    case 6:
      return RowValue{state.text(filter_key(state.filter)), x, c::kSelected};
    case 7: {
      // The two upscaler names are fixed strings and are not translated. Any other upscale value
      // shows the translated "off".
      std::string name = state.upscale == screen_filters::Upscale::Scale2x   ? "Scale2x"
                         : state.upscale == screen_filters::Upscale::Scale3x ? "Scale3x"
                                                                             : state.text("port/launcher/off");
      return RowValue{std::move(name), x, c::kSelected};
    }
    case 8:
      return RowValue{state.text(color_key(state.color)), x, c::kSelected};
    case 9:
      return RowValue{state.text(trail_key(state.trail)), x, c::kSelected};
    case 10:
      return RowValue{percent(state.volume), x, c::kSelected};
    case 11:
      return RowValue{percent(state.touch_size), x, c::kSelected};
    case 12:
      return RowValue{percent(state.touch_opacity), x, c::kSelected};
    default:
      return std::nullopt;
  }
}

// The autosave slot has its own label. Other slots are numbered from one through the {slot}
// placeholder, so slot 0 reads as 1 and slot 4 as 5.
std::string slot_label(const FrontState& state, std::uint64_t slot) {
  if (slot == kAutosave) return state.text("port/launcher/autosave");
  const std::pair<std::string_view, std::string> number[] = {{"slot", std::to_string(slot + 1)}};
  return fill_placeholders(state.text("port/launcher/slot"), number);
}

// The help line or the status, and under it the key help; a status with a reason shows the reason
// there instead (cut to the line like any other text), until the next action clears it.
void draw_help_or_status(const FrontState& state, platform::Frame& frame, std::string_view help_key) {
  const auto [text, colour] = help_or_status(state, help_key);
  draw_centred_line(state, frame, 134, text, colour);
  const bool reason = state.status_key && state.status_reason;
  draw_centred_line(state, frame, 144, reason ? *state.status_reason : state.text("port/launcher/translation-help"),
                    c::kText);
}

// The two value rows of a save: level and area, then money and the time played.
void draw_summary(const FrontState& state, platform::Frame& frame, std::uint32_t y, const std::string& label,
                  const std::optional<SlotListing>& listing, std::uint32_t x) {
  // Both a missing listing and a summary with no saved game lead to one "empty" row. The second
  // row is then not drawn at all.
  const game::SlotSummary::Saved* saved = listing ? listing->summary.saved() : nullptr;
  if (saved == nullptr) {
    draw_list_row(state, frame, ListRow{y, false, c::kText}, label,
                  RowValue{state.text("port/launcher/slot-empty"), x, c::kText});
    return;
  }
  // The first row fills the {level} and {area} placeholders of one translated pattern.
  const std::pair<std::string_view, std::string> level[] = {{"level", std::to_string(saved->level)},
                                                            {"area", std::to_string(saved->area)}};
  draw_list_row(state, frame, ListRow{y, false, c::kText}, label,
                RowValue{fill_placeholders(state.text("port/launcher/save-level"), level), x, c::kGood});
  const std::pair<std::string_view, std::string> money[] = {{"money", std::to_string(saved->money)}};
  std::string second = fill_placeholders(state.text("port/launcher/save-money"), money);
  // The play time is appended after a comma only when the listing has one. Minutes are padded to
  // two digits, so 2 hours 5 minutes fills {hours} with "2" and {minutes} with "05".
  if (listing->play_time) {
    const std::pair<std::string_view, std::string> played[] = {
        {"hours", std::to_string(listing->play_time->hours)},
        {"minutes", fmt::format("{:02}", listing->play_time->minutes)}};
    second += ", " + fill_placeholders(state.text("port/launcher/save-played"), played);
  }
  // The second row sits 10 pixels below the first. Its label is empty, so its value lines up under
  // the first row's value in column x.
  draw_list_row(state, frame, ListRow{y + 10, false, c::kText}, "", RowValue{std::move(second), x, c::kGood});
}

}  // namespace

// Labels are translated first so that value_column can place every value at the widest label plus
// 30. Rows are 9 pixels apart from y 51, so index 4 sits at y 87. The cursor is a position in the
// id list, not an id.
void draw_option_page(const FrontState& state, platform::Frame& frame, bool display, std::uint64_t cursor) {
  draw_centred_line(state, frame, 32, state.text(display ? "port/launcher/display" : "port/launcher/options"),
                    c::kText);
  const std::span<const std::uint8_t> ids =
      display ? std::span<const std::uint8_t>(kDisplayRows) : std::span<const std::uint8_t>(kOptionsRows);
  std::vector<std::string> labels;
  for (const std::uint8_t id : ids) labels.push_back(state.text(option_label_key(id)));
  const std::uint32_t value_x = value_column(state, labels);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool selected = cursor == i;
    // The cursor's row uses the selected label colour. Every row's value comes from option_value
    // for that row's id at the shared column.
    draw_list_row(state, frame, ListRow{static_cast<std::uint32_t>(51 + 9 * i), selected, label_colour(selected)},
                  labels[i], option_value(state, ids[i], value_x));
  }
  draw_centred_line(state, frame, 144, state.text("port/launcher/options-help"), c::kText);
}

// Bindings are laid out in columns of six, each 102 pixels wide from x 22. The cursor counts
// bindings across all columns. The column count rounds up, so 10 bindings give (10 + 5) / 6 = 2
// columns, and the second holds bindings 6 to 9.
void draw_controls(const FrontState& state, platform::Frame& frame, std::uint8_t device, bool waiting,
                   std::uint64_t cursor) {
  draw_centred_line(state, frame, 32,
                    state.text(device == kKeyboard ? "port/launcher/keyboard" : "port/launcher/gamepad"), c::kText);
  const std::vector<platform::Binding>& list = device_bindings(state, device);
  const std::vector<platform::Binding> defaults = default_bindings(device);
  const std::size_t columns = (list.size() + 5) / 6;
  const auto label_x = [](std::size_t column) { return static_cast<std::int64_t>(22 + 102 * column); };
  // This draws the cursor arrow 8 pixels left of x and the label cut to `room` pixels. It is used
  // for the two entries under the grid.
  const auto mark = [&](std::int64_t x, std::int64_t y, bool selected, std::string_view label, std::uint64_t room) {
    if (selected) draw_text(state, frame, x - 8, y, ">", c::kCursor);
    draw_text(state, frame, x, y, fit_text(state, label, room), label_colour(selected));
  };
  for (std::size_t column = 0; column < columns; ++column) {
    const std::size_t first = column * 6;
    const std::size_t end = std::min(list.size(), first + 6);
    // Each column places its values after its own widest button label. value_x is the label's x
    // plus 8 plus that width.
    std::uint64_t widest = 0;
    for (std::size_t j = first; j < end; ++j)
      widest = std::max(widest, width_of(state, button_label(state, list[j].button)));
    const std::int64_t value_x = 30 + 102 * static_cast<std::int64_t>(column) + static_cast<std::int64_t>(widest);
    // The first column's values must end where the second column's labels begin (x 124); later
    // columns run to 232. For example, a widest label of 40 in column 0 gives value_x 70 and room
    // 124 - 70 - 8 = 46. A negative room is clamped to 0.
    const std::int64_t right = column == 0 ? 22 + 102 : 232;
    const auto room = static_cast<std::uint64_t>(std::max<std::int64_t>(0, right - value_x - 8));
    for (std::size_t j = first; j < end; ++j) {
      // Rows are 10 pixels apart from y 52 within each column. The cursor is compared with the
      // binding's index j across the whole list.
      const std::int64_t y = 52 + 10 * static_cast<std::int64_t>(j - first);
      const bool selected = cursor == j;
      if (selected) draw_text(state, frame, label_x(column) - 8, y, ">", c::kCursor);
      draw_text(state, frame, label_x(column), y, button_label(state, list[j].button), label_colour(selected));
      const platform::Binding& binding = list[j];
      // Keyboard bindings show their stored name as it is. Gamepad names go through
      // pad_button_label first.
      const std::string name = device == kKeyboard ? binding.name : platform::pad_button_label(binding.name);
      // A binding equal to any of the device's defaults is drawn in the good colour. Any other
      // binding is drawn in the attention colour.
      const bool as_default = std::find(defaults.begin(), defaults.end(), binding) != defaults.end();
      draw_text(state, frame, value_x, y, fit_text(state, name, room), as_default ? c::kGood : c::kAttention);
    }
  }
  // These two entries sit at y 116, under columns 0 and 1, each cut to 94 pixels. They are
  // selected when the cursor holds kControlsDefaults or kControlsBack rather than a binding index.
  mark(label_x(0), 116, cursor == kControlsDefaults, state.text("port/launcher/default-keys"), 94);
  mark(label_x(1), 116, cursor == kControlsBack, state.text("port/launcher/back"), 94);
  if (waiting) {
    const std::pair<std::string_view, std::string> button[] = {
        {"button", button_label(state, button_at(state, device, cursor))}};
    draw_centred_line(
        state, frame, 134,
        fill_placeholders(state.text(device == kKeyboard ? "port/launcher/press-key" : "port/launcher/press-pad"),
                          button),
        c::kAttention);
  }
  draw_centred_line(state, frame, 144, state.text("port/launcher/controls-help"), c::kText);
}

// Six rows 10 pixels apart from y 51: slots 0 to 4, then Back at index 5. A slot's saved or empty
// state is shown only when a ROM path is set. A failure while checking the file, reported through
// the error code, shows the slot as empty rather than throwing.
void draw_saves(const FrontState& state, platform::Frame& frame, std::uint64_t cursor) {
  draw_centred_line(state, frame, 32, state.text("port/launcher/saves"), c::kText);
  for (std::uint64_t i = 0; i < 6; ++i) {
    const bool selected = cursor == i;
    const std::string label = i < 5 ? slot_label(state, i) : state.text("port/launcher/back");
    std::optional<RowValue> value;
    if (i < 5 && state.rom_path) {
      const fs::path file = front_slot_file(state, i);
      std::error_code error;
      value = fs::exists(file, error) ? RowValue{state.text("port/launcher/slot-saved"), 140, c::kGood}
                                      : RowValue{state.text("port/launcher/slot-empty"), 140, c::kText};
    }
    draw_list_row(state, frame, ListRow{static_cast<std::uint32_t>(51 + 10 * i), selected, label_colour(selected)},
                  label, value);
  }
  draw_help_or_status(state, frame, "port/launcher/saves-help");
}

// The slot page offers three exports, an import and Back. For the autosave, the import row (index
// 3) is removed, leaving four rows with Back at index 3.
void draw_slot(const FrontState& state, platform::Frame& frame, std::uint64_t slot, std::uint64_t row) {
  draw_centred_line(state, frame, 32, slot_label(state, slot), c::kText);
  struct Row {
    std::string_view label;
    std::string_view help;
  };
  constexpr Row kRows[] = {{"port/launcher/export", "port/launcher/export-help"},
                           {"port/launcher/export-srm", "port/launcher/export-srm-help"},
                           {"port/launcher/export-strict", "port/launcher/export-strict-help"},
                           {"port/launcher/import", "port/launcher/import-help"},
                           {"port/launcher/back", "port/launcher/saves-help"}};
  std::vector<Row> rows(std::begin(kRows), std::end(kRows));
  if (slot == kAutosave) rows.erase(rows.begin() + 3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool selected = row == i;
    draw_list_row(state, frame, ListRow{static_cast<std::uint32_t>(51 + 10 * i), selected, label_colour(selected)},
                  state.text(rows[i].label), std::nullopt);
  }
  // The row is clamped to the last row before its help is looked up. A row past the end, such as
  // 7, shows Back's help.
  draw_help_or_status(state, frame, rows[std::min<std::size_t>(row, rows.size() - 1)].help);
}

// When an import is pending, the file's summary is drawn at y 51 and the slot's at y 71, each two
// rows deep, sharing one value column. Replace (row 0) and Cancel (row 1) always follow at y 91
// and y 101.
void draw_import_confirm(const FrontState& state, platform::Frame& frame, std::uint64_t slot, std::uint64_t row) {
  const std::string label = slot_label(state, slot);
  draw_centred_line(state, frame, 32, label, c::kText);
  if (state.pending_import) {
    const std::string labels[] = {state.text("port/launcher/import-file"), label};
    const std::uint32_t x = value_column(state, labels);
    draw_summary(state, frame, 51, labels[0], state.pending_import->file, x);
    draw_summary(state, frame, 71, labels[1], state.pending_import->slot, x);
  }
  draw_list_row(state, frame, ListRow{91, row == 0, label_colour(row == 0)}, state.text("port/launcher/replace"),
                std::nullopt);
  draw_list_row(state, frame, ListRow{101, row == 1, label_colour(row == 1)}, state.text("port/launcher/cancel"),
                std::nullopt);
  draw_help_or_status(state, frame, "port/launcher/import-check");
}

}  // namespace front_draw_detail
}  // namespace launcher
