// The text cut-scenes: their timelines, loading, stepping and drawing.

#include <algorithm>
#include <array>
#include <limits>

#include "battle_shared.hpp"
#include "extraction/tellan_text.hpp"
#include "game-core/battle/cutscene.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/sprite.hpp"

namespace game {

namespace {

// Cut-scene 0: four shots, each a flash (with its sound), a burst and a round flying off.
constexpr std::array<std::uint32_t, 4> kJolts0{181, 192, 217, 228};
// Each pause frame already reached takes one step off the far layer's scroll count in far_offset.
// From frame 164 on, that layer stays one step behind.
constexpr std::array<std::uint32_t, 1> kPauses0{164};

// The three events share the shot's position and start on frames `frame`, `frame + 1` and `frame +
// 2`.
constexpr std::array<TimelineEvent, 3> shot(std::int32_t frame, std::int32_t x, std::int32_t y) {
  return {{
      {0, 0, 0, frame, x, y, 1, 123, 188},
      {0, 0, 0, frame + 1, x, y, 0, 0, 189},
      {1, 0, 9, frame + 2, x, y, 0, 0, 167},
  }};
}

// Flattens the four shots into one array, with shot k filling entries 3k to 3k + 2. For example,
// the shot at frame 216 fills entries 6 to 8. Each shot starts one frame before a jolt in kJolts0
// (180 before 181), so the screen shakes on the frame after each flash.
constexpr std::array<TimelineEvent, 12> events0() {
  std::array<TimelineEvent, 12> out{};
  // Each row is {frame, x, y}.
  constexpr std::array<std::array<std::int32_t, 3>, 4> kShots{
      {{180, 91, 55}, {191, 91, 66}, {216, 69, 54}, {227, 69, 65}}};
  for (std::size_t k = 0; k < kShots.size(); ++k) {
    const auto three = shot(kShots[k][0], kShots[k][1], kShots[k][2]);
    for (std::size_t e = 0; e < three.size(); ++e) out[3 * k + e] = three[e];
  }
  return out;
}

// Cut-scene 1: ten shots, each a still flash with its sound and a round leaving a frame later.
constexpr std::array<TimelineEvent, 20> events1() {
  // Each row is {frame, x, y}. Row k makes events 2k and 2k + 1, and the second is placed 2 pixels
  // right and 5 up. For example, the first row gives a second event at (109, 50) on frame 187.
  constexpr std::array<std::array<std::int32_t, 3>, 10> kShots{{{186, 107, 55},
                                                                {198, 104, 55},
                                                                {210, 102, 58},
                                                                {221, 104, 61},
                                                                {232, 107, 61},
                                                                {243, 109, 58},
                                                                {255, 107, 55},
                                                                {267, 104, 55},
                                                                {279, 102, 58},
                                                                {290, 104, 61}}};
  std::array<TimelineEvent, 20> out{};
  for (std::size_t k = 0; k < kShots.size(); ++k) {
    const auto [f, x, y] = kShots[k];
    out[2 * k] = {0, 0, 0, f, x, y, 1, 89, 183};
    out[2 * k + 1] = {1, 1, 10, f + 1, x + 2, y - 5, 0, 0, 156};
  }
  return out;
}

// Built at compile time, so the timelines below can refer to these arrays as constants.
constexpr std::array<TimelineEvent, 12> kEvents0 = events0();
constexpr std::array<TimelineEvent, 20> kEvents1 = events1();

// Indexed by cut-scene number. Cut-scene 1 has no jolts or pauses, so its near layer only slides
// and its far layer scrolls without holding back.
constexpr std::array<Timeline, 2> kTimelines{{
    {kJolts0, kPauses0, kEvents0, 0, 298, 310},
    {{}, {}, kEvents1, 1, 288, 300},
}};

// The script starts on exactly this frame and is then stepped on every later frame before the
// timeline's end.
constexpr std::uint32_t kMessageDelay = 159;  // frames after `start` before the message
constexpr std::uint8_t kWindowKind = 32;
constexpr CellRect kPortraitWindow{0, 14, 6, 6};
constexpr CellRect kMessageRect{6, 16, 24, 4};
constexpr std::int32_t kPortraitX = 0;
constexpr std::int32_t kPortraitY = 112;
// The near picture's colours fill palette entries 0 to 63. The far picture's colours fill entries
// 64 up to the end of the palette, and any extra colours are dropped.
constexpr std::size_t kFarColours = 64;  // where picture B's colours go
// Lines from 16 down use the current frame instead.
constexpr std::size_t kTimedLines = 16;  // lines drawn with the previous frame's time
// Pixels a moving event travels right on each frame after its delay.
constexpr std::int32_t kMovePerFrame = 24;

// Every load failure reports only the cut-scene number.
base::Unexpected<CutsceneMissing> missing_cutscene(std::size_t n) { return base::unexpected(CutsceneMissing{n}); }

// The near layer's offset: 176 until 29 frames after the start, then sliding in to 0.
std::int64_t slide(const Timeline& t, std::int64_t n) {
  // The slide begins 29 frames after `start`.
  const std::int64_t from = n - t.start - 29;
  if (from < 0) return 176;
  const std::int64_t k = std::min<std::int64_t>(from, 64);
  // The offset follows (1408 − k²) / 8, clamped at 0. At from = 0 it is 176, at from = 8 it is
  // (1408 − 64) >> 3 = 168, and at from = 37 it is 4. From from = 38 on it is 0, because 38² =
  // 1444 exceeds 1408. The cap of 64 only keeps k² small.
  return std::max<std::int64_t>(1408 - k * k, 0) >> 3;
}

// The sum of every jolt's shake at frame n.
std::int64_t jolt(const Timeline& t, std::int64_t n) {
  std::int64_t sum = 0;
  for (const std::uint32_t e : t.jolts) {
    const std::int64_t at = e;
    if (n < at) continue;
    // A jolt adds 4 on its first two frames, 6 on the next two, and 7 on every frame after that,
    // so jolts pile up for good. With kJolts0 at frame 195, the jolt at 181 gives 7 and the jolt
    // at 192 (3 frames old) gives 6, for a sum of 13. After all four jolts the sum is 28.
    sum += n < at + 2 ? 4 : n < at + 4 ? 6 : 7;
  }
  return sum;
}

// The far layer's whole-pixel offset on screen line i at time `time`.
std::uint32_t far_offset(const Timeline& t, std::size_t i, std::int64_t time) {
  // Counts the frames since `start + 11`, then removes one for each pause already reached, never
  // going below 0.
  std::int64_t s = std::max<std::int64_t>(time - (std::int64_t{t.start} + 11), 0);
  for (const std::uint32_t p : t.pauses) {
    if (p <= time) --s;
  }
  s = std::max<std::int64_t>(s, 0);
  // The speed of the line above.
  const std::int64_t k = i == 0 ? 1 : static_cast<std::int64_t>(i) - 1;
  std::int64_t v = 0x1000;
  if (k >= 72 && k <= 112) {
    v = 0x4000;
  } else if (k >= 113 && k <= 127) {
    v = (k - 100) * 2048;
  }
  const std::int64_t moved = std::min<std::int64_t>(s * v, std::numeric_limits<std::int32_t>::max());
  // Adding 0xFFE000 puts the offset 255 whole pixels plus 0xE000 ahead, and the result is taken
  // modulo 256. For example, s = 0 gives 255, and s = 2 at the default speed gives 0x1000000 >>
  // 16, which is 0 after the mask.
  return ((static_cast<std::uint32_t>(moved) + 0xFFE000u) >> 16) & 0xFFu;
}

// Darkening level for frame b. It is 16 before `start + 20` and from `end` on. It fades in through
// 14, 12 and so on down to 0 over the next eight frames, stays 0 until `fade_out`, then rises
// through 2, 4 and so on, capped at 16 from `fade_out + 7`.
std::uint8_t fade_level(const Timeline& t, std::int64_t b) {
  const std::int64_t start = t.start;
  if (b < start + 20 || b >= t.end) return 16;
  if (b < start + 28) return static_cast<std::uint8_t>(14 - 2 * (b - start - 20));
  if (b < t.fade_out) return 0;
  return static_cast<std::uint8_t>(std::min<std::int64_t>((b - t.fade_out) * 2 + 2, 16));
}

// Tiles are 8 by 8 with one byte per texel, stored row by row. A tile past the end yields index 0,
// which draw_background treats as empty for the near layer.
std::uint8_t texel(const extraction::Tiles8& picture, std::size_t tile, std::size_t column, std::size_t row) {
  if (tile >= picture.count()) return 0;
  return picture.bytes[tile * 64 + row * 8 + column];
}

// Returns null for a sprite that was not loaded, and draw_sprites then skips the event.
const extraction::BattleSprite* sprite_of(const TextCutscene& scene, std::uint16_t number) {
  for (const auto& [n, sprite] : scene.sprites) {
    if (n == number) return &sprite;
  }
  return nullptr;
}

// The frame an event shows at age a, or nothing once a still one has played out.
std::optional<std::size_t> event_frame(const TimelineEvent& e, const extraction::SpriteAnimation& animation,
                                       std::int64_t a) {
  // Ages fall through the step durations. With durations 3 and 2, ages 0 and 1 show step 0, ages 2
  // and 3 show step 1, and from age 4 a still event returns nothing while a moving one keeps the
  // last frame.
  std::int64_t sum = 0;
  for (const auto& step : animation.steps) {
    sum += step.duration;
    if (a + 1 < sum) return step.frame;
  }
  if (e.moving == 0 || animation.steps.empty()) return std::nullopt;
  return animation.steps.back().frame;
}

// `f` is the current frame and `b` the previous one. The output is clipped to 240 by 160.
void draw_background(const TextCutscene& scene, platform::Frame& frame, std::int64_t f, std::int64_t b) {
  const Timeline& t = *scene.timeline;
  const auto near_shift = static_cast<std::uint32_t>(slide(t, b) + jolt(t, b));
  const std::size_t width = std::min<std::size_t>(frame.width, 240);
  const std::size_t height = std::min<std::size_t>(frame.height, 160);
  const extraction::Tiles8& near = scene.near_picture.tiles;
  const extraction::Tiles8& far = scene.far_picture.tiles;
  for (std::size_t i = 0; i < height; ++i) {
    const std::uint32_t o_far = far_offset(t, i, i < kTimedLines ? b : f);
    const std::size_t row = i & 7;
    const bool picture_line = i < kPictureLines;
    platform::Rgb* out = frame.pixels.data() + i * frame.width;
    for (std::size_t j = 0; j < width; ++j) {
      // The near layer is drawn turned left to right.
      const std::uint32_t l = (static_cast<std::uint32_t>(j) + near_shift) & 0xFFFFu;
      std::uint8_t index = 0;
      // Within each 512-pixel wrap, only the first 128 pixels of a picture line come from the
      // picture, mirrored. At l = 0 the texel is column 7 of the row's tile 15. At l = 130, or
      // below the picture lines, tile 0 is repeated.
      if (picture_line && (l & 0x1FFu) <= 127) {
        index = texel(near, 16 * (i >> 3) + 15 - ((l & 0x1FFu) >> 3), 7 - (l & 7u), row);
      } else {
        index = texel(near, 0, l & 7u, row);
      }
      // Index 0 in the near layer lets the far layer show through. The far picture repeats every
      // 128 pixels.
      if (index == 0) {
        const std::uint32_t o = static_cast<std::uint32_t>(j) + o_far;
        index = picture_line ? texel(far, 16 * (i >> 3) + 15 - ((o >> 3) & 15u), 7 - (o & 7u), row)
                             : texel(far, 0, o & 7u, row);
      }
      out[j] = scene.palette[index];
    }
  }
}

// A sprite colour over the background, 15 to 8 in five-bit channels.
platform::Rgb blend(platform::Rgb sprite, platform::Rgb back) {
  const auto channel = [](std::uint8_t s, std::uint8_t g) {
    return gba::widen_channel(std::min(31u, (15u * (s >> 3u) + 8u * (g >> 3u)) >> 4u));
  };
  return {channel(sprite.r, back.r), channel(sprite.g, back.g), channel(sprite.b, back.b)};
}

// `n` is the frame being shown. Each event that has started, has a loaded sprite and a frame in
// range is drawn into the cleared layer. Drawn texels are then blended onto the background.
void draw_sprites(const TextCutscene& scene, platform::Frame& frame, std::int64_t n) {
  const Timeline& t = *scene.timeline;
  const std::int64_t shift = slide(t, n) + jolt(t, n);
  gba::SpriteLayer& layer = scene.sprite_layer;
  layer.clear();
  for (const TimelineEvent& e : t.events) {
    if (e.frame > n) continue;
    const std::int64_t a = n - e.frame;
    const extraction::BattleSprite* sprite = sprite_of(scene, e.sprite);
    if (sprite == nullptr) continue;
    const auto shown = event_frame(e, sprite->first_animation, a);
    if (!shown || *shown >= sprite->frames.size()) continue;
    std::int64_t x = e.x;
    if (e.moving != 0) {
      // Moving events vanish once their lifetime is reached. For example, at age 3 with delay 0,
      // one has moved 72 pixels.
      if (a >= e.lifetime) continue;
      x += kMovePerFrame * std::max<std::int64_t>(a - e.delay, 0);
    }
    // Sprites shift by the same slide and jolt as the near layer, so they stay fixed to it.
    x -= shift;
    if (x < -56 || x > 264 || e.y < -32 || e.y > 160) continue;
    const gba::Palette16 colours = gba::Palette16::from_bgr555(sprite->palette.colors);
    for (const extraction::BattlePiece& piece : sprite->frames[*shown]) {
      gba::draw_sprite(layer, sprite->tiles, colours, gba::sprite_piece_from_bytes(piece.first_tile, piece.bytes),
                       static_cast<std::int32_t>(x), e.y, true);
    }
  }
  // Only rows the layer marked between `top` and `bottom` are copied.
  const std::size_t width = std::min(frame.width, gba::kSpriteLayerWidth);
  const std::size_t bottom = std::min({frame.height, gba::kSpriteLayerHeight, layer.bottom});
  for (std::size_t y = layer.top; y < bottom; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const gba::SpriteTexel& s = layer.at(x, y);
      if (s.drawn != 0) frame.at(x, y) = blend(s.colour, frame.at(x, y));
    }
  }
}

}  // namespace

