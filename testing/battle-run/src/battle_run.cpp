/*
 * Fixture state images are built with romkit's GameStateBuilder, and BattleRun wraps game::Battle.
 * Each BattleRun step hands over the play switches, snapshots for drawing, then collects the song
 * request and sounds into the trace, turn and played logs. Three drivers sit on top:
 * finish_answering with answer(), the local Answerer used by fight_story_battle, and ScreenDriver.
 * Each of them follows a press with a step holding nothing, so the game sees a release before the
 * next press. fight_story_battle tests moment_tests after every step and draws each moment's frame
 * once.
 */
#include "battle-run/battle_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "base/bytes.hpp"
#include "game-core/battle/ending.hpp"
#include "game-core/menu/menu.hpp"
#include "romkit/battle.hpp"

namespace battle_run {
namespace {

// The pending script number that answer() treats as the stat screen when its selector is 0.
constexpr std::uint16_t kStatMenu = 15;
// The intro steps its pause menu from this many frames after building it (the fade-in before).
constexpr std::uint32_t kMenuStepsFrom = 41;

// Maxima sit 100 HP and 10 EP above the given values, so unit_of(15, 400, 50) gives 400 of 500 HP
// and 50 of 60 EP. Parts 1, 2 and 3 go in slots 0, 1 and 3, and the other slots hold 0xFFFF.
romkit::UnitSpec unit_of(std::uint16_t kind, std::int32_t hp, std::int32_t ep) {
  romkit::UnitSpec spec;
  spec.kind = kind;
  spec.hp = hp;
  spec.ep = ep;
  spec.max_hp = hp + 100;
  spec.max_ep = ep + 10;
  spec.stat_a = 20;
  spec.stat_b = 16;
  spec.grade = 10;
  spec.parts = {1, 2, 0xFFFF, 3, 0xFFFF, 0xFFFF};
  return spec;
}

// Each bonus fills two bytes: the low byte, then 0xFF for a negative bonus or 0 otherwise. For
// example, -20 becomes EC FF.
std::array<std::uint8_t, 16> member(std::uint8_t alias, std::int8_t hp_bonus, std::int8_t speed_bonus) {
  std::array<std::uint8_t, 16> record{};
  record[2] = alias;
  record[4] = static_cast<std::uint8_t>(hp_bonus);
  record[5] = hp_bonus < 0 ? 0xFF : 0;
  record[6] = static_cast<std::uint8_t>(speed_bonus);
  record[7] = speed_bonus < 0 ? 0xFF : 0;
  return record;
}

}  // namespace

std::vector<romkit::PartyMemberSpec> fixture_party() {
  return {
      {.character = 0, .unit = 0, .slot = 1, .spec = unit_of(15, 400, 50)},
      {.character = 1, .unit = 1, .slot = 4, .spec = unit_of(57, 350, 80)},
      {.character = 2, .unit = 2, .slot = 0, .spec = unit_of(15, 300, 40)},
  };
}

std::vector<std::uint8_t> party_image(std::uint8_t message_speed) { return image_of(fixture_party(), message_speed); }

std::vector<std::uint8_t> armed_party_image(std::uint8_t message_speed) {
  auto members = fixture_party();
  for (auto& m : members) m.spec.parts = {romkit::battle_parts::kSweep, romkit::battle_parts::kLance, 0xFFFF, 3, 0xFFFF, 0xFFFF};
  return image_of(members, message_speed);
}

// The three member records for characters 0 to 2 are written whatever `members` holds, always in
// area 3.
std::vector<std::uint8_t> image_of(const std::vector<romkit::PartyMemberSpec>& members, std::uint8_t message_speed) {
  const std::vector<std::pair<std::uint8_t, std::array<std::uint8_t, 16>>> records{
      {0, member(0x30, 10, 0)}, {1, member(0x31, 0, 20)}, {2, member(0x32, -20, -20)}};
  romkit::GameStateBuilder image;
  image.area(3).party(members, records, message_speed);
  return std::move(image).take();
}

std::vector<std::uint8_t> screens_image(std::uint8_t message_speed) {
  const auto members = fixture_party();
  const std::vector<std::pair<std::uint8_t, std::array<std::uint8_t, 16>>> records{
      {0, member(0x30, 10, 0)}, {1, member(0x31, 0, 20)}, {2, member(0x32, -20, -20)}};
  romkit::GameStateBuilder image;
  image.area(3).party(members, records, message_speed);
  // Characters 3, 4 and 6 get both flag bits, while character 5 gets 0x0002 alone with unit 255.
  constexpr std::uint16_t kInPartyWithUnit = 0x0002 | 0x0008;
  romkit::UnitSpec large = unit_of(21, 500, 60);
  large.size = 2;
  // Zero HP and EP together with flag 0x0800 make the wrecked unit.
  romkit::UnitSpec wrecked = unit_of(20, 0, 0);
  wrecked.flags = 0x0800;
  image.unit(3, large).character(3, kInPartyWithUnit, 3);
  image.unit(4, wrecked).character(4, kInPartyWithUnit, 4);
  image.character(5, 0x0002, 255);
  image.unit(5, unit_of(20, 250, 30)).character(6, kInPartyWithUnit, 5);
  image.unit_count(6);
  // Thirteen bytes from offset 13435 set to 1 and six from 13468 set to 255 give the deck state
  // that the screens expect.
  for (std::size_t k = 0; k < 13; ++k) image.u8(13435 + k, 1);
  for (std::size_t s = 0; s < 6; ++s) image.u8(13468 + s, 255);
  image.item(0, 3).item(3, 1).item(5, 2).item(6, 4);
  return std::move(image).take();
}

// A story number without a record gives a default-constructed request rather than an error.
extraction::BattleRequest story_request(formats::RomImage rom, std::uint8_t number) {
  const auto record = extraction::read_battle_record(rom, number);
  return record ? extraction::BattleRequest::scripted(*record) : extraction::BattleRequest{};
}

extraction::BattleRequest encounter_request(std::uint8_t group, std::uint8_t index) {
  extraction::EncounterEntry entry;
  entry.bytes[0] = group;
  entry.bytes[1] = index;
  // Only bytes 0 and 1 and the first byte of each enemy slot (5, 9, 13, …) are set; every other
  // byte keeps its default.
  for (std::size_t s = 0; s < extraction::kEnemySlots; ++s) entry.bytes[5 + 4 * s] = 0xFF;
  return extraction::BattleRequest::random(entry);
}

namespace {

// This builds a row such as "actor 0/1 command 2 plan part 3 side 1 [0 2] hp [400 - …] rng …".
// Without a current entry the row starts at " command". Results are added only in phase 28, and
// each result is three digits for flag bits 0x1, 0x2 and 0x8000.
std::string turn_row(const game::Battle& b) {
  std::string row;
  if (const auto who = b.current_entry()) row = fmt::format("actor {}/{}", who->side, who->slot);
  row += fmt::format(" command {}", b.command);
  if (b.plan) {
    std::vector<std::uint64_t> slots;
    for (const game::UnitRef& t : b.plan->slots) slots.push_back(t.slot);
    row += fmt::format(" plan part {} side {} [{}]", b.plan->part, b.plan->side, fmt::join(slots, " "));
  }
  if (b.phase == 28) {
    std::vector<std::string> results;
    for (const game::ResultEntry& r : b.results) {
      results.push_back(fmt::format("{}{}{}", (r.flags & 0x1) != 0 ? 1 : 0, (r.flags & 0x2) != 0 ? 1 : 0,
                                    (r.flags & 0x8000) != 0 ? 1 : 0));
    }
    row += fmt::format(" results [{}]", fmt::join(results, " "));
  }
  std::vector<std::string> hp;
  for (const auto& side : b.units) {
    // An empty place prints "-" so every side keeps its column positions.
    for (const auto& place : side) hp.push_back(place ? fmt::format("{}", place->hp) : "-");
  }
  row += fmt::format(" hp [{}] rng {} {}", fmt::join(hp, " "), b.rng.state, b.rng.counter);
  return row;
}

}  // namespace

// The step number is left out of the text, so rows compare by content alone.
std::string TraceRow::text() const {
  return fmt::format("phase {} outcome {} played [{}]", phase, outcome, fmt::join(played, " "));
}

// rom_ is declared before windows_ and battle_, so it is already initialized when both are built
// from it.
BattleRun::BattleRun(std::vector<std::uint8_t> rom, std::span<const std::uint8_t> state,
                     const extraction::BattleRequest& request, std::uint8_t background_a, std::uint8_t background_b,
                     bool scripted)
    : rom_(std::move(rom)), windows_(rom_, "HERO"), battle_(rom_, state, request, background_a, background_b) {
  if (scripted) battle_.set_scripted();
}

base::Expected<void, game::GameError> BattleRun::step(platform::ButtonSet buttons) {
  // The phase before the step decides below whether the step changed it.
  const std::uint8_t before = battle_.phase;
  battle_.set_play_switches(animations_off_, damage_numbers_, false);
  battle_.snapshot_for_draw();
  // A failed step returns before steps_ grows, so it leaves no trace, turn or played entry.
  if (auto stepped = battle_.step(rom_, buttons, windows_); !stepped) return stepped;
  ++steps_;
  TraceRow row{.step = steps_, .phase = battle_.phase, .outcome = static_cast<std::uint8_t>(battle_.outcome)};
  if (const auto song = battle_.take_song_request()) row.played.push_back(*song);
  for (const std::uint16_t sound : battle_.take_sounds()) row.played.push_back(sound);
  // The runners play their cursor and confirm sounds through the windows, as the field would.
  for (const std::uint8_t sound : windows_.take_queued_sounds()) row.played.push_back(sound);
  // played_ keeps every sound, even on steps that add no trace row.
  played_.insert(played_.end(), row.played.begin(), row.played.end());
  // A turn's row once its command is known: guarding (16) or its attack resolved (28).
  if (row.phase != before && (row.phase == 16 || row.phase == 28)) turns_.push_back(turn_row(battle_));
  // Steps that neither change the phase nor play anything leave no trace row, which keeps the
  // trace short.
  if (row.phase != before || !row.played.empty()) trace_.push_back(std::move(row));
  return {};
}

// Each row is one step with its button, or none, followed by its idle steps. The loop checks
// finished() between idle steps and after each row, so nothing is stepped once the battle ends.
base::Expected<void, game::GameError> BattleRun::play(std::span<const LogInput> log) {
  for (const LogInput& input : log) {
    platform::ButtonSet held;
    if (input.button != platform::buttons::none) held.insert(input.button);
    if (auto stepped = step(held); !stepped) return stepped;
    for (std::uint32_t i = 0; i < input.idle && !battle_.finished(); ++i) {
      if (auto stepped = step({}); !stepped) return stepped;
    }
    if (battle_.finished()) break;
  }
  return {};
}

// Reaching the limit still returns success, so callers must check finished() themselves.
base::Expected<void, game::GameError> BattleRun::finish(std::uint32_t limit) {
  for (std::uint32_t i = 0; i < limit && !battle_.finished(); ++i) {
    if (auto stepped = step({}); !stepped) return stepped;
  }
  return {};
}

// released alternates, so a press lasts exactly one step. For example, A at step 1, nothing at
// step 2, and answer() is asked again at step 3. With no `until`, phase != until is always true
// and only the limit or the end stops the loop.
base::Expected<void, game::GameError> BattleRun::finish_answering(std::uint32_t limit,
                                                                  std::optional<std::uint8_t> until) {
  bool released = true;
  for (std::uint32_t i = 0; i < limit && !battle_.finished() && battle_.phase != until; ++i) {
    platform::ButtonSet held;
    if (!released) {
      released = true;
    } else if (const auto press = answer()) {
      held.insert(*press);
      released = false;
    }
    if (auto stepped = step(held); !stepped) return stepped;
  }
  return {};
}

// The checks run in order: a message waiting (state 3), then aiming, then the pending script. The
// first one that applies decides the answer.
std::optional<platform::Button> BattleRun::answer() const {
  const game::Battle& b = battle_;
  if (b.message_wait.state == 3) return platform::buttons::a;
  // Aiming: the part under the cursor, then the area the mode starts on.
  if (b.effects && b.effects->aim_state) {
    const game::AimState& aim = *b.effects->aim_state;
    if (!aim.commands.empty()) return std::nullopt;
    if (aim.state == 7) return platform::buttons::a;
    // On the part list, once the cursor has arrived and the part's window is written.
    if (aim.state != 4 || aim.part_ready != 0 || aim.motions[0].kind != 3) return std::nullopt;
    // The first weapon at the opponents this unit can pay for, going down the list.
    const game::AimPart& part = aim.request.parts[aim.part_cursor % 6];
    // A part counts only with bit 0 of both present and flags set and enough EP; otherwise down
    // moves to the next row. part_cursor % 6 keeps the index inside the six parts.
    const bool usable = (part.present & 1u) != 0 && (part.flags & 0x1u) != 0 && aim.request.ep >= part.ep_cost;
    return usable ? platform::buttons::a : platform::buttons::down;
  }
  if (!b.pending) return std::nullopt;
  // Selector 0 reads runners[0], and any other selector reads runners[1].
  const game::ScriptRunner& runner = b.runners[b.pending->selector == 0 ? 0 : 1];
  const game::ScriptWait wait = runner.wait();
  if (b.pending->selector == 0 && b.pending->script == kStatMenu && wait == game::ScriptWait::Choice) {
    const base::ByteReader image(b.state_image);
    std::uint16_t row = 0;
    // The scan stops at the first stat below 200, with a failed read counting as 0, and never
    // passes the last row. For example, values 200 and then 150 give row 1.
    while (row + 1u < game::kStatScreenOffsets.size() && image.u16(game::kStatScreenOffsets[row]).value_or(0) >= 200) {
      ++row;
    }
    if (runner.cursor() == row) return platform::buttons::a;
    // The cursor moves one row per press toward the target, with A only once it is there.
    return runner.cursor() < row ? platform::buttons::down : platform::buttons::up;
  }
  if (wait == game::ScriptWait::KeyWait || wait == game::ScriptWait::PageWait || wait == game::ScriptWait::Choice) {
    return platform::buttons::a;
  }
  return std::nullopt;
}

namespace {

namespace pb = platform::buttons;

// Answers the battle's questions as a player would, one press and one release at a time; the presses
// it made form the run's button log.
class Answerer {
 public:
  // retreat_at is compared against stats.rounds, so 0 retreats at the first round menu.
  Answerer(std::uint32_t retreat_at, bool fight_first) : retreat_at_(retreat_at), fight_first_(fight_first) {}

