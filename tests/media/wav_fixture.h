#pragma once
// Small PCM WAV files made by the tests: a tone of known level and length,
// so that volumes and positions can be read back from the mixed output.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vistrola::test {

inline std::string WavBytes(int rate, int channels, const std::vector<int16_t> &interleaved) {
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t data = uint32_t(interleaved.size() * 2);
  std::string s = "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(uint16_t(channels)) +
                  le32(uint32_t(rate)) + le32(uint32_t(rate * channels * 2)) + le16(uint16_t(channels * 2)) +
                  le16(16) + "data" + le32(data);
  for (int16_t v : interleaved) s += le16(uint16_t(v));
  return s;
}

// A square wave of `amplitude` (full scale 32767) at `hz`, ms long: every
// window of one period has the same peak, so levels read back exactly.
inline std::vector<int16_t> SquareWave(int rate, int channels, int ms, int amplitude, int hz = 441) {
  const int64_t frames = int64_t(rate) * ms / 1000;
  std::vector<int16_t> v(size_t(frames) * channels);
  const int half = std::max(1, rate / hz / 2);
  for (int64_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) v[size_t(f * channels + c)] = int16_t((f / half) % 2 ? -amplitude : amplitude);
  return v;
}

inline std::string WriteTone(const std::string &path, int ms, int amplitude = 16000, int rate = 44100,
                             int channels = 2) {
  WriteFileBytes(path, WavBytes(rate, channels, SquareWave(rate, channels, ms, amplitude)));
  return path;
}

}  // namespace vistrola::test
