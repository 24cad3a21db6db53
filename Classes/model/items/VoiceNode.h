#pragma once

#include <atomic>

#include "common/AudioFileMsg.h"
#include "model/BaseNode.h"

// A voice line (audio type 1, played once) or a sound effect (any other type,
// looped until stopped) on the engine's effect channel. A voice line turns the
// background music down to 0.4; one marked fade-out brings it back up when it
// stops, through the scene's music fade. The file is preloaded while the document
// is parsed, as far as the item can play within the film, and unloaded with the item.
// Start, pause and resume on the main thread; stop on the main thread or the core thread.
class VoiceNode : public BaseNode {
public:
    static constexpr float kDuckedMusicVolume = 0.4f;
    // Decoded beyond the longest play, for a stop that comes a little late.
    static constexpr long long kPreloadMarginMs = 1000;

    // Core thread (parser): preloads the source, up to preloadBoundMs of it (filmMs -1: the
    // film's length is not known).
    VoiceNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
              const std::string& source, AUDIO_TYPE audioType, long long filmMs = -1);
    // The longest a play can last: from the item's start (0 for one starting before the film)
    // to the end of its span or of the film, whichever comes first; plus the margin.
    static long long preloadBoundMs(long long startMs, long long durationMs, long long filmMs);
    ~VoiceNode() override;

    // Effects always play at full volume, whatever the document says.
    void setParams(float) { m_fEffectVolume = 1.0f; }
    void setFadeOut(bool fadeOut) { m_bFadeOut = fadeOut; }
    bool isFadeOut() const { return m_bFadeOut; }
    AUDIO_TYPE getAudioType() const { return m_eAudioType; }

    // A file that cannot play leaves the item not playing and the music as it is.
    void startPlay() override;
    // Does nothing for an item that never started or is not playing.
    void stopPlay() override;
    void pause() override;
    void resume() override;

private:
    float m_fEffectVolume = 1.0f;
    std::atomic<unsigned int> m_uSoundId{0};  // the latest start's sound; kept after the stop
    std::atomic<bool> m_bFadeOut{false};
    AUDIO_TYPE m_eAudioType;
};
