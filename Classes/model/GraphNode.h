#pragma once

#include "BaseNode.h"
#include "engine/base/Types.h"

// Base of the items that show a positioned sprite: pictures, GIFs, frame
// animations and texts. The position is in design pixels; -1 means the document
// gave none.
class GraphNode : public BaseNode {
public:
    // Bottom-left corner of the visible design area. The scene sets it from the
    // engine's view at start-up; (0, 0) while the whole design area is visible.
    static engine::Vec2 sVisibleOrigin;

    GraphNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
              const std::string& source);

    // Only reports an out-of-range position; the item is still placed there.
    virtual void calculatePlayCoordinate();
    // Needs the sprite on the scene: the centre depends on its content size.
    virtual void calculateSpriteCenterPos();

    // True (and logged) when the position lies outside the design area.
    bool coordinateInvalide() const;

    float getPositionX() const { return m_fPosX; }
    float getPositionY() const { return m_fPosY; }
    const engine::Vec2& getCenterPos() const { return m_centerPos; }

protected:
    float m_fPosX = 0;
    float m_fPosY = 0;
    engine::Vec2 m_centerPos;
};
