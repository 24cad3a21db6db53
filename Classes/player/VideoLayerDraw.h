#pragma once

#include <atomic>

// Process-wide: raised by a video layer when a video item starts drawing, lowered
// by the player's stop. While it is down no video layer draws.
extern std::atomic<bool> g_bVideoLayerDraw;