// Only cut-scenes 0 and 1 have timelines. load_cutscene uses this null test to choose the text
// path.
const Timeline* text_cutscene_timeline(std::size_t n) noexcept {
  return n < kTimelines.size() ? &kTimelines[n] : nullptr;
}

std::string to_string(const CutsceneMissing& e) { return fmt::format("no battle scene {}", e.scene); }

namespace {

// Fails if the timeline, label, either picture, the portrait, any event's sprite or the text table
// cannot be read.
base::Expected<TextCutscene, CutsceneMissing> load_text_cutscene(formats::RomImage rom, std::size_t n) {
  const Timeline* timeline = text_cutscene_timeline(n);
  const auto label = extraction::read_battle_setup_label(rom, n);
  if (timeline == nullptr || !label) return missing_cutscene(n);
  auto near = extraction::read_picture_a(rom, label->picture_a);
  auto far = extraction::read_picture_b(rom, label->picture_b);
  auto portrait = extraction::read_portrait(rom, label->portrait_character, 0);
  if (!near || !far || !portrait) return missing_cutscene(n);
  std::array<std::uint16_t, gba::kPaletteSize> words{};
  std::copy_n(near->colours.begin(), std::min(near->colours.size(), kFarColours), words.begin());
  const std::size_t far_count = std::min(far->colours.size(), words.size() - kFarColours);
  std::copy_n(far->colours.begin(), far_count, words.begin() + kFarColours);
  std::vector<std::pair<std::uint16_t, extraction::BattleSprite>> sprites;
  for (const TimelineEvent& e : timeline->events) {
    // Each sprite number is read once, in the order of its first event.
    if (std::any_of(sprites.begin(), sprites.end(), [&](const auto& s) { return s.first == e.sprite; })) continue;
    auto sprite = extraction::read_animation_sprite(rom, e.sprite);
    if (!sprite) return missing_cutscene(n);
    sprites.emplace_back(e.sprite, std::move(*sprite));
  }
  auto texts = extraction::load_text_table(rom, "battle");
  if (!texts || !*texts) return missing_cutscene(n);
  return TextCutscene{ScriptRunner("battle", std::move(**texts)),
                      std::move(*near),
                      std::move(*far),
                      std::move(*portrait),
                      gba::palette_from_bgr555(words),
                      std::move(sprites),
                      timeline,
                      label->message,
                      0,
                      0};
}

}  // namespace

