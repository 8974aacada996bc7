/*
 * Measures LZ77 decompression of a 64 KiB block made by a seeded generator, so every run decodes
 * the same bytes. The block is compressed once, outside the timed loop, and each iteration decodes
 * it again; throughput counts the plain size and `ratio` gives compressed size over plain size.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "formats/lz77.hpp"
#include "romkit/graphics.hpp"

namespace {

// 64 KiB of tile-like data: 4-bpp tiles with repeated rows, runs and some noise, as pictures have.
std::vector<std::uint8_t> tile_like_block() {
  std::vector<std::uint8_t> plain(64 * 1024);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every machine.
    seed = seed * 1103515245u + 12345u;
    const std::size_t tile = i / 32;
    const std::size_t row = (i % 32) / 4;
    // About one byte in eight takes noise; the rest repeat by tile and by half-tile row.
    const bool noisy = (seed >> 16) % 8 == 0;
    plain[i] = noisy ? static_cast<std::uint8_t>(seed >> 24)
                     : static_cast<std::uint8_t>(((tile % 13) * 0x11) ^ (row < 4 ? 0 : 0x21));
  }
  return plain;
}

void BM_DecompressLz77(benchmark::State& state) {
  const auto plain = tile_like_block();
  const auto block = romkit::lz77_compress(plain);
  for (auto _ : state) {
    auto result = formats::decompress_lz77(block);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
  state.counters["ratio"] = static_cast<double>(block.size()) / static_cast<double>(plain.size());
}
BENCHMARK(BM_DecompressLz77);

}  // namespace
