// Random and mutated byte strings through every text decoder: no crash, no read past the input
// (each input lives in its own heap block of exactly its size, so the sanitizer sees any overrun),
// and every position handed back stays inside the input.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "formats/script.hpp"
#include "formats/sjis.hpp"
#include "formats/text.hpp"
#include "formats/tokens.hpp"
#include "romkit/text.hpp"

namespace {

constexpr int kRounds = 20000;

// Valid strings to mutate, so the decoders get past their first bytes.
std::vector<std::vector<std::uint8_t>> seeds() {
  romkit::ScriptWriter a;
  a.open_window(0, 1, 0, 1, 14, 28, 6).message_start().text(U"\u3042\u30A2").new_line().hero_name();
  a.window(1).number(0x0A, 0x35).glyph(0x41).message_end().wait_input(1, true).end();
  romkit::ScriptWriter b;
  b.set_register(1, 2).switch_table(1, {8, 10}).call(3).jump(4).compare_immediate(0, 1, 2, 3).end();
  romkit::ScriptWriter c;
  c.set_flag(5, true).test_flag(1, 5).arithmetic_register(1, 1, 2).play_sound(61).message(U"\uFF21").end();
  return {a.bytes(), b.bytes(), c.bytes()};
}

void exercise(std::span<const std::uint8_t> data, std::size_t start) {
  if (const auto text = formats::decode_game_text(data)) {
    ASSERT_LE(text->bytes_used, data.size());
    ASSERT_GE(text->bytes_used, 1u);
  }
  // Step instructions from `start` as the engine does, switching to tokens inside a message.
  std::size_t at = start;
  bool in_message = false;
  for (int steps = 0; steps < 64 && at < data.size(); ++steps) {
    if (in_message) {
      const auto token = formats::decode_message_token(data, at);
      if (!token) break;
      ASSERT_GT(token->next, at);
      ASSERT_LE(token->next, data.size());
      in_message = !std::holds_alternative<formats::MessageToken::End>(token->value.kind);
      at = token->next;
    } else {
      const auto instruction = formats::decode_script_instruction(data, at);
      if (!instruction) break;
      ASSERT_GT(instruction->next, at);
      ASSERT_LE(instruction->next, data.size());
      in_message = std::holds_alternative<formats::ScriptInstruction::MessageStart>(instruction->value.kind);
      at = instruction->next;
    }
  }
  (void)formats::sjis_decode_lossy(data);
  (void)formats::parse_translated_text(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

TEST(TextDecodersRandom, SurviveRandomAndMutatedBytes) {
  std::mt19937 rng(20261214);
  const auto base = seeds();
  const std::string token_alphabet = "{}name:window+var0123456789\n-x";
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::uint8_t> bytes;
    switch (round % 3) {
      case 0: {  // random bytes, biased towards the codes below 0x40
        bytes.resize(rng() % 48);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 2 ? rng() % 0x40 : rng() % 256);
        break;
      }
      case 1: {  // a valid string with a few bytes changed, dropped or cut
        bytes = base[rng() % base.size()];
        for (int m = 0, n = 1 + static_cast<int>(rng() % 4); m < n && !bytes.empty(); ++m) {
          const std::size_t at = rng() % bytes.size();
          switch (rng() % 3) {
            case 0:
              bytes[at] = static_cast<std::uint8_t>(rng());
              break;
            case 1:
              bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
              break;
            default:
              bytes.resize(at);
              break;
          }
        }
        break;
      }
      default: {  // translated-text lookalikes
        bytes.resize(rng() % 40);
        for (auto& b : bytes) {
          b = rng() % 8 ? static_cast<std::uint8_t>(token_alphabet[rng() % token_alphabet.size()])
                        : static_cast<std::uint8_t>(rng());
        }
        break;
      }
    }
    // An exactly sized heap block: one byte past it is a sanitizer error.
    auto block = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    const std::span<const std::uint8_t> data(block.get(), bytes.size());
    exercise(data, bytes.empty() ? 0 : rng() % (bytes.size() + 1));
    if (HasFatalFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

}  // namespace
