// The event commands' messages and rewards: dialogue and table messages on their runners, the
// flag object's reward and its opening.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "extraction/assets.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/event.hpp"
#include "game-core/menu/menu_lists.hpp"

namespace game {

namespace {

namespace state = formats::state;

// Four or more active objects on screen keep dialogue windows from closing quickly.
constexpr std::size_t kCrowdedScreen = 4;  // objects on screen that keep message windows slow
constexpr std::size_t kLargeCells = 3;     // tiles
constexpr std::uint8_t kStockCap = 99;
constexpr std::uint8_t kPartCap = 9;
// A stock byte holding this value is never raised by raise_stock.
constexpr std::uint8_t kUntouchable = 255;
constexpr std::uint32_t kMoneyCap = 9'999'999;
// The window slot that receives the money amount's digits.
constexpr std::uint8_t kMoneyWindow = 1;
// Added to a Name reward's index to get its script number in the "name" table.
constexpr std::uint64_t kNameScriptOffset = 1;
// Added to a SecondName reward's index in the same "name" table. For example, index 3 runs script
// 244.
constexpr std::uint64_t kSecondNameScriptOffset = 241;
constexpr std::uint64_t kOpenRow = 1;
constexpr std::uint16_t kChestTagSound = 70;
constexpr std::uint16_t kOpenSound = 72;
// A flag object whose sprite carries this tag plays kChestTagSound when opened; any other plays
// kOpenSound.
constexpr std::string_view kChestTag = "tb00";

// Raises a stock byte by one up to the cap; a byte at 255 stays.
void raise_stock(std::vector<std::uint8_t>& image, std::size_t array, std::size_t kinds, std::uint64_t n,
                 std::uint8_t cap) {
  // An index past the kinds or past the image leaves the image unchanged. For example, with cap
  // 99, a byte at 98 becomes 99 and one at 99 stays 99.
  if (n >= kinds || array + n >= image.size()) return;
  std::uint8_t& b = image[array + n];
  if (b == kUntouchable) return;
  b = static_cast<std::uint8_t>(std::min<unsigned>(b + 1u, cap));
}

// Returns the first saved runner for the table. Its position is the handle that register_handover
// and message_source store.
std::optional<std::size_t> runner_for_table(const std::vector<ScriptRunner>& runners, std::string_view table) {
  for (std::size_t i = 0; i < runners.size(); ++i) {
    if (runners[i].table() == table) return i;
  }
  return std::nullopt;
}

// A handover index outside the saved list counts as no source.
const ScriptRunner* handover_source(const EventContext& ctx) {
  const auto& handover = ctx.records.register_handover;
  if (handover && *handover < ctx.records.saved_runners.size()) return &ctx.records.saved_runners[*handover];
  return nullptr;
}

}  // namespace

base::Expected<void, GameError> start_message_on(ScriptRunner& runner, const ScriptRunner* source, std::uint64_t n) {
  // Starting clears r0-r7, so the handed-over set is copied in afterwards.
  if (auto started = runner.start(n); !started) {
    return base::unexpected(GameError(GameError::Script{std::move(started.error())}));
  }
  // A runner that is its own source is not copied onto itself after start. Otherwise it copies the
  // source's saved registers into both its live and saved sets, plus both window numbers.
  if (source != nullptr && source != &runner) {
    runner.registers() = source->saved();
    runner.saved() = source->saved();
    runner.set_current_window(source->current_window());
    runner.set_text_window(source->text_window());
  }
  return {};
}

// The saved runner named by message_source when that index is valid; otherwise the dialogue
// runner.
const ScriptRunner& current_message_runner(const EventContext& ctx) {
  const auto& source = ctx.records.message_source;
  if (source && *source < ctx.records.saved_runners.size()) return ctx.records.saved_runners[*source];
  return ctx.dialogue_runner;
}

void start_dialogue_message(EventContext& ctx, std::uint64_t thread, std::uint16_t script) {
  // Message windows close fast in a quiet room of large cells.
  bool quick = false;
  // Only threads below the room thread, with a field whose cells are at least 3 tiles, can close
  // quickly. For example, 3 shown objects → quick; 4 → slow.
  if (thread < EventRunner::kRoomThread && ctx.field && ctx.field->scene.cell_size >= kLargeCells) {
    const Field& f = *ctx.field;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < f.off_screen.size() && i < f.objects.size(); ++i) {
      if (f.off_screen[i] == 0 && f.objects[i].active != 0) ++shown;
    }
    quick = shown < kCrowdedScreen;
  }
  ctx.dialogue_runner.set_quick_close(quick);
  const ScriptRunner* source = handover_source(ctx);
  // The handover is used once: it is cleared before starting, so it is gone even when the start
  // fails.
  ctx.records.register_handover.reset();
  if (auto started = start_message_on(ctx.dialogue_runner, source, script); !started) {
    ctx.report(std::move(started.error()));
  }
}

