#pragma once

#include <memory>

#include "core/StagePlayerController.h"  // g_bVideoLayerDraw: raised by beginDrawFrame, lowered by the stop
#include "engine/scene/Layer.h"

class MediaReader;

// The scene's bottom layer: shows the pictures of the playing video item as a
// full-viewport quad with its own "VideoShader" program, taking at most one new
// picture from the reader per draw and redrawing the last one when none is ready.
class VideoLayer : public engine::Layer {
public:
    static VideoLayer* create();  // autoreleased; null when init() fails

    ~VideoLayer() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void resume() override;  // main thread
    void pause() override;   // main thread
    bool init() override;

    // Main thread, from the video item's start callback, before beginDrawFrame.
    void setParams(int width, int height, std::weak_ptr<MediaReader> reader);
    // Main thread: bracket one playing video item.
    void beginDrawFrame();
    void endDrawFrame();
};
