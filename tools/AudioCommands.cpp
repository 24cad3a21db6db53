// tavo voice-change, mp3, resample and mix: the audio tools on real files.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <vector>

#include "Command.h"
#include "TavoInterface.h"
#include "android/audio/AudioResample.h"
#include "android/audio/AudioTranscode.h"
#include "android/audio/Mp3Encoder.h"
#include "android/audio/WavFile.h"

namespace {

// Passed as both source and target format, so runResample changes rate and channel count but not
// the sample format.
const int kSampleFormatS16 = 1;
// Level above which runResample stops pushing for a while: 524 288 bytes are about 3 s of 16-bit
// stereo at 44 100 Hz, or 6 s of mono.
const int kResampleBacklogBytes = 512 * 1024;

// The whole text must be a number: strtod stops at the first character it cannot use, so "12x"
// leaves end on the x and is refused. Empty text is refused first, because there end would already
// sit on the terminator and look like a full parse.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

// Goes through double, so "1e3" gives 1000 and "2.0" gives 2, while "2.5" is refused because the
// cast changes it. On failure value keeps its old content.
bool parseInt(const std::string& text, int& value) {
    double number;
    if (!parseNumber(text, number) || number != static_cast<int>(number)) return false;
    value = static_cast<int>(number);
    return true;
}

// Opens a WAV the tools can read: it exists and its headers parse.
std::unique_ptr<WavInFile> openInput(const char* command, const std::string& path, int& status) {
    std::string error;
    auto reader = WavInFile::open(path, &error);
    if (!reader) {
        // status is written only when the result will be null. Callers start it at EXIT_OK, test
        // the pointer and return status as their own result.
        status = commandError(command, EXIT_FAILED, "cannot read " + path + ": " + error);
    } else if (!reader->headersParsed() || reader->getNumBits() != 16 || reader->getNumChannels() < 1) {
        status = commandError(command, EXIT_FAILED, path + " is not a 16-bit PCM WAV file");
        // Turns a file that opened but has the wrong format into null, so callers need a single
        // test.
        reader.reset();
    }
    return reader;
}

// The encoder only logs a file it cannot create and encodes on: find that out before the work.
bool canCreate(const std::string& path) {
    // Mode "wb" creates the file or empties an existing one, so a successful probe leaves an empty
    // file behind. Probe a path only when its old content may go.
    FILE* probe = std::fopen(path.c_str(), "wb");
    if (!probe) return false;
    std::fclose(probe);
    return true;
}

// ---- voice-change ----

struct ChangeResult {
    bool success;
    long long durationMs;
    std::string input;
};
std::vector<ChangeResult> gChangeResults;  // filled on the transcoder's thread, read after it is joined

// The callback gets no argument for the caller's own data, so results pass through the file-level
// vector. The input path is copied into the entry.
void collectChange(bool success, long long durationMs, std::string& input) {
    gChangeResults.push_back({success, durationMs, input});
}

// Works in three passes: parse the arguments, check the inputs and their output paths, then
// convert. An unreadable third file therefore ends the command before the first one is converted.
int runVoiceChange(const std::vector<std::string>& args) {
    const char* name = "voice-change";
    double pitch = 0, tempo = 0;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option at the very end has no value, so it falls through to the "--" test below and
        // is reported as unknown.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--pitch" && hasValue) {
            // strtod accepts "nan", and NaN fails every ordered comparison. Testing for "not in
            // range" refuses it, where a test for "above the maximum" would let it pass. After
            // ++i, args[i] in the message is the value, not the option.
            if (!parseNumber(args[++i], pitch) || !(std::fabs(pitch) <= AudioTranscode::sMaxPitchSemiTones))
                return commandError(name, EXIT_USAGE, "--pitch must be between -60 and 60, not " + args[i]);
        } else if (args[i] == "--tempo" && hasValue) {
            if (!parseNumber(args[++i], tempo) ||
                !(tempo >= AudioTranscode::sMinTempoChange && tempo <= AudioTranscode::sMaxTempoChange))
                return commandError(name, EXIT_USAGE, "--tempo must be between -95 and 5000, not " + args[i]);
        } else if (args[i].rfind("--", 0) == 0) {
            return commandError(name, EXIT_USAGE, "unknown option " + args[i]);
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty()) return commandError(name, EXIT_USAGE, "no input files");
    for (const auto& input : inputs) {
        int status = EXIT_OK;
        auto reader = openInput(name, input, status);
        if (!reader) return status;
        // The changer reads every file as its working format.
        if (reader->getSampleRate() != AudioTranscode::sSampleRate ||
            reader->getNumChannels() != AudioTranscode::sChannels)
            return commandError(name, EXIT_FAILED, input + " is not 44 100 Hz mono");
        const std::string mp3 = AudioTranscode::changedMp3Path(input);
        // Each input yields two files, an MP3 and its WAV twin, and both must be creatable.
        for (const auto& output : {mp3, AudioTranscode::wavTwinPath(mp3)})
            if (!canCreate(output)) return commandError(name, EXIT_FAILED, "cannot write " + output);
    }
    // The vector outlives a call, so without this a second run in the same process would report
    // the first run's files again.
    gChangeResults.clear();
    std::vector<std::string> queue = inputs;
    {
        AudioTranscode transcode(queue, static_cast<float>(pitch), static_cast<float>(tempo));
        transcode.start(collectChange);
        // The join has to come before the loop below, because collectChange appends from the other
        // thread without a lock.
        transcode.join();
    }
    int status = EXIT_OK;
    for (const auto& result : gChangeResults) {
        const std::string mp3 = AudioTranscode::changedMp3Path(result.input);
        if (!result.success) {
            // One failed file does not stop the report. Nothing resets status later, so the
            // command still ends with the failure while the other files are listed.
            status = commandError(name, EXIT_FAILED, "cannot read " + result.input);
            continue;
        }
        std::printf("%s: %lld ms -> %s, %s\n", result.input.c_str(), result.durationMs, mp3.c_str(),
                    AudioTranscode::wavTwinPath(mp3).c_str());
    }
    return status;
}

