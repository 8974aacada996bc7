/*
 * Draws the launcher's front screen into a frame, in layers: a vertical colour gradient, the title
 * and version, a bordered panel, then the rows and help lines of the current page, and last the
 * quit question when it is shown. Every page reads FrontState and never changes it. Rows go
 * through draw_list_row and single lines through draw_centred_line, and both cut their text with
 * fit_text so that it ends in "..." instead of running past the panel's right edge. Shown words
 * come from state.text by key, and fill_placeholders puts values into their "{name}" fields.
 */
#include "launcher/front/front_draw.hpp"

#include <algorithm>
#include <system_error>

#include "base/format.hpp"
#include "base/utf8.hpp"
#include "front_draw_parts.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "launcher/command_line.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/overlays.hpp"

namespace launcher {
namespace front_draw_detail {

namespace c = front_colours;

// Clamps into [0, UINT32_MAX] so that negative widths do not wrap around to huge sizes: narrow(-5)
// is 0, and narrow(width - 16) on a frame 10 pixels wide is also 0.
std::uint32_t narrow(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t width_of(const FrontState& state, std::string_view text) { return state.latin_font.text_width(text, 1); }

void draw_text(const FrontState& state, platform::Frame& frame, std::int64_t x, std::int64_t y, std::string_view text,
               platform::Rgb colour, std::uint32_t scale) {
  // A negative position skips the text rather than clamping it, so the text is never moved onto
  // the screen edge.
  if (y < 0 || x < 0) return;
  state.latin_font.draw_text(frame, narrow(x), narrow(y), text, colour, scale);
}

platform::Rgb label_colour(bool selected) { return selected ? c::kSelected : c::kText; }

// Every value on a page starts 30 pixels right of the widest label, so all the values line up in
// one column. For example, a widest label of 60 puts the column at 90.
std::uint32_t value_column(const FrontState& state, std::span<const std::string> labels) {
  std::uint64_t widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, width_of(state, label));
  return narrow(static_cast<std::int64_t>(widest) + 30);
}

// The key is looked up by the filter's numeric value. A value outside the table shows the first
// key instead of reading past the end.
std::string_view filter_key(platform::DisplayFilter filter) {
  constexpr std::string_view kKeys[] = {"port/launcher/sharp",    "port/launcher/pixel-art", "port/launcher/smooth",
                                        "port/launcher/lcd",      "port/launcher/lcd-soft",  "port/launcher/lcd-fine",
                                        "port/launcher/scanlines"};
  const auto n = static_cast<std::size_t>(filter);
  return n < std::size(kKeys) ? kKeys[n] : kKeys[0];
}

}  // namespace front_draw_detail

namespace {

using namespace front_draw_detail;

namespace fs = std::filesystem;
namespace c = front_colours;
using Kind = FrontPage::Kind;

constexpr std::string_view kEllipsis = "...";

// x1 is inclusive, and any row or column outside the frame is skipped, so the fixed coordinates
// below stay in bounds on a small frame.
void fill_row(platform::Frame& frame, std::size_t y, std::size_t x0, std::size_t x1, platform::Rgb colour) {
  if (y >= frame.height) return;
  for (std::size_t x = x0; x <= x1 && x < frame.width; ++x) frame.at(x, y) = colour;
}

void draw_background(platform::Frame& frame) {
  const std::size_t h = frame.height;
  if (h == 0 || frame.width == 0) return;
  for (std::size_t y = 0; y < h; ++y) {
    // Each channel rises in a straight line from base at the top toward base + rise at the bottom.
    // With h = 160 and y = 80, red is (10*160 + 20*80) / 160 = 20.
    const auto channel = [&](std::size_t base, std::size_t rise) {
      return static_cast<std::uint8_t>(std::min<std::size_t>(255, (base * h + rise * y) / h));
    };
    const platform::Rgb colour{channel(10, 20), channel(16, 28), channel(40, 48)};
    std::fill_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y * frame.width), frame.width, colour);
  }
}

