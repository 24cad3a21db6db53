/*
 * Plays one background music stream and many short effects through a single OpenAL device, either
 * live or as an offline mix that the caller pulls. Public methods take m_mutex, and the private
 * helpers they share expect it to be held already. On a playback device a refill thread tops up
 * the music and releases finished effects; on a loopback device render() does both, so time moves
 * only as frames are rendered. Effects are decoded into buffers kept by path, and each sound
 * played from one gets its own source and id. Without a device the engine still exists and keeps
 * its volumes, but plays nothing.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/NamedThread.h"

namespace engine {

namespace {

// Guards the creation, replacement and destruction of the instance, not its use: a pointer got
// earlier dangles once open() or end() has run.
std::mutex sInstanceMutex;
std::unique_ptr<SimpleAudioEngine> sInstance;

// OpenAL Soft mixes at most 256 sources; leave room and refuse politely beyond this.
constexpr size_t kMaxPlayingEffects = 64;
// Real-time refill period: well inside the queued MusicStream buffers (about 370 ms at 44.1 kHz).
constexpr auto kRefillPeriod = std::chrono::milliseconds(20);
// The offline mix is rendered in steps no longer than one music buffer, refilling in between.
constexpr int kRenderChunkFrames = MusicStream::kBufferFrames / 2;

// The argument order also turns NaN into 0, since the inner comparison with it is false.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Playing a finished (stopped) source would restart it from the beginning.
void resumeIfPaused(ALuint source) {
    // Preset so that a failed query counts as stopped and nothing is started.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(source);
}

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    // An instance is made even when no device opens, so callers get a usable pointer and silence.
    if (!sInstance) sInstance.reset(new SimpleAudioEngine(AudioDevice::openPlayback()));
    return sInstance.get();
}

SimpleAudioEngine* SimpleAudioEngine::open(const AudioOutput& output) {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    // The old instance goes first: the process has one OpenAL context at a time.
    sInstance.reset();
    auto device = output.isOffline() ? AudioDevice::openLoopback(output.offlineSampleRate)
                                     : AudioDevice::openPlayback();
    sInstance.reset(new SimpleAudioEngine(std::move(device)));
    return sInstance.get();
}

void SimpleAudioEngine::end() {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    sInstance.reset();
}

SimpleAudioEngine::SimpleAudioEngine(std::unique_ptr<AudioDevice> device) : m_device(std::move(device)) {
    // With no device there is no current context, so no OpenAL call may be made and no thread is
    // needed.
    if (!m_device) return;
    // Effects are placed by pan alone: no distance attenuation.
    alDistanceModel(AL_NONE);
    if (!m_device->isLoopback()) m_refillThread = engine::startNamedThread("music", [this] { refillLoop(); });
}

SimpleAudioEngine::~SimpleAudioEngine() {
    {
        // Set under the mutex so that the refill thread can't miss the wake-up between testing
        // m_quit and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // Joined with m_mutex free: the thread must take it again to leave its wait, so holding it
    // here would deadlock.
    if (m_refillThread.joinable()) m_refillThread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sources go before the buffers attached to them, and the device goes last because the
    // deletions need its context.
    m_music.reset();
    while (!m_playingEffects.empty()) destroyEffect(m_playingEffects.begin());
    for (auto& entry : m_effectBuffers) alDeleteBuffers(1, &entry.second.buffer);
    m_effectBuffers.clear();
    m_device.reset();
}

void SimpleAudioEngine::refillLoop() {
    // Held during the work and given up only inside wait_for, which is when other calls get in.
    // The predicate ends the wait at once on shutdown instead of after a full period.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (m_music) m_music->update();
        releaseFinishedEffects();
        m_wake.wait_for(lock, kRefillPeriod, [this] { return m_quit; });
    }
}

bool SimpleAudioEngine::isOffline() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device && m_device->isLoopback();
}

int SimpleAudioEngine::sampleRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_device ? m_device->sampleRate() : 0;
}

// ---- background music ----

void SimpleAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_device) return;
    // The same path keeps its stream and open decoder, and play() below starts it over. For
    // another path the old music is released first, so a failed open leaves no music at all.
    if (!m_music || m_music->path() != path) {
        m_music.reset();
        auto decoder = AudioDecoder::open(path, m_device->sampleRate());
        if (!decoder) {
            log("SimpleAudioEngine: can't play background music %s", path.c_str());
            return;
        }
        m_music = std::make_unique<MusicStream>(std::move(decoder));
        // The volume outlives any one stream, so a new one has to be given it before it plays.
        m_music->setVolume(m_musicVolume);
    }
    m_music->play(loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_music) return;
    m_music->stop();
    // Otherwise the stopped stream stays: its duration can still be asked for, and playing the
    // same path again needs no new decoder.
    if (releaseData) m_music.reset();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_music) m_music->pause();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_music) m_music->resume();
}

void SimpleAudioEngine::seekBackgroundMusic(int positionMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_music) m_music->seekMs(positionMs);
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_music && m_music->isPlaying();
}

float SimpleAudioEngine::getBackgroundMusicVolume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_musicVolume;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_musicVolume = clamp01(volume);
    if (m_music) m_music->setVolume(m_musicVolume);
}

int SimpleAudioEngine::getBackgroundMusicDuration() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // 0 means either that no music is loaded or that its container gives no duration.
    return m_music ? static_cast<int>(m_music->durationMs()) : 0;
}

// ---- effects ----

const SimpleAudioEngine::EffectBuffer* SimpleAudioEngine::loadEffect(const std::string& path, long long maxMs) {
    // Needs m_mutex held and a device present. The pointer returned leads into the map and is
    // valid until that entry is dropped.
    auto found = m_effectBuffers.find(path);
    if (found != m_effectBuffers.end()) {
        const long long heldMs = found->second.heldMs;
        // A negative heldMs marks a file held whole, which serves any request. A buffer cut at 500
        // ms serves a request for 300, but one for 800 or for the whole file (-1) drops it,
        // stopping the sounds that play it, and decodes again.
        if (heldMs < 0 || (maxMs >= 0 && heldMs >= maxMs)) return &found->second;
        dropEffectBuffer(found);
    }
    auto decoder = AudioDecoder::open(path, m_device->sampleRate());
    if (!decoder) return nullptr;
    std::vector<int16_t> pcm = decoder->readAll(maxMs);
    if (pcm.empty()) {
        log("SimpleAudioEngine: effect %s holds no audio", path.c_str());
        return nullptr;
    }
    EffectBuffer effect;
    effect.stereo = decoder->channels() == 2;
    // A file that ended before maxMs is held whole.
    const long long frames = static_cast<long long>(pcm.size()) / decoder->channels();
    // At 44100 Hz and maxMs 1000, 44100 frames or more count as cut. A file ending exactly there
    // is marked cut too, which costs only a second decode if more is asked for later.
    if (maxMs >= 0 && frames >= maxMs * decoder->sampleRate() / 1000) effect.heldMs = maxMs;
    alGenBuffers(1, &effect.buffer);
    // OpenAL copies the samples, so pcm may go when this method returns.
    alBufferData(effect.buffer, effect.stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), decoder->sampleRate());
    return &m_effectBuffers.emplace(path, effect).first->second;
}

void SimpleAudioEngine::preloadEffect(const std::string& path, long long maxMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_device) loadEffect(path, maxMs);
}

void SimpleAudioEngine::unloadEffect(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_effectBuffers.find(path);
    if (found != m_effectBuffers.end()) dropEffectBuffer(found);
}

void SimpleAudioEngine::dropEffectBuffer(std::map<std::string, EffectBuffer>::iterator it) {
    // A buffer still attached to a source can't be deleted.
    for (auto playing = m_playingEffects.begin(); playing != m_playingEffects.end();) {
        // Taken first because destroyEffect erases the entry that playing points to.
        auto next = std::next(playing);
        if (playing->second.path == it->first) destroyEffect(playing);
        playing = next;
    }
    alDeleteBuffers(1, &it->second.buffer);
    m_effectBuffers.erase(it);
}

void SimpleAudioEngine::destroyEffect(std::map<unsigned int, PlayingEffect>::iterator it) {
    // Detaching the buffer is what lets dropEffectBuffer delete it afterwards. The iterator is
    // invalid once this returns, so loops must step past it beforehand.
    alSourceStop(it->second.source);
    alSourcei(it->second.source, AL_BUFFER, 0);
    alDeleteSources(1, &it->second.source);
    m_playingEffects.erase(it);
}

void SimpleAudioEngine::releaseFinishedEffects() {
    for (auto it = m_playingEffects.begin(); it != m_playingEffects.end();) {
        auto next = std::next(it);
        ALint state = AL_STOPPED;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        // Paused sounds are kept, and looping ones don't reach this state by themselves.
        if (state == AL_STOPPED) destroyEffect(it);
        it = next;
    }
}

void SimpleAudioEngine::applyEffectGain(const PlayingEffect& effect) {
    // The sound's own gain is stored apart from the common volume, so a volume of 0 can be raised
    // again without losing it: 0.5 at volume 0.5 plays at 0.25, and at volume 1 at 0.5 again.
    alSourcef(effect.source, AL_GAIN, effect.gain * m_effectsVolume);
}

unsigned int SimpleAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_device) return 0;
    const auto held = m_effectBuffers.find(path);
    // A buffer already held is used as it is, even one cut short by a preload; asking loadEffect
    // for the whole file would replace it and stop its other sounds.
    const EffectBuffer* effect = held != m_effectBuffers.end() ? &held->second : loadEffect(path, -1);
    if (!effect) {
        log("SimpleAudioEngine: can't play effect %s", path.c_str());
        return 0;
    }
    // Done before counting, so that sounds already over don't use up the limit.
    releaseFinishedEffects();
    if (m_playingEffects.size() >= kMaxPlayingEffects) {
        log("SimpleAudioEngine: too many effects playing; %s not played", path.c_str());
        return 0;
    }
    PlayingEffect playing;
    playing.path = path;
    playing.gain = clamp01(gain);
    alGetError();  // clears an earlier error so the check below is about this call
    alGenSources(1, &playing.source);
    if (alGetError() != AL_NO_ERROR) {
        log("SimpleAudioEngine: no audio source left for effect %s", path.c_str());
        return 0;
    }
    // The clamp keeps the square root below real. A pan of 0.6 gives the position (0.6, 0, -0.8),
    // at distance 1; a pan of 0 is straight ahead.
    pan = std::min(1.0f, std::max(-1.0f, pan));
    alSourcei(playing.source, AL_BUFFER, static_cast<ALint>(effect->buffer));
    alSourcei(playing.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(playing.source, AL_PITCH, pitch > 0 ? pitch : 1.0f);
    alSourcei(playing.source, AL_SOURCE_RELATIVE, AL_TRUE);
    // Pan as a direction on the unit circle in front of the listener.
    alSource3f(playing.source, AL_POSITION, pan, 0, -std::sqrt(1 - pan * pan));
    // Stereo files keep their own image unless panned.
    if (effect->stereo && pan != 0) alSourcei(playing.source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    applyEffectGain(playing);
    alSourcePlay(playing.source);

    unsigned int soundId = m_nextSoundId++;
    if (m_nextSoundId == 0) m_nextSoundId = 1;  // 0 means "not played"
    m_playingEffects.emplace(soundId, playing);
    return soundId;
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The id of a sound that has finished and been released is no longer found, so the call does
    // nothing.
    auto it = m_playingEffects.find(soundId);
    if (it != m_playingEffects.end()) alSourcePause(it->second.source);
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_playingEffects.find(soundId);
    if (it != m_playingEffects.end()) resumeIfPaused(it->second.source);
}

void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_playingEffects.find(soundId);
    if (it != m_playingEffects.end()) destroyEffect(it);
}

void SimpleAudioEngine::pauseAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_playingEffects) alSourcePause(entry.second.source);
}

void SimpleAudioEngine::resumeAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_playingEffects) resumeIfPaused(entry.second.source);
}

void SimpleAudioEngine::stopAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_playingEffects.empty()) destroyEffect(m_playingEffects.begin());
}

float SimpleAudioEngine::getEffectsVolume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_effectsVolume;
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_effectsVolume = clamp01(volume);
    for (auto& entry : m_playingEffects) applyEffectGain(entry.second);
}

// ---- offline mix ----

int SimpleAudioEngine::render(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_device || !m_device->isLoopback() || frames <= 0) return 0;
    std::vector<float> mix(static_cast<size_t>(kRenderChunkFrames) * AudioDevice::kRenderChannels);
    int done = 0;
    while (done < frames) {
        int chunk = std::min(kRenderChunkFrames, frames - done);
        // Each step is at most 2048 frames, half a music buffer, so the queue is topped up well
        // before it can drain. A request for 5000 frames runs as 2048, 2048 and 904.
        if (m_music) m_music->update();
        m_device->render(mix.data(), chunk);
        int16_t* dst = out + static_cast<size_t>(done) * AudioDevice::kRenderChannels;
        for (int i = 0; i < chunk * AudioDevice::kRenderChannels; ++i) {
            // The loopback mix has no limiter, so loud sounds together can pass full scale;
            // unclamped, they would not fit in 16 bits.
            float v = std::min(1.0f, std::max(-1.0f, mix[i]));
            dst[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
        }
        done += chunk;
    }
    releaseFinishedEffects();
    return done;
}

int SimpleAudioEngine::renderStep(double stepSeconds, std::vector<int16_t>& out) {
    int frames = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_device || !m_device->isLoopback() || stepSeconds <= 0) {
            out.clear();
            return 0;
        }
        m_steppedSeconds += stepSeconds;
        // Rounding the running total instead of each step keeps errors from adding up: at 48000
        // Hz, steps of 1/144 s give 333, 334 and 333 frames, exactly 1000 after three.
        long long target = std::llround(m_steppedSeconds * m_device->sampleRate());
        frames = static_cast<int>(target - m_steppedFrames);
        m_steppedFrames = target;
    }
    // The lock is released by now because render() takes the same non-recursive mutex. A step too
    // short for one frame leaves out empty, but its time still counts towards the next.
    out.assign(static_cast<size_t>(frames) * AudioDevice::kRenderChannels, 0);
    return render(out.data(), frames);
}

}  // namespace engine
