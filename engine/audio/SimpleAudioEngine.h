#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/MusicStream.h"

namespace engine {

// Where the audio engine's mix goes: the system's device, or an offline loopback
// at a sample rate whose mix is pulled frame by frame (SimpleAudioEngine::render).
struct AudioOutput {
    int offlineSampleRate = 0;  // 0: the system's device

    static AudioOutput device() { return AudioOutput{}; }
    static AudioOutput offline(int sampleRate) { return AudioOutput{sampleRate > 0 ? sampleRate : 0}; }
    bool isOffline() const { return offlineSampleRate > 0; }
};

// The process-wide simple audio engine: one background-music channel streamed
// from its file, and sound effects played from preloaded buffers, each playing
// effect on its own source and known by its sound id.
//
// Every operation may be called from any thread (the main thread drives items,
// the core thread stops them). Failures return 0 / false and log; nothing throws.
//
// Output goes to the system's device (OpenAL Soft's null backend where there is
// none), refilled by the "tavo-music" thread. In offline mode nothing plays in
// real time: the frame loop calls render() once per frame and gets the exact mix.
class SimpleAudioEngine {
public:
    // The instance; made on the system's device when none was opened.
    static SimpleAudioEngine* getInstance();
    // Makes the instance on `output`, ending the current one (stopping every sound).
    // The engine start opens the output of its options; so do tests of the engine alone.
    static SimpleAudioEngine* open(const AudioOutput& output);
    // Destroys the instance (stopping every sound); the next getInstance() makes a new
    // one on the system's device. Only when no other thread still uses the old instance
    // (shutdown, tests).
    static void end();

    void playBackgroundMusic(const std::string& path, bool loop = false);
    // releaseData drops the decoder; otherwise a later play of the same path reopens nothing.
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // Playing music continues from positionMs; paused music resumes there.
    void seekBackgroundMusic(int positionMs);
    // False while paused, after a stop and once non-looping music has played out.
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);  // 0 .. 1
    // Duration of the loaded music in ms; 0 without music.
    int getBackgroundMusicDuration();

    // pitch 1 plays at the recorded speed; pan -1 left .. 1 right; gain 0 .. 1.
    // Returns the sound id, 0 when the file can't be played. A preloaded file plays what its
    // buffer holds (a looping effect repeats that); any other is decoded whole first.
    unsigned int playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);
    void pauseEffect(unsigned int soundId);
    void resumeEffect(unsigned int soundId);
    void stopEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    float getEffectsVolume();
    void setEffectsVolume(float volume);  // scales every effect's gain, 0 .. 1
    // Decodes the file into its effect buffer ahead of a play. With maxMs (not negative) only its
    // first maxMs of sound are kept: what the caller can ever play of it (a voice of hours in a film
    // of seconds costs the film's length); a later preload asking for more decodes it again.
    void preloadEffect(const std::string& path, long long maxMs = -1);
    // Stops the effects playing from this file and frees its buffer.
    void unloadEffect(const std::string& path);

    // Offline mode only: mixes the next `frames` frames of interleaved stereo
    // 16-bit PCM at the offline sample rate into out. Returns frames rendered
    // (0 when not offline). At 30 frames per second one step is sampleRate / 30.
    int render(int16_t* out, int frames);
    // One step of the frame loop: renders the frames that fall within the next
    // stepSeconds, keeping the fraction for later steps so a long recording does
    // not drift from the play clock (1/24 s at 44.1 kHz alternates 1838 and 1837 frames).
    // Replaces out's content; returns the frames rendered.
    int renderStep(double stepSeconds, std::vector<int16_t>& out);
    bool isOffline() const;
    int sampleRate() const;

    ~SimpleAudioEngine();

private:
    struct EffectBuffer {
        ALuint buffer = 0;
        bool stereo = false;
        long long heldMs = -1;  // the file's first heldMs of sound; -1: all of it
    };
    struct PlayingEffect {
        ALuint source = 0;
        float gain = 1;
        std::string path;
    };

    explicit SimpleAudioEngine(std::unique_ptr<AudioDevice> device);
    void refillLoop();
    // The rest run with m_mutex held.
    // The file's buffer holding at least maxMs of it (all of it when negative), decoded when the
    // one held is shorter.
    const EffectBuffer* loadEffect(const std::string& path, long long maxMs);
    void dropEffectBuffer(std::map<std::string, EffectBuffer>::iterator it);
    void releaseFinishedEffects();
    void applyEffectGain(const PlayingEffect& effect);
    void destroyEffect(std::map<unsigned int, PlayingEffect>::iterator it);

    mutable std::mutex m_mutex;
    std::unique_ptr<AudioDevice> m_device;  // null when sound is off
    std::unique_ptr<MusicStream> m_music;
    float m_musicVolume = 1;
    float m_effectsVolume = 1;
    std::map<std::string, EffectBuffer> m_effectBuffers;   // by path
    std::map<unsigned int, PlayingEffect> m_playingEffects;  // by sound id
    unsigned int m_nextSoundId = 1;
    double m_steppedSeconds = 0;     // renderStep's running total
    long long m_steppedFrames = 0;

    std::thread m_refillThread;  // real-time output only
    std::condition_variable m_wake;
    bool m_quit = false;
};

}  // namespace engine
