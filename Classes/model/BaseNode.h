#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace engine {
class Layer;
class Node;
}  // namespace engine

// A timeline item: its span on the play clock, its identity, the layer it draws on
// and the engine node it has put there while it plays. Scene markers are plain
// BaseNode objects; every other item kind derives from it.
//
// Times and flags are read by the core thread and written by both the core thread
// and the engine's main thread, so the flags are atomics. Engine objects are
// touched on the main thread only (sound and video items excepted, see their classes).
class BaseNode {
public:
    // Design size of the last accepted document, in design pixels; bounds position
    // checks. Written by the core thread, read on the main thread.
    static std::atomic<int> sBaseWidth;
    static std::atomic<int> sBaseHeight;
    // Screenshot directory of the current data source; empty means no screenshots.
    // Set by the core thread before it parses a document, read on the main thread.
    static void setCapPath(const std::string& path);
    static std::string getCapPath();

    // layer: borrowed, may be null (scene markers); the scene owns the layers.
    BaseNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
             const std::string& source);
    BaseNode(const BaseNode&) = delete;
    BaseNode& operator=(const BaseNode&) = delete;

    virtual ~BaseNode();
    virtual int getSpriteType() const { return m_nType; }
    // Main thread. The base start only marks the item as playing.
    virtual void startPlay();
    // Main thread (core thread for sound and video items): takes the engine node
    // off the scene and returns the item to idle.
    virtual void stopPlay();
    virtual void resume();
    virtual void pause();
    virtual void seek(long long ms);
    virtual long long getStartTime() const { return m_nStartTime; }
    virtual long long getDuration() const { return m_nDuration; }
    virtual long long getEndTime() const { return m_nStartTime + m_nDuration; }
    virtual int getCameraId() const { return m_nCameraId; }

    // Main thread: asks the scene to save a picture of itself as
    // the screenshot directory + "<scene>_<camera>_<id>.png" after `delay` seconds; a delay of 0
    // means 0.05 s for items shorter than 202 ms, 0.1 s otherwise.
    void stageViewShot(float delay);

    bool isPlaying() const { return m_bPlaying.load(); }
    void setWillPlay(bool willPlay) { m_bWillPlay.store(willPlay); }
    bool isWillPlay() const { return m_bWillPlay.load(); }
    engine::Node* getSprite() const { return m_stageSprite; }
    int getId() const { return m_nId; }
    int getType() const { return m_nType; }
    int getSceneId() const { return m_nSceneId; }
    void setCameraId(int cameraId) { m_nCameraId = cameraId; }
    const std::string& getSource() const { return m_strSource; }

protected:
    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_bWillPlay{false};
    int m_nType;
    int m_nSceneId;
    int m_nCameraId;
    long long m_nStartTime;
    long long m_nDuration;
    int m_nId;
    std::string m_strSource;
    engine::Layer* m_stageLayer;             // borrowed; null for scene markers
    engine::Node* m_stageSprite = nullptr;   // borrowed; the layer's child list keeps it alive

private:
    static std::mutex sCapPathMutex;
    static std::string m_strCapPath;  // guarded by sCapPathMutex
};
