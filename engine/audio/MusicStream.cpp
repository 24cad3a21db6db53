/*
 * Plays music of any length through a small ring of OpenAL buffers instead of loading it whole.
 * fillAndQueue() decodes into m_scratch, uploads that to a buffer and queues it on the source.
 * play() and seekMs() fill the queue, and update() has to be called regularly to refill played
 * buffers and notice the end. An OpenAL context must be current throughout.
 */
#include "engine/audio/MusicStream.h"

#include "engine/base/Log.h"

namespace engine {

MusicStream::MusicStream(std::unique_ptr<AudioDecoder> decoder) : m_decoder(std::move(decoder)) {
    alGenSources(1, &m_source);
    alGenBuffers(kBufferCount, m_buffers.data());
    // Placed on the listener with no rolloff, so moving the listener doesn't change how the music
    // sounds.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0);
    m_scratch.resize(static_cast<size_t>(kBufferFrames) * m_decoder->channels());
}

MusicStream::~MusicStream() {
    // OpenAL refuses to delete a buffer that is attached to a source, so the source lets go of
    // them first.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(kBufferCount, m_buffers.data());
}

void MusicStream::unqueueAll() {
    // The source has to be stopped first: OpenAL rejects a buffer change while it is playing or
    // paused.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);  // detaches every queued buffer
}

// Returns false, leaving the buffer unqueued, when nothing could be decoded. When looping, the end
// of the file and its beginning share one buffer, so there is no gap; a very short file may repeat
// several times in it.
bool MusicStream::fillAndQueue(ALuint buffer) {
    int frames = 0;
    bool rewound = false;  // a file with nothing to decode must not loop forever
    while (frames < kBufferFrames) {
        int got = m_decoder->read(m_scratch.data() + static_cast<size_t>(frames) * m_decoder->channels(),
                                  kBufferFrames - frames);
        m_atStart = false;
        if (got > 0) {
            frames += got;
            rewound = false;
            continue;
        }
        if (!m_loop || rewound || !m_decoder->seekMs(0)) {
            m_atEnd = true;
            break;
        }
        rewound = true;
    }
    if (frames == 0) return false;
    ALenum format = m_decoder->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, m_scratch.data(),
                 static_cast<ALsizei>(frames * m_decoder->channels() * sizeof(int16_t)), m_decoder->sampleRate());
    alSourceQueueBuffers(m_source, 1, &buffer);
    return true;
}

// Fills from wherever the decoder stands, so callers position it first. A short file may leave
// some buffers unused.
void MusicStream::queueFromStart() {
    unqueueAll();
    m_atEnd = false;
    for (ALuint buffer : m_buffers) {
        if (!fillAndQueue(buffer)) break;
    }
}

void MusicStream::play(bool loop) {
    m_loop = loop;
    if (!m_atStart && !m_decoder->seekMs(0)) {
        log("MusicStream: can't rewind music %s", path().c_str());
        m_state = State::Stopped;
        return;
    }
    // Any later play() now has to rewind.
    m_atStart = false;
    queueFromStart();
    alSourcePlay(m_source);
    m_state = State::Playing;
}

void MusicStream::stop() {
    unqueueAll();
    m_state = State::Stopped;
}

void MusicStream::pause() {
    if (m_state != State::Playing) return;
    alSourcePause(m_source);
    m_state = State::Paused;
}

void MusicStream::resume() {
    if (m_state != State::Paused) return;
    alSourcePlay(m_source);
    m_state = State::Playing;
}

bool MusicStream::seekMs(long long positionMs) {
    if (!m_decoder->seekMs(positionMs)) return false;
    if (m_state == State::Stopped) {
        unqueueAll();
        return true;
    }
    // Throws away what was queued from the old position, so the new one is heard at once.
    queueFromStart();
    if (m_state == State::Playing) {
        alSourcePlay(m_source);
    } else {
        // Paused at the new position: resume() continues from here.
        alSourcePause(m_source);
    }
    return true;
}

// The gain belongs to the source and outlasts stop() and a new play().
void MusicStream::setVolume(float volume) { alSourcef(m_source, AL_GAIN, volume); }

void MusicStream::update() {
    if (m_state != State::Playing) return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        // Past the end, buffers are only taken off, so the queue drains to zero.
        if (!m_atEnd) fillAndQueue(buffer);
    }
    // Read after refilling: a stopped source with buffers queued merely ran dry, while one with
    // none has finished.
    ALint queued = 0;
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        if (queued > 0) {
            alSourcePlay(m_source);  // starved by a late refill: carry on
        } else {
            m_state = State::Stopped;  // played to the end
        }
    }
}

}  // namespace engine
