/*
 * Draws the dump images from a cartridge image. These are the window layout, the Latin font sheet,
 * and the save-slot list before and after scripted keys. Each helper reads the window skin with
 * read_skin, and every helper appends to the same problems list. Without a skin, draw_windows
 * returns a blank screen, draw_save_slots returns no scenes, and draw_latin still draws its fonts
 * but leaves out the reach plate. Windows are frozen with freeze_all before every draw_screen
 * call.
 */
#include "window_scenes.hpp"

#include <fmt/format.h>

#include <optional>

#include "dump-support/text_screen.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/records/save_slots.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game-core/text/windows.hpp"

namespace window_dump {

namespace {

using dump_support::make_renderer;
using dump_support::read_skin;
using platform::Frame;
using platform::Rgb;

// Background, text and label colours as RGB.
constexpr Rgb kPaper{16, 24, 48};
constexpr Rgb kInk{248, 248, 248};
constexpr Rgb kLabel{248, 208, 112};

// The renderer is only built once the skin has been read successfully.
Frame draw_windows(formats::RomImage rom, std::vector<std::string>& problems) {
  const auto skin = read_skin(rom, problems);
  if (!skin) return dump_support::blank_screen();
  const game::TextRenderer renderer = make_renderer(rom, problems);

  game::Windows windows(rom, "ア");
  windows.set_font(game::LatinFont());
  windows.set_auto_text(true);
  using game::CellRect;

  // A frame in style 1 with Latin text, made glyphs and one character no font has ("$").
  windows.open(4, 0x20, CellRect{0, 0, 17, 6}.pack(), 0);
  windows.put_text(4, "\u00A1Hola! \u00C7a va? \u00D1and\u00FA, na\u00EFve caf\u00E9 $5");
  windows.show(true, 4);

  // A frame in style 2, fixed pitch: Latin letters centred in their cells, numbers in full width.
  windows.open(5, 0x40, CellRect{0, 6, 17, 6}.pack(), 0);
  windows.slot(5)->fixed_pitch = true;
  windows.put_text(5, "Fixed Ab1");
  windows.put_number(5, -42, 4, 2);
  windows.line_break(5);
  windows.put_text(5, "HP");
  windows.slot(5)->tab_to(5);
  windows.put_number(5, 1234, 5, 0);
  windows.show(true, 5);

  // A list scrolled to its cursor, with scroll arrows above and below and side arrows.
  windows.open(3, 0x01, CellRect{17, 0, 13, 11}.pack(), 0);
  const char* items[] = {"Sword", "Shield", "Potion", "\u3042\u3044\u3046", "Elixir", "Map", "Key"};
  for (std::size_t i = 0; i < std::size(items); ++i) {
    if (i > 0) windows.line_break(3);
    windows.put_text(3, items[i]);
  }
  windows.set_cursor(3, 1, 5);
  windows.slot(3)->arrows = game::SideArrows{true, true};
  windows.unfreeze(3);

  // A portrait window and, in the higher slot, a message window sharing its left column.
  windows.open(1, 0x00, CellRect{0, 12, 9, 8}.pack(), 0);
  windows.show_picture(1, 0, 0);
  windows.show(true, 1);
  // The portrait spans columns 0 to 8 (x 0, width 9), and this window starts at column 8, so the
  // two share column 8. Of the windows opened in this function, only this one passes 1 as the last
  // argument.
  windows.open(2, 0x00, CellRect{8, 12, 22, 8}.pack(), 1);
  windows.put_text(2, "\u3042\u3044\u3046\u3048\u304A\u3000\u30A2\uFF01\uFF1F\nHello, World! Good day.\nGold ");
  windows.put_number(2, 98765, 7, 1);
  windows.set_more_marker(2, true);
  windows.show(true, 2);

  windows.freeze_all();
  return dump_support::draw_screen(windows, *skin, renderer);
}

Frame draw_latin(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(480, 320, kPaper);
  const game::LatinFont font;
  std::uint32_t y = 2;
  const auto line = [&](std::string_view text, std::uint32_t scale, Rgb colour = kInk) {
    font.draw_text(frame, 4, y, text, colour, scale);
    y += 13 * scale + 1;
  };
  line("Latin font, 1x:", 1, kLabel);
  line(" !\"#%&'()*+,-./0123456789:;<=>?@ \u00AB\u00BB", 1);
  line("ABCDEFGHIJKLMNOPQRSTUVWXYZ [\\] _ |~", 1);
  line("abcdefghijklmnopqrstuvwxyz", 1);
  line(
      "\u00C0\u00C1\u00C2\u00C3\u00C4\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2\u00D3"
      "\u00D4\u00D5\u00D6\u00D9\u00DA\u00DB\u00DC \u00A1 \u00BF",
      1);
  line(
      "\u00E0\u00E1\u00E2\u00E3\u00E4\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F1\u00F2\u00F3"
      "\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB\u00FC",
      1);
  line("The quick brown fox jumps over the lazy dog. \u00BFQu\u00E9 tal? \u00A1S\u00ED!", 1);
  y += 2;
  font.draw_tiny_text(frame, 4, y, "TINY FONT: ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .!?:'-/()\u2026,>", kInk);
  y += 12;
  font.draw_tiny_text(frame, 4, y, "small: quick brown fox \u00E9 \u00F1 \u00DF \u00E7 \u00A1 \u00BF \u00C0 \u00DC",
                      kInk);
  y += 14;
  line("Latin font, 3x:", 1, kLabel);
  line("Quick brown fox,", 3);
  line("\u00BFQu\u00E9? \u00A1S\u00ED! \u00C7a, na\u00EFve", 3);
  line("\u00ABNand\u00FA\u00BB [1,234]", 3);

  // The notice needs no skin. The plate is drawn only when this second read_skin call finds one.
  draw_notice(frame, 300, 8, "AUTOSAVE...", font, 16);
  if (const auto skin = read_skin(rom, problems)) {
    game::ReachPlate plate{.anchor = 0, .x = 300, .y = 40, .marks = {1, 2, 3, 0, 1, 0, 0, 0, 3, 2, 1, 0}};
    game::draw_label_plate(frame, plate, "FRONT", *skin, font);
  }
  return frame;
}

// The title's continue list with the autosave and four slots, as it opens and after a scripted run:
// down onto the empty slot 1, A (refused), down onto the broken slot 2, down onto the game in slot 3.
std::vector<picture_dump::Scene> draw_save_slots(formats::RomImage rom, std::vector<std::string>& problems) {
  // Returning an empty vector when the skin is missing leaves draw_window_scenes with only two
  // scenes.
  std::vector<picture_dump::Scene> scenes;
  const auto skin = read_skin(rom, problems);
  if (!skin) return scenes;
  const game::TextRenderer renderer = make_renderer(rom, problems);
  game::Windows windows(rom, "\u30A2");
  windows.set_font(game::LatinFont());
  using game::SlotSummary;
  // The five entries are the autosave and then slots 1 to 4. Slot 1 is empty, slot 2 broken and
  // slot 3 saved, which matches the scripted run.
  game::SaveSlots screen =
      game::SaveSlots::for_continue({SlotSummary::Saved{"\u30C6\u30E9", 4'321, 12, 3}, SlotSummary::Empty{},
                                     SlotSummary::Broken{}, SlotSummary::Saved{"Mio", 99, 7, 1}, SlotSummary::Empty{}},
                                    true, {});
  const auto frame_now = [&](std::string name) {
    windows.freeze_all();
    scenes.push_back({std::move(name), dump_support::draw_screen(windows, *skin, renderer)});
  };
  screen.draw_list({}, windows);
  frame_now("save-slots");
  for (const auto button :
       {platform::buttons::down, platform::buttons::a, platform::buttons::down, platform::buttons::down}) {
    platform::ButtonSet pressed;
    pressed.insert(button);
    // Each button is fed as a press and then a release, so the four buttons make eight updates.
    for (const auto keys : {pressed, platform::ButtonSet{}}) {
      // The first failed update is reported through problems, and only the scenes captured so far
      // are returned.
      if (const auto step = screen.update(rom, keys, windows); !step) {
        problems.push_back(fmt::format("save slots: {}", step.error()));
        return scenes;
      }
    }
  }
  frame_now("save-slots-moved");
  return scenes;
}

}  // namespace

// Scenes come in a fixed order: "windows", "latin", then whatever draw_save_slots returned, which
// is four in all when a skin is present.
std::vector<picture_dump::Scene> draw_window_scenes(formats::RomImage rom, std::vector<std::string>& problems) {
  std::vector<picture_dump::Scene> scenes;
  scenes.push_back({"windows", draw_windows(rom, problems)});
  scenes.push_back({"latin", draw_latin(rom, problems)});
  for (auto& scene : draw_save_slots(rom, problems)) scenes.push_back(std::move(scene));
  return scenes;
}

}  // namespace window_dump
