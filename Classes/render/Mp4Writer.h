#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/FfmpegPtr.h"

// What the film file holds: H.264 (libx264, yuv420p) and AAC (FFmpeg's own
// encoder) in MP4 with the index at the front. Bit-exact flags are set and no
// date is written, so the same frames and samples give the same bytes.
struct Mp4Settings {
    int width = 960;
    int height = 540;
    int fps = 30;
    // Video stamps in ms of play time instead of frame numbers (recordings).
    bool variableFrameRate = false;
    int crf = 20;
    std::string preset = "veryfast";
    int threads = 0;        // encoder threads; 0 lets libx264 choose
    int audioChannels = 1;  // 1 or 2; 0 writes no sound track
    int sampleRate = 44100;
    int audioBitRate = 128000;
    bool video = true;            // false: the sound alone (an M4A)
    std::string container = "mp4";  // FFmpeg's muxer name
    std::string comment;          // written as the container's comment when not empty
};

// Encodes and muxes one film. One thread calls it from open to finish.
class Mp4Writer {
public:
    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Creates the file and both encoders; false with the reason in *error.
    bool open(const std::string& path, const Mp4Settings& settings, std::string* error);
    // One I420 picture (Y, U, V planes packed, width x height) stamped with its
    // frame number, or its ms with variableFrameRate. Stamps must increase.
    bool writeVideo(const unsigned char* i420, long long pts);
    // Interleaved 16-bit samples, `frames` per channel, following the previous ones.
    bool writeAudio(const int16_t* pcm, size_t frames);
    // Flushes both encoders and writes the index; false with the reason in *error.
    // The file is complete only after a successful finish.
    bool finish(std::string* error);

    const Mp4Settings& settings() const { return m_settings; }

private:
    bool openVideo();
    bool openAudio();
    bool encodeAudioFrame(const int16_t* pcm, size_t frames);
    // Sends a frame (null flushes) and muxes what the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool fail(const std::string& what, int code);

    Mp4Settings m_settings;
    engine::AVOutputContextPtr m_format;
    engine::AVCodecContextPtr m_video;
    engine::AVCodecContextPtr m_audio;
    AVStream* m_videoStream = nullptr;  // owned by m_format
    AVStream* m_audioStream = nullptr;  // owned by m_format
    engine::AVFramePtr m_videoFrame;
    engine::AVFramePtr m_audioFrame;
    engine::AVPacketPtr m_packet;
    std::vector<int16_t> m_pendingPcm;  // interleaved samples short of one encoder frame
    long long m_audioSamples = 0;       // per channel, sent so far
    std::string m_lastError;
    bool m_headerWritten = false;
};
