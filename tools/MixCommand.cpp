// tavo mix: music, voices and effects mixed into one headerless PCM track.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <vector>

#include "AudioInput.h"
#include "Command.h"
#include "OutputFile.h"
#include "android/audio/Mixer.h"
#include "common/TempName.h"

namespace {

const char* kName = "mix";

// One placed sound. runMix changes it as it goes: durationMs is filled in from the file for music
// and voices, and a voice's path is replaced by its scratch copy, while given keeps the user's own
// words for warnings.
struct Track {
    std::string path;
    long long startMs = 0;
    long long durationMs = 0;  // effects: as given; music and voices: the file's length
    std::string given;         // the argument, for messages
};

// "PATH@START" or, with a duration, "PATH@START:DURATION" (ms, each 0 to INT_MAX).
bool parsePlacement(const std::string& text, bool withDuration, Track& track) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    track.path = text.substr(0, at);
    track.given = text;
    std::string times = text.substr(at + 1);
    if (withDuration) {
        // Searched in the part after '@', so a colon in the path does no harm. "hit.wav@2000:500"
        // starts at 2000 and lasts 500.
        const size_t colon = times.find(':');
        if (colon == std::string::npos || !parseInteger(times.substr(colon + 1), 0, INT_MAX, track.durationMs))
            return false;
        times = times.substr(0, colon);
    }
    return parseInteger(times, 0, INT_MAX, track.startMs);
}

const char* const kScratchPrefix = "tavo-mix-";

