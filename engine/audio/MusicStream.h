#pragma once

#include <AL/al.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/audio/AudioDecoder.h"

namespace engine {

// Background music: one OpenAL source fed from a decoder through a few queued
// buffers, refilled by update(). Needs a current OpenAL context. The owner
// serialises every call (the audio engine calls it under its lock).
class MusicStream {
public:
    explicit MusicStream(std::unique_ptr<AudioDecoder> decoder);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    const std::string& path() const { return m_decoder->path(); }
    long long durationMs() const { return m_decoder->durationMs(); }

    void play(bool loop);  // from the start
    void stop();
    void pause();
    void resume();
    bool seekMs(long long positionMs);
    void setVolume(float volume);
    bool isPlaying() const { return m_state == State::Playing; }
    // Refills played buffers; a stream that ran out of data (and does not loop) ends here.
    void update();

    // Enough queued audio to cover one update period of the real-time refill thread
    // and the largest render step of the offline mix.
    static constexpr int kBufferFrames = 4096;
    static constexpr int kBufferCount = 4;

private:
    enum class State { Stopped, Playing, Paused };
    void unqueueAll();
    bool fillAndQueue(ALuint buffer);  // false at the end of the music
    void queueFromStart();

    std::unique_ptr<AudioDecoder> m_decoder;
    ALuint m_source = 0;
    std::array<ALuint, kBufferCount> m_buffers{};
    std::vector<int16_t> m_scratch;
    State m_state = State::Stopped;
    bool m_loop = false;
    bool m_atEnd = false;      // the decoder has nothing more to queue
    bool m_atStart = true;     // the decoder has not been read since opening or rewinding
};

}  // namespace engine