// Numbers without a text timeline are built as effects cut-scenes from their battle setup.
base::Expected<Cutscene, CutsceneMissing> load_cutscene(formats::RomImage rom, std::size_t n) {
  if (text_cutscene_timeline(n) != nullptr) {
    auto text = load_text_cutscene(rom, n);
    if (!text) return base::unexpected(text.error());
    return Cutscene{std::move(*text)};
  }
  const auto setup = extraction::read_battle_setup(rom, n);
  if (!setup) return missing_cutscene(n);
  auto effects = build_effects_cutscene(rom, *setup, 9);
  if (!effects) return missing_cutscene(n);
  return Cutscene{std::move(*effects)};
}

base::Expected<void, GameError> step_text_cutscene(TextCutscene& scene, formats::RomImage rom,
                                                   platform::ButtonSet buttons, Windows& windows) {
  // The first step sees frame 0.
  if (scene.started != 0) ++scene.frame;
  scene.started = 1;
  const Timeline& t = *scene.timeline;
  const std::uint32_t f = scene.frame;
  // Frame 0 clears the windows and opens the portrait window as 0 and the message window as 1.
  if (f == 0) {
    windows.close(true, 0);
    windows.open(0, kWindowKind, kPortraitWindow.pack(), 0);
    windows.open(1, kWindowKind, kMessageRect.pack(), 1);
    windows.show(false, 0);
  }
  const std::uint32_t message_at = t.start + kMessageDelay;
  if (f == message_at) {
    scene.runner.set_current_window(1);
    scene.runner.set_text_window(1);
    if (auto started = scene.runner.start(scene.message); !started) {
      return base::unexpected(GameError(GameError::Script{std::move(started.error())}));
    }
  }
  // The script is started on the message frame and stepped only on later frames, stopping before
  // `end`.
  if (f > message_at && f < t.end) {
    if (auto stepped = scene.runner.step(rom, buttons, windows); !stepped) {
      return base::unexpected(GameError(GameError::Script{std::move(stepped.error())}));
    }
  }
  for (const TimelineEvent& e : t.events) {
    if (e.has_sound != 0 && e.frame == static_cast<std::int64_t>(f)) windows.play_sound(e.sound);
  }
  // Closes the windows on the last frame before `end`.
  if (f + 1 == t.end) windows.close(true, 0);
  return {};
}

