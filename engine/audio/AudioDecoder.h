#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace engine {

// Decodes one audio file (MP3, WAV, AAC, Ogg, anything FFmpeg reads) to
// interleaved signed 16-bit PCM at a chosen sample rate, one or two channels.
// Not thread-safe: one owner calls it from one thread at a time.
class AudioDecoder {
public:
    // Null (and a log line) when the file is missing, is not a regular file or holds no
    // decodable audio. Reads are cut short when the process is interrupted (engine/base/Interrupt.h).
    static std::unique_ptr<AudioDecoder> open(const std::string& path, int outSampleRate);
    ~AudioDecoder();

    int channels() const { return m_outChannels; }
    int sampleRate() const { return m_outSampleRate; }
    // 0 when the container does not say.
    long long durationMs() const { return m_durationMs; }
    const std::string& path() const { return m_path; }

    // Fills up to maxFrames frames; returns the frames written, 0 at the end of the file.
    int read(int16_t* out, int maxFrames);
    // Positions the next read at positionMs (sample-exact; decoding restarts at the
    // key frame before it and drops what comes first).
    bool seekMs(long long positionMs);
    // Everything from the current position to the end, up to maxMs of sound when it is not
    // negative, up to what a file of its size can reasonably hold and at most an hour; the rest
    // is left unread (with a log line unless maxMs cut it). What was read when the process is
    // interrupted. Empty (with a log line) when memory runs out.
    std::vector<int16_t> readAll(long long maxMs = -1);
    // The same reads within the same bounds, each block (`frames` per channel, interleaved) handed
    // to `take` instead of kept, so that a long file costs one block of memory. Stops when take
    // returns false, and then returns false.
    bool readEach(long long maxMs, const std::function<bool(const int16_t* pcm, int frames)>& take);

    struct Impl;

private:
    explicit AudioDecoder(std::unique_ptr<Impl> impl);
    bool decodeMore();
    // Resamples into m_pending, a bounded block at a time; frames converted, negative on error.
    // Appends to m_pending; a null `planes` drains what the resampler holds.
    int convert(const uint8_t* const* planes, int inSamples);
    // Sets the resampler up anew when the frame's layout, rate or format differ from what it
    // converts (the output stays as it is); false when the frame can't be converted.
    bool fitResamplerTo(const AVFrame& frame);

    std::unique_ptr<Impl> m_impl;
    std::string m_path;
    int m_outSampleRate = 0;
    int m_outChannels = 0;
    long long m_durationMs = 0;
    long long m_fileSizeBytes = -1;  // -1 when it cannot be known
    std::vector<int16_t> m_pending;  // decoded, not yet read
    size_t m_pendingOffset = 0;      // in samples
};

}  // namespace engine
