#pragma once

// C-linkage front of the pitch and tempo processor (SoundTouch). The handle is
// opaque; the interface speaks 16-bit samples and converts at this boundary
// because the installed SoundTouch works on floats. Sample counts are per
// channel frame times the channel count, as they sit in the interleaved buffer.
extern "C" {

typedef void* VoiceChangeHandle;

// Returns a new processor (owned by the caller, released with deleteSoundTouch), null on failure.
VoiceChangeHandle createSoundTouch(int sampleRate, int channels);
void deleteSoundTouch(VoiceChangeHandle handle);
void setTempoChange(VoiceChangeHandle handle, float percent);
void setPitchSemiTones(VoiceChangeHandle handle, float semitones);
void setRateChange(VoiceChangeHandle handle, float percent);

// Feeds n samples from buffer and writes back at most n output samples into the
// same buffer; output beyond that stays queued for receiveSamples or a flush.
int processSamples(VoiceChangeHandle handle, short* buffer, int n);
// Moves at most maxSamples queued output samples into buffer; 0 when none are queued.
int receiveSamples(VoiceChangeHandle handle, short* buffer, int maxSamples);
// Pushes the processor's latency out so receiveSamples delivers the tail of the input.
void flushProcessor(VoiceChangeHandle handle);
// flushProcessor, then receives at most maxSamples into buffer.
int flushSamples(VoiceChangeHandle handle, short* buffer, int maxSamples);

const char* getVersionString();
void soundtouch_ac_test();
}