// ---- mp3 ----

int runMp3(const std::vector<std::string>& args) {
    const char* name = "mp3";
    std::vector<std::string> files;
    int bitRate = 128;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--bitrate" && i + 1 < args.size()) {
            if (!parseInt(args[++i], bitRate) || bitRate <= 0)
                return commandError(name, EXIT_USAGE, "bad --bitrate " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    // An argument that is not a complete --bitrate pair counts as a file, so "a.wav b.mp3
    // --bitrate" gives three names and ends here.
    if (files.size() != 2) return commandError(name, EXIT_USAGE, "expected IN.wav OUT.mp3");
    int status = EXIT_OK;
    auto reader = openInput(name, files[0], status);
    if (!reader) return status;
    const int channels = reader->getNumChannels();
    if (channels > 2) return commandError(name, EXIT_FAILED, files[0] + " has more than two channels");
    if (!canCreate(files[1])) return commandError(name, EXIT_FAILED, "cannot write " + files[1]);
    const int rate = static_cast<int>(reader->getSampleRate());
    Mp3Encoder encoder;
    if (encoder.init(rate, channels, rate, bitRate, 5, files[1]) < 0)
        return commandError(name, EXIT_FAILED, "LAME refused the settings");
    // The size is even so that a full stereo read holds whole left and right pairs.
    std::vector<short> block(8192);
    int n;
    while ((n = reader->read(block.data(), static_cast<int>(block.size()))) > 0) {
        // n counts shorts over both channels, while the interleaved call takes samples per
        // channel: a full stereo block of 8192 shorts is passed as 4096. Mono hands over the same
        // buffer for both sides.
        const int produced = channels == 2 ? encoder.encodeInterleaved(block.data(), n / 2)
                                           : encoder.encode(block.data(), block.data(), n);
        if (produced < 0) return commandError(name, EXIT_FAILED, "LAME error " + std::to_string(produced));
    }
    // LAME holds back some samples between calls, so the flush must follow the last block and come
    // before the close.
    encoder.flush();
    if (encoder.close() != 0) return commandError(name, EXIT_FAILED, "cannot write " + files[1]);
    return EXIT_OK;
}

// ---- resample ----

int runResample(const std::vector<std::string>& args) {
    const char* name = "resample";
    std::vector<std::string> files;
    int rate = 0, channels = 0;
    std::string mp3;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--rate" && hasValue) {
            if (!parseInt(args[++i], rate) || rate <= 0) return commandError(name, EXIT_USAGE, "bad --rate " + args[i]);
        } else if (args[i] == "--channels" && hasValue) {
            if (!parseInt(args[++i], channels) || channels < 1 || channels > 2)
                return commandError(name, EXIT_USAGE, "--channels must be 1 or 2");
        } else if (args[i] == "--mp3" && hasValue) {
            mp3 = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    // Zero stands for "not given": the parser refuses 0 for both options, so it cannot have come
    // from the user.
    if (files.size() != 2 || rate == 0 || channels == 0)
        return commandError(name, EXIT_USAGE, "expected IN.wav OUT.wav --rate HZ --channels N");
    int status = EXIT_OK;
    auto reader = openInput(name, files[0], status);
    if (!reader) return status;
    if (reader->getNumChannels() > 2) return commandError(name, EXIT_FAILED, files[0] + " has more than two channels");
    {
        std::string error;
        // Only tests that the output can be opened with these settings; the resampler gets the
        // path and opens it for itself.
        if (!WavOutFile::open(files[1], rate, 16, channels, &error)) return commandError(name, EXIT_FAILED, error);
    }
    if (!mp3.empty() && !canCreate(mp3)) return commandError(name, EXIT_FAILED, "cannot write " + mp3);
    AudioResample resampler;
    // mp3 is still empty when --mp3 was not given, and is passed on like that.
    if (resampler.initResample(mp3, files[1], reader->getNumChannels(), static_cast<int>(reader->getSampleRate()),
                               kSampleFormatS16, channels, rate, kSampleFormatS16, 1.0f) != 0)
        return commandError(name, EXIT_FAILED, "cannot set up the conversion");
    // Pushed in 20 ms blocks, as a capturing host would, but as fast as the file reads.
    const int blockSamples = static_cast<int>(reader->getSampleRate() / 50) * reader->getNumChannels();
    // At 44 100 Hz stereo a block is 882 frames, or 1764 shorts. A header rate below 50 Hz would
    // make blockSamples 0, and a read into an empty buffer would end the loop at once, so the size
    // is at least 2.
    std::vector<short> block(std::max(blockSamples, 2));
    int n;
    while ((n = reader->read(block.data(), static_cast<int>(block.size()))) > 0) {
        // The ring holds about 12 s of audio: let the worker keep up rather than drop any.
        while (resampler.queuedBytes() > kResampleBacklogBytes) usleep(1000);
        // n is the number of shorts over all channels, and can be smaller than the block at the
        // end of the file.
        resampler.pushAudioData(block.data(), n, 1.0f);
    }
    resampler.end();
    return EXIT_OK;
}

// ---- mix ----

// "PATH@START" or, with a duration, "PATH@START:DURATION" (ms).
bool parsePlacement(const std::string& text, bool withDuration, std::string& path, int& startMs, int& durationMs) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    path = text.substr(0, at);
    std::string times = text.substr(at + 1);
    // Stays -1 when no duration is expected; runMix then fills in the length of the file.
    durationMs = -1;
    if (withDuration) {
        const size_t colon = times.find(':');
        // Without withDuration this split is skipped, so "500:200" reaches parseInt whole and is
        // refused at the colon.
        if (colon == std::string::npos || !parseInt(times.substr(colon + 1), durationMs) || durationMs < 0)
            return false;
        times = times.substr(0, colon);
    }
    return parseInt(times, startMs) && startMs >= 0;
}

