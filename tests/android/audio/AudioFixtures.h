#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small signal and file helpers shared by the audio tests.
namespace audiotest {

// A sine of the given frequency, interleaved over channels (every channel equal).
std::vector<short> tone(double hz, int ms, int sampleRate = 44100, int channels = 1, double amplitude = 12000);
// Writes a 16-bit PCM WAV with the library's writer.
void writeWav(const std::string& path, const std::vector<short>& samples, int sampleRate = 44100, int channels = 1);
// All 16-bit samples of a WAV, read with the library's reader.
std::vector<short> readWavSamples(const std::string& path);
// Frequency estimated from rising zero crossings of one channel.
double zeroCrossingHz(const std::vector<short>& samples, int sampleRate, int channels = 1, int channel = 0);
// Samples per channel FFmpeg decodes from an audio file (-1 when it cannot be opened), and its sample rate.
long long decodedSamples(const std::string& path, int* sampleRate = nullptr, int* channels = nullptr);
// Little-endian unsigned field of a byte string.
uint32_t le32(const std::string& bytes, size_t offset);
uint16_t le16(const std::string& bytes, size_t offset);

}  // namespace audiotest
