#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "model/BaseNode.h"

class MediaReader;
class VideoLayer;

// A video clip on the timeline (item type 10). Owns the clip's MediaReader and
// shows its pictures on the scene's VideoLayer, which gets only a weak reference
// to the reader. Follows a seek inside its own span by clip time. When the layer
// waits for its pictures (the film export) the reader is lossless, and startPlay
// waits until the clip's first picture is ready.
//
// Threads: startPlay, pause and resume on the engine's main thread; stopPlay and
// seek also from the core thread when the player stops or seeks. Start, stop and
// seek are serialised by the node, and stopPlay joins the reader's threads on the
// calling thread.
class VideoNode : public BaseNode {
public:
    VideoNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
              const std::string& source);
    ~VideoNode() override;

    void startPlay() override;
    void stopPlay() override;
    void pause() override;
    void resume() override;
    // ms: a play-clock time; the reader goes to ms - the item's start.
    void seek(long long ms) override;

    // Called by the reader during start with the upright picture size.
    void setVideoWH(int width, int height);

    // Tests: the reader whose pictures the layer shows.
    std::shared_ptr<MediaReader> reader() const { return m_reader; }

private:
    VideoLayer* videoLayer() const;

    std::mutex m_playMutex;  // serialises start, stop and seek between the main and core threads
    std::shared_ptr<MediaReader> m_reader;
};
