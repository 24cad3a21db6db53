#pragma once

#include <memory>
#include <string>

#include "core/TavoCore.h"
#include "engine/scene/Scene.h"
#include "model/SceneServices.h"

class BaseNode;
class VideoLayer;
namespace engine {
class Layer;
}

// How the scene runs, fixed by the engine's start options.
struct SceneOptions {
    // The core's waits; empty means real waits.
    TavoCore::Sleeper sleeper;
    // The core is prepared without its thread; the engine's lockstep driver runs the
    // core loop (TavoCore::runLoopIteration) frame by frame.
    bool coreDrivenByCaller = false;
    // The video layer waits for its pictures: each frame shows the picture due at its
    // play time, prepared before the frame is drawn (the film export).
    bool videoWaitsForPictures = false;
    long long videoPicturesFromMs = 0;  // see VideoLayer::Options::picturesFromMs
    // FFmpeg reports errors only (a program with its own output), warnings otherwise.
    bool quietDecoders = false;
    // The items' delayed screenshots are taken and reported (the host's player); a driver
    // that only keeps the frames has no use for them.
    bool screenshots = true;
};

// The one scene the engine shows. Its three layers hold what the timeline items
// draw (video at the bottom, pictures, texts on top); it owns the core, and every
// frame it applies the core's actions to the items, reports the play time and
// feeds the recorder. Main (GL) thread unless a declaration says otherwise.
class HelloWorld : public engine::Scene, public SceneServices {
public:
    static engine::Scene* createScene();
    // Autoreleased; null when the scene can't be initialised.
    static HelloWorld* create(SceneOptions options = SceneOptions());

    bool init() override;

    // The frame driver, scheduled once per drawn frame; dt is not used. When the video
    // layer waits for its pictures, it also prepares the frame's picture.
    void updateCustom(float dt);

    std::shared_ptr<BaseNode> findNodeById(int id);
    void pauseSprites();
    void resumeSprites();
    void stopSprites();
    void stopBgm();

    engine::Layer* getScaleLayer() override { return m_pictureLayer; }
    engine::Layer* getTextLayer() const { return m_textLayer; }
    VideoLayer* getVideoLayer() const { return m_videoLayer; }
    // Borrowed; lives as long as the scene.
    TavoCore* getCore() const { return m_TavoCore.get(); }

    // Saves the whole scene as the 760 x 428 PNG dir + name and, once written, tells the host.
    void captureView(const std::string& dir, const std::string& name);
    // captureView after `delay` seconds (a negative delay: on the next frame).
    void delayImageCapture(float delay, std::string dir, std::string name) override;
    // Any thread: runs fadeVoice every 0.2 s, 11 times in all.
    void scheduleVoiceFade() override;
    // After the frame is drawn: captureForRecord, which hands the frame to the
    // recorder when one is due.
    void onFrameDrawn() override;
    void captureForRecord();
    // One step of bringing the music back up after a voice line.
    void fadeVoice(float dt);

private:
    // The stage is the document's design size (960 x 540 until a document sets one).
    void followDesignSize();
    explicit HelloWorld(SceneOptions options) : m_options(std::move(options)) {}
    ~HelloWorld() override;
    void applyAction(const ActionMsg& action);

    SceneOptions m_options;
    std::shared_ptr<TavoCore> m_TavoCore;
    // Children of the scene, which keeps them alive.
    engine::Layer* m_pictureLayer = nullptr;
    engine::Layer* m_textLayer = nullptr;
    VideoLayer* m_videoLayer = nullptr;
};
