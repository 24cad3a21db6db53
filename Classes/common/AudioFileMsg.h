#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Kind of an audio file on the timeline: 0 background music, 1 voice line,
// any other value a sound effect.
enum AUDIO_TYPE : int32_t { AUDIO_TYPE_MUSIC = 0, AUDIO_TYPE_VOICE = 1, AUDIO_TYPE_EFFECT = 2 };

// "music", "voice" or "effect": the word listings and pages use for a track's kind.
inline const char* audioTypeName(int audioType) {
    if (audioType == AUDIO_TYPE_MUSIC) return "music";
    if (audioType == AUDIO_TYPE_VOICE) return "voice";
    return "effect";
}

// One audio file placed on the film's timeline (times in ms from the start of the film).
struct AudioFileMsg {
    AudioFileMsg(std::string path, int32_t startMs, int32_t durationMs, AUDIO_TYPE audioType)
        : m_strPath(std::move(path)), m_nStartTime(startMs), m_nDuration(durationMs), m_eType(audioType) {}

    std::string m_strPath;
    int32_t m_nStartTime;
    int32_t m_nDuration;
    AUDIO_TYPE m_eType;
};
