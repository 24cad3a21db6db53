#pragma once

#include "model/GraphNode.h"
#include "model/SourcePath.h"

// A frame-by-frame animation from a folder: 00.png is the sprite's own picture,
// 01.png, 02.png ... up to the first missing number (19 at most) are the frames,
// 0.1 s each, with 00.png shown again between repetitions. The sprite keeps its
// centre anchor, so the position names its centre, and draws above pictures and
// GIFs. A folder without frames shows 00.png alone. Main thread.
class AnimateNode : public GraphNode {
public:
    static constexpr int kDrawOrder = 2;
    static constexpr int kMaxFrames = kMaxAnimationFrames;
    static constexpr float kFrameDelaySeconds = 0.1f;

    AnimateNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                const std::string& source);
    ~AnimateNode() override;

    void setParams(int x, int y, int emojiOnly, float scale);
    // Returns at once when already on the scene; silently when the folder has no 00.png.
    void startPlay() override;
    void stopPlay() override;

private:
    bool m_bEmojiOnly = false;
    float m_fScale = 1.0f;
};
