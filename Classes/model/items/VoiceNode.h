#pragma once

#include <atomic>

#include "common/AudioFileMsg.h"
#include "model/BaseNode.h"

// A voice line (audio type 1, played once) or a sound effect (any other type,
// looped until stopped) on the engine's effect channel. A voice line turns the
// background music down to 0.4; one marked fade-out brings it back up when it
// stops, through the scene's music fade. The file is preloaded while the document
// is parsed and unloaded with the item.
// Start, pause and resume on the main thread; stop on the main thread or the core thread.
class VoiceNode : public BaseNode {
public:
    static constexpr float kDuckedMusicVolume = 0.4f;

    // Core thread (parser): preloads the source.
    VoiceNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
              const std::string& source, AUDIO_TYPE audioType);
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