void draw_panel(platform::Frame& frame) {
  // The panel's border is rows 46 and 127 and columns 8 and 231, with the fill between them. The
  // pages place their rows and help lines inside this box or just below it.
  fill_row(frame, 46, 8, 231, c::kPanelBorder);
  fill_row(frame, 127, 8, 231, c::kPanelBorder);
  for (std::size_t y = 47; y <= 126; ++y) {
    fill_row(frame, y, 8, 8, c::kPanelBorder);
    fill_row(frame, y, 9, 230, c::kPanelFill);
    fill_row(frame, y, 231, 231, c::kPanelBorder);
  }
}

void draw_title_and_version(const FrontState& state, platform::Frame& frame) {
  const auto width = static_cast<std::int64_t>(frame.width);
  const auto title_width = static_cast<std::int64_t>(state.latin_font.text_width(kProgramTitle, 2));
  const std::int64_t x = std::max<std::int64_t>(0, (width - title_width) / 2);
  // The shadow is drawn first, one pixel right and two down, so the title drawn after it sits on
  // top. Both are at scale 2 and centred on (width - title_width) / 2, never below 0.
  draw_text(state, frame, x + 1, 12, kProgramTitle, c::kTitleShadow, 2);
  draw_text(state, frame, x, 10, kProgramTitle, c::kTitle, 2);
  const std::string version = fmt::format("v{}", version_number());
  const auto version_width = static_cast<std::int64_t>(width_of(state, version));
  // The version is right-aligned with an 8-pixel margin. On a frame too narrow for it, it starts
  // at 0.
  draw_text(state, frame, std::max<std::int64_t>(0, width - (version_width + 8)), 8, version, c::kText);
}

std::string file_name(const fs::path& path) {
  const fs::path name = path.filename();
  const std::string& native = name.native();
  // A lossy decode, so that a file name with bytes that are not UTF-8 still shows, with
  // replacement characters.
  return base::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(native.data()), native.size()));
}

