#pragma once

// Sound output: one stream on the default playback device, fed by pushes from the main thread.

#include <cstdint>
#include <memory>
#include <span>

#include "base/expected.hpp"
#include "platform-sdl3/error.hpp"

namespace platform_sdl3 {

// Signed 16-bit stereo, left then right, at the rate it was opened with. Dropping it closes the
// stream and its device.
class AudioOutput {
 public:
  struct Stream;
  explicit AudioOutput(std::unique_ptr<Stream> stream);
  AudioOutput(AudioOutput&&) noexcept;
  AudioOutput& operator=(AudioOutput&&) noexcept;
  ~AudioOutput();

  // Stereo frames waiting to be played; 0 when that cannot be told.
  std::uint32_t queued_frames() const;
  // Appends interleaved samples; an empty push succeeds at once.
  [[nodiscard]] base::Expected<void, PlatformError> push_samples(std::span<const std::int16_t> samples);

 private:
  std::unique_ptr<Stream> stream_;
};

}  // namespace platform_sdl3
