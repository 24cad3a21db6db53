#pragma once

#include "model/GraphNode.h"

namespace engine {
class Sprite;
}

// A still picture on the picture layer, its bottom-left corner at the item's
// position; optionally blurred. The document's last picture is also the closing
// credits' background and asks for a screenshot one second before it ends.
class PictureNode : public GraphNode {
public:
    static constexpr unsigned int kBlurRadius = 70;
    static constexpr int kBlurThreads = 2;

    PictureNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                const std::string& source);
    ~PictureNode() override;

    // Parser (core thread). The layer level is kept but does not change the drawing
    // order; the four reserved values and `background` are accepted and ignored.
    void setParams(int x, int y, int layerLevel, int reserved1, int reserved2, int reserved3, int reserved4,
                   int background, int blur);
    // Parser: marks the document's last picture.
    void setTailBackGroundTag();

    void startPlay() override;  // main thread; returns at once when already on the scene
    void stopPlay() override;   // main thread

    // Main thread: a new autoreleased sprite of the image blurred at radius 70 on two
    // worker threads (this thread waits for them), or null when the file can't be decoded.
    // The blurred texture stays in the texture cache, as plain pictures do: the same file
    // blurred again shows it without being decoded and blurred again.
    engine::Sprite* getBlurSprite();

    bool isBlur() const { return m_bBlur; }
    bool isTailBackground() const { return m_bTailBackground; }
    int getLayerLevel() const { return m_nLayerLevel; }

private:
    int m_nLayerLevel = -1;
    bool m_bBlur = false;
    bool m_bTailBackground = false;
};
