#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "extraction/pictures.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/lz77.hpp"
#include "formats/rom.hpp"
#include "game-core/game/crawl.hpp"
#include "platform/video.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/pictures.hpp"

// The input writes a scrolling-text sequence of its own into the fixture cartridge and patches the
// crawl picture's and the two crawl sprites' entries and the blocks they point at; then the scene
// is built, stepped until it is done (or, for some inputs, until it has been drawn in its ending)
// and drawn once. It must never read outside its data, and must be done within the bound its
// sequence allows: 50 steps, each entry's rise until its lowest line is gone (or, for the last, its
// first line at y 64) and 2 steps between entries, and the 818 of the ending. Speeds are raised to
// at least 16 pixels a step (speeds that skip an entry stay) so that a run lasts a few hundred steps
// besides the ending; slow speeds are the unit tests' part. The patched bytes are restored
// afterwards, so the images are built once.
//
//   byte 0      bit 0 revision 0, bit 1 run the ending to its end
//   byte 1      the number of entries, modulo 9
//   then 28 bytes an entry (the sequence's own layout), then 4-byte patches: anchor, two bytes of
//   distance (modulo 1024), the new value.

namespace {

namespace pictures = romkit::picture_offsets;
namespace graphics = romkit::battle_graphics_offsets;

constexpr std::size_t kEntryBytes = 28;
constexpr std::size_t kMaxEntries = 8;
constexpr std::uint32_t kFastest = 0x100000;
constexpr std::uint32_t kDrawnStep = 60;
constexpr std::uint64_t kRise = std::uint64_t{160 + 16 * 19 + 1} << 16;  // the lowest line to above y 1

std::vector<std::uint8_t>& image(romkit::Revision revision) {
  static std::vector<std::uint8_t> r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  static std::vector<std::uint8_t> r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

std::size_t moved(romkit::Revision revision, std::size_t offset) {
  return revision == romkit::Revision::R0 ? romkit::revision0_offset(offset) : offset;
}

// The entries the scene reads and, through their pointers, the blocks behind them.
std::vector<std::size_t> build_anchors(romkit::Revision revision) {
  const auto& rom = image(revision);
  std::vector<std::size_t> entries{moved(revision, pictures::kPictureATiles + 12 * 53),
                                   moved(revision, pictures::kPictureAColours + 12 * 53)};
  std::vector<std::size_t> sprites;
  for (const std::size_t n : {game::TextCrawl::kCornerSprite, game::TextCrawl::kTextSprite}) {
    sprites.push_back(moved(revision, graphics::battle_sprite_entry(graphics::kEffectSprites, n)));
  }
  std::vector<std::size_t> anchors = entries;
  anchors.insert(anchors.end(), sprites.begin(), sprites.end());
  const auto follow = [&](std::size_t at) {
    if (const auto target = formats::read_rom_pointer(rom, at)) anchors.push_back(*target);
  };
  for (const std::size_t entry : entries) follow(entry);
  for (const std::size_t entry : sprites) {
    for (std::size_t k = 0; k < 4; ++k) follow(entry + 4 * k);
  }
  return anchors;
}

const std::vector<std::size_t>& anchors(romkit::Revision revision) {
  static const std::vector<std::size_t> r0 = build_anchors(romkit::Revision::R0);
  static const std::vector<std::size_t> r1 = build_anchors(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// Reading the picture (two LZ77 blocks) costs more than the rest of building the scene, so it is
// read once from the unpatched image and again only for an input that writes a byte it reads: the
// two 12-byte table entries (pointers and palette address) and the blocks they point at.
struct PictureRead {
  std::optional<extraction::CrawlPicture> picture;
  std::vector<std::pair<std::size_t, std::size_t>> reads;  // [first, last) byte ranges
};

PictureRead read_picture_once(romkit::Revision revision) {
  const auto& rom = image(revision);
  const formats::RomImage view(rom);
  PictureRead read{extraction::read_crawl_picture(view, game::TextCrawl::kPicture), {}};
  for (const std::size_t table : {pictures::kPictureATiles, pictures::kPictureAColours}) {
    const std::size_t entry = moved(revision, table + 12 * game::TextCrawl::kPicture);
    read.reads.emplace_back(entry, entry + 12);
    const auto target = formats::read_rom_pointer(rom, entry);
    if (!target || *target >= rom.size()) continue;
    const auto block = formats::decompress_lz77(std::span<const std::uint8_t>(rom).subspan(*target));
    read.reads.emplace_back(*target, block ? *target + block->consumed : rom.size());
  }
  return read;
}

const PictureRead& picture_read(romkit::Revision revision) {
  static const PictureRead r0 = read_picture_once(romkit::Revision::R0);
  static const PictureRead r1 = read_picture_once(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

void put(std::vector<std::uint8_t>& rom, std::size_t at, std::uint8_t value,
         std::vector<std::pair<std::size_t, std::uint8_t>>& undo) {
  if (at >= rom.size()) return;
  undo.emplace_back(at, rom[at]);
  rom[at] = value;
}

std::uint64_t bound(std::span<const extraction::CrawlStep> sequence) {
  std::uint64_t steps = game::TextCrawl::kFirstEntryStep + game::TextCrawl::kEndingSteps + 1;
  for (const extraction::CrawlStep& entry : sequence) {
    if (game::crawl_entry_skipped(entry)) continue;
    steps += kRise / entry.speed + 1 + 2;
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  auto& rom = image(revision);
  const std::size_t count = std::min<std::size_t>(data[1] % (kMaxEntries + 1), (size - 2) / kEntryBytes);

  std::vector<std::pair<std::size_t, std::uint8_t>> undo;
  const std::size_t sequence_at = moved(revision, pictures::kCrawlSequence);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, kEntryBytes> entry{};
    std::copy_n(data + 2 + kEntryBytes * i, kEntryBytes, entry.begin());
    if (entry[0] == 0xFF) entry[0] = 0;  // not the end yet
    std::uint32_t speed = static_cast<std::uint32_t>(entry[4] | entry[5] << 8 | entry[6] << 16) |
                          static_cast<std::uint32_t>(entry[7]) << 24;
    if (speed != 0 && speed < 0x80000000u) speed |= kFastest;
    for (std::size_t k = 0; k < 4; ++k) entry[4 + k] = static_cast<std::uint8_t>(speed >> (8 * k));
    for (std::size_t k = 0; k < kEntryBytes; ++k) put(rom, sequence_at + kEntryBytes * i + k, entry[k], undo);
  }
  put(rom, sequence_at + kEntryBytes * count, 0xFF, undo);

  const auto& targets = anchors(revision);
  for (std::size_t at = 2 + kEntryBytes * count; at + 4 <= size; at += 4) {
    if (data[at] >= targets.size()) continue;
    const std::size_t distance = static_cast<std::size_t>(data[at + 1] | data[at + 2] << 8) % 1024;
    put(rom, targets[data[at]] + distance, data[at + 3], undo);
  }

  {
    const formats::RomImage view(rom);
    const PictureRead& once = picture_read(revision);
    const bool picture_written = std::any_of(undo.begin(), undo.end(), [&](const auto& written) {
      return std::any_of(once.reads.begin(), once.reads.end(), [&](const auto& range) {
        return written.first >= range.first && written.first < range.second;
      });
    });
    game::TextCrawl crawl(
        picture_written ? extraction::read_crawl_picture(view, game::TextCrawl::kPicture) : once.picture,
        extraction::read_effect_sprite(view, game::TextCrawl::kCornerSprite),
        extraction::read_effect_sprite_sized(view, game::TextCrawl::kTextSprite, game::TextCrawl::kTextAnimations),
        extraction::read_crawl_sequence(view).value_or(std::vector<extraction::CrawlStep>{}));
    const std::uint64_t limit = bound(crawl.sequence);
    static platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    // Drawn once, as the ending begins with the last entry's lines in view (or the picture alone).
    bool drawn = false;
    while (!crawl.done()) {
      if (crawl.frame_count >= limit) base::fatal("the scrolling text runs past its bound");
      crawl.advance();
      static_cast<void>(crawl.take_cues());
      if (!drawn && crawl.state == game::CrawlState::Ending && crawl.frame_count >= kDrawnStep) {
        drawn = true;
        crawl.snapshot();
        crawl.draw(frame);
        // The rest of the ending (some 800 steps) only counts down, fades and moves the corner
        // sprite: half the inputs skip it.
        if ((data[0] & 2) == 0) break;
      }
    }
  }

  for (auto it = undo.rbegin(); it != undo.rend(); ++it) rom[it->first] = it->second;
  return 0;
}
