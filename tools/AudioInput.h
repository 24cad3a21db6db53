#pragma once

#include <memory>
#include <string>
#include <vector>

#include "android/audio/WavFile.h"

// What the audio commands accept of their WAV inputs and MP3 outputs.
namespace audioinput {

// Sample rates the WAV reader and writer are used with; outside them a header is taken as broken.
constexpr long long kMinWavRate = 1000;
constexpr long long kMaxWavRate = 768000;

// Opens a 16-bit PCM WAV: it exists, its headers parse, its rate lies in the range above
// and it has one or two channels. Warns when its data chunk is shorter than its header
// says (it is then read to its real end). Null after printing why; status is then set.
std::unique_ptr<WavInFile> open(const char* command, const std::string& path, int& status);

// The sample rates LAME encodes, and the bit rates (kbit/s) it accepts at a sample rate.
std::vector<long long> mp3SampleRates();
std::vector<long long> mp3BitRates(long long sampleRate);
bool contains(const std::vector<long long>& values, long long value);
// "8000, 11025, ..." for messages.
std::string listed(const std::vector<long long>& values);

}  // namespace audioinput