void draw_main(const FrontState& state, platform::Frame& frame) {
  draw_centred_line(state, frame, 32, state.text("port/launcher/subtitle"), c::kText);
  // An available update adds an eighth entry, and the step shrinks from 10 to 9 so that it fits.
  // The last row then sits at 52 + 7*9 = 115 rather than 52 + 6*10 = 112.
  const bool update = state.update_available != 0;
  const std::uint64_t entries = update ? 8 : 7;
  const std::uint32_t step = update ? 9 : 10;
  const std::string labels[] = {state.text("port/launcher/rom"),   state.text("port/launcher/translation"),
                                state.text("port/launcher/mode"),  state.text("port/launcher/options"),
                                state.text("port/launcher/about"), state.text("port/launcher/play"),
                                state.text("port/launcher/quit")};
  // Only the first four entries carry a value, so the column depends only on their labels.
  const std::uint32_t value_x = value_column(state, std::span(labels, 4));
  const bool usable = state.rom_usable();
  const FrontState::ShownTranslation shown = state.shown_translation();

  for (std::uint64_t i = 0; i < entries; ++i) {
    const bool selected = state.main_cursor == i;
    const auto y = static_cast<std::uint32_t>(52 + i * step);
    // Entry 7, the update, has no fixed label; case 7 builds it.
    std::string label = i < 7 ? labels[i] : std::string();
    platform::Rgb colour = label_colour(selected);
    std::optional<RowValue> value;
    switch (i) {
      case 0:
        if (!state.rom_path) {
          value = RowValue{state.text("port/launcher/no-rom"), value_x, c::kText};
        } else {
          value = RowValue{file_name(*state.rom_path), value_x, usable ? c::kGood : c::kBad};
        }
        break;
      case 1:
        if (shown.path == nullptr) {
          value = RowValue{state.text("port/launcher/no-translation"), value_x, c::kText};
        } else {
          // The command line's file is marked by its option, in front so that a long name cannot cut it off.
          std::string name = file_name(*shown.path);
          // The ROM's row and the translation's row are shown good or bad by whether the ROM is
          // usable and whether the catalogue could be read.
          if (shown.from_command_line) name = "--translation " + name;
          value = RowValue{std::move(name), value_x, shown.catalogue != nullptr ? c::kGood : c::kBad};
        }
        break;
      case 2:
        value = state.mode == 1 ? RowValue{state.text("port/launcher/enhanced"), value_x, c::kGood}
                                : RowValue{state.text("port/launcher/classic"), value_x, c::kSelected};
        break;
      case 3: {
        const std::string window =
            state.fullscreen != 0 ? state.text("port/launcher/fullscreen") : fmt::format("x{}", state.scale);
        value = RowValue{fmt::format("{}, {}, {}%", window, state.text(filter_key(state.filter)), state.volume),
                         value_x, c::kText};
        break;
      }
      case 5:
        if (!state.can_play()) colour = c::kDisabled;
        break;
      case 7: {
        // Without a known newest version the label shows a default Version{}.
        const Version v = state.newest_version.value_or(Version{});
        label = fmt::format("{} v{}.{}.{}", state.text("port/launcher/update"), v.major, v.minor, v.patch);
        colour = c::kGood;
        break;
      }
      default:
        break;
    }
    draw_list_row(state, frame, ListRow{y, selected, colour}, label, value);
  }

  // The help line follows the entry under the cursor; a cursor past the end counts as the last.
  const std::uint64_t entry = std::min(state.main_cursor, entries - 1);
  std::string help;
  platform::Rgb help_colour = c::kText;
  switch (entry) {
    case 0:
    case 5:
    case 6:
      if (!state.rom_path) {
        help = state.text("port/launcher/pick-rom");
        help_colour = c::kAttention;
      } else if (entry == 5 && usable) {
        // With a usable ROM only a translation that would play and cannot be read stops the game.
        const bool ready = state.can_play();
        help = state.text(ready ? "port/launcher/ready" : "port/launcher/translation-unreadable");
        help_colour = ready ? c::kGood : c::kBad;
      } else {
        // The key is chosen by rom_status's numeric value. Only Verified is drawn in the good
        // colour.
        constexpr std::string_view kStatusKeys[] = {"port/launcher/rom-verified", "port/launcher/rom-unsupported",
                                                    "port/launcher/rom-other", "port/launcher/rom-unreadable"};
        help = state.text(kStatusKeys[static_cast<std::size_t>(state.rom_status)]);
        help_colour = state.rom_status == RomStatus::Verified ? c::kGood : c::kBad;
      }
      break;
    case 1:
      if (shown.path == nullptr) {
        help = state.text("port/launcher/choose-translation");
      } else if (shown.catalogue == nullptr) {
        help = state.text("port/launcher/translation-unreadable");
        help_colour = c::kBad;
      } else {
        // "{count}" in the text is replaced by the number of messages in the catalogue.
        const std::pair<std::string_view, std::string> count[] = {
            {"count", std::to_string(shown.catalogue->message_count())}};
        help = fill_placeholders(state.text("port/launcher/translation-read"), count);
        help_colour = c::kGood;
      }
      break;
    case 2:
      help = state.text("port/launcher/pick-mode");
      break;
    case 3:
      help = state.text("port/launcher/pick-options");
      break;
    case 4:
      help = state.text("port/launcher/pick-about");
      break;
    // Entries 0 to 6 are all named above, so only entry 7, the update entry, reaches here.
    default:
      if (state.page_unopened != 0) {
        help = state.text("port/launcher/page-unopened");
        help_colour = c::kBad;
      } else {
        help = state.text("port/launcher/update-help");
        help_colour = c::kGood;
      }
      break;
  }
  draw_centred_line(state, frame, 134, help, help_colour);
  draw_centred_line(state, frame, 144, state.text("port/launcher/help"), c::kText);
}

