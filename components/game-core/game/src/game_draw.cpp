// Game::draw: each phase's picture, and the field's overlays and fades.

#include <algorithm>
#include <string>

#include "game-core/game/game.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/window_drawing.hpp"
#include "game_shared.hpp"
#include "gba-runtime/ppu/color256.hpp"

namespace game {

namespace {

constexpr std::uint32_t kNoticeX = 4;
constexpr std::uint32_t kNoticeY = 0;
// The notice's trailing dots cycle every this many frames of notice_frames_: frames 0 to 11 give
// one dot, 12 to 23 two, 24 to 35 three, and frame 36 is back to one.
constexpr std::uint32_t kNoticeDotFrames = 12;

// Level = value - offset, held within 0..limit.
std::uint8_t level_from(std::uint32_t value, std::uint32_t offset, std::uint32_t limit) {
  // The comparison comes first so the unsigned subtraction cannot wrap. For example, level_from(3,
  // 4, 255) is 0, level_from(10, 4, 255) is 6 and level_from(300, 4, 255) is 255.
  return static_cast<std::uint8_t>(value < offset ? 0 : std::min(value - offset, limit));
}

}  // namespace

// The logo is fully dark (16) for counts below 30. It lightens linearly to 0 by count 75: count 30
// gives (1200-480)/45 = 16 and count 60 gives 240/45 = 5. It stays clear through 374, then darkens
// again: count 390 gives (6240-6000)/30 = 8 and count 404 gives 15. From 405 on it is dark again.
std::uint8_t logo_darken_level(std::uint32_t c) noexcept {
  if (c < 30) return 16;
  if (c < 75) return static_cast<std::uint8_t>((1200 - 16 * c) / 45);
  if (c < 375) return 0;
  if (c < 405) return static_cast<std::uint8_t>((16 * c - 6000) / 30);
  return 16;
}

void Game::draw(platform::Frame& frame) const {
  switch (phase_.which()) {
    case GamePhaseKind::Logo: {
      const auto& logo = std::get<GamePhase::Logo>(phase_.kind);
      // The frame is cleared first, so any part the background leaves undrawn stays black.
      frame.fill(kBlack);
      gba::draw_background_256(frame, logo.picture.map, logo.picture.tiles.bytes, logo.palette, 0, 0, false);
      frame.darken(logo_darken_level(logo.counter));
      return;
    }
    case GamePhaseKind::Title:
      std::get<GamePhase::Title>(phase_.kind).title->draw(frame);
      draw_window_list(frame);
      return;
    case GamePhaseKind::TitleDemo:
      std::get<GamePhase::TitleDemo>(phase_.kind).demo->draw(frame, windows_, skin_, text_renderer_);
      return;
    case GamePhaseKind::NameEntry:
      std::get<GamePhase::NameEntry>(phase_.kind).screen.draw(frame, windows_, skin_, text_renderer_);
      return;
    case GamePhaseKind::NameEntryClosing: {
      const auto& closing = std::get<GamePhase::NameEntryClosing>(phase_.kind);
      closing.screen->draw(frame, windows_, skin_, text_renderer_);
      // The fade holds off for the first four steps of closing. Counter 4 gives level 0 and
      // counter 20 gives 16.
      frame.darken(level_from(closing.counter, 4, 255));
      return;
    }
    case GamePhaseKind::Field:
      draw_field(frame);
      return;
    case GamePhaseKind::PauseOpening:
      // The screen darkens as the pause counter grows. Counters up to 2 give level 0, and each
      // step after adds one, up to the cap of 31.
      if (field_) {
        field_->draw(frame);
      } else {
        frame.fill(kBlack);
      }
      draw_window_list(frame);
      frame.darken(level_from(std::get<GamePhase::PauseOpening>(phase_.kind).counter, 2, 31));
      return;
    case GamePhaseKind::Menu:
      std::get<GamePhase::Menu>(phase_.kind).menu->draw(frame, windows_, skin_, text_renderer_);
      return;
    case GamePhaseKind::Continuing: {
      const auto& continuing = std::get<GamePhase::Continuing>(phase_.kind);
      frame.fill(kBlack);
      // The title shows only in stage 0 and only below counter 19, darkened by counter minus 3:
      // counter 3 gives 0 and counter 18 gives 15. After that, only black and the windows are
      // drawn.
      if (continuing.stage == 0 && continuing.counter < 3 + 16) {
        continuing.title->draw(frame);
        frame.darken(level_from(continuing.counter, 3, 16));
      }
      draw_window_list(frame);
      return;
    }
    case GamePhaseKind::Guides:
      std::get<GamePhase::Guides>(phase_.kind).guide->draw(frame, windows_, skin_, text_renderer_);
      return;
    case GamePhaseKind::Blank:
    case GamePhaseKind::Exit:
      frame.fill(kBlack);
      return;
  }
}

void Game::draw_field(platform::Frame& frame) const {
  // A box draws itself alone: the field's windows, notice and fade are its own business then.
  if (event_menu_open()) {
    draw_event_menu(frame);
    return;
  }
  // The checks go in this order, and the first box present draws alone.
  if (boxes_.battle) {
    boxes_.battle->draw(frame, windows_, skin_, text_renderer_);
    return;
  }
  if (boxes_.crawl) {
    boxes_.crawl->draw(frame);
    return;
  }
  if (boxes_.cutscene) {
    boxes_.cutscene->draw(frame, windows_, skin_, text_renderer_);
    return;
  }
  if (field_) {
    field_->draw(frame);
  } else {
    frame.fill(kBlack);
  }
  // The flash brightens the field before the windows are drawn, so the windows, notice and pop-up
  // are unaffected by it. The screen fade at the end covers all of them.
  frame.brighten(brighten_level_);
  windows_.draw(frame, skin_, text_renderer_);
  // The notice shows in every state but 2. In state 1, notice_fade_ counts its opacity down.
  if (notice_state_ != 2) {
    std::string text = port_text(hooks_, "port/autosave/notice");
    text.append(notice_frames_ / kNoticeDotFrames % 3 + 1, '.');
    const std::uint32_t fading = notice_state_ == 1 ? (notice_fade_ < 16 ? 16 - notice_fade_ : 0) : 16;
    // Opacity rises by one each frame until it meets the fade cap. For example, at notice_frames_
    // 3 it is 4. In state 1 with notice_fade_ 5 it is at most 11, and once notice_fade_ reaches 16
    // it is 0.
    const auto opacity = static_cast<std::uint8_t>(std::min(notice_frames_ + 1, fading));
    draw_notice(frame, kNoticeX, kNoticeY, text, windows_.font(), opacity);
  }
  achievements_.draw_popup(frame, hooks_, text_renderer_, skin_);
  // The same screen_fade_ level fades toward white or toward black, depending on fade_white_.
  if (fade_white_ != 0) {
    frame.brighten(screen_fade_);
  } else {
    frame.darken(screen_fade_);
  }
}

void Game::draw_window_list(platform::Frame& frame) const {
  // The copy kept at the last step, like every other window drawing.
  const auto& kept = windows_.kept();
  // When there is no kept copy, the live slots are drawn instead.
  const std::span<const Window> list =
      kept ? std::span<const Window>(*kept) : std::span<const Window>(windows_.slots());
  game::draw_window_list(list, frame, skin_, text_renderer_, windows_.picture_fade());
}

}  // namespace game
