/*
 * Plays one list of scene changes twice, once letting the renderer reuse what it drew before and
 * once making it forget that ahead of every frame. Each run collects the pixels and batch count of
 * each frame, and the two runs are then compared step by step. Pixels must always match, while the
 * batch counts show whether reuse took place.
 */
#include <functional>
#include <vector>

#include "EngineFixture.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

namespace {

// Repeatable opaque RGBA noise: every fourth byte is 255, the others are hashed from index and
// seed. The same seed gives both runs the same picture, and another seed gives a different one of
// equal size.
std::vector<unsigned char> noise(int width, int height, unsigned seed) {
    std::vector<unsigned char> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>((i + seed) * 2654435761u >> 13);
    return bytes;
}

}  // namespace

// Frames whose bottom commands match the frame before's are drawn over a copy of what those
// commands left: every frame must be exactly the one drawn from scratch, whatever changed
// between them, and a still bottom must actually be reused.
TEST_F(EngineTest, AStillBottomIsReusedAndEveryFrameIsTheOneDrawnFromScratch) {
    constexpr int kNoiseW = 97, kNoiseH = 61;
    struct Scene {
        engine::Texture2D* backgroundTexture;
        engine::Sprite* background;  // filtered: scaled up and off whole pixels
        engine::LayerColor* mask;    // translucent
        engine::Sprite* label;       // the part that moves
    };
    struct Step {
        const char* what;
        std::function<void(Scene&)> change;
        bool bottomReused;  // the cached frames draw fewer batches than from scratch
    };
    const auto moveLabel = [](Scene& s) { s.label->setPosition(s.label->getPosition() + Vec2(7, 3)); };
    // The steps build on each other, so their order matters. Reuse is expected from the second
    // frame in a row whose bottom is unchanged: after the upload, the first label move still draws
    // every batch and the next one draws fewer.
    const std::vector<Step> steps = {
        {"first frame", [](Scene&) {}, false},
        {"label moved", moveLabel, false},
        {"label moved again", moveLabel, true},
        {"background uploaded anew",
         [&](Scene& s) {
             const auto pixels = noise(kNoiseW, kNoiseH, 7);
             // A failed assertion leaves only this lambda, so the remaining steps still run.
             ASSERT_TRUE(s.backgroundTexture->updateWithData(pixels.data(), kNoiseW, kNoiseH));
         },
         false},
        {"label moved", moveLabel, false},
        {"label moved, bottom still", moveLabel, true},
        {"mask faded", [](Scene& s) { s.mask->setOpacity(40); }, false},
        {"label moved", moveLabel, false},
        {"clear colour changed",
         [](Scene&) { engine::Director::getInstance()->setClearColor(engine::Color4F(0.2f, 0.4f, 0.6f, 1)); }, false},
        {"label moved after the clear", moveLabel, false},
        {"label moved over the new clear", moveLabel, true},
        {"background moved", [](Scene& s) { s.background->setPosition(s.background->getPosition() + Vec2(1, 0)); },
         false},
        {"label gone", [](Scene& s) { s.label->setVisible(false); }, false},
        {"nothing changed", [](Scene&) {}, true},
    };
    struct Drawn {
        std::vector<unsigned char> rgba;
        unsigned batches;
    };
    const auto draw = [&](bool fromScratch) {
        startEngine();
        engine::Renderer* renderer = engine::Director::getInstance()->getRenderer();
        const auto pixels = noise(kNoiseW, kNoiseH, 1);
        Scene s{};
        s.backgroundTexture = new engine::Texture2D();
        s.backgroundTexture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888,
                                          kNoiseW, kNoiseH);
        s.backgroundTexture->autorelease();
        s.background = engine::Sprite::createWithTexture(s.backgroundTexture);
        s.background->setAnchorPoint(Vec2(0, 0));
        // At scale 6.3 the picture spans about 611 x 384 from here, so the clear colour shows
        // through the mask to its right and above, and the label's seven moves, ending at (249,
        // 121), stay over it.
        s.background->setPosition(100.25f, 40);
        s.background->setScale(6.3f);
        m_scene->addChild(s.background);
        s.mask = engine::LayerColor::create(engine::Color4B(20, 0, 40, 150));
        m_scene->addChild(s.mask);
        s.label = engine::Sprite::createWithTexture(solidTexture(30, 12, {250, 250, 200, 180}));
        s.label->setPosition(200, 100);
        m_scene->addChild(s.label);
        std::vector<Drawn> drawnFrames;
        for (const Step& step : steps) {
            step.change(s);
            // Needed before each frame, not once per run, since every drawn frame could serve the
            // next one.
            if (fromScratch) renderer->forgetDrawn();
            frames(1);
            Drawn drawn{std::vector<unsigned char>(size_t(960) * 540 * 4), renderer->getDrawnBatches()};
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 960, 540, GL_RGBA, GL_UNSIGNED_BYTE, drawn.rgba.data());
            drawnFrames.push_back(std::move(drawn));
        }
        // Ends this run's engine so that the second call starts with a new one; the pixels were
        // already read back.
        TearDown();
        return drawnFrames;
    };
    const std::vector<Drawn> reused = draw(false);
    const std::vector<Drawn> fresh = draw(true);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_TRUE(reused[i].rgba == fresh[i].rgba);
        // Equal counts matter too: they show that a changed bottom was drawn in full.
        if (steps[i].bottomReused)
            EXPECT_LT(reused[i].batches, fresh[i].batches);
        else
            EXPECT_EQ(reused[i].batches, fresh[i].batches);
    }
    // The steps change what they mean to: no two frames in a row are alike but the last two.
    for (size_t i = 1; i + 1 < steps.size(); ++i) EXPECT_FALSE(fresh[i].rgba == fresh[i - 1].rgba) << steps[i].what;
}
