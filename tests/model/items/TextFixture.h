#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ItemsFixture.h"
#include "engine/scene/Layer.h"
#include "engine/text/Label.h"

namespace itemstest {

// Grey level of the picture under the text items.
constexpr int kBackgroundGrey = 200;

inline bool isGrey(const Pixel& p, int level, int tolerance = 3) {
    return std::abs(p[0] - level) <= tolerance && std::abs(p[1] - level) <= tolerance &&
           std::abs(p[2] - level) <= tolerance;
}
inline bool isBackground(const Pixel& p) { return isGrey(p, kBackgroundGrey); }
inline bool isWhite(const Pixel& p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }
// The text colour (83, 36, 34) of titles, title card lines and voice-overs.
inline bool isTextColour(const Pixel& p) {
    return std::abs(p[0] - 83) <= 20 && std::abs(p[1] - 36) <= 20 && std::abs(p[2] - 34) <= 20;
}
// The summary's highlight (255, 198, 0), allowing for glyph edges.
inline bool isGold(const Pixel& p) { return p[0] > 230 && p[1] > 170 && p[1] < 215 && p[2] < 40; }

// Where the pixels that pass the test lie within a rectangle of the last frame.
struct Ink {
    int count = 0;
    int left = INT_MAX, right = INT_MIN, bottom = INT_MAX, top = INT_MIN;  // inclusive frame pixels
    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
    void grow(int px, int py) {
        ++count;
        left = std::min(left, px);
        right = std::max(right, px);
        bottom = std::min(bottom, py);
        top = std::max(top, py);
    }
};
inline Ink inkIn(int x, int y, int width, int height, const std::function<bool(const Pixel&)>& test) {
    const std::vector<unsigned char> rgba = frameRgba();
    Ink ink;
    for (int py = std::max(y, 0); py < std::min(y + height, 540); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + width, 960); ++px) {
            if (test(rgbaPixel(rgba, px, py))) ink.grow(px, py);
        }
    }
    return ink;
}
inline Ink inkInFrame(const std::function<bool(const Pixel&)>& test) { return inkIn(0, 0, 960, 540, test); }

// The item scene over a plain grey picture, so that the summary box, the credits'
// mask and every text colour show in the pixels read back.
class TextItemsTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        if (HasFatalFailure()) return;
        scene->pictureLayer()->addChild(
            engine::LayerColor::create(engine::Color4B(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 255)));
    }

    engine::Layer* textLayer() const { return scene->textLayer(); }

    // The labels under a container, in drawing order.
    static std::vector<engine::Label*> labelsOf(engine::Node* container) {
        std::vector<engine::Label*> labels;
        for (engine::Node* child : container->getChildren()) labels.push_back(dynamic_cast<engine::Label*>(child));
        return labels;
    }
};

}  // namespace itemstest
