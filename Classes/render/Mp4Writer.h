#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/FfmpegPtr.h"
#include "render/FilmRender.h"

// What the film file holds: H.264 (libx264, yuv420p) and AAC (FFmpeg's own
// encoder) in the container asked for: MP4 or QuickTime with the index at the front,
// Matroska, or fragmented MP4 for a pipe. Bit-exact flags are set and no date is
// written, so the same frames and samples give the same bytes. Every picture lasts
// until the next one, the last one until the end given to finish().
struct Mp4Settings {
    FilmContainer container = FilmContainer::Mp4;
    std::string shownName;  // the file's name in messages (the user's, when written under another); "" the path
    int width = 960;
    int height = 540;
    int fps = 30;
    // Video stamps in ms of play time instead of frame numbers (recordings).
    bool variableFrameRate = false;
    // One encoded picture per frame. Otherwise a frame that repeats the picture before is not
    // encoded: that picture lasts longer, with a picture encoded at least once a second.
    bool everyFrame = false;
    int crf = 20;
    std::string preset = "veryfast";
    int threads = 0;        // encoder threads; 0 lets libx264 choose
    int audioChannels = 1;  // 1 or 2; 0 writes no sound track
    int sampleRate = 44100;
    int audioBitRate = 128000;
    bool video = true;     // false: the sound alone (an M4A)
    // The sound is written along with the pictures, as far as each picture's time: the muxer then
    // holds packets until it has them of both streams and lays them out in time order, whatever
    // the video encoder's delay. Otherwise (the sound after all the pictures) it holds up to 10 s.
    // Along the pictures, AAC is encoded on a thread of its own (tavo-aac) beside libx264: as
    // the muxer orders the packets by time, when they reach it does not change the file.
    bool soundAlongPictures = false;
    std::string comment;   // written as the container's comment when not empty
};

// FFmpeg's muxer of a container, and its options: the index at the front, or fragments a
// reader can play as they come (null: none).
const char* muxerName(FilmContainer container);
const char* movFlags(FilmContainer container);

// Encodes and muxes one film. One thread calls it from open to finish; only that thread
// muxes, tavo-aac (soundAlongPictures) hands it the sound's packets.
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
    // The picture written last once more, stamped pts: its pixels are not copied again.
    bool repeatVideo(long long pts);
    // Interleaved 16-bit samples, `frames` per channel, following the previous ones.
    bool writeAudio(const int16_t* pcm, size_t frames);
    // Flushes both encoders and writes the index; false with the reason in *error.
    // The last picture lasts until endPts (in the stamps' unit), at least one frame
    // interval when endPts is not after it. The file is complete only after a successful finish.
    bool finish(std::string* error, long long endPts);

    const Mp4Settings& settings() const { return m_settings; }
    // Why the last call that returned false failed ("cannot write film.mp4: No space left on device").
    const std::string& lastError() const { return m_lastError; }

private:
    bool openVideo();
    bool openAudio();
    // Encodes whole encoder frames of m_pendingPcm (and the rest too when `all`).
    bool encodePendingPcm(bool all);
    bool encodeAudioFrame(const int16_t* pcm, size_t frames);
    // Encodes the picture in m_videoFrame stamped pts.
    bool sendPicture(long long pts);
    // Sends a sound frame (null flushes): muxed at once, or on tavo-aac queued for the caller.
    bool sendSound(AVFrame* frame);
    // Sends a frame (null flushes) and muxes what the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    // tavo-aac: encodes the blocks queued by writeAudio until finish ends the sound.
    void encodeSound();
    // The caller's thread: muxes the sound's packets encoded so far, all of them when `all`
    // (after tavo-aac has ended); false with the reason when tavo-aac or the muxer failed.
    bool muxSoundPackets();
    // Ends tavo-aac: the sound is flushed first unless `abandon`.
    void endSoundThread(bool abandon);
    bool fail(const std::string& what, int code);
    // A failure of the sound's encoding: on tavo-aac kept for the caller's next call, which reports it.
    bool soundFailed(const std::string& why);
    // How long the picture stamped pts shows, in the encoder's time base.
    long long videoDuration(long long pts) const;

    Mp4Settings m_settings;
    engine::AVOutputContextPtr m_format;
    engine::AVCodecContextPtr m_video;
    engine::AVCodecContextPtr m_audio;
    AVStream* m_videoStream = nullptr;  // owned by m_format
    AVStream* m_audioStream = nullptr;  // owned by m_format
    engine::AVFramePtr m_videoFrame;
    engine::AVFramePtr m_audioFrame;
    engine::AVPacketPtr m_packet;
    std::vector<int16_t> m_pendingPcm;  // interleaved samples short of one encoder frame (tavo-aac's when it runs)
    long long m_audioSamples = 0;       // per channel, sent so far

    // The caller's sound to tavo-aac and its packets back. The blocks wait for room past
    // kSoundQueuedSeconds of samples; the packets are muxed at the caller's next call.
    bool m_soundOnThread = false;  // set before tavo-aac starts, cleared after it ended
    std::thread m_soundThread;
    engine::AVPacketPtr m_soundPacket;  // tavo-aac's
    std::mutex m_soundLock;
    std::condition_variable m_soundWake;  // a block, room, or the end
    std::deque<std::vector<int16_t>> m_soundBlocks;  // under m_soundLock
    size_t m_soundQueuedSamples = 0;                 // under m_soundLock
    std::vector<engine::AVPacketPtr> m_soundPackets;  // under m_soundLock
    bool m_soundEnding = false;   // under m_soundLock: no more blocks come
    bool m_soundAbandoned = false;  // under m_soundLock: stop at once, nothing flushed
    bool m_soundFailed = false;   // under m_soundLock, with m_soundError
    std::string m_soundError;
    static constexpr size_t kSoundQueuedSeconds = 2;
    std::map<long long, long long> m_nextPts;  // stamp of each picture sent -> the next one's (or the end)
    long long m_lastPts = -1;
    std::string m_lastError;
    std::string m_name;  // for messages
    bool m_headerWritten = false;
};
