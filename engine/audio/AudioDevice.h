#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>

namespace engine {

// The OpenAL device and its one context, current for the whole process while alive.
// Two kinds: the system's output (the default device, or OpenAL Soft's null
// backend on a machine without sound hardware), and an offline loopback device
// whose mix is pulled by render() instead of being played.
class AudioDevice {
public:
    static std::unique_ptr<AudioDevice> openPlayback();
    // Stereo float mix at sampleRate, produced only when render() is called.
    static std::unique_ptr<AudioDevice> openLoopback(int sampleRate);
    ~AudioDevice();

    bool isLoopback() const { return m_loopback; }
    int sampleRate() const { return m_sampleRate; }
    static constexpr int kRenderChannels = 2;
    // Loopback only: mixes the next frames into out (interleaved stereo floats).
    void render(float* out, int frames);

private:
    AudioDevice() = default;
    ALCdevice* m_device = nullptr;    // owned
    ALCcontext* m_context = nullptr;  // owned
    bool m_loopback = false;
    int m_sampleRate = 0;
    void* m_renderSamples = nullptr;  // alcRenderSamplesSOFT, loopback only
};

}  // namespace engine