  // A call that follows a press returns nothing held, which makes the release. Only a pending
  // script with selector 0 is answered.
  platform::ButtonSet next(const game::Battle& b) {
    platform::ButtonSet held;
    if (!released_) {
      released_ = true;
      return held;
    }
    // A Fight leaves the aiming with B once the part list waits: the unit is asked again.
    if (b.effects && b.effects->aim_state) {
      const game::AimState& aim = *b.effects->aim_state;
      const bool waits = aim.commands.empty() && aim.state == 4 && aim.part_ready == 0 && aim.motions[0].kind == 3;
      // Outside the waiting part list nothing is pressed, so the aiming can move its cursor first.
      return waits ? press(pb::b, 'B') : held;
    }
    const auto& menu = b.runners[0];
    if (!b.pending || b.pending->selector != 0) return held;
    // A message box of the ending that waits for a key.
    if (menu.wait() == game::ScriptWait::KeyWait) return press(pb::a, 'K');
    if (menu.wait() != game::ScriptWait::Choice) return held;
    // L once at the first round menu: the readouts show, and the image keeps the preference.
    if (!readouts_asked_ && b.phase == 3) {
      readouts_asked_ = true;
      return press(pb::l, 'L');
    }
    const std::uint16_t script = b.pending->script;
    std::uint64_t row = 0;
    if (script == 0 || script == 24) {
      row = 0;  // the intro menu: Fight
    } else if (script == 3 || script == 25) {
      // Row 2 (Retreat) is chosen once stats.rounds reaches retreat_at; before that, row 0
      // (Fight).
      row = b.stats.rounds >= retreat_at_ ? 2 : 0;
    } else if (script == 4 || script == 26) {
      row = fight_first_ && !fought_ ? 0 : 1;
      // fought_ is set only when the cursor is already on row 0, that is, when the A for Fight is
      // about to be pressed, so every later prompt picks row 1.
      if (row == 0 && menu.cursor() == 0) fought_ = true;
    } else {
      return held;
    }
    // The marks v, ^ and A record each press in the order it was made, and become Fight::log.
    if (menu.cursor() < row) return press(pb::down, 'v');
    if (menu.cursor() > row) return press(pb::up, '^');
    return press(pb::a, 'A');
  }
  std::string take_log() { return std::move(log_); }

