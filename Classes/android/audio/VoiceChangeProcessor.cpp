/*
 * Wraps a SoundTouch library, loaded at run time, in C functions that take an opaque handle and
 * 16-bit samples. createSoundTouch loads the library through soundTouch() and returns a
 * VoiceChanger; the setters adjust it, processSamples feeds it and collects what is ready, and
 * flushSamples brings out the tail. Samples pass through the changer's one float scratch buffer in
 * both directions, so a handle can't be used by two threads at once. A handle exists only if the
 * library loaded completely, which is why the functions taking one don't check `loaded` again.
 */
#include "android/audio/VoiceChangeProcessor.h"

#include <dlfcn.h>

#include <cfenv>
#include <cstdio>
#include <mutex>
#include <vector>

#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"

namespace {

// SoundTouch is loaded on the first voice change, not linked: its start-up code turns on
// flush-to-zero and denormals-are-zero in the thread that loads it, which would change the
// floating-point results of every host that loads the library (and makes a JVM warn). The
// host's floating-point environment is put back after the load and after each call into it.
constexpr const char* kSoundTouchLibrary = "libSoundTouchDll.so.1";

// Restores the calling thread's floating-point environment (MXCSR on x86) when it goes.
class FloatEnvironmentKept {
public:
    // Saving in the constructor and restoring in the destructor covers early returns too, so a
    // guard only has to be declared before the call it protects.
    FloatEnvironmentKept() { std::fegetenv(&m_saved); }
    ~FloatEnvironmentKept() { std::fesetenv(&m_saved); }
    FloatEnvironmentKept(const FloatEnvironmentKept&) = delete;
    FloatEnvironmentKept& operator=(const FloatEnvironmentKept&) = delete;

private:
    std::fenv_t m_saved;
};

// SoundTouch's C interface (floating-point samples; counts are frames).
struct SoundTouchLibrary {
    void* (*createInstance)() = nullptr;
    void (*destroyInstance)(void*) = nullptr;
    void (*setSampleRate)(void*, unsigned) = nullptr;
    void (*setChannels)(void*, unsigned) = nullptr;
    void (*setTempoChange)(void*, float) = nullptr;
    void (*setPitchSemiTones)(void*, float) = nullptr;
    void (*setRateChange)(void*, float) = nullptr;
    void (*putSamples)(void*, const float*, unsigned) = nullptr;
    unsigned (*receiveSamples)(void*, float*, unsigned) = nullptr;
    void (*flush)(void*) = nullptr;
    const char* (*getVersionString)() = nullptr;
    // Set only when each pointer above was found; the pointers must not be called before this has
    // been checked.
    bool loaded = false;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    // The target's type is deduced from the field it fills, so a field's signature must match the
    // library's function exactly: dlsym knows only the name and can't detect a mismatch.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once, kept for the life of the process; `loaded` is false when it can't be.
const SoundTouchLibrary& soundTouch() {
    static SoundTouchLibrary api;
    static std::once_flag once;
    // The lambda returns normally even when loading fails, so call_once counts it as done and a
    // failed load isn't tried again in this process. Threads arriving during the load wait for it
    // and then see the finished table.
    std::call_once(once, [] {
        FloatEnvironmentKept kept;
        void* library = dlopen(kSoundTouchLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            LOGE("cannot load %s: %s", kSoundTouchLibrary, dlerror());
            return;
        }
        // The chain stops at the first missing name, leaving the later pointers null and `loaded`
        // false.
        api.loaded = bind(library, "soundtouch_createInstance", api.createInstance) &&
                     bind(library, "soundtouch_destroyInstance", api.destroyInstance) &&
                     bind(library, "soundtouch_setSampleRate", api.setSampleRate) &&
                     bind(library, "soundtouch_setChannels", api.setChannels) &&
                     bind(library, "soundtouch_setTempoChange", api.setTempoChange) &&
                     bind(library, "soundtouch_setPitchSemiTones", api.setPitchSemiTones) &&
                     bind(library, "soundtouch_setRateChange", api.setRateChange) &&
                     bind(library, "soundtouch_putSamples", api.putSamples) &&
                     bind(library, "soundtouch_receiveSamples", api.receiveSamples) &&
                     bind(library, "soundtouch_flush", api.flush) &&
                     bind(library, "soundtouch_getVersionString", api.getVersionString);
        if (!api.loaded) LOGE("%s lacks SoundTouch's interface", kSoundTouchLibrary);
    });
    return api;
}

// One SoundTouch instance, released with it.
struct VoiceChanger {
    void* processor = nullptr;
    int channels = 1;
    std::vector<float> scratch;  // float side of the 16-bit boundary; only grows

