#pragma once

#include <list>
#include <string>
#include <vector>

#include "common/AudioFileMsg.h"

// Decodes any sound file FFmpeg reads into a 44 100 Hz mono 16-bit WAV, the format the
// merge mixes, keeping at most maxMs of it (all of it when negative). False with the reason
// in *error when the source can't be used (missing, not a regular file, nothing to decode)
// or the twin can't be written; *writeFailed (when given) then tells which: a twin that
// can't be written ("cannot write PATH: No space left on device") fails the whole merge.
// The first skipSamples samples of the source's mono sound are left out of the twin (maxMs
// counts what follows them).
bool makeWavTwin(const std::string& source, const std::string& twinPath, long long maxMs, std::string* error,
                 bool* writeFailed = nullptr, long long skipSamples = 0);

// The merge's three lists with every source replaced by its WAV twin in a
// folder of the caller's; sources that can't be decoded are left out and named.
struct MergeInputs {
    std::list<AudioFileMsg> musics;
    std::list<AudioFileMsg> voices;
    std::list<AudioFileMsg> effects;
    struct Missing {
        std::string source;
        std::string reason;
        bool found = false;  // the file exists but could not be decoded
    };
    std::vector<Missing> missing;  // one per entry left out
    // Set when a twin could not be written (the reason, with its path); no twin is made after it.
    std::string writeError;
};
// Sources are found like the player finds them (the engine's search paths). `twinDir` ends
// with "/". No twin holds more than maxMs of sound (negative: no bound): what a film of that
// length can play, so a source of hours costs no more than the film. Each file is decoded once,
// however many entries play it (they share its twin), on up to `workers` threads (the calling
// one among them, at most 8); the lists come out in the order given whatever finishes first.
// musicSkips (empty, or one per music entry): the samples each music's twin leaves out at its start.
MergeInputs makeWavTwins(const std::list<AudioFileMsg>& musics, const std::list<AudioFileMsg>& voices,
                         const std::list<AudioFileMsg>& effects, const std::string& twinDir, long long maxMs,
                         int workers, const std::vector<long long>& musicSkips = {});
