/*
 * Wraps a SoundTouch processor behind an opaque handle and converts between 16-bit and float
 * samples on the way in and out. processSamples feeds a block and drains what is ready into the
 * same buffer; at the end of the input, flushSamples pushes out the tail. Both drain through
 * receiveSamples, which shares one scratch buffer with the feeding side, so a handle must not be
 * used by two threads at once. A null handle is logged, then treated as no work and no output.
 */
#include "android/audio/VoiceChangeProcessor.h"

#include <soundtouch/SoundTouch.h>

#include <cstdio>
#include <vector>

#include "engine/platform/AndroidLog.h"

namespace {

struct VoiceChanger {
    soundtouch::SoundTouch processor;
    int channels = 1;
    std::vector<float> scratch;  // float side of the 16-bit boundary; only grows

    // Growing may move the storage, so a pointer from an earlier call must not be kept.
    float* scratchFor(int samples) {
        if (scratch.size() < static_cast<size_t>(samples)) scratch.resize(samples);
        return scratch.data();
    }
};

// Logs a null handle but still returns it, so callers must test the result before using it.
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
    // 0.5 gives 16384. 1.0 gives 32768, is clamped to 32767, and the added 0.5 is cut off again by
    // the cast. Clamping first keeps the cast within the range of short.
    float scaled = x * 32768.0f;
    scaled = scaled > 32767.0f ? 32767.0f : scaled;
    scaled = scaled < -32768.0f ? -32768.0f : scaled;
    return static_cast<short>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

// Receives until the processor has nothing more or maxSamples are filled.
int drainInto(VoiceChangeHandle handle, short* buffer, int maxSamples, bool printEachReceive) {
    int total = 0;
    int got;
    // Ends at a result of 0: either nothing is queued or the space left is smaller than one frame.
    // In stereo with room for 5 samples, 4 are received and the loop stops.
    while (total < maxSamples && (got = receiveSamples(handle, buffer + total, maxSamples - total)) > 0) {
        total += got;
        if (printEachReceive) std::printf("last nSamples:%d\n", maxSamples);
    }
    return total;
}

}  // namespace

extern "C" {

VoiceChangeHandle createSoundTouch(int sampleRate, int channels) {
    // Rejected values give a null handle, which the other functions accept.
    if (sampleRate <= 0 || channels < 1 || channels > 16) return nullptr;
    auto* changer = new VoiceChanger;
    changer->channels = channels;
    changer->processor.setSampleRate(static_cast<unsigned>(sampleRate));
    changer->processor.setChannels(static_cast<unsigned>(channels));
    return changer;
}

void deleteSoundTouch(VoiceChangeHandle handle) { delete static_cast<VoiceChanger*>(handle); }

void setTempoChange(VoiceChangeHandle handle, float percent) {
    if (auto* changer = changerOf(handle, "setTempoChange", __LINE__)) changer->processor.setTempoChange(percent);
}

void setPitchSemiTones(VoiceChangeHandle handle, float semitones) {
    if (auto* changer = changerOf(handle, "setPitchSemiTones", __LINE__))
        changer->processor.setPitchSemiTones(semitones);
}

void setRateChange(VoiceChangeHandle handle, float percent) {
    if (auto* changer = changerOf(handle, "setRateChange", __LINE__)) changer->processor.setRateChange(percent);
}

int receiveSamples(VoiceChangeHandle handle, short* buffer, int maxSamples) {
    auto* changer = changerOf(handle, "receiveSamples", __LINE__);
    if (!changer || !buffer || maxSamples < changer->channels) return 0;
    // Only whole frames are moved, so channels stay aligned in the interleaved buffer.
    const int maxFrames = maxSamples / changer->channels;
    float* out = changer->scratchFor(maxFrames * changer->channels);
    const int frames = static_cast<int>(changer->processor.receiveSamples(out, static_cast<unsigned>(maxFrames)));
    const int samples = frames * changer->channels;
    for (int i = 0; i < samples; ++i) buffer[i] = toShort(out[i]);
    return samples;
}

int processSamples(VoiceChangeHandle handle, short* buffer, int n) {
    auto* changer = changerOf(handle, "processSamples", 56);
    if (!changer || !buffer || n < changer->channels) return 0;
    const int frames = n / changer->channels;
    float* in = changer->scratchFor(frames * changer->channels);
    // Dividing by 32768 maps -32768 to -1.0 and 32767 to just below 1.0, the inverse of toShort.
    for (int i = 0; i < frames * changer->channels; ++i) in[i] = buffer[i] * (1.0f / 32768.0f);
    changer->processor.putSamples(in, static_cast<unsigned>(frames));
    // The input has already been handed over, so the drain can overwrite both buffer and scratch.
    return drainInto(handle, buffer, n, false);
}

void flushProcessor(VoiceChangeHandle handle) {
    if (auto* changer = changerOf(handle, "flushProcessor", __LINE__)) changer->processor.flush();
}

int flushSamples(VoiceChangeHandle handle, short* buffer, int maxSamples) {
    // A tail longer than maxSamples stays queued; receiveSamples fetches the rest without flushing
    // again.
    flushProcessor(handle);
    return drainInto(handle, buffer, maxSamples, true);
}

const char* getVersionString() { return soundtouch::SoundTouch::getVersionString(); }

void soundtouch_ac_test() { std::printf("SoundTouch Version: %s\n", "1.9.2"); }
}