// The mixer deletes each voice file it has mixed: it is given copies in a private folder.
class ScratchFolder {
public:
    // Removes the folder with whatever copies the mixer has not deleted. The error_code form does
    // not throw on a file system error, and an empty path means create() did not succeed, so there
    // is nothing to remove.
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    bool create() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string tmpDir = tmp && *tmp ? tmp : "/tmp";
        // What a killed run of this machine left there goes first.
        removeStaleTemps(tmpDir, kScratchPrefix);
        // mkdtemp writes the random name into the string it is given, so it needs a buffer of its
        // own. m_path is set only after success, which keeps the destructor away from a folder
        // that was never made.
        std::string pattern = tmpDir + "/" + tempNamePattern(kScratchPrefix);
        if (!::mkdtemp(pattern.data())) return false;
        m_path = pattern;
        return true;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Keeps the order of the tracks, so voices must be sorted and pointed at their copies before this
// is called. Start times fit an int because parsePlacement caps them at INT_MAX.
std::list<AudioFileMsg> records(const std::vector<Track>& tracks, AUDIO_TYPE type) {
    std::list<AudioFileMsg> list;
    for (const auto& track : tracks)
        list.emplace_back(track.path, static_cast<int>(track.startMs), static_cast<int>(track.durationMs), type);
    return list;
}

// Works in stages that depend on their order: parse the placements, compare inputs with the
// output, open each input to check and measure it, sort the voices, copy them, mix into the
// temporary output, commit. The first two touch no audio, so a mistyped command fails early.
int runMix(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--music", true}, {"--voice", true}, {"--effect", true}, {"--length", true}});
    if (const int status = parsed.parse(args)) return status;
    const auto& outputs = parsed.operands();
    if (outputs.size() != 1 || !parsed.has("--length")) return usageError(kName, "expected --length MS OUT.pcm");
    long long lengthMs = 0;
    if (!parseInteger(parsed.value("--length"), 0, INT_MAX, lengthMs))
        return usageError(kName, "--length takes 0 to " + std::to_string(INT_MAX) + " ms, not " +
                                     parsed.value("--length"));
    // Effects alone are not enough for a mix; they need music or a voice beside them.
    if (!parsed.has("--music") && !parsed.has("--voice"))
        return usageError(kName, "give at least one --music or --voice");

    std::vector<Track> musics, voices, effects;
    for (const auto& [option, tracks] : {std::pair<const char*, std::vector<Track>*>{"--music", &musics},
                                         {"--voice", &voices}, {"--effect", &effects}}) {
        // The pointer tells which list is being filled: effects alone carry a duration in their
        // argument, while the others get theirs from the file.
        const bool isEffect = tracks == &effects;
        for (const auto& text : parsed.values(option)) {
            Track track;
            if (!parsePlacement(text, isEffect, track))
                return usageError(kName, std::string("bad placement ") + text + " (" + option +
                                             (isEffect ? " PATH@START:DURATION" : " PATH@START") +
                                             ", ms from 0 to " + std::to_string(INT_MAX) + ")");
            tracks->push_back(track);
        }
    }
    std::vector<std::string> inputs;
    for (const auto* tracks : {&musics, &voices, &effects})
        for (const auto& track : *tracks) inputs.push_back(track.path);
    // Has to run while the voices still have their own paths; after the copies are made, a voice
    // that is also the output would no longer be recognised.
    const std::string clash = inputSameAs(inputs, outputs[0]);
    if (!clash.empty()) return usageError(kName, outputs[0] + " is the same file as the input " + clash + "; give another output name");

    // Opens each file just to check its format and take its length; the reader is closed again at
    // the end of the round. An effect keeps the duration it was given, however long its file is.
    for (auto* tracks : {&musics, &voices, &effects}) {
        for (auto& track : *tracks) {
            int status = EXIT_OK;
            auto reader = audioinput::open(kName, track.path, status);
            if (!reader) return status;
            if (reader->getSampleRate() != 44100 || reader->getNumChannels() != 1)
                return commandError(kName, EXIT_FAILED, track.path + " is not 44 100 Hz mono");
            if (tracks != &effects) track.durationMs = reader->getLengthMS();
        }
    }
    // The mixer takes the voices in order of their start times and mixes overlapping ones together.
    std::stable_sort(voices.begin(), voices.end(),
                     [](const Track& a, const Track& b) { return a.startMs < b.startMs; });
    // The voice that ends last so far, which need not be the one just before. With A from 0 to
    // 5000, B from 1000 to 2000 and C at 3000, C is compared with A and warned about, although B
    // is over. A voice that starts exactly when another ends gives no warning.
    const Track* latestEnding = nullptr;
    for (const auto& voice : voices) {
        const long long latestEnd = latestEnding ? latestEnding->startMs + latestEnding->durationMs : 0;
        if (latestEnding && voice.startMs < latestEnd)
            commandWarning(kName, "voice " + voice.given + " starts before voice " + latestEnding->given +
                                      " ends (at " + std::to_string(latestEnd) + " ms): both are mixed");
        if (!latestEnding || voice.startMs + voice.durationMs > latestEnd) latestEnding = &voice;
    }

    // Its destructor clears the copies on every return below, after a failed copy or merge as well
    // as after success.
    ScratchFolder scratch;
    if (!scratch.create()) return commandError(kName, EXIT_FAILED, "cannot create a scratch folder: " + reasonFor(errno));
    for (size_t i = 0; i < voices.size(); ++i) {
        // Numbered names keep the copies apart when two voices come from the same file or from
        // files with the same name in different folders.
        const std::string copy = scratch.path() + "/voice" + std::to_string(i) + ".wav";
        std::error_code ec;
        if (!std::filesystem::copy_file(voices[i].path, copy, ec))
            return commandError(kName, EXIT_FAILED, "cannot copy " + voices[i].path + ": " + ec.message());
        voices[i].path = copy;
    }
    OutputFile output;
    std::string error;
    if (!output.open(outputs[0], error)) return commandError(kName, EXIT_FAILED, error);
    const MergeResult merged = mergeAudios(records(musics, AUDIO_TYPE_MUSIC), records(voices, AUDIO_TYPE_VOICE),
                                           records(effects, AUDIO_TYPE_EFFECT), output.path(), static_cast<int>(lengthMs));
    // The merge works beside the output, under names of its own: its failure is the output's.
    if (!merged.ok)
        return commandError(kName, EXIT_FAILED,
                            "cannot write " + outputs[0] + ": " +
                                (merged.errorNumber ? reasonFor(merged.errorNumber) : merged.reason));
    // A merge that reports success but leaves no file, or an empty one, still counts as a failure.
    // The size is taken now because commit renames or removes the temporary file, and the summary
    // prints it afterwards.
    struct stat info {};
    if (::stat(output.path().c_str(), &info) != 0 || info.st_size == 0)
        return commandError(kName, EXIT_FAILED, "cannot write " + outputs[0] + ": the merge wrote nothing");
    if (!output.commit(error)) return commandError(kName, EXIT_FAILED, error);
    // A device or pipe may be the standard output: the summary would end up in the audio.
    if (!output.isSpecial()) std::printf("%s: %lld bytes\n", outputs[0].c_str(), static_cast<long long>(info.st_size));
    return EXIT_OK;
}

const TavoCommandRegistration kMix({kName,
                                    "--music A.wav@START ... --voice B.wav@START ... --effect C.wav@START:DURATION ... "
                                    "--length MS OUT.pcm",
                                    "mix music, voices and effects (44 100 Hz mono WAVs, times in ms) into raw PCM",
                                    runMix});
const TavoCommandDetails kMixDetails(
    kName,
    "  --music A.wav@START            music from START ms, played to its end\n"
    "  --voice B.wav@START            a voice line from START ms; the music is ducked under it\n"
    "  --effect C.wav@START:DURATION  an effect from START ms, repeated over DURATION ms\n"
    "  --length MS                    the film's length: music and effects are laid out over it\n"
    "                                 and the output covers it\n"
    "Times are 0 to 2147483647 ms. Voices are mixed in order of their start times; voices that\n"
    "overlap are mixed together (a warning names both). The output is headerless 16-bit mono\n"
    "44 100 Hz PCM; your voice files are kept (the mixer works on copies).\n");

}  // namespace
