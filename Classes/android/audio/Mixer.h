#pragma once

#include <list>
#include <string>
#include <thread>

#include "common/AudioFileMsg.h"
#include "android/audio/WavFile.h"

// Mixes a film's music, voice lines and effects into one headerless PCM track
// (16-bit mono 44 100 Hz) on a worker thread: music and effects are first laid
// out on silent layers beside the output, then the voices are walked in order,
// ducking the music under each one, with a soft limiter on the sum.
class Mixer {
public:
    Mixer(std::list<AudioFileMsg>& musics, std::list<AudioFileMsg>& voices, std::list<AudioFileMsg>& effects,
          int totalDurationMs, std::string& outPath);
    virtual ~Mixer();

    // Caller's thread: start() then waitFinish().
    void start();
    void waitFinish();

    // Worker thread.
    void run();
    // Each returns false (after an ERROR line naming the path) when a file cannot be created or opened.
    bool mergeMusic(std::string& musicLayerPath);
    bool mergeAudioEffect(std::string& effectLayerPath);
    bool mergeAll(std::string& musicLayerPath, std::string& effectLayerPath);

    // Sums out + effect (+ voice when given) into out with a limiter that recovers after a peak.
    static void mixData(short* out, const short* voice, const short* effect, int numSamples);
    static void fadeRawData(short* samples, int numSamples, float gain);
    static int rescaleAudioMillsecToLen(int ms);
    static int rescaleAudioLenToMillsec(int numBytes);

    // The WAV an effect entry is read from: ".wav" names as they are, otherwise the name up to ".mp3" + ".wav".
    static std::string effectWavPath(const std::string& entryPath);

private:
    // One silent layer with each entry's file placed at its start time (the music or the effect pass).
    bool layOutLayer(const std::string& layerPath, const std::list<AudioFileMsg>& entries, bool effects);
    // Music plays its file to the end; an effect repeats until its duration is covered (plus up to one block).
    static bool copyWhole(WavInFile& reader, FILE* layer, int& written);
    static bool loopEffect(WavInFile& reader, FILE* layer, int durationMs, int& written);
    // Pads the layer with zeros up to startMs (a layer already past it stays as it is).
    static bool padToStart(FILE* layer, int startMs, int& written);
    // Pads the layer's end in whole blocks until the remaining length is covered.
    static bool padTail(FILE* layer, const std::list<AudioFileMsg>& entries, int totalDurationMs);
    // The voice walk and the tail; false when the output cannot be written.
    bool mixLayers(FILE* music, FILE* effects, FILE* out);
    static FilePtr openOrLog(const std::string& path, const char* mode);

    bool m_bRunning = false;
    int m_nTotalDuration;
    std::string m_strOutPath;
    std::string m_strWorkDir;
    std::list<AudioFileMsg> m_musicList;
    std::list<AudioFileMsg> m_voiceList;
    std::list<AudioFileMsg> m_effectList;
    std::thread m_thread;
};