void draw_mode(const FrontState& state, platform::Frame& frame, std::uint64_t cursor) {
  draw_centred_line(state, frame, 32, state.text("port/launcher/mode"), c::kText);
  constexpr std::string_view kKeys[] = {"port/launcher/mode",           "port/launcher/battle-animations",
                                        "port/launcher/damage-numbers", "port/launcher/auto-text",
                                        "port/launcher/autosave",       "port/launcher/weapon-reach",
                                        "port/launcher/fast-forward",   "port/launcher/back"};
  std::string labels[std::size(kKeys)];
  for (std::size_t i = 0; i < std::size(kKeys); ++i) labels[i] = state.text(kKeys[i]);
  const std::uint32_t value_x = value_column(state, labels);
  const bool enhanced = state.mode == 1;
  const game::Enhancements& e = state.enhancements;
  // Rows 1 to 5 show switches[i - 1]. Row 6 shows the fast-forward multiplier, and row 7 (Back)
  // has no value.
  const bool switches[] = {e.battle_animations, e.damage_numbers, e.auto_text, e.autosave, e.weapon_reach};
  for (std::uint64_t i = 0; i < std::size(kKeys); ++i) {
    const bool selected = cursor == i;
    // A 9-pixel step from 51 puts the last of the eight rows at 114, inside the panel's bottom
    // border at 127.
    const auto y = static_cast<std::uint32_t>(51 + 9 * i);
    platform::Rgb colour = label_colour(selected);
    std::optional<RowValue> value;
    const platform::Rgb switch_colour = enhanced ? c::kSelected : c::kDisabled;
    if (i == 0) {
      value = enhanced ? RowValue{state.text("port/launcher/enhanced"), value_x, c::kGood}
                       : RowValue{state.text("port/launcher/classic"), value_x, c::kSelected};
    } else if (i <= 5) {
      // In classic mode the switch rows are greyed out but still show their stored values.
      if (!enhanced) colour = c::kDisabled;
      value = RowValue{state.text(switches[i - 1] ? "port/launcher/on" : "port/launcher/off"), value_x, switch_colour};
    } else if (i == 6) {
      if (!enhanced) colour = c::kDisabled;
      value = RowValue{fmt::format("{}x", e.fast_forward), value_x, switch_colour};
    }
    draw_list_row(state, frame, ListRow{y, selected, colour}, labels[i], value);
  }
  draw_centred_line(state, frame, 134,
                    state.text(enhanced ? "port/launcher/enhanced-note" : "port/launcher/classic-note"), c::kText);
  draw_centred_line(state, frame, 144, state.text("port/launcher/options-help"), c::kText);
}

std::string_view without_base(std::string_view address) {
  const std::string_view base = hosting_base();
  // Removes the hosting base from the front of the address, so that more of the distinctive part
  // fits. An empty base, or an address that does not start with it, leaves the address unchanged.
  if (!base.empty() && address.starts_with(base)) address.remove_prefix(base.size());
  return address;
}

void draw_about(const FrontState& state, platform::Frame& frame, std::uint64_t cursor) {
  draw_centred_line(state, frame, 32, state.text("port/launcher/about"), c::kText);
  const std::string facts[] = {state.text("port/launcher/version"), state.text("port/launcher/license")};
  const std::uint32_t value_x = value_column(state, facts);
  draw_list_row(state, frame, ListRow{51, false, c::kText}, facts[0],
                RowValue{std::string(version_number()), value_x, c::kSelected});
  draw_list_row(state, frame, ListRow{61, false, c::kText}, facts[1],
                RowValue{std::string(licence_id()), value_x, c::kSelected});
  const std::string_view addresses[] = {project_page(), translations_page()};
  constexpr std::string_view kLinks[] = {"port/launcher/project-page", "port/launcher/translations-page",
                                         "port/launcher/back"};
  // The links are 20 pixels apart because each link has its address line drawn 10 pixels below it.
  constexpr std::uint32_t kLinkY[] = {73, 93, 113};
  for (std::uint64_t i = 0; i < 3; ++i) {
    const bool selected = cursor == i;
    draw_list_row(state, frame, ListRow{kLinkY[i], selected, label_colour(selected)}, state.text(kLinks[i]),
                  std::nullopt);
    if (i < 2) {
      // The address starts at x = 30 and is limited to 194 pixels, so it ends at 224, the same
      // right limit as row values.
      draw_text(state, frame, 30, kLinkY[i] + 10, fit_text(state, without_base(addresses[i]), 194),
                selected ? c::kGood : c::kText);
    }
  }
  // Back opens no page, so it gets no note about opening one.
  if (cursor != 2) {
    if (state.page_unopened != 0) {
      draw_centred_line(state, frame, 134, state.text("port/launcher/page-unopened"), c::kBad);
    } else {
      draw_centred_line(state, frame, 134, state.text("port/launcher/opens-page"), c::kText);
    }
  }
  draw_centred_line(state, frame, 144, state.text("port/launcher/about-help"), c::kText);
}

