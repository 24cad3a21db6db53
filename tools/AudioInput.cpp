/*
 * Checks WAV inputs before they are used and lists the sample and bit rates that LAME can encode.
 * An input goes from fopen to the reader and then through the format, channel and rate checks; the
 * first that fails prints its reason, sets the exit status and gives null. The rate lists come
 * from LAME's own tables, so they follow the library that is linked.
 */
#include "AudioInput.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Command.h"
#include "OutputFile.h"

namespace audioinput {

namespace {

// LAME's table index of an MPEG version by sample rate: 1 MPEG-1, 0 MPEG-2, 2 MPEG-2.5.
int mpegVersionFor(long long sampleRate) {
    // Only the range counts: 22050 gives 0, and anything below 16000 gives 2, even a rate that
    // LAME does not encode.
    if (sampleRate >= 32000) return 1;
    if (sampleRate >= 16000) return 0;
    return 2;
}

}  // namespace

std::unique_ptr<WavInFile> open(const char* command, const std::string& path, int& status) {
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        status = commandError(command, EXIT_FAILED, "cannot read " + path + ": " + reasonFor(errno));
        return nullptr;
    }
    auto reader = std::make_unique<WavInFile>(stream);
    const long long rate = reader->getSampleRate();
    // This comes first because the channel count and the rate mean something only once the headers
    // have parsed.
    if (!reader->headersParsed() || reader->getNumBits() != 16 || reader->getNumChannels() < 1) {
        status = commandError(command, EXIT_FAILED, path + " is not a 16-bit PCM WAV file");
    } else if (reader->getNumChannels() > 2) {
        status = commandError(command, EXIT_FAILED, path + " has more than two channels");
    } else if (rate < kMinWavRate || rate > kMaxWavRate) {
        status = commandError(command, EXIT_FAILED,
                              path + ": a sample rate of " + std::to_string(rate) + " Hz is not supported (" +
                                  std::to_string(kMinWavRate) + " to " + std::to_string(kMaxWavRate) + " Hz)");
    } else {
        // A negative count skips the comparison. A short file is still returned, and status is
        // left untouched on success, so callers must test the pointer.
        const int64_t stored = reader->storedDataBytes();
        if (stored >= 0 && stored < reader->getDataSizeInBytes()) {
            commandWarning(command, path + ": the data chunk says " + std::to_string(reader->getDataSizeInBytes()) +
                                        " bytes but the file holds " + std::to_string(stored) +
                                        "; reading to its end");
        }
        return reader;
    }
    return nullptr;
}

std::vector<long long> mp3SampleRates() {
    std::vector<long long> rates;
    for (int version = 0; version < 3; ++version) {
        for (int index = 0; index < 3; ++index) rates.push_back(lame_get_samplerate(version, index));
    }
    // LAME's table goes version by version, so the nine rates do not arrive in ascending order.
    std::sort(rates.begin(), rates.end());
    return rates;
}

std::vector<long long> mp3BitRates(long long sampleRate) {
    std::vector<long long> rates;
    // Index 0 is the free format and 15 is forbidden; MPEG-2.5 ends at 64 kbit/s (LAME gives -1 beyond).
    for (int index = 1; index < 15; ++index) {
        // At 8000 Hz the version is 2, and the entries above 64 kbit/s come back as -1 and are
        // left out.
        const int rate = lame_get_bitrate(mpegVersionFor(sampleRate), index);
        if (rate > 0) rates.push_back(rate);
    }
    return rates;
}

bool contains(const std::vector<long long>& values, long long value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::string listed(const std::vector<long long>& values) {
    std::string text;
    for (long long value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
}

}  // namespace audioinput