    ~VoiceChanger() {
        // Declared before the call so that the environment is restored after the instance is
        // destroyed.
        FloatEnvironmentKept kept;
        if (processor) soundTouch().destroyInstance(processor);
    }
    float* scratchFor(int samples) {
        // Growing may move the storage, so a pointer from an earlier call is invalid after a
        // larger request.
        if (scratch.size() < static_cast<size_t>(samples)) scratch.resize(samples);
        return scratch.data();
    }
};

// Casts the handle back and logs a null one at debug level with the caller's name; the null is
// passed on, so callers still have to test the result.
VoiceChanger* changerOf(VoiceChangeHandle handle, const char* function, int line) {
    if (!handle) {
        char text[96];
        std::snprintf(text, sizeof text, "[FUNCTION:%s,LINE:%d]handle is 0", function, line);
        engine::androidLogWrite(engine::LOG_PRIORITY_DEBUG, "vemol", text);
    }
    return static_cast<VoiceChanger*>(handle);
}

// Rounded and clamped; written without library calls so the loop vectorises.
short toShort(float x) {
    // Full scale 1.0 becomes 32768, is clamped to 32767 and stays there, as the cast drops the
    // added half. A small 0.00005 becomes 1.6384, then 2.1384, and is cut to 2; its negative gives
    // -2, since the half is added away from zero.
    float scaled = x * 32768.0f;
    scaled = scaled > 32767.0f ? 32767.0f : scaled;
    scaled = scaled < -32768.0f ? -32768.0f : scaled;
    return static_cast<short>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

// Receives until the processor has nothing more or maxSamples are filled.
int drainInto(VoiceChangeHandle handle, short* buffer, int maxSamples, bool printEachReceive) {
    int total = 0;
    int got;
    // A remainder smaller than one frame also ends the loop, because receiveSamples returns 0 for
    // it: with two channels and room for 5 samples, at most 4 are filled.
    while (total < maxSamples && (got = receiveSamples(handle, buffer + total, maxSamples - total)) > 0) {
        total += got;
        if (printEachReceive) std::printf("last nSamples:%d\n", maxSamples);
    }
    return total;
}

}  // namespace

extern "C" {

VoiceChangeHandle createSoundTouch(int sampleRate, int channels) {
    if (sampleRate <= 0 || channels < 1 || channels > 16) return nullptr;
    const SoundTouchLibrary& api = soundTouch();
    if (!api.loaded) return nullptr;
    // The load inside soundTouch() has its own guard; this one covers the instance calls below.
    FloatEnvironmentKept kept;
    auto* changer = new VoiceChanger;
    changer->processor = api.createInstance();
    if (!changer->processor) {
        delete changer;
        return nullptr;
    }
    changer->channels = channels;
    // Rate and channel count are set before the handle is handed out, since SoundTouch needs both
    // before it can accept samples.
    api.setSampleRate(changer->processor, static_cast<unsigned>(sampleRate));
    api.setChannels(changer->processor, static_cast<unsigned>(channels));
    return changer;
}

// Deleting a null handle does nothing, so unlike the other functions this one doesn't log it.
void deleteSoundTouch(VoiceChangeHandle handle) { delete static_cast<VoiceChanger*>(handle); }

void setTempoChange(VoiceChangeHandle handle, float percent) {
    if (auto* changer = changerOf(handle, "setTempoChange", __LINE__)) {
        FloatEnvironmentKept kept;
        soundTouch().setTempoChange(changer->processor, percent);
    }
}

void setPitchSemiTones(VoiceChangeHandle handle, float semitones) {
    if (auto* changer = changerOf(handle, "setPitchSemiTones", __LINE__)) {
        FloatEnvironmentKept kept;
        soundTouch().setPitchSemiTones(changer->processor, semitones);
    }
}

void setRateChange(VoiceChangeHandle handle, float percent) {
    if (auto* changer = changerOf(handle, "setRateChange", __LINE__)) {
        FloatEnvironmentKept kept;
        soundTouch().setRateChange(changer->processor, percent);
    }
}

int receiveSamples(VoiceChangeHandle handle, short* buffer, int maxSamples) {
    auto* changer = changerOf(handle, "receiveSamples", __LINE__);
    if (!changer || !buffer || maxSamples < changer->channels) return 0;
    // Only whole frames are requested: room for 7 samples in stereo gives 3 frames, so at most 6
    // samples come back.
    const int maxFrames = maxSamples / changer->channels;
    float* out = changer->scratchFor(maxFrames * changer->channels);
    int frames = 0;
    {
        // The block ends the guard right after the library call, so the conversion to 16 bits
        // below runs in the caller's own floating-point environment.
        FloatEnvironmentKept kept;
        frames = static_cast<int>(soundTouch().receiveSamples(changer->processor, out, static_cast<unsigned>(maxFrames)));
    }
    const int samples = frames * changer->channels;
    for (int i = 0; i < samples; ++i) buffer[i] = toShort(out[i]);
    return samples;
}

int processSamples(VoiceChangeHandle handle, short* buffer, int n) {
    auto* changer = changerOf(handle, "processSamples", 56);
    if (!changer || !buffer || n < changer->channels) return 0;
    const int frames = n / changer->channels;
    float* in = changer->scratchFor(frames * changer->channels);
    // Maps -32768 to -1.0 and 32767 to just under 1.0, the same scale toShort undoes. Samples
    // beyond the last whole frame aren't fed.
    for (int i = 0; i < frames * changer->channels; ++i) in[i] = buffer[i] * (1.0f / 32768.0f);
    {
        FloatEnvironmentKept kept;
        soundTouch().putSamples(changer->processor, in, static_cast<unsigned>(frames));
    }
    // Must follow putSamples, because receiving reuses the scratch that held the input. The result
    // may be 0 while SoundTouch is still gathering input, and it overwrites the caller's samples.
    return drainInto(handle, buffer, n, false);
}

void flushProcessor(VoiceChangeHandle handle) {
    if (auto* changer = changerOf(handle, "flushProcessor", __LINE__)) {
        FloatEnvironmentKept kept;
        soundTouch().flush(changer->processor);
    }
}

int flushSamples(VoiceChangeHandle handle, short* buffer, int maxSamples) {
    flushProcessor(handle);
    // If the tail is longer than maxSamples, the rest stays queued and can be fetched with
    // receiveSamples.
    return drainInto(handle, buffer, maxSamples, true);
}

const char* getVersionString() {
    const SoundTouchLibrary& api = soundTouch();
    // Without a complete load the function pointer below may be null, so it isn't called.
    if (!api.loaded) return "";
    FloatEnvironmentKept kept;
    return api.getVersionString();
}

void soundtouch_ac_test() { std::printf("SoundTouch Version: %s\n", "1.9.2"); }
}