 private:
  // Clearing released_ makes the next call to next() return an empty set, which is the release.
  platform::ButtonSet press(platform::Button button, char mark) {
    platform::ButtonSet held;
    held.insert(button);
    released_ = false;
    log_.push_back(mark);
    return held;
  }

  std::uint32_t retreat_at_;
  bool fight_first_ = false;
  bool fought_ = false;
  bool readouts_asked_ = false;
  bool released_ = true;
  std::string log_;
};

// Only runners[0] is checked and the selector is not.
bool menu_waits(const game::Battle& b, std::initializer_list<std::uint16_t> scripts) {
  return b.pending && std::find(scripts.begin(), scripts.end(), b.pending->script) != scripts.end() &&
         b.runners[0].wait() == game::ScriptWait::Choice;
}

// The condition of each of kFightMoments, in that order.
using Moment = std::function<bool(const game::Battle&)>;
// The tests are built once, and their index order must match kFightMoments because
// fight_story_battle pairs them by index.
const std::array<Moment, kFightMoments.size()>& moment_tests() {
  static const std::array<Moment, kFightMoments.size()> tests{
      [](const game::Battle& b) { return b.phase == 32 && b.intro_scene == 22 && b.intro_mark == 6; },
      [](const game::Battle& b) { return b.phase == 3 && menu_waits(b, {3, 25}); },
      [](const game::Battle& b) {
        // Needs readout 0 shown and bit 0x10 of state byte 1 set.
        return b.phase == 3 && b.drawn.readouts[0].shown == 1 && (b.state_image[1] & 0x10) != 0;
      },
      [](const game::Battle& b) { return b.phase == 13 && menu_waits(b, {4}); },
      [](const game::Battle& b) {
        // Holds only with exactly one damage number on screen, at age 3.
        return b.phase == 29 && b.drawn.damage_numbers.size() == 1 && b.drawn.damage_numbers[0].age == 3;
      },
      [](const game::Battle& b) {
        return std::any_of(b.drawn.hit_effects.begin(), b.drawn.hit_effects.end(),
                           [](const game::HitEffect& e) { return e.variant && e.age == 24; });
      },
      [](const game::Battle& b) { return b.phase == 37 && b.fade_timer == 12; },
  };
  return tests;
}

platform::ButtonSet only(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

// A null screen gives false, so callers can wait for a screen that does not exist yet.
template <typename Screen>
bool list_waits(const Screen* s) {
  return s != nullptr && s->wait == 0 && s->menu_runner.wait() == game::ScriptWait::Choice;
}

}  // namespace

base::Expected<Fight, game::GameError> fight_story_battle(std::vector<std::uint8_t> rom, std::uint32_t retreat_at,
                                                          const gba::WindowSkin& skin,
                                                          const game::TextRenderer& renderer, std::uint32_t limit,
                                                          const FightOptions& options) {
  // The request is read before rom is moved into the run, which is why this comes first.
  const auto request = story_request(rom, 0);
  Fight fight;
  fight.run = std::make_unique<BattleRun>(std::move(rom), party_image(2), request, request.background(),
                                          request.background(), true);
  BattleRun& run = *fight.run;
  // Damage numbers are always on here; only animations follow the options.
  run.set_switches(options.animations_off, true);
  Answerer answerer(retreat_at, options.fight_first);
  std::array<bool, kFightMoments.size()> drawn{};
  for (std::uint32_t i = 0; i < limit && !run.battle().finished(); ++i) {
    // A failed step returns only its error, and the frames drawn so far are dropped.
    if (auto stepped = run.step(answerer.next(run.battle())); !stepped) return base::unexpected(stepped.error());
    if (options.watch) options.watch(run);
    for (std::size_t m = 0; m < kFightMoments.size(); ++m) {
      // Each moment is drawn at most once, at the first step where its test holds. Several moments
      // can be drawn after the same step.
      if (drawn[m] || !moment_tests()[m](run.battle())) continue;
      drawn[m] = true;
      FightFrame shot{.moment = kFightMoments[m], .step = run.steps(), .frame = platform::Frame(240, 160, platform::Rgb{})};
      run.battle().draw(shot.frame, run.windows(), skin, renderer);
      fight.frames.push_back(std::move(shot));
    }
  }
  fight.log = answerer.take_log();
  return fight;
}

// done() is checked before every step and once more after the limit, so a limit of 0 only tests
// done(). A failed step returns false.
bool ScreenDriver::until(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    if (!run_.step({})) return false;
  }
  return done();
}

// The button is held for two steps and then released for one; && stops at the first failed step.
bool ScreenDriver::press(platform::Button b) { return run_.step(only(b)) && run_.step(only(b)) && run_.step({}); }

bool ScreenDriver::at_intro_menu() const {
  const game::Battle& b = run_.battle();
  return b.intro_scene == 10 && b.pending && b.pending->selector == 0 && b.pending->script == 0 &&
         b.runners[0].wait() == game::ScriptWait::Choice;
}

// After each down press it waits for the choice again, since the menu may stop waiting for a while
// before the next press would count.
bool ScreenDriver::choose(std::size_t row) {
  if (!until([&] { return at_intro_menu(); })) return false;
  for (std::size_t i = 0; i < row; ++i) {
    if (!press(platform::buttons::down)) return false;
    if (!until([&] { return run_.battle().runners[0].wait() == game::ScriptWait::Choice; })) return false;
  }
  return press(platform::buttons::a);
}

bool ScreenDriver::formation_press(platform::Button b) {
  return until([&] { return list_waits(run_.battle().formation_screen.get()); }) && press(b);
}

bool ScreenDriver::slot_press(platform::Button b) {
  // Only the formation screen's wait is checked here; its list runner is not.
  return until([&] { return run_.battle().formation_screen && run_.battle().formation_screen->wait == 0; }) && press(b);
}

bool ScreenDriver::deck_press(platform::Button b) {
  return until([&] { return list_waits(run_.battle().battle_menu.get()); }) && press(b);
}

bool ScreenDriver::menu_takes_keys() const {
  const game::Battle& b = run_.battle();
  // Keys are refused until kMenuStepsFrom frames after intro_mark, while the fade-in runs.
  if (b.intro_scene != 18 || !b.pause_menu || b.frame_count < b.intro_mark + kMenuStepsFrom) return false;
  const game::Menu& menu = *b.pause_menu;
  const game::ScriptWait wait = menu.runner.wait();
  return menu.pending_frames == 0 && (wait == game::ScriptWait::Choice || wait == game::ScriptWait::KeyWait);
}

bool ScreenDriver::menu_press(platform::Button b) { return until([&] { return menu_takes_keys(); }) && press(b); }

}  // namespace battle_run
