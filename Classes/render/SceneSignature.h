#pragma once

#include <cstdint>
#include <vector>

namespace engine {
class Node;
}

// Tells whether a frame would draw exactly what the previous one drew, so the
// render can keep the last frame's pixels instead of drawing and reading back.
// The scene counts as changed while anything on it is in motion (an engine
// action on a node below the scene, a per-frame update such as a GIF's, a video
// clip drawing) or when any
// drawn property of any node differs from the last frame: the node set and
// order, transforms, sizes, colours, opacity, visibility, textures and texture
// rectangles, label texts, the clear colour. Main (GL) thread.
class SceneSignature {
public:
    // After the frame's scheduler and actions ran, before it is drawn. True when
    // it must be drawn (always the first time); remembers this frame's state.
    bool changed(engine::Node* scene);
    // The next frame is drawn whatever it holds (after pixels were not kept).
    void forget() { m_last.clear(); }

private:
    // False when the node or one below it is in motion.
    bool collect(engine::Node* node, bool isScene, std::vector<uint64_t>& into) const;

    std::vector<uint64_t> m_last;
};
