#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/FfmpegPtr.h"

class CCycleBuffer;
class Mp3Encoder;
class WavOutFile;

// Takes PCM pushed block by block on the host's thread, applies a gain, queues it
// in a 1 MiB ring, and a worker thread converts it (rate, channels) and writes a
// WAV file and optionally an MP3. Samples are interleaved signed 16-bit.
// Calling order: initResample, pushes (one host thread), end, destroy.
class AudioResample {
public:
    AudioResample();
    // Completes the WAV header; joins the worker if end() was not called.
    virtual ~AudioResample();

    // Returns 0 (also when already running or the WAV path is empty: nothing is set up then), -1 on failure.
    // Equal rates and channel counts write the pushed samples as they are, of any channel count; a
    // conversion or an MP3 takes mono or stereo only.
    int initResample(const std::string& mp3Path, const std::string& wavPath, int inChannels, int inSampleRate,
                     int inSampleFormat, int outChannels, int outSampleRate, int outSampleFormat, float volume);
    // Host thread. Both scale the caller's buffer in place before queueing it.
    void pushAudioData(unsigned char* data, int numBytes, float gain);
    void pushAudioData(short* data, int numSamples, float gain);
    // Bytes pushed but not yet taken by the worker; a host faster than real time waits on it instead of dropping.
    int queuedBytes() const;
    // True once a conversion error has stopped the worker: the ring no longer drains. Any thread.
    bool conversionFailed() const;
    static void RaiseVolume(char* buffer, unsigned int numBytes, unsigned int times, float gain);

    // Host thread: stops the worker after it has written everything pushed so far.
    void end();
    // Host thread, after end(): completes the WAV header and closes the WAV file (the destructor
    // does so otherwise). Returns 0, or the errno of the first write or close of an output that
    // failed; that output's path goes to *failedPath when given.
    int finishOutputs(std::string* failedPath = nullptr);
    void release();

    // Worker thread.
    void run();
    int resample();
    void writeToFile(unsigned char* data, int numBytes);

private:
    // An FFmpeg sample-plane array with its first plane (the planes share one allocation).
    struct SamplePlanes {
        uint8_t** planes = nullptr;
        ~SamplePlanes() { reset(); }
        bool allocate(int channels, int samples, int format, int align, int* lineSize);
        void reset();
    };

    int sourceBlockBytes() const;
    // Converts one source block of numSamples per channel (0 with a null source drains the context).
    int convert(const uint8_t** source, int numSamples);
    // Writes what is left in the ring (the last partial block too) and in the resampling context.
    void drainRemaining();

    std::atomic<bool> m_bRunning{false};
    float m_fVolume = 1.0f;
    int m_nInChannels = 0;
    int m_nInSampleRate = 0;
    int m_nInSampleFormat = 0;
    int m_nOutChannels = 0;
    int m_nOutSampleRate = 0;
    int m_nOutSampleFormat = 0;
    int m_nMaxDstNumSamples = 0;
    int m_nSrcNumSamples = 0;
    bool m_bNeedsConversion = false;
    std::atomic<bool> m_bConversionFailed{false};  // written by the worker
    int m_nOutputError = 0;                        // host thread, after the worker is joined
    std::shared_ptr<Mp3Encoder> m_pMp3Encoder;
    std::shared_ptr<WavOutFile> m_pWavFile;
    SamplePlanes m_srcData;
    SamplePlanes m_dstData;
    std::string m_strMp3Path;
    std::string m_strWavPath;
    engine::SwrContextPtr m_pSwrContext;
    std::thread m_thread;
    std::shared_ptr<CCycleBuffer> m_pCycleBuffer;
};
