// tavo resample: a WAV pushed through the push resampler, as a capturing host would.

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "AudioInput.h"
#include "Command.h"
#include "OutputFile.h"
#include "android/audio/AudioResample.h"

namespace {

const char* kName = "resample";
const int kSampleFormatS16 = 1;
const long long kResamplerMp3BitRate = 128;
// The ring drops what does not fit: keep it at most half full (it holds 1 MiB).
const int kMaxQueuedBytes = 512 * 1024;
// When it is, give the worker the core briefly: the half left takes it far longer to
// convert, so it never runs dry (and sleeps its 10 ms). Spinning on sched_yield instead
// costs the worker's core system time.
const auto kFullRingPause = std::chrono::microseconds(200);

// Checks the options, then feeds the input block by block into the resampler, whose worker
// converts while this thread reads. The outputs go to temporary files and are committed together
// at the end, so a failed conversion leaves earlier files as they were.
int runResample(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--rate", true}, {"--channels", true}, {"--mp3", true}});
    if (const int status = parsed.parse(args)) return status;
    const auto& files = parsed.operands();
    if (files.size() != 2 || !parsed.has("--rate") || !parsed.has("--channels"))
        return usageError(kName, "expected IN.wav OUT.wav --rate HZ --channels N");
    long long rate = 0, channels = 0;
    if (!parseInteger(parsed.value("--rate"), audioinput::kMinWavRate, audioinput::kMaxWavRate, rate))
        return usageError(kName, "--rate takes " + std::to_string(audioinput::kMinWavRate) + " to " +
                                     std::to_string(audioinput::kMaxWavRate) + " Hz, not " + parsed.value("--rate"));
    if (!parseInteger(parsed.value("--channels"), 1, 2, channels))
        return usageError(kName, "--channels takes 1 or 2, not " + parsed.value("--channels"));
    const std::string mp3 = parsed.value("--mp3");
    // Only --mp3 narrows the rates: 96000 Hz will do for the WAV alone but is refused with an MP3.
    if (!mp3.empty() && !audioinput::contains(audioinput::mp3SampleRates(), rate))
        return usageError(kName, "MP3 has no sample rate of " + std::to_string(rate) + " Hz (it has " +
                                     audioinput::listed(audioinput::mp3SampleRates()) + ")");
    // The resampler writes its MP3 at 128 kbit/s; where MP3 has no such rate, LAME takes its highest.
    const std::vector<long long> mp3Rates = audioinput::mp3BitRates(rate);
    // A warning and not an error: at 8000 Hz the list has no 128, so the MP3 is made at 64. Naming
    // the last entry as the rate used relies on the list being in rising order.
    if (!mp3.empty() && !audioinput::contains(mp3Rates, kResamplerMp3BitRate))
        commandWarning(kName, "MP3 at " + std::to_string(rate) + " Hz has no bit rate of " +
                                  std::to_string(kResamplerMp3BitRate) + " kbit/s; " + mp3 + " is written at " +
                                  std::to_string(mp3Rates.back()) + " kbit/s");
    std::vector<std::string> targets{files[1]};
    if (!mp3.empty()) targets.push_back(mp3);
    for (const auto& target : targets) {
        if (sameFile(files[0], target))
            return usageError(kName, target + " is the same file as the input; give another output name");
    }
    if (targets.size() == 2 && sameFile(targets[0], targets[1]))
        return usageError(kName, "the WAV and the MP3 output are the same file");

    int status = EXIT_OK;
    auto reader = audioinput::open(kName, files[0], status);
    if (!reader) return status;
    // Declared before the resampler and so destroyed after it: on an early return the resampler is
    // gone before the temporary files are removed.
    OutputFile wavOutput, mp3Output;
    std::string error;
    if (!wavOutput.open(files[1], error)) return commandError(kName, EXIT_FAILED, error);
    if (!mp3.empty() && !mp3Output.open(mp3, error)) return commandError(kName, EXIT_FAILED, error);

    AudioResample resampler;
    if (resampler.initResample(mp3.empty() ? "" : mp3Output.path(), wavOutput.path(), reader->getNumChannels(),
                               static_cast<int>(reader->getSampleRate()), kSampleFormatS16,
                               static_cast<int>(channels), static_cast<int>(rate), kSampleFormatS16, 1.0f) != 0)
        return commandError(kName, EXIT_FAILED, "the resampler refused this conversion");
    // 20 ms blocks, as a capturing host pushes them, but as fast as the worker takes them.
    const int blockSamples = static_cast<int>(reader->getSampleRate() / 50) * reader->getNumChannels();
    // Below 50 Hz the product would be 0 and the read would ask for nothing; 2 leaves room for one
    // stereo frame.
    std::vector<short> block(std::max(blockSamples, 2));
    int n;
    // The failure test comes first, so no more input is read once the conversion has failed. The
    // last read may bring less than a block, and only n is pushed on.
    while (!resampler.conversionFailed() && (n = reader->read(block.data(), static_cast<int>(block.size()))) > 0) {
        // Waiting for room keeps samples from being dropped: with at most 524 288 bytes queued, a
        // block of 1764 samples (3528 bytes) still fits in 1 MiB. The failure test is repeated
        // here because a worker that has given up might not bring the queue down, and the wait
        // would not end.
        while (resampler.queuedBytes() > kMaxQueuedBytes && !resampler.conversionFailed())
            std::this_thread::sleep_for(kFullRingPause);
        resampler.pushAudioData(block.data(), n, 1.0f);
    }
    resampler.end();
    std::string failedPath;
    // Asked after end(), when no more input follows. The failure flag is read once more since the
    // conversion may fail after the last push, and it is reported ahead of a write error.
    const int writeError = resampler.finishOutputs(&failedPath);
    if (resampler.conversionFailed()) return commandError(kName, EXIT_FAILED, "the conversion failed");
    if (writeError) {
        // The resampler was given only the temporary paths, so the one that failed is turned back
        // into the name the user typed.
        const std::string& target = failedPath == mp3Output.path() ? mp3 : files[1];
        return commandError(kName, EXIT_FAILED, "cannot write " + target + ": " + reasonFor(writeError));
    }
    std::vector<OutputFile*> outputs{&wavOutput};
    if (!mp3.empty()) outputs.push_back(&mp3Output);
    if (!commitAll(outputs, error)) return commandError(kName, EXIT_FAILED, error);
    return EXIT_OK;
}

// The usage text shows --mp3 as the one optional part, matching the check that wants two operands,
// --rate and --channels.
const TavoCommandRegistration kResample({kName, "IN.wav OUT.wav --rate HZ --channels N [--mp3 OUT.mp3]",
                                         "push a WAV through the resampler in 20 ms blocks, as a host would",
                                         runResample});
const TavoCommandDetails kResampleDetails(kName,
                                          "  --rate HZ         output sample rate, 1000 to 768000 Hz (with --mp3 one "
                                          "MP3 has:\n"
                                          "                    8000, 11025, 12000, 16000, 22050, 24000, 32000, "
                                          "44100, 48000)\n"
                                          "  --channels N      output channels, 1 or 2\n"
                                          "  --mp3 OUT.mp3     also write the result as a 128 kbit/s MP3 (64 "
                                          "kbit/s, the most MP3\n"
                                          "                    has, at 8000, 11025 and 12000 Hz)\n");

}  // namespace
