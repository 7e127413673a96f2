#include "door/platform/alsa_speaker.h"

#include <alsa/asoundlib.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned SampleRate = 44100;
constexpr unsigned LatencyMicroseconds = 100'000;
constexpr std::int16_t Amplitude = 9830;  // 30 % of full scale: the speaker's buzz, not a blast
constexpr int HighestSilentHz = 18;       // below the speaker's range: silence, as on the PC
// Silence written as a stream starts, so a real device has a cushion while the thread sleeps.
constexpr auto Cushion = 40ms;
// How often a sounding stream is topped up with what the time passed calls for.
constexpr auto Step = 10ms;
// A stream is stopped only after this much silence, so the gaps between notes stay gaps.
constexpr auto StopAfter = 300ms;

struct ToneChange {
  SteadyClock::time_point At;
  int FrequencyHz = 0;
};

// ALSA reports through a handler of its own; standard error may be the sysop's screen.
void KeepAlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

struct AlsaSpeaker final : SpeakerBackend {
  snd_pcm_t* Pcm = nullptr;
  std::thread Worker;

  // Shared between the door and the worker.
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<ToneChange> Changes;
  bool Closing = false;

  // The worker's own: the wave and where the stream stands on the clock.
  int FrequencyHz = 0;
  double Phase = 0;
  bool Streaming = false;
  SteadyClock::time_point StreamStart;
  std::uint64_t SamplesWritten = 0;
  SteadyClock::time_point SilentSince;
  std::array<std::int16_t, 1024> Samples{};

  void ToneOn(int frequencyHz) override { Post(frequencyHz > HighestSilentHz ? frequencyHz : 0); }
  void ToneOff() override { Post(0); }

  void Post(int frequencyHz) {
    {
      const std::lock_guard<std::mutex> hold(Lock);
      Changes.push_back({SteadyClock::now(), frequencyHz});
    }
    Changed.notify_one();
  }

  void Write(std::size_t count) {
    snd_pcm_sframes_t written = snd_pcm_writei(Pcm, Samples.data(), count);
    if (written < 0) written = snd_pcm_recover(Pcm, static_cast<int>(written), 1);
    static_cast<void>(written);  // a device that fails now stays silent; the door goes on
  }

  // Writes the wave up to the moment given: as many samples as the clock says have passed
  // since the stream started, whatever pace the device keeps (a null or file device takes
  // everything at once).
  void SoundUntil(SteadyClock::time_point until) {
    const auto elapsed = std::chrono::duration<double>(until - StreamStart).count();
    const auto due = static_cast<std::uint64_t>(std::llround(elapsed * SampleRate));
    const double step = static_cast<double>(FrequencyHz) / SampleRate;
    while (SamplesWritten < due) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(due - SamplesWritten, Samples.size()));
      for (std::size_t i = 0; i < count; ++i) {
        Samples[i] = FrequencyHz == 0 ? 0 : (Phase < 0.5 ? Amplitude : static_cast<std::int16_t>(-Amplitude));
        Phase += step;
        if (Phase >= 1.0) Phase -= 1.0;
      }
      Write(count);
      SamplesWritten += count;
    }
  }

  void StartStream(SteadyClock::time_point at) {
    snd_pcm_prepare(Pcm);
    Samples.fill(0);
    const std::size_t cushion = SampleRate * Cushion / 1s;
    for (std::size_t left = cushion; left > 0;) {
      const std::size_t count = std::min(left, Samples.size());
      Write(count);
      left -= count;
    }
    StreamStart = at;
    SamplesWritten = 0;
    Phase = 0;
    Streaming = true;
  }

  void StopStream() {
    snd_pcm_drain(Pcm);  // what was written is heard to its end
    Streaming = false;
  }

  // Takes the changes that are due; the worker then sounds each in its turn.
  std::size_t TakeDue(SteadyClock::time_point now, std::array<ToneChange, 64>& due) {
    std::size_t count = 0;
    while (!Changes.empty() && Changes.front().At <= now && count < due.size()) {
      due[count++] = Changes.front();
      Changes.pop_front();
    }
    return count;
  }

  void Apply(const ToneChange& change) {
    if (!Streaming) {
      if (change.FrequencyHz == 0) return;  // silence while silent: nothing to start
      StartStream(change.At);
    }
    SoundUntil(change.At);
    if (change.FrequencyHz == 0 && FrequencyHz != 0) SilentSince = change.At;
    FrequencyHz = change.FrequencyHz;
  }

  void Run() {
    std::unique_lock<std::mutex> hold(Lock);
    std::array<ToneChange, 64> due;
    for (;;) {
      if (Streaming) {
        Changed.wait_for(hold, Step, [this] { return Closing; });
      } else {
        // A silent stream is stopped: the worker sleeps until the next tone, at no cost.
        Changed.wait(hold, [this] { return Closing || !Changes.empty(); });
      }
      const auto now = SteadyClock::now();
      const std::size_t count = TakeDue(now, due);
      const bool closing = Closing && Changes.empty();
      hold.unlock();
      for (std::size_t i = 0; i < count; ++i) Apply(due[i]);
      if (Streaming) {
        SoundUntil(now);
        if (closing || (FrequencyHz == 0 && now - SilentSince >= StopAfter)) StopStream();
      }
      hold.lock();
      if (closing) return;
    }
  }
};

std::unique_ptr<AlsaSpeaker> Open;

// The worker takes no signal: the door's hang-up and termination signals must cut the
// main thread's waits short.
std::thread StartWorker(AlsaSpeaker& speaker) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread worker([&speaker] { speaker.Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return worker;
}

}  // namespace

SpeakerBackend* OpenAlsaSpeaker(const std::string& device, std::string& error) {
  CloseAlsaSpeaker();
  snd_lib_error_set_handler(KeepAlsaQuiet);
  auto speaker = std::make_unique<AlsaSpeaker>();
  // Opened without waiting: a device another program holds must not hold up the node.
  int result = snd_pcm_open(&speaker->Pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    error = snd_strerror(result);
    return nullptr;
  }
  result = snd_pcm_nonblock(speaker->Pcm, 0);
  if (result == 0) {
    result = snd_pcm_set_params(speaker->Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                SampleRate, 1, LatencyMicroseconds);
  }
  if (result < 0) {
    snd_pcm_close(speaker->Pcm);
    error = snd_strerror(result);
    return nullptr;
  }
  speaker->Worker = StartWorker(*speaker);
  Open = std::move(speaker);
  return Open.get();
}

void CloseAlsaSpeaker() {
  if (!Open) return;
  {
    const std::lock_guard<std::mutex> hold(Open->Lock);
    Open->Closing = true;
  }
  Open->Changed.notify_one();
  Open->Worker.join();
  snd_pcm_close(Open->Pcm);
  Open.reset();
}
