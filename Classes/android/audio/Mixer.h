#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/AudioFileMsg.h"
#include "android/audio/WavFile.h"

// What a merge did. Every input that is not a mixed voice is kept; the mixed voices are deleted
// once the track is complete.
struct MergeResult {
    bool ok = false;              // no failure: the track is complete at outPath, or there was nothing to mix
    std::string outPath;          // where the track is; empty when nothing was written
    std::string reason;           // on failure: what could not be done and why ("cannot write ...: No space left on device")
    int errorNumber = 0;          // errno of that failure, 0 when none applies
    std::vector<std::string> mixed;    // input files that are in the track (music, effect WAVs, voices)
    std::vector<std::string> leftOut;  // input files left out: missing, another format, at or after the end
};

// Whom a merge runs for. A host's merge keeps the two 200 ms waits around the worker that hosts
// have always had (start and waitFinish); the film export, whose engine mixes offline, has nothing
// to wait for and skips them. The track is the same either way.
enum class MergePace { Host, Offline };

// Where the track lies in its film. A whole film's track starts with the music coming up from
// half level before the first voice, as after every voice, and the music is at full level at once
// after the last one. A track of a span of the film (the lists' times counted from the span's
// start) may start inside it, where no voice has played for at least a second, so the music is at
// full level there; and when the film has a voice after the span, the music after the span's
// last voice comes back towards it as before any voice.
struct MergeSpan {
    bool startsInsideFilm = false;
    int nextVoiceMs = -1;  // the film's next voice after the track's end, on the lists' clock; -1: none
};

// Mixes a film's music, voice lines and effects into one headerless PCM track
// (16-bit mono 44 100 Hz) on a worker thread: music and effects are first laid
// out on silent layers beside the output, then the voices are walked in order of
// their start times (whatever the list's order), ducking the music under them, with a
// soft limiter on the sum. Voices that overlap are mixed together.
//
// No input is lost: the output appears only when it is complete, and the voice
// files that went into it are deleted only then. Inputs in another format, and
// voices that start at or after the end of the film, are left out and kept.
// A merge that fails leaves no track at the output path (an earlier one is removed,
// or emptied when the path is a link), so an absent or empty output means it failed.
class Mixer {
public:
    Mixer(std::list<AudioFileMsg>& musics, std::list<AudioFileMsg>& voices, std::list<AudioFileMsg>& effects,
          int totalDurationMs, std::string& outPath, MergePace pace = MergePace::Host, MergeSpan span = {});
    virtual ~Mixer();

    // Caller's thread: start() then waitFinish(), then result().
    void start();
    void waitFinish();
    const MergeResult& result() const { return m_result; }

    // Worker thread. The merge's own layers are private files in the output's folder, removed at the end.
    void run();
    // Each returns false (after an ERROR line naming the path and the reason) when a file cannot be
    // created, opened or written. mergeAll removes both layer files.
    bool mergeMusic(std::string& musicLayerPath);
    bool mergeAudioEffect(std::string& effectLayerPath);
    bool mergeAll(std::string& musicLayerPath, std::string& effectLayerPath);

    // Sums out + effect (+ voice when given) into out with a limiter that recovers after a peak.
    static void mixData(short* out, const short* voice, const short* effect, int numSamples);
    static void fadeRawData(short* samples, int numSamples, float gain);
    static int64_t rescaleAudioMillsecToLen(int64_t ms);
    static int64_t rescaleAudioLenToMillsec(int64_t numBytes);

    // The WAV an effect entry is read from: a file name ending in ".wav" as it is, any other the
    // WAV twin of its name (AudioTranscode::wavTwinPath: up to its first ".mp3", then ".wav").
    static std::string effectWavPath(const std::string& entryPath);

private:
    // One silent layer with each entry's file placed at its start time (the music or the effect pass).
    bool layOutLayer(FILE* layer, const std::string& layerPath, const std::list<AudioFileMsg>& entries,
                     bool effects);
    // Music plays its file to the end; an effect repeats until its duration is covered (plus up to one block).
    static bool copyWhole(WavInFile& reader, FILE* layer, int64_t& written);
    // An effect running past the film's end is cut there.
    static bool loopEffect(WavInFile& reader, FILE* layer, int durationMs, int64_t& written, int64_t filmEndLen);
    // Nothing that starts at or after the end of the film goes into the mix (WARNING when left out).
    bool startsInFilm(const AudioFileMsg& entry) const;
    // Pads the layer with zeros up to startMs (a layer already past it stays as it is).
    static bool padToStart(FILE* layer, int startMs, int64_t& written);
    // Pads the layer in whole blocks until it covers the film.
    bool padTail(FILE* layer, int64_t written);
    // Writes the output (made beside the file it replaces, which is the one a link at the output path
    // names, then renamed over it with that file's permissions; a device or pipe directly) and, once
    // it is complete, deletes the voices mixed into it.
    bool writeOutput(FILE* music, FILE* effects);
    // A reader on a voice that can go into the mix; null (logged) for one that cannot.
    std::unique_ptr<WavInFile> openVoice(const AudioFileMsg& voice);
    // The voice walk and the tail; false when the output cannot be written. Fills mixedVoices.
    bool mixLayers(FILE* music, FILE* effects, FILE* out, std::vector<std::string>& mixedVoices);
    void deleteMixedVoices(const std::vector<std::string>& mixedVoices) const;
    // After a failure: an earlier regular file at the output path is removed, the file a link there
    // names is emptied; devices, folders and inputs are left alone. Logs the failure (ERROR).
    void discardStaleOutput() const;
    bool isAnInput(const struct stat& file) const;

    // The host's wait around the worker; none offline.
    void hostPause() const;

    bool m_bRunning = false;
    MergePace m_pace;
    MergeSpan m_span;
    int m_nTotalDuration;
    std::string m_strOutPath;
    std::list<AudioFileMsg> m_musicList;
    std::list<AudioFileMsg> m_voiceList;
    std::list<AudioFileMsg> m_effectList;
    void leaveOut(const std::string& path) { m_result.leftOut.push_back(path); }

    MergeResult m_result;  // written by the worker, read after waitFinish
    std::thread m_thread;
};

// Mixes the lists into outPath on the mixer's thread while the caller waits, and says what it did
// (the failure is also logged at ERROR as it happens).
MergeResult mergeAudios(std::list<AudioFileMsg> musics, std::list<AudioFileMsg> voices, std::list<AudioFileMsg> effects,
                        std::string outPath, int totalMs, MergePace pace = MergePace::Host, MergeSpan span = {});