void start_table_message(EventContext& ctx, std::string_view table, std::uint16_t script) {
  auto& runners = ctx.records.saved_runners;
  auto index = runner_for_table(runners, table);
  // A table that fails to load and a table that is absent are reported as different text errors.
  // Neither starts a message.
  if (!index) {
    auto strings = extraction::load_text_table(ctx.rom, table);
    if (!strings) {
      ctx.report(GameError(GameError::Text{to_string(strings.error())}));
      return;
    }
    if (!*strings) {
      ctx.report(GameError(GameError::Text{fmt::format("no script table {}", table)}));
      return;
    }
    // A newly loaded table gets its own runner at the end of the saved list.
    runners.emplace_back(std::string(table), std::move(**strings));
    index = runners.size() - 1;
  }
  const ScriptRunner* source = handover_source(ctx);
  // The handed-over set is copied now, before the list may grow again.
  const ScriptRunner& from = source != nullptr ? *source : ctx.dialogue_runner;
  const auto saved = from.saved();
  const std::uint8_t current = from.current_window();
  const std::uint8_t text = from.text_window();
  // Taken only after emplace_back, because growing the vector could invalidate an earlier
  // reference.
  ScriptRunner& runner = runners[*index];
  // The handover points at this runner even if its start fails. message_source is updated only
  // after a successful start.
  ctx.records.register_handover = *index;
  if (auto started = runner.start(script); !started) {
    ctx.report(GameError(GameError::Script{std::move(started.error())}));
    return;
  }
  runner.registers() = saved;
  runner.saved() = saved;
  runner.set_current_window(current);
  runner.set_text_window(text);
  ctx.records.message_source = *index;
}

RewardValue current_reward(const EventContext& ctx) {
  const std::uint64_t o = ctx.records.reward_override;
  // Override layout: the low byte is the kind. A Part's value is in bits 16–31, Money's in bits
  // 32–63, and every other kind's in bits 8–15. For example, a Part override 0x120000 | kind gives
  // value 18. A kind beyond Nothing yields no reward.
  if ((o & 0xFF) != kNoRewardOverride) {
    const auto kind = static_cast<std::uint8_t>(o & 0xFF);
    if (kind > static_cast<std::uint8_t>(RewardKind::Nothing)) return {};
    const auto k = static_cast<RewardKind>(kind);
    if (k == RewardKind::Part) return {k, (o >> 16) & 0xFFFF};
    if (k == RewardKind::Money) return {k, o >> 32};
    return {k, (o >> 8) & 0xFF};
  }
  if (!ctx.records.flag_object) return {};
  // Without an override, the flag object's ROM reward applies. The first present field wins, in
  // the order item, name, part, second name, money.
  const auto reward = extraction::read_reward(ctx.rom, ctx.records.flag_object->number);
  if (!reward) return {};
  if (reward->item) return {RewardKind::Item, *reward->item};
  if (reward->name_index) return {RewardKind::Name, *reward->name_index};
  if (reward->part) return {RewardKind::Part, *reward->part};
  if (reward->second_name_index) return {RewardKind::SecondName, *reward->second_name_index};
  if (reward->money > 0) return {RewardKind::Money, static_cast<std::uint64_t>(reward->money)};
  return {};
}

void grant_reward(EventContext& ctx) {
  const RewardValue r = current_reward(ctx);
  auto& image = ctx.state_image;
  switch (r.kind) {
    case RewardKind::Item:
      raise_stock(image, state::kCoreStock, state::kCoreKinds, r.value, kStockCap);
      break;
    case RewardKind::Name:
      // A Name reward sets its flag byte to 1, whatever it held.
      if (r.value < state::kXolthDataCount && state::kXolthData + r.value < image.size()) {
        image[state::kXolthData + r.value] = 1;
      }
      break;
    case RewardKind::Part:
      raise_stock(image, state::kPartStock, state::kPartKinds, r.value, kPartCap);
      break;
    case RewardKind::SecondName:
      raise_stock(image, state::kItemCounts, state::kItemKinds, r.value, kStockCap);
      break;
    case RewardKind::Money: {
      // For example, holding 9,999,990 and receiving 50 leaves 9,999,999.
      const std::uint64_t m = std::min<std::uint64_t>(r.value, kMoneyCap);
      // Money a save already holds past the cap stays: a reward never lowers it.
      if (ctx.live.money < kMoneyCap) {
        ctx.live.money = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{ctx.live.money} + m, kMoneyCap));
      }
      // The amount's digits go into the reward message's window, full width.
      for (const char32_t d : collect_fullwidth_digits(std::to_string(r.value))) ctx.windows.put_char(kMoneyWindow, d);
      break;
    }
    case RewardKind::Nothing:
      break;
  }
}

void show_reward_name(EventContext& ctx) {
  const RewardValue r = current_reward(ctx);
  switch (r.kind) {
    case RewardKind::Item:
      return start_table_message(ctx, "item", static_cast<std::uint16_t>(r.value));
    case RewardKind::Name:
      return start_table_message(ctx, "name", static_cast<std::uint16_t>(r.value + kNameScriptOffset));
    case RewardKind::Part:
      return start_table_message(ctx, "part", static_cast<std::uint16_t>(r.value));
    case RewardKind::SecondName:
      return start_table_message(ctx, "name", static_cast<std::uint16_t>(r.value + kSecondNameScriptOffset));
    case RewardKind::Money:
    // Money and Nothing start no message.
    case RewardKind::Nothing:
      return;
  }
}

void open_flag_object(EventContext& ctx) {
  bool chest = false;
  // The open animation plays only when the flag object's index lies inside the field's objects.
  // The sound plays in every case, with kOpenSound when there is no such object.
  if (ctx.records.flag_object && ctx.field && ctx.records.flag_object->object < ctx.field->objects.size()) {
    MapObject& o = ctx.field->objects[static_cast<std::size_t>(ctx.records.flag_object->object)];
    o.anim_row = kOpenRow;
    o.restart_animation();
    chest = o.sprite && o.sprite->tag == kChestTag;
  }
  play_sound(ctx, chest ? kChestTagSound : kOpenSound);
}

}  // namespace game
