#include "engine/audio/AudioDevice.h"

#include <AL/alext.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/base/Log.h"

namespace engine {

namespace {

bool pathExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// True when some sound server or sound card could take our output. Asked before
// OpenAL probes its backends, which would otherwise print device errors.
bool systemHasSoundOutput() {
#ifdef __ANDROID__
    return true;
#else
    if (std::getenv("PULSE_SERVER") || std::getenv("JACK_DEFAULT_SERVER")) return true;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && (pathExists(std::string(runtimeDir) + "/pulse/native") ||
                       pathExists(std::string(runtimeDir) + "/pipewire-0"))) {
        return true;
    }
    return pathExists("/dev/snd") || pathExists("/dev/dsp");
#endif
}

// Runs before the first OpenAL call of the process, whichever device comes first.
// Without any output OpenAL Soft's null backend keeps the mixer running, so
// sources still play, report their state and finish as they would on a speaker.
// OpenAL reads the variable once, when it initialises; a user's own choice wins.
void chooseBackendsOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!systemHasSoundOutput()) setenv("ALSOFT_DRIVERS", "null", 0);
    });
}

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::openPlayback() {
    chooseBackendsOnce();
    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->m_device = alcOpenDevice(nullptr);
    if (!device->m_device) {
        log("AudioDevice: no audio output device; sound is off");
        return nullptr;
    }
    device->m_context = alcCreateContext(device->m_device, nullptr);
    if (!device->m_context || !alcMakeContextCurrent(device->m_context)) {
        log("AudioDevice: can't create an audio context; sound is off");
        return nullptr;
    }
    ALCint rate = 0;
    alcGetIntegerv(device->m_device, ALC_FREQUENCY, 1, &rate);
    device->m_sampleRate = rate > 0 ? rate : 44100;
    return device;
}

std::unique_ptr<AudioDevice> AudioDevice::openLoopback(int sampleRate) {
    chooseBackendsOnce();
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        log("AudioDevice: OpenAL has no loopback device");
        return nullptr;
    }
    auto openLoopbackDevice =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopbackDevice || !renderSamples) return nullptr;

    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->m_loopback = true;
    device->m_sampleRate = sampleRate;
    device->m_renderSamples = reinterpret_cast<void*>(renderSamples);
    device->m_device = openLoopbackDevice(nullptr);
    if (!device->m_device) {
        log("AudioDevice: can't open the loopback audio device");
        return nullptr;
    }
    // Plain stereo float without HRTF or limiter, so levels measured in the mix are the levels set.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    device->m_context = alcCreateContext(device->m_device, attributes);
    if (!device->m_context || !alcMakeContextCurrent(device->m_context)) {
        log("AudioDevice: can't create the loopback audio context at %d Hz", sampleRate);
        return nullptr;
    }
    return device;
}

AudioDevice::~AudioDevice() {
    if (m_context) {
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device) alcCloseDevice(m_device);
}

void AudioDevice::render(float* out, int frames) {
    if (!m_loopback || frames <= 0) return;
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(m_renderSamples)(m_device, out, frames);
}

}  // namespace engine
