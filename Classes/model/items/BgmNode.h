#pragma once

#include "model/BaseNode.h"

// A background-music track on the engine's one music channel. A track that starts
// while other music plays leaves that music on but still counts as playing.
// Start, pause and resume on the main thread; stop on the main thread or the core thread.
class BgmNode : public BaseNode {
public:
    BgmNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
            const std::string& source);

    // Parser. Kept only: the music channel plays at the volume the ducking leaves it.
    void setParams(float volume) { m_fVolume = volume; }
    float getVolume() const { return m_fVolume; }

    void startPlay() override;
    // Stops the music channel when this track counts as playing; otherwise keeps
    // the will-play flag.
    void stopPlay() override;
    void pause() override;
    void resume() override;

private:
    float m_fVolume = 0;
};
