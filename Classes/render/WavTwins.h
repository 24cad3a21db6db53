#pragma once

#include <list>
#include <string>
#include <vector>

#include "common/AudioFileMsg.h"

// Decodes any sound file FFmpeg reads into a 44 100 Hz mono 16-bit WAV, the
// format the merge mixes. False (with the reason in *error) when the source
// can't be decoded or the twin can't be written.
bool makeWavTwin(const std::string& source, const std::string& twinPath, std::string* error);

// The merge's three lists with every source replaced by its WAV twin in a
// folder of the caller's; sources that can't be decoded are left out and named.
struct MergeInputs {
    std::list<AudioFileMsg> musics;
    std::list<AudioFileMsg> voices;
    std::list<AudioFileMsg> effects;
    struct Missing {
        std::string source;
        std::string reason;
        bool found = false;  // the file exists but could not be decoded or twinned
    };
    std::vector<Missing> missing;  // one per entry left out
};
// Sources are found like the player finds them (the engine's search paths).
// `twinDir` ends with "/".
MergeInputs makeWavTwins(const std::list<AudioFileMsg>& musics, const std::list<AudioFileMsg>& voices,
                         const std::list<AudioFileMsg>& effects, const std::string& twinDir);
