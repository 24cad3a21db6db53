#pragma once

#include <cstdint>
#include <string>

// Kind of a sound track: 0 background music, 1 voice line, any other value a sound effect.
enum AUDIO_TYPE : int32_t {
    AUDIO_BGM = 0,
    AUDIO_VOICE = 1,
    AUDIO_EFFECT = 2,
};

// One sound file on the timeline, as the mixer consumes it.
struct AudioFileMsg {
    AudioFileMsg(std::string path, int32_t startMs, int32_t durationMs, AUDIO_TYPE audioType)
        : filePath(std::move(path)), startTime(startMs), duration(durationMs), type(audioType) {}

    std::string filePath;
    int32_t startTime;  // ms from the start of the film
    int32_t duration;   // ms
    AUDIO_TYPE type;
};
