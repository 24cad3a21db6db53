#pragma once

#include <cmath>

#include "engine/scene/Layer.h"

// The text, title-card and credits layouts are drawn for a stage 540 design pixels
// high; on a stage of another height their fixed numbers (font sizes, offsets, box
// sizes) scale with it, so texts keep their share of the frame. At 540 every number
// is used as it stands.
class LayoutScale {
public:
    static constexpr float kBaseStageHeight = 540;

    explicit LayoutScale(const engine::Node* stage)
        : m_factor(stage && stage->getContentSize().height > 0 ? stage->getContentSize().height / kBaseStageHeight
                                                               : 1.0f) {}

    int operator()(int value) const { return static_cast<int>(std::lround(static_cast<float>(value) * m_factor)); }
    float operator()(float value) const { return value * m_factor; }
    float factor() const { return m_factor; }

private:
    float m_factor;
};
