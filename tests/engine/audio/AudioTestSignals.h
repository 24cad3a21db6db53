#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test signals written as files, and measurements of rendered stereo mixes.
namespace audiotest {

constexpr int kRate = 44100;

// Mono 16-bit WAV of consecutive sine tones, each (frequency Hz, duration ms) at the given peak.
void writeToneWav(const std::string& path, const std::vector<std::pair<double, int>>& tones, double peak = 0.5);
// Encodes a WAV into another container with the ffmpeg program; false when it isn't installed.
// `channels` and `sampleRate` (0: as the input) set the output's layout and rate.
bool transcode(const std::string& wavPath, const std::string& outPath, int channels = 0, int sampleRate = 0);

// Left channel of interleaved stereo frames [fromFrame, toFrame).
std::vector<float> leftChannel(const std::vector<int16_t>& stereo, int fromFrame, int toFrame);
double rms(const std::vector<float>& samples);
// Frequency estimated from rising zero crossings.
double frequencyHz(const std::vector<float>& samples, int sampleRate = kRate);

}  // namespace audiotest
