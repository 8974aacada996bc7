/*
 * Builds up to eight command lists from the input through a byte cursor, then runs them on an
 * event runner inside world_fuzz::run_patched over the patched cartridge image. Each list may open
 * only lists built before it, and a flag per list records whether it, or anything it opens, loads
 * maps, so that loops and repeats never rebuild a field on every pass. The state image starts as
 * the new game's, gets 16 input bytes and may be resized, and a field is loaded from it when
 * possible. The shared Fixture outlives each input: its flags are cleared before the run and its
 * sound driver is stopped after it.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "extraction/new_game.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event.hpp"
#include "game-core/game/event_makers.hpp"
#include "gba-runtime/apu/tables.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// Command lists built from the input run on the event runner over a state image from the input
// (maybe short) and a field of map 4 or the marker's hall, with the cartridge patched near their
// maps, objects, exits, return points and the room objects that a command loads. Lists are built
// leaves first (a list opens only lists built before it), threads are started from the input, and
// a bounded number of ticks and sweeps follows.

namespace {

namespace at = romkit::world_offsets;
namespace room = romkit::first_room;
namespace ev = game::ev;
using game::CommandList;
using game::EventCommand;

// Each revision's image is built on the first call with both revisions together, from the nine
// table offsets below, and kept for every later input.
world_fuzz::Image& image(romkit::Revision revision) {
  // Strides are the tables' entry sizes: 28 bytes a map, 8 an object entry, 4 an exit, 32 a
  // sprite; the first six name map 4 and the marker's hall.
  static constexpr std::array<std::size_t, 9> kTables{
      at::kMapTable + 28 * 4,
      at::kMapTable + 28 * room::kMarkerMap,
      at::kObjectTable + 8 * 4,
      at::kObjectTable + 8 * room::kMarkerMap,
      at::kExitTable + 4 * 4,
      at::kExitTable + 4 * room::kMarkerMap,
      at::kReturnPoints,
      room::kRoomObjects,
      at::kSpriteTable + 32 * room::kMarkerSprite,
  };
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// What the commands reach besides the field and the image, built once from an unpatched cartridge.
struct Fixture {
  // Always revision 1, whatever the input's revision bit; the driver below shares ownership of
  // these bytes.
  std::shared_ptr<const std::vector<std::uint8_t>> rom =
      std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(romkit::Revision::R1));
  game::Windows windows{formats::RomImage(*rom), "HERO"};
  game::ScriptRunner dialogue{"dialogue", **extraction::load_text_table(formats::RomImage(*rom), "dialogue")};
  gba::SoundDriver driver{rom, gba::game_sound_config(formats::RomImage(*rom))};
  game::HookList hooks;
  // Copied for each input at the top of the state set-up, so input writes never reach this
  // template.
  std::vector<std::uint8_t> new_game = *extraction::new_game_state(formats::RomImage(*rom));
  std::unique_ptr<game::GameScreens> screens = game::placeholder_screens();
};

// Built on the first input only; its windows, hooks and driver carry over between inputs.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Reads the input from a cursor; past its end every byte is 0.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  // Past the end it returns 0 without moving, so a short input still yields complete lists: count
  // 1, and each list then has 0 commands.
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  // Reinterprets the byte as signed, e.g. 0xFF gives -1.
  std::int64_t small() { return static_cast<std::int8_t>(next()); }
};

constexpr std::size_t kLists = 8;
// Lengths come from `% (kCommands + 1)`, so a list holds 0 to 6 commands.
constexpr std::size_t kCommands = 6;
constexpr std::size_t kTicks = 12;
constexpr std::uint32_t kPassBudget = 256;

// Condition commands take a prefix or suffix of 0 to 4 of these through `first(a % 5)` or `last(b
// % 5)`.
inline constexpr std::uint16_t kFlags[] = {30, 33, 287, 500};
inline constexpr std::size_t kWatchers[] = {1, 2, 99};
inline constexpr game::CellPair kCells[] = {{1, 1}, {300, 2}, {5, 5}};

// Plain truncating casts: u8(300) is 44.
constexpr std::uint8_t u8(std::uint64_t v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint16_t u16(std::uint64_t v) { return static_cast<std::uint16_t>(v); }
constexpr std::int32_t i32(std::int64_t v) { return static_cast<std::int32_t>(v); }

// One command from the input; the lists it opens are among `built`, and `heavy` learns whether one
// of them loads maps. Loops and repeats open only lists without map loads, whose every pass would
// build a field.
EventCommand command(Bytes& in, const std::vector<CommandList>& built, const std::vector<bool>& loads, bool& heavy) {
  // Consumes a byte only when some list is built. A light request that lands on a map-loading list
  // gets an empty list instead of another pick; otherwise `heavy` picks up that list's flag.
  const auto list = [&](bool light) -> CommandList {
    if (built.empty()) return {};
    const std::size_t n = in.next() % built.size();
    if (light && loads[n]) return {};
    heavy = heavy || loads[n];
    return built[n];
  };
  // C++ remainder keeps the sign, so objects run from -7 to 7; e.g. byte 0xF7 is -9, and -9 % 8 is
  // -1.
  const auto object = [&] { return static_cast<game::ObjectRef>(in.small() % 8); };
  // Both operands are read before the selector, so every command consumes at least three bytes,
  // plus any for lists and objects.
  const std::uint64_t a = in.next();
  const std::uint64_t b = in.next();
  const std::int64_t sa = static_cast<std::int8_t>(a);
  const std::int64_t sb = static_cast<std::int8_t>(b);
  // The room objects' address in the cartridge's bus space (0x08000000 is where the GBA maps the
  // cartridge); case 32 adds b to reach up to 255 bytes past it.
  const auto room_objects = static_cast<std::uint32_t>(0x08000000 + room::kRoomObjects);
  switch (in.next() % 64) {
    case 0:
      return ev::start_thread(list(false), a % 20);
    case 1:
      return ev::end_thread();
    case 2:
      return ev::stop_thread(a % 20);
    case 3:
      return ev::block(list(false));
    case 4:
      // Count 0 to 5, and a light list so that no pass loads maps.
      return ev::repeat(list(true), u16(a % 6));
    case 5:
      return ev::loop(list(true));
    case 6:
      return ev::if_player_in_area(u8(a & 1), a % 8, b % 8, u8(b & 1), b % 4, a % 12, list(false), list(false));
    case 7:
      return ev::if_flags(std::span(kFlags).first(a % 5), std::span(kFlags).last(b % 5), list(false), list(false));
    case 8:
      return ev::if_companion_slot(list(false), list(false), a % 4);
    case 9:
      return ev::if_marked(list(false), list(false), u8(a));
    case 10:
      return ev::if_map_area(list(false), list(false), u8(a % 4));
    case 11:
      // Up to 255 shifted by up to 15 bits, so the tested value spans 0 to 8355840.
      return ev::if_state_byte(list(false), list(false), a << (b % 16));
    case 12:
      return ev::if_marker_shown(list(false), list(false));
    case 13:
      // a is the high byte and b the low byte of the cell code.
      return ev::if_cell_under_player(list(false), list(false), u16(a << 8 | b));
    case 14:
      return ev::if_seen_by_object(std::span(kWatchers).first(a % 4), list(false), list(false));
    case 15:
      return ev::if_unit_of_kind(list(false), list(false), static_cast<std::uint32_t>(a));
    case 16:
      return ev::if_formation(list(false), list(false), u8(a));
    case 17:
      return ev::sleep(static_cast<std::uint32_t>(a % 4));
    case 18:
      return ev::pause_all(static_cast<std::uint32_t>(a % 4));
    case 19:
      return ev::wait_object_idle(object());
    case 20:
      return ev::wait_object_frame(object(), a % 50);
    case 21:
      return ev::wait_animation_end(object());
    case 22:
      return ev::wait_any_flag(std::span(kFlags).first(a % 5));
    case 23:
      return ev::wait_player_in_rect(i32(sa * 4), i32(sb * 4), 0, 200);
    case 24:
      return ev::set_fade(u8(a));
    case 25:
      return (a & 1) != 0 ? ev::fade_out_stepwise(u16(b)) : ev::fade_in_stepwise(u16(b));
    case 26:
      return (a & 1) != 0 ? ev::start_fade_in() : ev::start_slow_fade_in();
    case 27:
      return (a & 1) != 0 ? ev::fade_out_then_resume() : ev::fade_out_after(u8(b % 4));
    case 28:
      // Steps of 262144 (1 << 18): sa of -2 scrolls by -524288.
      return ev::scroll_camera(i32(sa * 262144), i32(sb * 262144));
    case 29:
      return ev::warp(a % 12, sb % 6, sa % 6, u8(b));
    case 30:
      return ev::warp_to_return_point();
    case 31:
      return ev::warp_through_exit();
    case 32:
      return ev::load_room_objects(sa % 3, sb % 3, 4, a % 8, room_objects + static_cast<std::uint32_t>(b));
    case 33:
      return ev::load_room_objects_quiet(-1, -1, a % 12, b % 8, room_objects);
    case 34:
      return ev::show_party_scene(u8(a % 16));
    case 35:
      return ev::set_exit_override(a % 3, b % 8, a % 8, 0, b % 12, a % 12);
    case 36:
      return ev::set_return_point(u8(a));
    case 37:
      return ev::play_exit_sound();
    case 38:
      // sa % 5 is -4 to 4, so targets run from -5 to 3.
      return ev::walk_to(sa % 5 - 1, sb % 5 - 1, object(), ev::fixed(1), u8(a % 3), u8(b % 2));
    case 39:
      return ev::walk(object(), i32(sa), i32(sb), i32(static_cast<std::int64_t>(b % 5) - 2),
                      static_cast<std::uint32_t>(a % 9), u8(a & 1));
    case 40:
      return ev::face(object(), a % 6);
    case 41:
      return (a & 1) != 0 ? ev::hide(object()) : ev::show(object());
    case 42:
      return ev::nudge(object(), i32(sa), i32(sb));
    case 43:
      return ev::place_at(sa, sb, object());
    case 44:
      // Both coordinates are the same negative value, 0 down to -4.
      return ev::place_at(-static_cast<std::int64_t>(a % 5), -static_cast<std::int64_t>(a % 5), object());
    case 45:
      return (a & 1) != 0 ? ev::play_animation_once(object(), b % 4) : ev::play_animation(object(), b % 4);
    case 46:
      return ev::hold_frame(object(), b);
    case 47:
      return ev::jump_to_frame(object(), b);
    case 48:
      return ev::snap_to_cell(object());
    case 49:
      return ev::set_animation_speed(object(), static_cast<std::int8_t>(sb % 4));
    case 50:
      // Odd a picks the marker sprite, whose table entry is among the patched tables.
      return ev::set_sprite(object(), (a & 1) != 0 ? room::kMarkerSprite : b);
    case 51:
      return (a & 1) != 0 ? ev::step_back(ev::fixed(1), u8(b % 3)) : ev::walk_player_by(sa, sb, ev::fixed(2), 0);
    case 52:
      return ev::place_at_random(std::span(kCells).first(a % 4), object());
    case 53:
      return ev::set_cell_size(a % 6);
    case 54:
      return (a & 1) != 0 ? ev::face_player_to_object() : ev::place_on_object(object(), object());
    case 55:
      return ev::place_near_player(object(), i32(sa % 4), i32(sb % 4));
    case 56:
      return ev::walk_near_player(object(), i32(sa % 3), i32(sb % 3), i32(static_cast<std::int64_t>(b % 5)), u8(a & 1));
    case 57:
      return ev::set_behaviour(object(), b % 8);
    case 58:
      return ev::store_object_cell(object());
    case 59:
      return (a & 1) != 0 ? ev::mark(u8(b)) : ev::mark_name(u8(b));
    case 60:
      return (a & 1) != 0 ? ev::set_water_passable(u8(b & 1)) : ev::reset_state_counter();
    case 61:
      switch (b % 8) {
        case 0:
          return ev::add_character_group(u8(a % 12));
        case 1:
          return ev::join_party_list(u8(a % 5));
        case 2:
          return ev::leave_party_list(u8(a % 5));
        case 3:
          return ev::form_starting_party(u8(a % 4));
        case 4:
          return ev::companion_leaves(a % 3);
        case 5:
          return ev::clear_companion_slots();
        case 6:
          return ev::refresh_companion_flags();
        default:
          return ev::clear_companion_flag(a % 3);
      }
    case 62:
      switch (b % 6) {
        case 0:
          return ev::play_music(u16(a % 8));
        case 1:
          return ev::play_sound(u16(a % 8));
        case 2:
          return ev::save_music();
        case 3:
          return ev::restore_music();
        case 4:
          return ev::play_map_music();
        default:
          return ev::wait_song_end(u16(a % 8));
      }
    case 63:
      // The boxes: scenes, shops and battles (a touch battle needs a touch, which the input may set).
      switch (b % 7) {
        case 0:
          return ev::play_cutscene(u8(a % 24));
        case 1:
          return ev::play_text_crawl();
        case 2:
          return ev::open_shop(u8(a % 4), u8(a >> 2));
        case 3:
          return ev::open_counter_shop();
        case 4:
          return ev::start_touch_battle();
        case 5:
          return ev::start_story_battle(u8(a % 44));
        default:
          return ev::finish_touch_battle();
      }
    default:
      return ev::set_flag(kFlags[a % 4], u8(b & 1));
  }
}

// Commands that build maps, objects or sprites; used to taint lists and, through `list(true)`, to
// keep them out of loops and repeats.
bool loads_maps(const EventCommand& c) {
  switch (c.code()) {
    case game::cmd::Warp::kCode:
    case game::cmd::WarpToReturnPoint::kCode:
    case game::cmd::WarpThroughExit::kCode:
    case game::cmd::LoadRoomObjects::kCode:
    case game::cmd::LoadRoomObjectsQuiet::kCode:
    case game::cmd::ShowPartyScene::kCode:
    case game::cmd::SetSprite::kCode:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  Fixture& f = fixture();
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  return world_fuzz::run_patched(image(revision), data, size, [&](formats::RomImage rom) {
    // The cursor starts at the fifth byte and drives everything from here on.
    Bytes in{data + 4, size - 4};
    // Lists, leaves first; a list that loads maps taints every list that opens it.
    std::vector<std::vector<EventCommand>> lists;
    std::vector<CommandList> built;
    std::vector<bool> loads;
    // At least one list, so `built` is never empty when threads pick from it below.
    const std::size_t count = 1 + in.next() % kLists;
    // Reserved to the final count, so `lists` never reallocates while entries of `built` are taken
    // from its elements.
    lists.reserve(count);
    for (std::size_t l = 0; l < count; ++l) {
      std::vector<EventCommand> list;
      bool heavy = false;
      const std::size_t length = in.next() % (kCommands + 1);
      for (std::size_t c = 0; c < length; ++c) {
        // Only the lists already in `built` are visible, so list nesting can never form a cycle.
        list.push_back(command(in, built, loads, heavy));
        heavy = heavy || loads_maps(list.back());
      }
      lists.push_back(std::move(list));
      built.push_back(lists.back());
      loads.push_back(heavy);
    }

    // The state image: the new game's, bytes from the input, maybe cut short.
    std::vector<std::uint8_t> state = f.new_game;
    for (int i = 0; i < 16; ++i) {
      // A big-endian offset from two bytes, wrapped to the image: bytes 0x01 0x02 write at 258 %
      // size.
      const std::size_t where = (static_cast<std::size_t>(in.next()) << 8 | in.next()) % state.size();
      state[where] = in.next();
    }
    // One time in four, the image becomes 0 to 16320 bytes (byte times 64), cutting it short or
    // padding with zeros.
    if ((in.next() & 3) == 0) state.resize(in.next() * std::size_t{64});

    std::array<std::uint16_t, formats::state::kStoryFlagBytes / 2> no_flags{};
    // Windows persist in the fixture, so flags from an earlier input are cleared first.
    f.windows.load_flags(no_flags);
    game::AreaEnemies enemies;
    const std::uint64_t map = (in.next() & 1) != 0 ? room::kMarkerMap : room::kMap;
    std::optional<game::Field> field;
    const std::uint64_t x = in.next() % 12u;
    const std::uint64_t y = in.next() % 12u;
    // A failed load leaves `field` empty; every later use checks it.
    if (auto loaded = game::load_field(rom, state, f.windows, enemies, map, x, y, 0)) {
      field = std::move(*loaded);
    }
    game::EventRecords records;
    // A braced list reads its two bytes left to right: object first, then its second value.
    if ((in.next() & 1) != 0) records.front_event = game::FrontEventRecord{in.next() % 12u, in.next() % 3u};
    if ((in.next() & 1) != 0) records.current_object = in.next() % 8u;
    // An odd byte sets a touch whose object is that byte % 12, which the touch-battle commands may
    // need.
    if (const std::uint8_t touch_byte = in.next(); (touch_byte & 1) != 0) {
      records.battle_touch = game::BattleTouch{true, touch_byte % 12u};
      records.last_battle_object = in.next() % 12u;
      records.last_battle_outcome = in.next() % 4u;
    }
    std::uint8_t touch = 0;
    std::uint8_t white = 0;
    std::uint8_t flash = 0;
    bool camera = true;
    game::LiveProgress live;
    game::FieldBoxes boxes;
    // Reports success without opening anything.
    const game::ShopOpener no_shop = [](std::uint8_t, std::uint8_t) -> base::Expected<void, game::GameError> {
      return {};
    };
    game::EventContext ctx{std::nullopt, rom,    field,      f.windows, f.dialogue, records, touch, white,
                           flash,        camera, f.driver,   f.hooks,   state,      enemies, 0,     0,
                           live,         boxes,  *f.screens, no_shop};

    game::EventRunner runner;
    // A loop that never yields spins to the budget on every tick of every thread: a small budget
    // reaches the same give-up path at a fraction of the cost.
    runner.run_budget = kPassBudget;
    // Every thread but the last gets a list with one chance in two (pick under 128).
    for (std::size_t t = 0; t < game::EventRunner::kThreads - 1; ++t) {
      const std::uint8_t pick = in.next();
      if (pick < 128) runner.start_thread(t, built[pick % built.size()]);
    }
    // The room thread always runs the last list, the only one that may open all the others, and it
    // runs once before any tick.
    runner.threads[game::EventRunner::kRoomThread] = game::ScriptThread::started(built.back());
    runner.run_thread(game::EventRunner::kRoomThread, ctx);
    for (std::size_t tick = 0; tick < kTicks; ++tick) {
      const std::uint8_t how = in.next();
      // The step count follows the tick, for the context and the field alike.
      ctx.step = static_cast<std::uint16_t>(tick);
      if (field) field->step_counter = static_cast<std::uint16_t>(tick);
      static_cast<void>(runner.tick((how & 1) != 0, ctx));
      // Threads and the field thread run only while the runner is not waiting.
      if (runner.wait.is_none()) {
        runner.run_threads_from(0, ctx);
        runner.run_when_due(game::EventRunner::kFieldThread, ctx);
      }
      runner.tick_thread_one(ctx);
      // Bit 1 of the tick byte also moves the field's objects, when a field exists.
      if ((how & 2) != 0 && field) static_cast<void>(field->step_objects({}));
    }
    // The driver is shared by all inputs, so its players are stopped before the next input starts.
    f.driver.stop_all_players();
  });
}
