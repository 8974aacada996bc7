/*
 * Fills per-scanline offsets from constant segment tables chosen by a backdrop number.
 * scanline_segments maps the backdrop to its table, and an unknown backdrop gets an empty span,
 * which changes nothing. apply_scanline_effect walks the segments in array order. Mode 2 and mode
 * 3 add to the offsets already there, in wrapping 32-bit arithmetic. Any other mode first advances
 * the caller-owned raster_state and then overwrites offsets from the wave table. Order matters
 * wherever segments overlap.
 */
#include "gba-runtime/ppu/scanline.hpp"

namespace gba {
namespace {

using S = ScanlineSegment;

// Drifting bands: mode 2 moves lines first..last by m a frame, mode 3 line first + k by m + o k.
constexpr S drift(std::uint64_t first, std::uint64_t last, std::int32_t m) { return S{2, 0, first, last, m, 0, 0, 0}; }
// The m and o fields take the same positions as in drift, after mode, a zero and the line range.
constexpr S slope(std::uint64_t first, std::uint64_t last, std::int32_t m, std::int32_t o) {
  return S{3, 0, first, last, m, o, 0, 0};
}

constexpr std::array<S, 2> k3{drift(56, 63, 8192), slope(64, 127, 33536, 768)};
constexpr std::array<S, 2> k4{drift(72, 79, 12288), slope(80, 127, 21504, 1024)};
constexpr std::array<S, 2> k5{drift(85, 95, 4096), slope(96, 127, 13056, 768)};
constexpr std::array<S, 2> k6{drift(54, 104, 24576), slope(105, 127, 34816, 2048)};
constexpr std::array<S, 2> k7{drift(72, 112, 12288), slope(113, 127, 22528, 2048)};
constexpr std::array<S, 3> k8{drift(85, 91, 4096), drift(92, 113, 8192), slope(114, 127, 21504, 1024)};
constexpr std::array<S, 1> k9{S{0, 0, 0, 127, 0, 0, 1, 2}};
constexpr std::array<S, 2> k12{drift(46, 95, 24576), slope(96, 127, 34816, 2048)};
constexpr std::array<S, 2> k13{drift(71, 103, 12288), slope(104, 127, 22528, 2048)};
constexpr std::array<S, 3> k14{drift(85, 95, 4096), drift(96, 114, 12288), slope(115, 127, 22528, 2048)};
constexpr std::array<S, 3> k15{S{1, 10, 32, 79, 32, 0, 32, 2}, drift(64, 79, 12288), slope(80, 127, 43008, 2048)};
constexpr std::array<S, 3> k16{S{1, 10, 32, 79, 32, 0, 32, 2}, drift(71, 111, 12288), slope(112, 127, 26624, 2048)};
constexpr std::array<S, 2> k18{drift(79, 95, 24576), slope(96, 127, 34816, 2048)};
constexpr std::array<S, 2> k19{drift(96, 103, 12288), slope(104, 127, 22528, 2048)};
constexpr std::array<S, 2> k20{drift(103, 110, 4096), slope(111, 127, 30720, 2048)};
constexpr std::array<S, 4> k30{drift(0, 23, 12288), slope(59, 74, 512, 512), drift(75, 91, 8192),
                               slope(92, 127, 9216, 1024)};
// The first segment sets its lines outright, and the later slope then adds onto the lines they
// share. Reordering the array would lose that part of the slope.
constexpr std::array<S, 5> k33{S{1, 9, 24, 74, 32, 0, 32, 4}, drift(0, 23, 12288), slope(59, 74, 512, 512),
                               drift(75, 91, 8192), slope(92, 127, 9216, 1024)};
constexpr std::array<S, 2> k36{drift(72, 81, 4096), slope(82, 127, 4864, 768)};
constexpr std::array<S, 1> k39{slope(86, 127, 4864, 768)};
constexpr std::array<S, 2> k42{drift(52, 89, 8192), slope(90, 127, 13312, 1024)};
constexpr std::array<S, 1> k45{drift(0, 127, 8192)};
constexpr std::array<S, 6> k48{drift(0, 8, 16384),  drift(9, 22, 12288), drift(23, 32, 8192),
                               drift(33, 39, 4096), drift(61, 84, 8192), slope(85, 127, 9216, 1024)};
constexpr std::array<S, 2> k51{drift(110, 120, 4096), drift(121, 143, 65536)};

// Adds in wrapping 32-bit arithmetic.
void add(std::int32_t& line, std::uint32_t amount) noexcept {
  line = static_cast<std::int32_t>(static_cast<std::uint32_t>(line) + amount);
}

}  // namespace

// Several backdrops share one table. Any number not listed returns an empty span.
std::span<const ScanlineSegment> scanline_segments(std::uint8_t backdrop) noexcept {
  switch (backdrop) {
    case 3:
      return k3;
    case 4:
      return k4;
    case 5:
      return k5;
    case 6:
      return k6;
    case 7:
      return k7;
    case 8:
      return k8;
    case 9:
    case 10:
    case 11:
      return k9;
    case 12:
      return k12;
    case 13:
      return k13;
    case 14:
      return k14;
    case 15:
      return k15;
    case 16:
    case 17:
      return k16;
    case 18:
      return k18;
    case 19:
      return k19;
    case 20:
      return k20;
    case 30:
    case 31:
    case 32:
      return k30;
    case 33:
    case 34:
    case 35:
      return k33;
    case 36:
    case 37:
    case 38:
      return k36;
    case 39:
    case 40:
    case 41:
      return k39;
    case 42:
    case 43:
    case 44:
      return k42;
    case 45:
    case 46:
    case 47:
      return k45;
    case 48:
    case 49:
    case 50:
      return k48;
    case 51:
    case 52:
    case 53:
      return k51;
    default:
      return {};
  }
}

void apply_scanline_effect(std::span<const std::uint16_t> wave, std::uint8_t backdrop,
                           std::span<std::int32_t, kScanlines> line_offsets, std::uint8_t& raster_state) noexcept {
  for (const ScanlineSegment& s : scanline_segments(backdrop)) {
    // Ends past the last scanline are clamped. A segment whose first line lies beyond the clamp
    // runs no iterations.
    const std::uint64_t last = s.last < kScanlines ? s.last : kScanlines - 1;
    if (s.mode == 2) {
      for (std::uint64_t line = s.first; line <= last; ++line) add(line_offsets[line], static_cast<std::uint32_t>(s.m));
    } else if (s.mode == 3) {
      for (std::uint64_t line = s.first; line <= last; ++line) {
        const std::uint32_t k = static_cast<std::uint32_t>(line - s.first);
        add(line_offsets[line], static_cast<std::uint32_t>(s.m) + static_cast<std::uint32_t>(s.o) * k);
      }
    } else {
      // Advanced once per such segment on each call, wrapping at 256. It lives in the caller, so
      // it carries over from frame to frame.
      raster_state = static_cast<std::uint8_t>(raster_state + static_cast<std::uint8_t>(s.step));
      for (std::uint64_t line = s.first; line <= last; ++line) {
        // The wave position steps by o2 per line, counted from line s.m, and wraps to 0-255.
        // Positions past the end of `wave` read as 0.
        const std::uint64_t at =
            (raster_state + static_cast<std::uint64_t>(s.o2) * (line - static_cast<std::uint64_t>(s.m))) & 0xFFu;
        // Wave entries are signed offsets.
        const std::int32_t value = at < wave.size() ? static_cast<std::int16_t>(wave[at]) : 0;
        // Mode 1 shifts the value left by shift, masked to 0-31. Other modes shift right by four,
        // arithmetically, then left by 16. For example, -32 becomes -2 and then -131072.
        const std::uint32_t shifted = s.mode == 1 ? static_cast<std::uint32_t>(value) << (s.shift & 31)
                                                  : static_cast<std::uint32_t>(value >> 4) << 16;
        // Assigned, not added, so any earlier segment's effect on these lines is replaced.
        line_offsets[line] = static_cast<std::int32_t>(shifted);
      }
    }
  }
}

}  // namespace gba
