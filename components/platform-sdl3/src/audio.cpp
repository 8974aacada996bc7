/*
 * Plays interleaved signed 16-bit stereo samples on the default playback device. open_audio takes
 * a reference on SDL's audio subsystem, checks the rate, and opens and resumes a device stream. It
 * hands that pair to AudioOutput inside Stream. push_samples then queues sample data, and
 * queued_frames reports how much still waits. A moved-from AudioOutput has no Stream, so both
 * calls treat it as closed.
 */
#include "platform-sdl3/audio.hpp"

#include "platform_impl.hpp"

namespace platform_sdl3 {

struct AudioOutput::Stream {
  Subsystem audio;
  // Opened on the default playback device by itself; destroying it closes that device.
  AudioStreamPtr stream;
};

AudioOutput::AudioOutput(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;
AudioOutput::~AudioOutput() {
  if (stream_) stream_->stream.reset();  // before the subsystem it lives in
}

std::uint32_t AudioOutput::queued_frames() const {
  if (!stream_) return 0;
  const int bytes = SDL_GetAudioStreamQueued(stream_->stream.get());
  if (bytes <= 0) return 0;
  // Each frame is two channels of two bytes, so 4 bytes: 4002 queued bytes report 1000 frames, and
  // the partial frame is dropped.
  return static_cast<std::uint32_t>(bytes) / 4;
}

base::Expected<void, PlatformError> AudioOutput::push_samples(std::span<const std::int16_t> samples) {
  if (samples.empty()) return {};
  if (!stream_) return failure("the audio output is closed");
  // SDL takes the byte count, twice the sample count, as an int; this bound keeps the doubling
  // within int.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
    return failure(fmt::format("{} samples are too many for one push", samples.size()));
  }
  if (!SDL_PutAudioStreamData(stream_->stream.get(), samples.data(), static_cast<int>(samples.size() * 2))) {
    return sdl_failure();
  }
  return {};
}

base::Expected<AudioOutput, PlatformError> SdlPlatform::open_audio(std::uint32_t rate) {
  auto out = std::make_unique<AudioOutput::Stream>();
  out->audio = Subsystem(SDL_INIT_AUDIO);
  if (!out->audio.ok()) return sdl_failure();
  if (rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return failure(fmt::format("audio rate {} is out of range", rate));
  }
  const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, static_cast<int>(rate)};
  out->stream.reset(SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr));
  if (!out->stream) return sdl_failure();
  if (!SDL_ResumeAudioStreamDevice(out->stream.get())) return sdl_failure();
  return AudioOutput(std::move(out));
}

}  // namespace platform_sdl3