bool downloaded(const FrontState& state, const Language& language) {
  if (!state.settings_folder) return false;
  std::error_code ec;
  // The non-throwing exists reports false when an error occurs, so an unreadable settings folder
  // shows no language as downloaded.
  return fs::exists(*state.settings_folder / (language.code + ".po"), ec);
}

void draw_translation(const FrontState& state, platform::Frame& frame, std::uint64_t cursor) {
  draw_centred_line(state, frame, 32, state.text("port/launcher/translation"), c::kText);
  const std::uint64_t rows = translation_row_count(state);
  const ShownRows shown = translation_rows_shown(rows, cursor);
  const bool listed = state.language_list && state.language_list->has_value();
  for (std::uint64_t i = 0; i < shown.count; ++i) {
    // Row 0 is "from file" and row rows - 1 is Back. The rows between index the language list at
    // row - 1.
    const std::uint64_t row = shown.first + i;
    const bool selected = cursor == row;
    // The y position comes from i, the place in the visible window, and not from row, so a
    // scrolled list still draws from the top of the panel.
    const auto y = static_cast<std::uint32_t>(51 + 10 * i);
    std::optional<RowValue> value;
    std::string label;
    if (row == 0) {
      label = state.text("port/launcher/from-file");
    } else if (row == rows - 1) {
      label = state.text("port/launcher/back");
    } else {
      const Language& language = (**state.language_list)[row - 1];
      label = language.name;
      if (downloaded(state, language)) value = RowValue{state.text("port/launcher/downloaded"), 140, c::kGood};
    }
    draw_list_row(state, frame, ListRow{y, selected, label_colour(selected)}, label, value);
  }
  std::string help;
  platform::Rgb colour = c::kText;
  // The help line is chosen in priority order: a download under way, then a failed download, a
  // list still being fetched, a failed fetch, and last the cursor's row. The Back row gets no help
  // line.
  if (state.download && state.download->name) {
    const std::pair<std::string_view, std::string> name[] = {{"name", *state.download->name}};
    help = fill_placeholders(state.text("port/launcher/downloading"), name);
    colour = c::kAttention;
  } else if (state.download_status) {
    help = state.text("port/launcher/download-failed");
    colour = c::kBad;
  } else if (!state.language_list) {
    help = state.text("port/launcher/looking-up");
  } else if (!listed) {
    help = state.text("port/launcher/offline");
    colour = c::kBad;
  } else if (cursor == 0) {
    help = state.text("port/launcher/pick-translation");
  } else if (cursor < rows - 1) {
    help = state.text("port/launcher/downloads");
  }
  if (!help.empty()) draw_centred_line(state, frame, 134, help, colour);
  draw_centred_line(state, frame, 144, state.text("port/launcher/translation-help"), c::kText);
}

}  // namespace

std::string fit_text(const FrontState& state, std::string_view text, std::uint64_t max_width) {
  // One walk that stops as soon as the text is known not to fit: a long text costs only the part
  // that fits. Widths only grow character by character, so the longest start that fits with the
  // dots is the last one seen before they stop fitting.
  std::uint64_t dots = 0;
  for (const char ch : kEllipsis) {
    if (const auto* g = state.latin_font.find_glyph(static_cast<char32_t>(ch))) dots += g->width + 1u;
  }
  // Each glyph adds its width plus a one-pixel gap, and the last gap is not counted. With
  // max_width 9, two glyphs 4 wide give sum 10, a width of 9, so they fit.
  const auto fits = [max_width](std::uint64_t sum) { return (sum == 0 ? 0 : sum - 1) <= max_width; };
  std::uint64_t sum = 0;
  std::size_t keep = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t ch = game::detail::next_char(text, pos);
    if (const auto* g = state.latin_font.find_glyph(ch)) sum += g->width + 1u;
    // At the first character that overflows, the result is the longest kept start followed by
    // "...".
    if (!fits(sum)) return std::string(text.substr(0, keep)) + std::string(kEllipsis);
    // pos is already past the character just read, so keep always ends on a character boundary.
    // keep only advances while the text so far plus the dots still fits.
    if (fits(sum + dots)) keep = pos;
  }
  // The whole text fits, so it is returned without dots.
  return std::string(text);
}

