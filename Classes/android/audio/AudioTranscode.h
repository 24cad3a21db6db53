#pragma once

#include <string>
#include <thread>
#include <vector>

#include "android/audio/VoiceChangeProcessor.h"

class Mp3Encoder;
class WavOutFile;

// Changes pitch and tempo of a list of WAV voice lines on a worker thread of its
// own, writing each result as "NAME_change.mp3" and the WAV twin "NAME_change.wav".
class AudioTranscode {
public:
    // Called on the worker thread once per input: success, result length in ms, input path.
    using Callback = void (*)(bool success, long long durationMs, std::string& inputPath);

    static const int sSampleRate = 44100;
    static const int sChannels = 1;
    // Changes the processor can finish: at a tempo of -100 % (or a pitch far enough up, which
    // slows the stretch stage as much) its output never ends. Wider values are limited to these.
    static constexpr float sMinTempoChange = -95.0f;
    static constexpr float sMaxTempoChange = 5000.0f;
    static constexpr float sMaxPitchSemiTones = 60.0f;

    // Takes the paths over by swapping: the caller's vector is left empty. Pitch and tempo outside
    // the limits above are limited (with a WARNING); a value that is not a number means no change.
    AudioTranscode(std::vector<std::string>& paths, float pitchSemiTones, float tempoChangePercent);
    // Waits for the worker when it still runs.
    ~AudioTranscode();

    // Host thread, once per transcoder.
    void start(Callback callback);
    // Waits until every file has been processed.
    void join();

    // Worker thread.
    void run();
    // Returns false when the input could not be opened or an output could not be written.
    bool transcode(std::string inputPath, std::string mp3Path);

    // From the file name only: the name up to its first ".wav", then "_change.mp3" ("take.wav.1"
    // gives "take_change.mp3"); a name without ".wav" gets "_change.mp3" appended.
    static std::string changedMp3Path(const std::string& inputPath);
    // The WAV of an MP3 name, from the file name only: the name up to its first ".mp3", then ".wav"
    // ("ding.mp3.bak" gives "ding.wav"); a name without ".mp3" gets ".wav" appended.
    static std::string wavTwinPath(const std::string& mp3Path);
    static long long durationMsForSamples(long long samples);

private:
    // Hands m samples of buf to both outputs; false on an MP3 error.
    bool writeOutput(short* buffer, int samples, Mp3Encoder& encoder, WavOutFile* wavCopy);

    float m_fPitchSemiTones;
    float m_fTempoChange;
    VoiceChangeHandle m_pHandle = nullptr;  // owned while a file is processed
    int m_nProcessedSamples = 0;
    Callback m_pCallback = nullptr;
    std::thread m_thread;
    std::vector<std::string> m_vecPaths;
};