// Checks each audio file as its option is parsed, then hands three lists to TavoMergeAudios.
// Success is judged by whether the output file exists afterwards.
int runMix(const std::vector<std::string>& args) {
    const char* name = "mix";
    std::list<AudioFileMsg> musics, voices, effects;
    std::vector<std::string> outputs;
    int lengthMs = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        // Bound before ++i moves on, so option still names the flag while args[i] is already its
        // value.
        const std::string& option = args[i];
        if ((option == "--music" || option == "--voice" || option == "--effect") && hasValue) {
            const bool isEffect = option == "--effect";
            std::string path;
            int start = 0, duration = 0;
            if (!parsePlacement(args[++i], isEffect, path, start, duration))
                return commandError(name, EXIT_USAGE, "bad placement " + args[i]);
            int status = EXIT_OK;
            auto reader = openInput(name, path, status);
            if (!reader) return status;
            if (reader->getSampleRate() != 44100 || reader->getNumChannels() != 1)
                return commandError(name, EXIT_FAILED, path + " is not 44 100 Hz mono");
            // Music and voices play for their full length; an effect keeps the duration given
            // after the colon.
            if (!isEffect) duration = static_cast<int>(reader->getLengthMS());
            auto& list = option == "--music" ? musics : option == "--voice" ? voices : effects;
            const AUDIO_TYPE type = option == "--music" ? AUDIO_TYPE_MUSIC : isEffect ? AUDIO_TYPE_EFFECT : AUDIO_TYPE_VOICE;
            list.emplace_back(path, start, duration, type);
        } else if (option == "--length" && hasValue) {
            if (!parseInt(args[++i], lengthMs) || lengthMs < 0)
                return commandError(name, EXIT_USAGE, "bad --length " + args[i]);
        } else if (option.rfind("--", 0) == 0) {
            return commandError(name, EXIT_USAGE, "unknown option " + option);
        } else {
            outputs.push_back(option);
        }
    }
    // lengthMs starts at -1, so a given length of 0 is accepted and a missing one is not.
    if (outputs.size() != 1 || lengthMs < 0) return commandError(name, EXIT_USAGE, "expected --length MS OUT.pcm");
    if (musics.empty() && voices.empty()) return commandError(name, EXIT_USAGE, "give at least one --music or --voice");

    // The mixer deletes each voice file it has mixed: give it copies, not the user's files.
    std::error_code ec;
    // Has to be a writable array, because mkdtemp puts the real name in place of the X characters.
    char scratchTemplate[] = "/tmp/tavo-mix-XXXXXX";
    if (!mkdtemp(scratchTemplate)) return commandError(name, EXIT_FAILED, "cannot create a scratch directory");
    const std::filesystem::path scratch = scratchTemplate;
    int index = 0;
    for (auto& voice : voices) {
        // Numbered names keep the copies apart even when one voice file is placed twice: it
        // becomes voice0.wav and voice1.wav.
        const auto copy = scratch / ("voice" + std::to_string(index++) + ".wav");
        // With ec, a failed copy returns false and does not throw, so the scratch directory can be
        // removed before leaving.
        if (!std::filesystem::copy_file(voice.m_strPath, copy, ec)) {
            std::filesystem::remove_all(scratch, ec);
            return commandError(name, EXIT_FAILED, "cannot copy " + voice.m_strPath);
        }
        voice.m_strPath = copy.string();
    }
    // Removes any earlier output, since the check after the merge only looks for a regular file.
    // An old one left in place would make a failed merge look like a success.
    std::filesystem::remove(outputs[0], ec);
    TavoMergeAudios(musics, voices, effects, outputs[0], lengthMs);
    // Comes after the merge, which reads the voice copies from this directory.
    std::filesystem::remove_all(scratch, ec);
    if (!std::filesystem::is_regular_file(outputs[0]))
        return commandError(name, EXIT_FAILED, "merge failed; cannot write " + outputs[0]);
    std::printf("%s: %lld bytes\n", outputs[0].c_str(),
                static_cast<long long>(std::filesystem::file_size(outputs[0], ec)));
    return EXIT_OK;
}

// These four objects do their work on construction, during static initialisation, and are not used
// by name here. The fields run in the order command word, argument summary, description and
// handler.
const TavoCommandRegistration voiceChange({"voice-change", "--pitch SEMITONES --tempo PERCENT FILE.wav...",
                                           "change pitch and tempo; writes FILE_change.mp3 and FILE_change.wav",
                                           runVoiceChange});
const TavoCommandRegistration mp3({"mp3", "IN.wav OUT.mp3 [--bitrate K]", "encode a 16-bit WAV as MP3 (CBR)", runMp3});
const TavoCommandRegistration resample({"resample", "IN.wav OUT.wav --rate HZ --channels N [--mp3 OUT.mp3]",
                                        "push a WAV through the resampler in blocks, as a host would", runResample});
const TavoCommandRegistration mix({"mix",
                                   "--music A.wav@START ... --voice B.wav@START ... --effect C.wav@START:DURATION ... "
                                   "--length MS OUT.pcm",
                                   "mix music, voices and effects (44 100 Hz mono WAVs, times in ms) into raw PCM",
                                   runMix});

}  // namespace
