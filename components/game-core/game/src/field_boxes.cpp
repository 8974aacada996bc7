// The field's waits on its boxes: a cut-scene or the scrolling text, an event's menu, a battle. Each
// steps its box, drops it once it is over, and lets the runner go on; an empty box is over at once.

#include <utility>

#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "game-core/records/stats.hpp"
#include "game_shared.hpp"

namespace game {

// Steps the crawl if there is one, otherwise the cutscene. With neither, done stays true and the
// runner continues. Crawl errors pass through script_error, and crawl sounds are stored and
// reported to hooks before they play.
base::Expected<void, GameError> Game::step_scene_wait(platform::ButtonSet buttons) {
  const formats::RomImage rom(*rom_);
  bool done = true;
  if (boxes_.crawl) {
    if (auto stepped = boxes_.crawl->step(rom, buttons, windows_); !stepped) {
      return base::unexpected(script_error(std::move(stepped.error())));
    }
    for (const std::uint16_t sound : boxes_.crawl->take_sounds()) {
      records_.last_sound = sound;
      notify_hooks(hooks_, GameEvent::SongStarted{sound});
      if (auto played = sound_driver_.play_song_unless_playing(sound); !played) {
        return base::unexpected(GameError(GameError::Sound{played.error()}));
      }
    }
    // The box is dropped on the step that finishes it, and that same step tells tick_events to go
    // on.
    done = boxes_.crawl->done();
    if (done) boxes_.crawl.reset();
  } else if (boxes_.cutscene) {
    if (auto stepped = boxes_.cutscene->step(rom, buttons, windows_); !stepped) return stepped;
    for (const std::uint16_t sound : boxes_.cutscene->take_sounds()) {
      if (auto played = play_song(sound); !played) return played;
    }
    done = boxes_.cutscene->done();
    if (done) boxes_.cutscene.reset();
  }
  auto ticked = tick_events(done);
  if (!ticked) return base::unexpected(std::move(ticked.error()));
  return {};
}

base::Expected<void, GameError> Game::step_menu_wait(platform::ButtonSet buttons) {
  // The result says whether the event menu has finished, and it is passed straight to tick_events.
  auto done = step_event_menu(buttons);
  if (!done) return base::unexpected(std::move(done.error()));
  auto ticked = tick_events(*done);
  if (!ticked) return base::unexpected(std::move(ticked.error()));
  return {};
}

base::Expected<void, GameError> Game::step_battle_wait(platform::ButtonSet buttons) {
  // Without a battle the wait ends as a retreat.
  BattleOutcome outcome = BattleOutcome::Retreated;
  if (boxes_.battle) {
    BattleBox& battle = *boxes_.battle;
    if (auto stepped = battle.step(*rom_, buttons, windows_); !stepped) return stepped;
    if (const auto song = battle.take_song_request()) {
      if (auto played = play_song(*song); !played) return played;
    }
    for (const std::uint16_t sound : battle.take_sounds()) {
      if (auto played = play_song(sound); !played) return played;
    }
    // While the battle runs, the runner is ticked with false and keeps waiting.
    if (!battle.finished()) {
      auto ticked = tick_events(false);
      if (!ticked) return base::unexpected(std::move(ticked.error()));
      return {};
    }
    // The battle leaves boxes_ before anything that can fail, so it is gone even on an error.
    // `ended` keeps it alive until this method returns.
    const std::unique_ptr<BattleBox> ended = std::move(boxes_.battle);
    outcome = ended->outcome();
    const extraction::BattleRequest& request = ended->request();
    // Scripted battles count as story battles (1) in both the statistics and the achievements.
    const std::uint8_t story = request.is_scripted() ? 1 : 0;
    Stats::record_battle(statistics_, outcome, ended->stats(), story, request.battle_number());
    if (!play_mode_.is_classic()) achievements_.battle_won(outcome, ended->stats(), story);
    // An image of another length is the battle's own fault: the game keeps its image.
    if (ended->state_image().size() == state_image_.size()) {
      state_image_ = ended->state_image();
      // When the new image yields no progress, live_progress_ keeps its old values.
      if (const auto progress = formats::read_progress(state_image_)) {
        live_progress_.area = progress->area;
        live_progress_.counter = progress->experience;
        live_progress_.money = progress->money;
      }
    }
  }
  if (auto ended = end_battle(outcome); !ended) return ended;
  auto ticked = tick_events(true);
  if (!ticked) return base::unexpected(std::move(ticked.error()));
  return {};
}

base::Expected<void, GameError> Game::end_battle(BattleOutcome outcome) {
  // Windows close and the loss flag and hooks update for every battle. The rest runs only when a
  // battle touch was recorded.
  windows_.close(false, 0);
  records_.last_battle_lost = outcome == BattleOutcome::Lost ? 1 : 0;
  notify_hooks(hooks_, GameEvent::BattleEnded{outcome});
  if (!records_.battle_touch.set) return {};
  // The touch is taken and cleared in one step, so it is handled only once.
  const std::uint64_t object = std::exchange(records_.battle_touch, BattleTouch{}).object;
  records_.last_battle_object = object;
  records_.last_battle_outcome = static_cast<std::uint8_t>(outcome);
  if (!field_ || field_->objects.empty()) return {};
  field_->objects.front().settle();
  if (object < field_->objects.size()) field_->objects[static_cast<std::size_t>(object)].settle();
  // A map number too large for 16 bits starts no map song.
  if (field_->map > 0xFFFF) return {};
  return start_map_song(static_cast<std::uint16_t>(field_->map));
}

bool Game::event_menu_open() const { return event_menu_ != nullptr; }

void Game::draw_event_menu(platform::Frame& frame) const {
  if (event_menu_) event_menu_->draw(frame, windows_, skin_, text_renderer_);
}

}  // namespace game
