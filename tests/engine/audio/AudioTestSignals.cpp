/*
 * Builds sine tones as WAV files, has ffmpeg re-encode them, and measures level and pitch of
 * rendered samples. A test writes a tone, lets the engine play it, cuts a window out of the mix
 * with leftChannel and hands that to rms or frequencyHz. No state is kept between calls.
 */
#include "AudioTestSignals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/TestSupport.h"

namespace audiotest {

namespace {
// Least significant byte first, as RIFF requires, whatever the byte order of the host.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
}  // namespace

void writeToneWav(const std::string& path, const std::vector<std::pair<double, int>>& tones, double peak) {
    std::string pcm;
    // Carried across tone boundaries, so a change of frequency makes no jump in the waveform.
    double phase = 0;
    for (const auto& [hz, ms] : tones) {
        int frames = kRate * ms / 1000;
        for (int i = 0; i < frames; ++i) {
            put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(std::sin(phase) * peak * 32767))));
            phase += 2 * M_PI * hz / kRate;
        }
    }
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 is what remains of the 44-byte header.
    put32(wav, static_cast<uint32_t>(36 + pcm.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, kRate);
    put32(wav, kRate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, static_cast<uint32_t>(pcm.size()));
    testsupport::writeFile(path, wav + pcm);
}

bool transcode(const std::string& wavPath, const std::string& outPath, int channels, int sampleRate) {
    std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + wavPath + "'";
    if (channels > 0) command += " -ac " + std::to_string(channels);
    if (sampleRate > 0) command += " -ar " + std::to_string(sampleRate);
    command += " '" + outPath + "'";
    return std::system(command.c_str()) == 0;
}

std::vector<float> leftChannel(const std::vector<int16_t>& stereo, int fromFrame, int toFrame) {
    std::vector<float> left;
    // A window reaching past the mix is cut short without an error.
    for (int i = fromFrame; i < toFrame && static_cast<size_t>(2 * i) < stereo.size(); ++i) {
        left.push_back(stereo[2 * i] / 32768.0f);
    }
    return left;
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / samples.size());
}

double frequencyHz(const std::vector<float>& samples, int sampleRate) {
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // n rising crossings span n - 1 periods: 45 of them over 4410 frames at 44100 Hz give 44 *
    // 44100 / 4410 = 440 Hz.
    return (crossings - 1) * static_cast<double>(sampleRate) / (last - first);
}

}  // namespace audiotest
