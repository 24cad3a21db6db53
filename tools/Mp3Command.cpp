// tavo mp3: a 16-bit WAV to a constant-bit-rate MP3.

#include <vector>

#include "AudioInput.h"
#include "Command.h"
#include "OutputFile.h"
#include "android/audio/Mp3Encoder.h"

namespace {

const char* kName = "mp3";

// Checks the arguments, then the input's sample rate, then the bit rate that depends on it, and
// opens the output last, so a refused setting leaves no temporary file behind.
int runMp3(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--bitrate", true}});
    if (const int status = parsed.parse(args)) return status;
    const auto& files = parsed.operands();
    if (files.size() != 2) return usageError(kName, "expected IN.wav OUT.mp3");
    // The range here is a first sieve that also keeps the later cast to int lossless. Whether MP3
    // has the bit rate can be told only once the input's sample rate is known.
    long long bitRate = 128;
    if (parsed.has("--bitrate") && !parseInteger(parsed.value("--bitrate"), 1, 100000, bitRate))
        return usageError(kName, "--bitrate takes a whole number of kbit/s, not " + parsed.value("--bitrate"));
    if (sameFile(files[0], files[1]))
        return usageError(kName, files[1] + " is the same file as the input; give another output name");

    int status = EXIT_OK;
    auto reader = audioinput::open(kName, files[0], status);
    if (!reader) return status;
    const long long rate = reader->getSampleRate();
    if (!audioinput::contains(audioinput::mp3SampleRates(), rate))
        return commandError(kName, EXIT_FAILED,
                            files[0] + ": MP3 has no sample rate of " + std::to_string(rate) + " Hz (it has " +
                                audioinput::listed(audioinput::mp3SampleRates()) + ")");
    // The default is checked too: an 8000 Hz input, where the rates end at 64, needs an explicit
    // --bitrate because 128 is refused.
    if (!audioinput::contains(audioinput::mp3BitRates(rate), bitRate))
        return usageError(kName, "MP3 at " + std::to_string(rate) + " Hz has no bit rate of " +
                                     std::to_string(bitRate) + " kbit/s (it has " +
                                     audioinput::listed(audioinput::mp3BitRates(rate)) + ")");

    OutputFile output;
    std::string error;
    if (!output.open(files[1], error)) return commandError(kName, EXIT_FAILED, error);
    const int channels = reader->getNumChannels();
    Mp3Encoder encoder;
    if (encoder.init(static_cast<int>(rate), channels, static_cast<int>(rate), static_cast<int>(bitRate), 5,
                     output.path()) < 0)
        return commandError(kName, EXIT_FAILED, "the MP3 encoder refused these settings");
    // Sized in samples, not bytes or frames: a full block is 8192 mono samples or 4096 stereo
    // pairs.
    std::vector<short> block(8192);
    int n;
    while ((n = reader->read(block.data(), static_cast<int>(block.size()))) > 0) {
        // read counts the samples of both channels together, so stereo halves n to get pairs. Mono
        // hands the same block over for both channel arguments.
        const int produced = channels == 2 ? encoder.encodeInterleaved(block.data(), n / 2)
                                           : encoder.encode(block.data(), block.data(), n);
        if (produced < 0) return commandError(kName, EXIT_FAILED, "MP3 encoder error " + std::to_string(produced));
        // Leaves the loop without a message of its own, as there is no point in encoding on once a
        // write has failed; the check after close reports it.
        if (encoder.writeError()) break;
    }
    // Must come before close, so that audio the encoder still holds reaches the file.
    encoder.flush();
    // Covers a write that failed in the loop as well as one that shows only at flush or close; it
    // counts on close returning non-zero in both cases. Commit is then reached only when the MP3
    // was written in full.
    if (encoder.close() != 0)
        return commandError(kName, EXIT_FAILED, "cannot write " + files[1] + ": " + reasonFor(encoder.writeError()));
    if (!output.commit(error)) return commandError(kName, EXIT_FAILED, error);
    return EXIT_OK;
}

const TavoCommandRegistration kMp3({kName, "IN.wav OUT.mp3 [--bitrate K]",
                                    "encode a 16-bit WAV (mono or stereo) as a constant-bit-rate MP3", runMp3});
const TavoCommandDetails kMp3Details(kName,
                                     "  --bitrate K       kbit/s, default 128; one of the rates MP3 has at the "
                                     "input's sample rate\n"
                                     "                    (32 to 320 at 32 000-48 000 Hz, 8 to 160 at 16 000-24 000 "
                                     "Hz, 8 to 64 below)\n"
                                     "The input's sample rate must be one MP3 has: 8000, 11025, 12000, 16000, 22050, "
                                     "24000, 32000, 44100 or 48000 Hz.\n");

}  // namespace