base::Expected<void, GameError> step_cutscene(Cutscene& scene, formats::RomImage rom, platform::ButtonSet buttons,
                                              Windows& windows) {
  // Any cut-scene not holding a text scene must hold an effects scene; std::get throws otherwise.
  if (auto* text = std::get_if<TextCutscene>(&scene.kind)) return step_text_cutscene(*text, rom, buttons, windows);
  return step_effect_cutscene(std::get<EffectsCutscene>(scene.kind), rom, static_cast<std::uint16_t>(buttons.bits),
                              windows);
}

void draw_text_cutscene(const TextCutscene& scene, platform::Frame& frame, const Windows& windows,
                        const gba::WindowSkin& skin, const TextRenderer& renderer) {
  const std::int64_t f = scene.frame;
  // The background and darkening run one frame behind, clamped to 0 on frame 0. Sprites are drawn
  // only from frame 1, using frame f − 1.
  const std::int64_t b = f == 0 ? 0 : f - 1;
  draw_background(scene, frame, f, b);
  if (f >= 1) draw_sprites(scene, frame, f - 1);
  windows.draw(frame, skin, renderer);
  const formats::Picture& portrait = scene.portrait.picture;
  gba::blit_indexed(frame, kPortraitX, kPortraitY, gba::ImageView(portrait.pixels, portrait.width, portrait.height),
                    gba::Palette16::from_bgr555(scene.portrait.palette.colors), true, 0);
  // Darkening comes last, so it covers the windows and portrait too.
  frame.darken(fade_level(*scene.timeline, b));
}

void draw_cutscene(const Cutscene& scene, platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                   const TextRenderer& renderer) {
  if (const auto* text = std::get_if<TextCutscene>(&scene.kind)) {
    draw_text_cutscene(*text, frame, windows, skin, renderer);
    return;
  }
  draw_effect_cutscene(std::get<EffectsCutscene>(scene.kind), frame, windows, skin, renderer);
}

}  // namespace game
