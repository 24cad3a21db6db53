#pragma once

#include <cstdint>
#include <vector>

namespace engine {
class Node;
}

// Tells whether a frame would draw exactly what the previous one drew, so the
// render can keep the last frame's pixels instead of drawing and reading back.
// It is taken after the frame's scheduler and actions ran, so what they did shows
// in the nodes' state: the node set and order, transforms, sizes, colours,
// opacity, visibility, z orders, textures by the version of their pixels, texture
// rectangles and flips, blending, label texts and fonts, shapes, the clip's
// picture due, the clear colour. What it cannot see counts as a change on every
// frame: a clip in live mode, an off-screen target, and per-frame updates other
// than a GIF's (which change only the texture it shows). Main (GL) thread.
class SceneSignature {
public:
    // After the frame's scheduler and actions ran, before it is drawn. True when
    // it must be drawn (always the first time); remembers this frame's state.
    bool changed(engine::Node* scene);
    // The next frame is drawn whatever it holds (after pixels were not kept).
    void forget() { m_last.clear(); }

private:
    // False when the node or one below it may change in a way the signature cannot see.
    bool collect(engine::Node* node, bool isScene, std::vector<uint64_t>& into) const;

    std::vector<uint64_t> m_last;
};
