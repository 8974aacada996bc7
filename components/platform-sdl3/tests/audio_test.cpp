/*
 * Checks the audio output a headless platform opens: opening at a given rate, queuing pushed
 * 16-bit samples, refusing a rate out of range, what a moved-from output still accepts, and that a
 * failed open leaves presenting and polling usable.
 */
#include <gtest/gtest.h>

#include "headless.hpp"

namespace {

using testing_support::make_platform;
using testing_support::ok;

TEST(Audio, OpensAtTheDriverRateAndQueuesPushedFrames) {
  auto p = make_platform(8, 6, 1);
  auto audio = p.open_audio(31536);
  ASSERT_TRUE(ok(audio));
  EXPECT_EQ(audio->queued_frames(), 0u);
  // 1056 samples at two samples a frame are 528 frames, the most the queue can hold after this
  // push.
  const std::vector<std::int16_t> samples(1056, 1000);
  ASSERT_TRUE(ok(audio->push_samples(samples)));
  // The device may already have taken some.
  EXPECT_LE(audio->queued_frames(), 528u);
  EXPECT_TRUE(ok(audio->push_samples({})));
  // 0x80000000 is 2147483648, the number the error text names.
  const auto refused = p.open_audio(0x80000000u);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "audio rate 2147483648 is out of range");
}

TEST(Audio, AnEmptyPushNeverReachesTheStream) {
  auto p = make_platform(8, 6, 1);
  auto audio = p.open_audio(31536);
  ASSERT_TRUE(ok(audio));
  // The move leaves the original output without a stream.
  auto moved = std::move(*audio);
  // The moved-from output has no stream: only a push that would call it fails.
  EXPECT_TRUE(ok(audio->push_samples({})));
  const std::int16_t one[2] = {1, 2};
  EXPECT_FALSE(audio->push_samples(one));
  EXPECT_EQ(audio->queued_frames(), 0u);
  EXPECT_TRUE(ok(moved.push_samples(one)));
}

TEST(Audio, WithoutADeviceTheRestKeepsWorking) {
  auto p = make_platform(8, 6, 1);
  // A driver name SDL does not know makes opening the device fail.
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "no-such-driver");
  const auto audio = p.open_audio(31536);
  ASSERT_FALSE(audio);
  EXPECT_FALSE(audio.error().message().empty());
  EXPECT_TRUE(ok(p.present(platform::Frame(8, 6, {}))));
  (void)p.poll_events();
}

}  // namespace