void draw_centred_line(const FrontState& state, platform::Frame& frame, std::int64_t y, std::string_view text,
                       platform::Rgb colour) {
  const auto width = static_cast<std::int64_t>(frame.width);
  // Lines are fitted to the frame's width less 16 pixels, leaving an 8-pixel margin on each side.
  const std::string fitted = fit_text(state, text, narrow(width - 16));
  const auto w = static_cast<std::int64_t>(width_of(state, fitted));
  draw_text(state, frame, std::max<std::int64_t>(0, (width - w) / 2), y, fitted, colour);
}

void draw_list_row(const FrontState& state, platform::Frame& frame, const ListRow& row, std::string_view label,
                   const std::optional<RowValue>& value) {
  if (row.selected) draw_text(state, frame, 14, row.y, ">", c::kCursor);
  draw_text(state, frame, 22, row.y, label, row.label_colour);
  if (value) {
    // Values are cut to end at x = 224. A value that starts at or past 224 has no room left.
    const std::uint64_t room = value->x > 224 ? 0 : 224 - value->x;
    draw_text(state, frame, value->x, row.y, fit_text(state, value->text, room), value->colour);
  }
}

std::string fill_placeholders(std::string_view text, std::span<const std::pair<std::string_view, std::string>> values) {
  std::string out(text);
  for (const auto& [name, value] : values) {
    // The doubled braces in the format produce a literal "{name}", for example "{count}".
    const std::string placeholder = fmt::format("{{{}}}", name);
    // The search resumes after the inserted value, so a value that itself contains the placeholder
    // is not replaced again and the loop always ends.
    for (std::size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
      out.replace(at, placeholder.size(), value);
    }
  }
  return out;
}

void draw_front(const FrontState& state, platform::Frame& frame) {
  // The order is the layering: the background first, the panel over it, the page over the panel,
  // and the quit question last, on top of everything.
  draw_background(frame);
  draw_title_and_version(state, frame);
  draw_panel(frame);
  const FrontPage& page = state.page;
  switch (page.kind) {
    case Kind::Main:
      draw_main(state, frame);
      break;
    case Kind::Mode:
      draw_mode(state, frame, page.cursor);
      break;
    case Kind::About:
      draw_about(state, frame, page.cursor);
      break;
    case Kind::Translation:
      draw_translation(state, frame, page.cursor);
      break;
    case Kind::Options:
    case Kind::Display:
      draw_option_page(state, frame, page.kind == Kind::Display, page.cursor);
      break;
    case Kind::Controls:
      draw_controls(state, frame, page.device, page.waiting != 0, page.cursor);
      break;
    case Kind::Saves:
      draw_saves(state, frame, page.cursor);
      break;
    case Kind::Slot:
      draw_slot(state, frame, page.slot, page.row);
      break;
    case Kind::ImportConfirm:
      draw_import_confirm(state, frame, page.slot, page.row);
      break;
  }
  // The quit question is drawn over whichever page is showing. Its texts are looked up through the
  // same state.text as the page's.
  if (state.quit_state != kQuitHidden) {
    const QuitQuestion question{
        .reference_buttons = state.quit_baseline, .yes_selected = state.quit_choice, .warning = state.quit_state};
    draw_quit_question(question, frame, state.latin_font, [&state](std::string_view key) { return state.text(key); });
  }
}

}  // namespace launcher
