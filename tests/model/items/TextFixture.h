#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/scene/Layer.h"
#include "engine/text/Label.h"
#include "model/BaseNode.h"
#include "model/SceneServices.h"
#include "support/TestSupport.h"

// Grey level of the picture under the text items.
constexpr int kBackgroundGrey = 200;

// The scene the text and credits items live in: a picture layer under a text
// layer, and a record of the screenshots the items ask for.
class TextItemsScene : public engine::Scene, public SceneServices {
public:
    struct Capture {
        float delay;
        std::string path;
    };

    static TextItemsScene* create() {
        auto* scene = new TextItemsScene();
        scene->init();
        scene->autorelease();
        return scene;
    }

    bool init() override {
        Scene::init();
        m_pictureLayer = engine::Layer::create();
        m_textLayer = engine::Layer::create();
        addChild(m_pictureLayer);
        addChild(m_textLayer);
        return true;
    }

    void delayImageCapture(float delay, std::string dir, std::string name) override {
        m_captures.push_back({delay, dir + name});
    }
    void scheduleVoiceFade() override {}
    engine::Layer* getScaleLayer() override { return m_pictureLayer; }

    engine::Layer* pictureLayer() const { return m_pictureLayer; }
    engine::Layer* textLayer() const { return m_textLayer; }
    const std::vector<Capture>& captures() const { return m_captures; }

private:
    TextItemsScene() = default;

    engine::Layer* m_pictureLayer = nullptr;  // children of the scene
    engine::Layer* m_textLayer = nullptr;
    std::vector<Capture> m_captures;
};

// A running engine with the item scene over a plain grey picture, so that the
// box, the mask and every text colour show in the pixels read back.
class TextItemsTest : public EngineTest {
protected:
    void SetUp() override {
        startEngine();
        m_items = TextItemsScene::create();
        engine::Director::getInstance()->replaceScene(m_items);
        m_items->pictureLayer()->addChild(
            engine::LayerColor::create(engine::Color4B(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 255)));
        BaseNode::setCapPath(m_captureDir.path());
    }

    void TearDown() override {
        BaseNode::setCapPath("");
        EngineTest::TearDown();
    }

    engine::Layer* textLayer() const { return m_items->textLayer(); }

    // Where the pixels that pass the test lie within a rectangle of the frame.
    struct Ink {
        int count = 0;
        int left = 0, right = -1, bottom = 0, top = -1;  // inclusive frame pixels
        int width() const { return right - left + 1; }
        int height() const { return top - bottom + 1; }
    };
    static Ink inkIn(int x, int y, int width, int height, const std::function<bool(const Pixel&)>& test) {
        const std::vector<unsigned char> rgba = frameRegion(x, y, width, height);
        Ink ink;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned char* p = &rgba[(static_cast<size_t>(row) * width + column) * 4];
                if (!test({p[0], p[1], p[2], p[3]})) continue;
                const int px = x + column, py = y + row;
                if (ink.count++ == 0) ink.left = ink.right = px, ink.bottom = ink.top = py;
                ink.left = std::min(ink.left, px);
                ink.right = std::max(ink.right, px);
                ink.bottom = std::min(ink.bottom, py);
                ink.top = std::max(ink.top, py);
            }
        }
        return ink;
    }
    static Ink inkInFrame(const std::function<bool(const Pixel&)>& test) { return inkIn(0, 0, 960, 540, test); }

    static std::vector<unsigned char> frameRegion(int x, int y, int width, int height) {
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The labels under a container, in drawing order.
    static std::vector<engine::Label*> labelsOf(engine::Node* container) {
        std::vector<engine::Label*> labels;
        for (engine::Node* child : container->getChildren()) labels.push_back(dynamic_cast<engine::Label*>(child));
        return labels;
    }

    TextItemsScene* m_items = nullptr;  // the running scene, owned by the director
    testsupport::TempDir m_captureDir;
    testsupport::LogCapture m_log;
};

inline bool isWhite(const EngineTest::Pixel& p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }
// The summary's highlight (255, 198, 0), allowing for glyph edges.
inline bool isGold(const EngineTest::Pixel& p) { return p[0] > 230 && p[1] > 170 && p[1] < 215 && p[2] < 40; }
